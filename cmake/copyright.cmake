# The Debian copyright file, in the machine-readable format, made from
# LICENSE: its copyright line and its grant, indented as that format wants
# (a blank line becomes " .").
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE: no copyright line")
endif()
set(license_holder "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" grant_at)
if(grant_at LESS 0)
  message(FATAL_ERROR "LICENSE: no grant of permission")
endif()
string(SUBSTRING "${license}" ${grant_at} -1 grant)
string(STRIP "${grant}" grant)
string(REPLACE "\n\n" "\n.\n" grant "${grant}")
string(REPLACE "\n" "\n " grant "${grant}")
set(license_grant " ${grant}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${doc_dir}/copyright @ONLY)
