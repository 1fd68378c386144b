# The display: software device, presenter, display handler, display context and diagnostics.
target_sources(tblib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swformat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swfaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swsurface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swraster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swdevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swdirectdraw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/swd3dx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/sdlpresenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/directx_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/directx_dumps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/ddutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/dxcontext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/dxcontext_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/dxdisplayhandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/dxdisplayhandler_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/dxdisplayhandler_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/os/sdldisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/display_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/platform/platform_display.cpp
)
target_link_libraries(tblib PRIVATE PkgConfig::SDL2)
