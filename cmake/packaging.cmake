# What `cmake --install` puts in place, and the packages CPack makes of it:
# `cpack -G DEB` the Debian package (the program, its compressed manual
# page, its bash, zsh and fish completions, the copyright file, the
# changelog, the README and the shipped example to try it on; the tests
# stay in the build tree), and `cpack --config CPackSourceConfig.cmake` the source archive
# (the source tree without version control data or build directories).
include(GNUInstallDirs)
set(CPACK_PACKAGE_CONTACT "QUORVEX developers <maintainers@users.noreply.c-seed-d2f07d93.example>")
include(cmake/release_date.cmake)

find_program(GZIP_PROGRAM gzip REQUIRED)
set(doc_dir ${PROJECT_BINARY_DIR}/doc)

configure_file(${quorvex_manual_template} ${PROJECT_BINARY_DIR}/quorvex.1 @ONLY)
configure_file(changelog ${doc_dir}/changelog COPYONLY)
configure_file(README.md ${doc_dir}/README.md COPYONLY)
include(cmake/copyright.cmake)

# Compressed as Debian wants them: the best compression, without the name
# and time stamp that would make each build's bytes differ.
set(compressed)
foreach(page IN ITEMS ${PROJECT_BINARY_DIR}/quorvex.1 ${doc_dir}/changelog ${doc_dir}/README.md)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${page}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND compressed ${page}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

install(TARGETS quorvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # A stripped install also drops the compilers' version notes.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvex\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
install(FILES ${PROJECT_BINARY_DIR}/quorvex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz ${doc_dir}/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The completions, made from the table of options, where each shell looks
# for those of the packages.
install(FILES ${quorvex_completions}/quorvex.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quorvex)
install(FILES ${quorvex_completions}/_quorvex DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${quorvex_completions}/quorvex.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The example and examples/run, which runs it on a copy from there: the
# catalog and the files it names.
install(DIRECTORY examples/lists examples/archive DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS examples/run DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fill in the byte total and file count of a file listing")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION "QUORVEX measures every file that a file listing names in a files directory
and writes the byte total and the file count, with thousands commas, into
the listing's two summary lines, 'Total Bytes in this Directory:' and
'Total Files in this Directory:', in place. Paths are given in DOS form,
with drive letters that the environment variable QUORVEX_DRIVES maps to
directories.")

# The source archive holds what version control holds: not its own data,
# nor a build directory inside the source tree.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" source_pattern "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" binary_pattern "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME quorvex-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES
  "^${source_pattern}/\\.git(/|$)"
  "^${source_pattern}/build(-[^/]*)?/"
  "^${binary_pattern}/")

set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
