# Frontend tests (lexer, parser and code generator, precompiled chunks) and their fuzzers.
tb_add_test(lua_frontend_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/frontend_lex_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frontend_parse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frontend_chunk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frontend_memory_test.cpp
  LIBS tb_lua)
target_include_directories(lua_frontend_tests PRIVATE ${PROJECT_SOURCE_DIR}/tblib/src/lua)
if(TB_TEST_BUILD)
  target_compile_definitions(lua_frontend_tests PRIVATE TB_TEST_BUILD=1)
endif()

tb_add_fuzzer(lua_fuzz_parse
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frontend_fuzz_parse.cpp
  LIBS tb_lua)
tb_add_fuzzer(lua_fuzz_undump
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frontend_fuzz_undump.cpp
  LIBS tb_lua)
if(TARGET lua_fuzz_parse)
  target_include_directories(lua_fuzz_parse PRIVATE ${PROJECT_SOURCE_DIR}/tblib/src/lua)
  target_include_directories(lua_fuzz_undump PRIVATE ${PROJECT_SOURCE_DIR}/tblib/src/lua)
endif()
