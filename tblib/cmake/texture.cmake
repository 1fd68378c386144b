# Textures: the texture asset, its device data on the software device, and the image readers.
target_sources(tblib PRIVATE
  src/core/texture.cpp
  src/core/image_palette.cpp
  src/core/image_png.cpp
  src/core/image_jpeg.cpp
  src/platform/dxtexturedata_load.cpp
  src/platform/dxtexturedata_surface.cpp
  src/platform/dxtexturedata_draw.cpp
  src/platform/dxtexturelink.cpp)
target_link_libraries(tblib PRIVATE PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# libFuzzer target for the image and palette readers (only with TB_FUZZ).
tb_add_fuzzer(fuzz_images SOURCES ${PROJECT_SOURCE_DIR}/tests/texture/fuzz_images.cpp LIBS tblib)
