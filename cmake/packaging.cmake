# What `cmake --install` puts in place, and the Debian package that
# `cpack -G DEB` makes of it: the program and its manual page, nothing
# else (the tests stay in the build tree).
include(GNUInstallDirs)

install(TARGETS quorvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/quorvex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QUORVEX developers <maintainers@users.noreply.c-seed-d2f07d93.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fill in the byte total and file count of a file listing")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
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

include(CPack)
