# The Windows zip that `cpack -G ZIP` makes: quorvex.exe, the manual page
# as plain text with CR LF line ends, the README and the licence, side by
# side, and the example in examples\ with run.cmd, which runs it on a copy.
find_program(QUORVEX_GROFF groff)
install(TARGETS quorvex RUNTIME DESTINATION .)
install(DIRECTORY examples/lists examples/archive DESTINATION examples)
install(FILES examples/run.cmd DESTINATION examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
configure_file(${quorvex_manual_template} ${PROJECT_BINARY_DIR}/quorvex.1 @ONLY)
if(QUORVEX_GROFF)
  set(manual_text ${CMAKE_CURRENT_BINARY_DIR}/quorvex.txt)
  add_custom_command(OUTPUT ${manual_text}
                     COMMAND ${CMAKE_COMMAND} -DGROFF=${QUORVEX_GROFF} -DPAGE=${PROJECT_BINARY_DIR}/quorvex.1
                             -DTEXT=${manual_text} -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
                     DEPENDS ${PROJECT_BINARY_DIR}/quorvex.1 ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
                     VERBATIM)
  add_custom_target(quorvex_manual_text ALL DEPENDS ${manual_text})
  install(FILES ${manual_text} DESTINATION .)
else()
  message(WARNING "groff not found: the zip will hold no quorvex.txt")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
include(CPack)
