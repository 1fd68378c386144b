# Tests of the script libraries and tools.
tb_add_test(tb_lua_lib_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lib_scripts_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/lib_capi_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/lib_tools_test.cpp
  LIBS tb_lua)
target_include_directories(tb_lua_lib_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(tb_lua_lib_test PRIVATE
  TBLUA_PATH="$<TARGET_FILE:tblua>" TBLUAC_PATH="$<TARGET_FILE:tbluac>")
add_dependencies(tb_lua_lib_test tblua tbluac)
