# The warnings every target of this project is built with; CI builds with
# QUORVEX_WERROR, so that a warning fails it.
option(QUORVEX_WERROR "Treat compiler warnings as errors" OFF)
function(quorvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${QUORVEX_WERROR}>:-Werror>)
endfunction()
