# Frontend of the script language: chunk reader, lexer, parser and code generator, chunk dump and load.
list(APPEND TB_LUA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lzio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/llex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lparser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ldump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lundump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lverify.cpp
)
