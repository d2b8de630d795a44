# The fuzz tree: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer. Every
# library is instrumented for coverage; only the fuzz targets link libFuzzer's main.
option(TARVONETH_FUZZ "Build the libFuzzer targets (clang) in place of the product" OFF)

if(TARVONETH_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARVONETH_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(TARVONETH_SANITIZE)
    message(FATAL_ERROR "TARVONETH_FUZZ brings its own sanitizers: leave TARVONETH_SANITIZE off")
  endif()
  # clang 14 cannot place the function-type check's prologue data in a coroutine ("Cannot
  # represent a difference across sections"), so that one check of the undefined group is off.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
    -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
