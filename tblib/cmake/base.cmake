# Engine base: strings, log, tasks, the platform object, its event source and the Linux stand-in.
target_sources(tblib PRIVATE
  src/core/tstring.cpp
  src/core/tasks.cpp
  src/platform/debug.cpp
  src/platform/platform.cpp
  src/platform/platform_event.cpp
  src/platform/platform_entry.cpp
  src/platform/hostcommands.cpp
  src/platform/sound_glue.cpp
  src/platform/display_glue.cpp
  src/platform/window_glue.cpp
  src/platform/data_glue.cpp
  src/platform/hosting_glue.cpp
  src/platform/os/osfiles.cpp
  src/platform/os/ostime.cpp
  src/platform/os/osinstance.cpp
  src/platform/os/sdlwindow.cpp)
target_compile_definitions(tblib PRIVATE TB_PRODUCT_NAME="${TB_PRODUCT_NAME}")
target_compile_definitions(tblib PUBLIC BOOST_NO_EXCEPTIONS)
target_link_libraries(tblib PRIVATE PkgConfig::SDL2)
