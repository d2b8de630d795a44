# Strict warnings for the project's own targets; third-party code keeps its own flags.
function(tarvoneth_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
      -Wcast-align -Wconversion -Wsign-conversion -Wimplicit-fallthrough -Werror)
    # GCC 12 reports std::variant members as maybe-uninitialized at -O2, wrongly.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
endfunction()
