# Runtime of the script language: objects, memory, strings, tables, collector, calls, VM and C API.
list(APPEND TB_LUA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lapi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ldebug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ldo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lfunc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lgc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lmem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lobject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lopcodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lstate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lstring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ltable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ltm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lvm.cpp
)
