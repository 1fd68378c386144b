# Script language libraries: auxiliary, base with coroutine, string with pack, table.
list(APPEND TB_LUA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lauxlib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lauxlib_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lbaselib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lstrlib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lstrlib_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lstrlib_pack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ltablib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linit.cpp
)
