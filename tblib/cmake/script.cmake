# Script host: the script state task, references, the binding template, the window script,
# window-spec placement, the screen prelude and the widgets.
target_sources(tblib PRIVATE
  src/script/luaref.cpp
  src/script/scriptbind.cpp
  src/script/script.cpp
  src/script/windowscript.cpp
  src/script/windowscript_place.cpp
  src/script/windowscript_api.cpp
  src/core/layeredwindow.cpp
  src/core/button.cpp
  src/core/bitmapwindow.cpp
  src/core/textwindow.cpp
  src/core/textedit.cpp)

# The screen prelude is compiled with tbluac and built in as the chunk "gScreenInit".
set(TB_PRELUDE_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/script/screenprelude.lua)
set(TB_PRELUDE_CHUNK ${CMAKE_CURRENT_BINARY_DIR}/screenprelude.out)
set(TB_PRELUDE_CPP ${CMAKE_CURRENT_BINARY_DIR}/screenprelude_chunk.cpp)
add_custom_command(
  OUTPUT ${TB_PRELUDE_CPP}
  COMMAND $<TARGET_FILE:tbluac> -o ${TB_PRELUDE_CHUNK} ${TB_PRELUDE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TB_PRELUDE_CHUNK} -DOUTPUT=${TB_PRELUDE_CPP} -DVARIABLE=kScreenPrelude
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_chunk.cmake
  DEPENDS tbluac ${TB_PRELUDE_SOURCE} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_chunk.cmake
  COMMENT "Compiling the screen prelude")
target_sources(tblib PRIVATE ${TB_PRELUDE_CPP})
