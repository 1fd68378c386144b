# Script host: the script state task, references, the binding template, the window script,
# window-spec placement, the screen prelude and the widgets.
target_sources(tblib PRIVATE
  src/script/luaref.cpp
  src/script/scriptbind.cpp
  src/script/script.cpp)
