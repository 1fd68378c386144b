# Window system: window tree, modal layers, window manager and messages.
target_sources(tblib PRIVATE
  src/core/window.cpp
  src/core/window_events.cpp
  src/core/window_redraw.cpp
  src/core/window_animation.cpp
  src/core/windowcanvas.cpp
  src/core/modalwindow.cpp
  src/core/screen.cpp
  src/core/message.cpp
  src/core/scriptmessage.cpp
  src/core/windowmanager.cpp
  src/core/windowmanager_messages.cpp)
