# Runtime of the script language: objects, memory, strings, tables, collector, calls, VM and C API.
list(APPEND TB_LUA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lopcodes.cpp
)
