# Tests of the script runtime: scripts end to end, the C API, memory failures.
tb_add_test(lua_runtime_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_script_test.cpp ${CMAKE_CURRENT_LIST_DIR}/runtime_capi_test.cpp
  LIBS tb_lua)
target_include_directories(lua_runtime_tests PRIVATE ${PROJECT_SOURCE_DIR}/tblib/src/lua)
if(TB_TEST_BUILD)
  target_compile_definitions(lua_runtime_tests PRIVATE TB_TEST_BUILD=1)
endif()
