# tarvel_layer(<target> [QT] DEPS <libs...> [TEST_DEPS <libs...>] [SEPARATE <units...>])
#
# Every layer folder holds its sources (*.cpp, *.h) and, beside each unit,
# its tests (*_test.cpp). The library takes every source that is not a test;
# the layer's one test target `<target>_tests` takes every test and links the
# layer's test helpers (*_testutil.cpp, library `<target>_testutil`).
#
# SEPARATE lists the layer's units (sources or tests) compiled on their own
# in a unity build (TARVEL_UNITY, cmake/BuildSpeed.cmake): those defining a
# file-local name that another unit of the same target defines too.
#
# A layer that draws windows says QT: its sources go through Qt's moc (its
# tests start Qt on the offscreen platform themselves, see
# platform/ui/TestWindows.h). Every other layer is a logic layer; tarvel_check_logic_layers() (called once all layers exist)
# stops the configuration when one of them reaches Qt's GUI libraries,
# directly or through another library.

include("${CMAKE_CURRENT_LIST_DIR}/AsanOptions.cmake")
function(tarvel_layer target)
  cmake_parse_arguments(L "QT" "" "DEPS;TEST_DEPS;SEPARATE" ${ARGN})
  if(L_QT)
    set(CMAKE_AUTOMOC ON)
    set_property(GLOBAL APPEND PROPERTY TARVEL_WINDOW_LAYERS ${target})
  else()
    set_property(GLOBAL APPEND PROPERTY TARVEL_LOGIC_LAYERS ${target})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$|_testutil\\.(cpp|h)$")
  # Fuzz targets inside a layer folder are built by fuzz/ only. The test is
  # on the path below the layer, so a checkout in a folder named "fuzz"
  # keeps its sources.
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    if(rel MATCHES "(^|/)fuzz/")
      list(REMOVE_ITEM srcs ${src})
    endif()
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.cpp$|\\.h$")
  if(L_SEPARATE)
    list(TRANSFORM L_SEPARATE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_source_files_properties(${L_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    # Shared, so that a process holds one copy of each layer: the program,
    # its tests and the suite's libraries it loads by name (report library
    # stand-ins) share one engine, one application object and one set of
    # test hooks.
    add_library(${target} SHARED ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${L_DEPS})
    tarvel_unity(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()

  if(TARVEL_TESTS)
    # Test helpers (*_testutil.cpp) form their own library, so that the tests
    # of a higher layer can reuse a lower layer's fixtures (TEST_DEPS).
    file(GLOB_RECURSE utils CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_testutil.cpp)
    if(utils)
      add_library(${target}_testutil STATIC ${utils})
      target_link_libraries(${target}_testutil PUBLIC ${target} ${L_TEST_DEPS}
                            GTest::gtest GTest::gmock)
      tarvel_unity(${target}_testutil)
    endif()
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${target} ${L_TEST_DEPS}
                            GTest::gtest GTest::gmock GTest::gtest_main)
      if(utils)
        target_link_libraries(${target}_tests PRIVATE ${target}_testutil)
      endif()
      tarvel_precompile_tests(${target}_tests)
      tarvel_unity(${target}_tests BATCH ${TARVEL_UNITY_TEST_BATCH})
      if(L_QT)
        tarvel_test_program(${target}_tests QT)
      else()
        tarvel_test_program(${target}_tests)
      endif()
      if(TARVEL_TEST_PER_SUITE)
        tarvel_suite_tests(${target}_tests)
      else()
        gtest_discover_tests(${target}_tests
          DISCOVERY_TIMEOUT 60
          PROPERTIES ENVIRONMENT "TARVEL_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;TMPDIR=${CMAKE_BINARY_DIR}/testtmp;FONTCONFIG_FILE=${TARVEL_TEST_FONTCONFIG}")
      endif()
    endif()
  endif()
  if(L_QT)
    foreach(t IN ITEMS ${target} ${target}_testutil ${target}_tests)
      if(TARGET ${t})
        get_target_property(type ${t} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
          tarvel_lean_moc(${t})
        endif()
      endif()
    endforeach()
  endif()
endfunction()

# tarvel_linked_libraries(<target> <out>): sets <out> to the libraries
# <target> links, directly or through the libraries it links (each once,
# nearest first; generator expressions are not followed).
function(tarvel_linked_libraries target out)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        get_target_property(libs ${lib} LINK_LIBRARIES)
        get_target_property(ilibs ${lib} INTERFACE_LINK_LIBRARIES)
        foreach(l IN LISTS libs ilibs)
          if(l AND NOT l MATCHES "-NOTFOUND$" AND NOT l MATCHES "^\\$<")
            list(APPEND pending ${l})
          endif()
        endforeach()
      endif()
    endif()
  endwhile()
  list(POP_FRONT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Stops the configuration when a logic layer links Qt's GUI libraries
# (Widgets, Gui, PrintSupport), directly or through the libraries it links.
function(tarvel_check_logic_layers)
  get_property(layers GLOBAL PROPERTY TARVEL_LOGIC_LAYERS)
  foreach(layer IN LISTS layers)
    tarvel_linked_libraries(${layer} libs)
    list(FILTER libs INCLUDE REGEX "^Qt[56]?::(Widgets|Gui|PrintSupport|Test)$")
    if(libs)
      list(GET libs 0 lib)
      message(FATAL_ERROR "Logic layer ${layer} links ${lib}: logic stays out of Qt's GUI libraries")
    endif()
  endforeach()
endfunction()

# tarvel_suite_tests(<test program>): the CTest tests of the program by
# suite, listed from the program once it is built (cmake/SuiteTests.cmake):
# a suite of about 3 s or more (cmake/TestCosts.txt) is one test
# ("<Suite>.*"), the kill and stress suites one test per case, and the
# short suites share tests of up to TARVEL_TEST_GROUP_SUITES suites and
# TARVEL_TEST_GROUP_CASES cases ("<Suite>.*:<Suite>.*:..."). The tests of
# one CTest test share one process.
# Every CTest test runs with FONTCONFIG_FILE set to the build's font
# configuration (cmake/TestFonts.cmake), and with TARVEL_TEST_TMP (the fixtures' folders) and
# TMPDIR (the system's temporary folder, where the product puts a session's
# private files unless told otherwise) set to the build's testtmp: a run
# neither leaves files in the machine's /tmp nor depends on what /tmp holds
# (a file created in a folder is looked up in the folder's listing, so a
# crowded /tmp made the tests' result tables dearer).
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/testtmp")
set(TARVEL_TEST_GROUP_SUITES 10 CACHE STRING "Most short test suites run in one CTest test (1: a test per suite)")
set(TARVEL_TEST_GROUP_CASES 40 CACHE STRING "Most cases in one CTest test of several short suites")
# ASAN_OPTIONS of every CTest test of the sanitized build (empty: the
# runtime's defaults).
set(TARVEL_TEST_ASAN_OPTIONS "" CACHE STRING "ASAN_OPTIONS of the CTest tests")
# ASAN_OPTIONS added for the kill suites (TARVEL_TEST_KILLED): two frames of
# each allocation and free stack instead of 30. Each child they fork and
# kill would otherwise write a new stack into the sanitizer's table,
# inherited from the parent, at almost every allocation, a copy-on-write
# fault per page of the table. Not fewer than two: LeakSanitizer takes an
# allocation whose stack lacks its caller (0 or 1 frame) for reachable, so
# below two it reports no leak at all. tarvel_leak_probe_killed checks that.
set(TARVEL_TEST_KILLED_ASAN_OPTIONS "malloc_context_size=2" CACHE STRING "ASAN_OPTIONS added for the kill suites")
# Kill suites (a regular expression on suite names) whose test process and
# children free more memory between two kills than the sanitizer's
# quarantine holds (256 MB by default), and the ASAN_OPTIONS added for
# them after the kill suites' own. With the default quarantine each block
# comes back to use only after it went cold: an allocation writes a page
# the last fork shared with a child or a page not touched for long, a
# copy-on-write or fresh page fault and a cache miss for most blocks. With
# a quarantine of 1 MB a freed block is taken again while its page is still
# the process's own. A use after free is still caught within the next
# megabyte of frees (plus the thread's own cache of 1 MB). Not for the
# other kill suites: their processes free less than the default quarantine
# holds, so their children allocate from fresh pages, and with a small
# quarantine they would take blocks from pages shared with the parent (a
# copy per page; measured dearer there).
set(TARVEL_TEST_KILLED_CHURNING "^DocumentVoidingKilled$" CACHE STRING "Kill suites that run with TARVEL_TEST_KILLED_CHURNING_ASAN_OPTIONS added")
set(TARVEL_TEST_KILLED_CHURNING_ASAN_OPTIONS "quarantine_size_mb=1" CACHE STRING "ASAN_OPTIONS added for the kill suites of TARVEL_TEST_KILLED_CHURNING")
function(tarvel_suite_tests target)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -D "PROGRAM=$<TARGET_FILE:${target}>"
            -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
            -D "FONTCONFIG=${TARVEL_TEST_FONTCONFIG}"
            -D "CTEST_FILE=${ctest_file}"
            -D "ALONE=${TARVEL_TEST_ALONE}"
            -D "KILLED=${TARVEL_TEST_KILLED}"
            -D "TIMEOUT_PER_TEST=30"
            -D "GROUP_SUITES=${TARVEL_TEST_GROUP_SUITES}"
            -D "GROUP_CASES=${TARVEL_TEST_GROUP_CASES}"
            -D "ASAN=${TARVEL_TEST_ASAN_OPTIONS}"
            -D "KILLED_ASAN=${TARVEL_TEST_KILLED_ASAN_OPTIONS}"
            -D "CHURNING=${TARVEL_TEST_KILLED_CHURNING}"
            -D "CHURNING_ASAN=${TARVEL_TEST_KILLED_CHURNING_ASAN_OPTIONS}"
            -P "${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  # A program that was not built shows as one failing test.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  # Once for the build: the options the tests run under still find leaks.
  get_property(probe_added GLOBAL PROPERTY TARVEL_LEAK_PROBE)
  if(TARVEL_SANITIZE AND NOT probe_added)
    set_property(GLOBAL PROPERTY TARVEL_LEAK_PROBE ON)
    add_executable(tarvel_leak_probe "${PROJECT_SOURCE_DIR}/cmake/LeakProbe.cpp")
    set(killed_options "${TARVEL_TEST_ASAN_OPTIONS}")
    tarvel_append_asan_options(killed_options "${TARVEL_TEST_KILLED_ASAN_OPTIONS}")
    set(churning_options "${killed_options}")
    tarvel_append_asan_options(churning_options "${TARVEL_TEST_KILLED_CHURNING_ASAN_OPTIONS}")
    foreach(probe IN ITEMS tarvel_leak_probe tarvel_leak_probe_killed tarvel_leak_probe_churning)
      if(probe STREQUAL "tarvel_leak_probe")
        set(options "${TARVEL_TEST_ASAN_OPTIONS}")
      elseif(probe STREQUAL "tarvel_leak_probe_killed")
        set(options "${killed_options}")
      else()
        set(options "${churning_options}")
      endif()
      add_test(NAME ${probe} COMMAND tarvel_leak_probe)
      set_tests_properties(${probe} PROPERTIES
        ENVIRONMENT "ASAN_OPTIONS=${options}"
        PASS_REGULAR_EXPRESSION "LeakSanitizer: detected memory leaks")
    endforeach()
  endif()
endfunction()

# tarvel_comma_locale_test(<test program> [SHARDS <n>]): the whole program
# once more under the Spanish locale (LC_ALL=es_ES.UTF-8: a decimal comma in
# the C library's number forms), with the locale compiled into the build
# folder first (cmake/CommaLocale.cmake), so that whatever the environment's
# locale reaches shows up (the application object keeps the C library's
# number form plain and Qt's locale Spanish under any; EnvironmentLocaleTest
# in app/shell/ui says so, and whether the locale was loaded). The program's
# tests are split into SHARDS CTest tests (GoogleTest's sharding: every test
# runs in exactly one of them), so that a parallel run does not end with
# one core running the whole program alone.
function(tarvel_comma_locale_test target)
  cmake_parse_arguments(C "" "SHARDS" "" ${ARGN})
  if(NOT C_SHARDS)
    set(C_SHARDS 1)
  endif()
  set(locale_dir "${CMAKE_BINARY_DIR}/locale")
  # One set-up for the whole build (fixtures are shared across folders).
  get_property(setup_added GLOBAL PROPERTY TARVEL_COMMA_LOCALE_SETUP)
  if(NOT setup_added)
    set_property(GLOBAL PROPERTY TARVEL_COMMA_LOCALE_SETUP ON)
    add_test(NAME tarvel_comma_locale_setup
             COMMAND ${CMAKE_COMMAND} -D "DIR=${locale_dir}" -P "${PROJECT_SOURCE_DIR}/cmake/CommaLocale.cmake")
    set_tests_properties(tarvel_comma_locale_setup PROPERTIES FIXTURES_SETUP TarvelCommaLocale)
  endif()
  set(environment "LC_ALL=es_ES.UTF-8;LANG=es_ES.UTF-8;LOCPATH=${locale_dir};TARVEL_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;TMPDIR=${CMAKE_BINARY_DIR}/testtmp;FONTCONFIG_FILE=${TARVEL_TEST_FONTCONFIG};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/CommaLocaleLeaks.supp:print_suppressions=0")
  # The leak check at exit is left to the same tests' runs in the default
  # locale: in these runs (many windows, servers and child processes in one
  # process) the leak checker's own thread that stops the process crashed
  # at exit under a loaded machine after every test had passed. Joining Qt's
  # painting threads before exit did not stop it.
  if(NOT TARVEL_TEST_ASAN_OPTIONS STREQUAL "")
    list(APPEND environment "ASAN_OPTIONS=${TARVEL_TEST_ASAN_OPTIONS}:detect_leaks=0")
  else()
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=0")
  endif()
  math(EXPR last "${C_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(shard_environment ${environment})
    if(C_SHARDS EQUAL 1)
      set(name ${target}_comma_locale)
    else()
      set(name ${target}_comma_locale_${shard})
      list(APPEND shard_environment "GTEST_TOTAL_SHARDS=${C_SHARDS}" "GTEST_SHARD_INDEX=${shard}")
    endif()
    add_test(NAME ${name} COMMAND ${target})
    # The shards start first: each is still among the longest tests.
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED TarvelCommaLocale
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      TIMEOUT 1500 COST 1000
      ENVIRONMENT "${shard_environment}")
  endforeach()
endfunction()
