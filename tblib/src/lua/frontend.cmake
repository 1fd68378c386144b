# Frontend of the script language: chunk reader, lexer, parser and code generator, chunk dump and load.
list(APPEND TB_LUA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lzio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/llex.cpp
)
