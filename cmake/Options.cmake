# Every build option of the project, in one place.
option(TB_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TB_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(TB_TEST_BUILD "Test build: internal checks, fault injection and listing hooks" ON)
option(TB_BUILD_TESTS "Build the unit tests" ON)
option(TB_BUILD_BENCH "Build the benchmarks" ON)

# Built-in key texts; they must match the shipped and stored data and are never logged.
set(TB_CONFIG_KEY "QuernfieldTambrookConfigKeyForDataDocumentsAbCdEfGhIjKl" CACHE STRING
    "56-character key of the configuration reader and the preferences store")
set(TB_HISCORE_KEY "Hs7Qz2Lm9Xc4" CACHE STRING "12-character key of the high-score client")
set(TB_PRODUCT_NAME "Zandriktrot 2" CACHE STRING "Product name: the per-user data folder")
set(TB_HISCORE_URL "https://hiscores.tambrook.example/hiscore" CACHE STRING
    "Default URL of the online high-score service")

set(TB_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(TB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TB_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
