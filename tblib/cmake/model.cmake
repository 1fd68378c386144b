# 3D display side, models and the movie host.
target_sources(tblib PRIVATE
  src/core/meshreader.cpp
  src/platform/dx3ddisplayhandler.cpp
  src/platform/dx3ddisplayhandler_pick.cpp
  src/platform/model.cpp
  src/platform/flashhost.cpp)

# libFuzzer target for the mesh reader (only with TB_FUZZ).
tb_add_fuzzer(fuzz_mesh SOURCES ${PROJECT_SOURCE_DIR}/tests/model/fuzz_mesh.cpp LIBS tblib)
