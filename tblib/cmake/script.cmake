# Script host: the script state task, references, the binding template, the window script,
# window-spec placement, the screen prelude and the widgets.
target_sources(tblib PRIVATE
  src/script/luaref.cpp
  src/script/scriptbind.cpp
  src/script/script.cpp
  src/core/layeredwindow.cpp
  src/core/button.cpp
  src/core/bitmapwindow.cpp
  src/core/textwindow.cpp
  src/core/textedit.cpp)
