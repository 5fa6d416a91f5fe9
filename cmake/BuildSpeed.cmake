# What keeps a fresh build and the test run short on a small machine.
#
# - The compiler of the test build (the Makefile's TEST_CC/TEST_CXX, clang
#   by default): a sanitized unit at -O0 spends about 70% of GCC's
#   time in code generation, and clang 14 compiles the same units in about
#   half GCC's CPU time. Nothing here depends on it: both compilers build
#   every target.
# - Unity builds (TARVEL_UNITY, on in Debug builds other than the fuzz
#   build): the units of each layer (engine, platform and application), of
#   its test helpers and of its tests are compiled TARVEL_UNITY_BATCH at a
#   time, as one unit that includes them. A sanitized unit at -O0 spends most of its time on what its
#   headers bring in (the standard library, GoogleTest, Qt) and on the code
#   of the inline functions and templates it uses, and a batch does that
#   work once for its units: the compiles of a layer or of its tests take
#   about 60% less CPU time.
#   The units of a batch share one translation unit, so two of them must not
#   define the same file-local name (anonymous namespace, static): a unit
#   that does and is not renamed is listed in its layer's SEPARATE files and
#   compiled on its own. Release builds (the benchmarks) keep one unit per
#   source, so that what the optimiser inlines stays as it was.
# - Precompiled headers (TARVEL_PCH, off): each layer's test target and test
#   helpers would compile the standard headers the tests use most,
#   GoogleTest and, for the window layers, Qt Test once per target. Off by
#   default: sanitized units at -O0 spend their time in code generation, and
#   the header each target precompiles costs about what its units gain.
# - A faster linker (TARVEL_LINKER): mold or lld when the machine has one;
#   the sanitized test binaries and layers carry a lot of debug information.
# - Lighter debug information in sanitized builds (TARVEL_SANITIZE_DEBUG_INFO,
#   -g1 by default): line tables and function names, which is what the
#   sanitizer's stack traces print; set it to -g to debug locals in gdb.
# - Test programs linked as position-dependent executables
#   (TARVEL_TEST_NO_PIE): every test runs in a process of its own, and most
#   of a sanitized process's start is the dynamic loader relocating the
#   instrumentation data of the program and the layers; a fixed-address
#   program needs none of its own relocated. Only the logic layers' tests:
#   Qt, built to reduce its relocations, wants position-independent
#   programs (a function's address taken in the program must be Qt's own
#   for signal connections). The layers stay shared and the programs the
#   system ships stay position-independent.
# - One test process per test suite (TARVEL_TEST_PER_SUITE): CTest runs
#   each suite of a test program as one test, the program filtered to it,
#   instead of one process per test; a sanitized process costs from 0.3 to
#   over 2 CPU-seconds to start and end, more than most tests take, and a
#   suite of remote cases starts one server host instead of one per case.
#   The tests of a suite do not rely on running alone in their process.
#   The kill and stress suites (TARVEL_TEST_ALONE, a regular expression on
#   suite names) keep a process per test: each of their tests is long, and
#   spread over processes they keep the run's cores busy side by side. So
#   does a suite whose tests look at the process's engine as a fresh start
#   leaves it (EngineTest). Off, every test is a CTest test of its own.

if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT TARVEL_FUZZ)
  set(_tarvel_unity_default ON)
else()
  set(_tarvel_unity_default OFF)
endif()
option(TARVEL_UNITY "Compile the units of each layer and of its tests in batches" ${_tarvel_unity_default})
set(TARVEL_UNITY_BATCH 8 CACHE STRING "Units per batch of a unity build")
option(TARVEL_PCH "Precompile the common headers of every test target" OFF)
set(TARVEL_LINKER "auto" CACHE STRING "Linker for -fuse-ld= (auto: mold, then lld, else the compiler's default)")
option(TARVEL_TEST_PER_SUITE "Run each test suite in one process of its own" ON)
# Suites whose tests keep a process each (a regular expression).
set(TARVEL_TEST_ALONE "Killed$|Stress$|Differential$|^Locales/DataCursor|^Statement(Limits|Memory)$|^ResultMemory$|^EngineTest$")
option(TARVEL_TEST_NO_PIE "Link the test programs as position-dependent executables" ON)
set(TARVEL_SANITIZE_DEBUG_INFO "-g1" CACHE STRING "Debug information flag of sanitized Debug builds")

if(TARVEL_SANITIZE AND TARVEL_SANITIZE_DEBUG_INFO)
  add_compile_options($<$<CONFIG:Debug>:${TARVEL_SANITIZE_DEBUG_INFO}>)
endif()

include(CheckLinkerFlag)
if(TARVEL_LINKER STREQUAL "auto")
  set(_tarvel_linkers mold lld)
elseif(TARVEL_LINKER)
  set(_tarvel_linkers ${TARVEL_LINKER})
else()
  set(_tarvel_linkers "")
endif()
foreach(_linker IN LISTS _tarvel_linkers)
  if(_linker STREQUAL "default")
    break()
  endif()
  check_linker_flag(CXX "-fuse-ld=${_linker}" TARVEL_HAS_LD_${_linker})
  if(TARVEL_HAS_LD_${_linker})
    add_link_options(-fuse-ld=${_linker})
    message(STATUS "Linking with ${_linker}")
    break()
  endif()
endforeach()

if(TARVEL_TEST_NO_PIE)
  check_linker_flag(CXX "-no-pie" TARVEL_HAS_NO_PIE)
endif()

# tarvel_test_program(<target>): the link of a test program.
function(tarvel_test_program target)
  if(TARVEL_TEST_NO_PIE AND TARVEL_HAS_NO_PIE)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# tarvel_unity(<target>): the units of <target> compiled in batches.
function(tarvel_unity target)
  if(TARVEL_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARVEL_UNITY_BATCH})
  endif()
endfunction()

# ccache caches units built on a precompiled header only with these
# sloppinesses (the header comes in through -include and its .gch).
if(TARVEL_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# The headers precompiled for every unit of a test target.
set(TARVEL_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
  <set> <sstream> <stdexcept> <string> <string_view> <thread> <utility>
  <vector>)
set(TARVEL_PCH_TEST <gtest/gtest.h>)
# ... and for those of the window layers.
set(TARVEL_PCH_QT_TEST <QTest> <QApplication> <QWidget>)

# tarvel_precompile_tests(<target> [QT]): QT for targets that link Qt Test.
function(tarvel_precompile_tests target)
  if(NOT TARVEL_PCH)
    return()
  endif()
  cmake_parse_arguments(P "QT" "" "" ${ARGN})
  set(headers ${TARVEL_PCH_STD} ${TARVEL_PCH_TEST})
  if(P_QT)
    list(APPEND headers ${TARVEL_PCH_QT_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
