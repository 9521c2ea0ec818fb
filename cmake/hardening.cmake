# Hardening for the ELF build: the stack protector, fortified library
# calls in optimised builds, read-only relocations bound at start-up, and
# a position-independent executable.  A Windows build gets none of it
# here: its linker makes relocatable executables by default, and the stack
# protector there would tie the program to a separate runtime DLL.
# Sanitizer and fuzz builds turn it off, as fortified calls would bypass
# their own checks.
option(QUORVEX_HARDENING "Build with the stack protector, fortified calls, full RELRO and PIE" ON)

if(QUORVEX_HARDENING AND NOT WIN32)
  add_compile_options(-fstack-protector-strong)
  # A packager's flags may already choose a fortification level.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
