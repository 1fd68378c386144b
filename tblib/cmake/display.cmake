# The display: software device, presenter, display handler, display context and diagnostics.
target_sources(tblib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swformat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swfaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swsurface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swraster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swdevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swdirectdraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swd3dx.cpp
)
target_link_libraries(tblib PRIVATE PkgConfig::SDL2)
