# The Linux test programs.  The tests whose runs scan lists with and
# without the pool of threads that answers directory searches ahead of the
# scan carry the label "threads" (the thread sanitizer's selection); they
# form a program of their own, so that a build for them builds only them.
# The end-to-end tests run the program named by the test programs'
# settings (see tests/support.h), by default this build's quorvex.
set(thread_test_sources
  tests/e2e_check_test.cpp
  tests/e2e_example_test.cpp
  tests/e2e_room_test.cpp
  tests/e2e_scan_test.cpp
  tests/e2e_slow_storage_test.cpp
  tests/e2e_totals_test.cpp
  tests/list_scan_test.cpp
  tests/list_sum_test.cpp
  tests/platform_dir_index_build_test.cpp
  tests/platform_listing_ahead_test.cpp
  tests/platform_listing_in_parts_changes_test.cpp
  tests/platform_listing_in_parts_test.cpp
  tests/platform_search_ahead_test.cpp
  tests/platform_search_reference_test.cpp
  tests/platform_search_while_changing_test.cpp
  tests/platform_thread_count_test.cpp
  tests/platform_thread_group_test.cpp
  tests/platform_thread_growth_test.cpp
  tests/reliability_concurrent_runs_test.cpp
  tests/reliability_listing_churn_test.cpp
  tests/reliability_pool_faults_test.cpp
  tests/reliability_read_faults_test.cpp
  tests/reliability_thread_memory_test.cpp
)
file(GLOB test_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/*.cpp)
set(support_sources ${test_sources})
list(FILTER support_sources EXCLUDE REGEX "_test\\.cpp$")
list(REMOVE_ITEM test_sources ${support_sources} ${thread_test_sources})

# The fault shim that tests load into runs of the binary (LD_PRELOAD).
enable_language(C)
add_library(quorvex_fault_shim MODULE tests/fault_shim.c)
target_link_libraries(quorvex_fault_shim PRIVATE ${CMAKE_DL_LIBS})
quorvex_warnings(quorvex_fault_shim)

# The FUSE test filesystem (tests/fuse/testfs.c), when libfuse3 is
# there; tests that need it skip, saying so, when it is not.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(FUSE3 QUIET IMPORTED_TARGET fuse3)
endif()
if(FUSE3_FOUND)
  add_executable(quorvex_testfs tests/fuse/testfs.c)
  target_link_libraries(quorvex_testfs PRIVATE PkgConfig::FUSE3)
  quorvex_warnings(quorvex_testfs)
  set(built_testfs $<TARGET_FILE:quorvex_testfs>)
elseif(PkgConfig_FOUND)
  message(NOTICE "libfuse3 not found: the FUSE tests will be skipped (Debian packages libfuse3-dev and fuse3)")
  set(built_testfs "")
else()
  message(NOTICE "libfuse3 not found (no pkg-config to look for it): the FUSE tests will be skipped (Debian packages pkgconf, libfuse3-dev and fuse3)")
  set(built_testfs "")
endif()
# What the tests run besides: they skip, saying why, without it.
find_program(QUORVEX_FUSERMOUNT fusermount3)
if(FUSE3_FOUND AND NOT QUORVEX_FUSERMOUNT)
  message(NOTICE "fusermount3 not found: the FUSE tests will be skipped unless run as root (Debian package fuse3)")
endif()
find_program(QUORVEX_MFORMAT mformat)
find_program(QUORVEX_MCOPY mcopy)
if(NOT QUORVEX_MFORMAT OR NOT QUORVEX_MCOPY)
  message(NOTICE "mtools not found: the tests against mtools' code pages will be skipped (Debian package mtools)")
endif()
find_program(QUORVEX_SETFACL setfacl)
find_program(QUORVEX_GETFACL getfacl)
find_program(QUORVEX_SETFATTR setfattr)
find_program(QUORVEX_GETFATTR getfattr)
if(NOT QUORVEX_SETFACL OR NOT QUORVEX_GETFACL OR NOT QUORVEX_SETFATTR OR NOT QUORVEX_GETFATTR)
  message(NOTICE "setfacl, getfacl, setfattr or getfattr not found: the tests of a rewritten list's ACL and extended attributes will be skipped (Debian packages acl and attr)")
endif()
find_program(QUORVEX_MKFS_EXT4 mkfs.ext4 PATHS /usr/sbin /sbin)
if(NOT QUORVEX_MKFS_EXT4)
  message(NOTICE "mkfs.ext4 not found: where the temporary tree is on no ext2/3/4 filesystem, the tests of listings in parts will be skipped (Debian package e2fsprogs)")
endif()

add_library(quorvex_test_support STATIC ${support_sources})
target_link_libraries(quorvex_test_support PUBLIC quorvex_core GTest::gtest)
target_compile_definitions(quorvex_test_support PRIVATE QUORVEX_BUILT_BINARY="$<TARGET_FILE:quorvex>"
                                                        QUORVEX_BUILT_FAULT_SHIM="$<TARGET_FILE:quorvex_fault_shim>"
                                                        QUORVEX_BUILT_TESTFS="${built_testfs}"
                                                        QUORVEX_SOURCE_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
quorvex_warnings(quorvex_test_support)

function(quorvex_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 program "" "" "LABELS;SOURCES")
  add_executable(${name} ${program_SOURCES})
  target_link_libraries(${name} PRIVATE quorvex_test_support GTest::gtest_main)
  quorvex_warnings(${name})
  add_dependencies(${name} quorvex quorvex_fault_shim)
  if(TARGET quorvex_testfs)
    add_dependencies(${name} quorvex_testfs)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${program_LABELS}")
endfunction()

include(GoogleTest)
quorvex_test_program(quorvex_tests SOURCES ${test_sources})
quorvex_test_program(quorvex_thread_tests LABELS threads SOURCES ${thread_test_sources})
# The end-to-end tests read --json's documents back with a JSON reader.
target_include_directories(quorvex_tests SYSTEM PRIVATE ${PROJECT_BINARY_DIR}/rapidjson)

# Unicode's own normalization cases, unpacked for the NFC test.
set(normalization_cases ${PROJECT_BINARY_DIR}/NormalizationTest.txt)
add_custom_command(OUTPUT ${normalization_cases}
  COMMAND Python3::Interpreter -c "import bz2, sys; open(sys.argv[2], 'wb').write(bz2.open(sys.argv[1]).read())"
          ${QUORVEX_UNICODE_DATA}/NormalizationTest.txt.bz2 ${normalization_cases}
  DEPENDS ${QUORVEX_UNICODE_DATA}/NormalizationTest.txt.bz2
  VERBATIM)
add_custom_target(quorvex_normalization_cases DEPENDS ${normalization_cases})
add_dependencies(quorvex_tests quorvex_normalization_cases)
target_compile_definitions(quorvex_tests PRIVATE QUORVEX_NORMALIZATION_CASES="${normalization_cases}")
