# Tests of the script libraries and tools.
tb_add_test(tb_lua_lib_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lib_scripts_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/lib_capi_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/lib_tools_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/lib_memory_test.cpp
  LIBS tb_lua)
# The memory test reaches the allocator's failure hook of the test build.
target_include_directories(tb_lua_lib_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                                                   ${PROJECT_SOURCE_DIR}/tblib/src/lua)
if(TB_TEST_BUILD)
  target_compile_definitions(tb_lua_lib_test PRIVATE TB_TEST_BUILD=1)
endif()
target_compile_definitions(tb_lua_lib_test PRIVATE
  TBLUA_PATH="$<TARGET_FILE:tblua>" TBLUAC_PATH="$<TARGET_FILE:tbluac>")
add_dependencies(tb_lua_lib_test tblua tbluac)

tb_add_fuzzer(tb_lua_strings_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lib_strings_fuzz.cpp
  LIBS tb_lua)
