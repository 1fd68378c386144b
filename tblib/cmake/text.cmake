# Markup text, text layout and drawing, vector fonts and the glyph rasteriser.
target_sources(tblib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/fontcache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/markup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/textdevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/textgraphic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/textgraphic_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/vectorfont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/vecrasterizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/vecrasterizer_calibrate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/core/vecrasterizer_evenodd.cpp
)
# The scan converter is the hot loop of all text drawing.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../src/core/vecrasterizer.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/../src/core/vecrasterizer_evenodd.cpp
                            PROPERTIES COMPILE_OPTIONS "-O3")
