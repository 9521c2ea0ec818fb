# The warnings every target of this project is built with; CI builds with
# QUORVEX_WERROR, so that a warning fails it.
option(QUORVEX_WERROR "Treat compiler warnings as errors" OFF)
function(quorvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${QUORVEX_WERROR}>:-Werror>)
  # GCC 12 at -O3 takes some strings built with operator+ for overlapping
  # copies, a false -Wrestrict from inside libstdc++: without this no
  # Release build is clean.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
