# Writes the CTest file of a test program whose tests run by suite
# (tarvel_suite_tests in Layer.cmake), from the suites the program lists:
# - a suite named in TestCosts.txt (beside this script: the suites that took
#   about 3 seconds or more in a whole run) is one test "<Suite>.*", running
#   the program with that filter, with its seconds as COST: ctest starts
#   the costliest first while it has no figures of its own;
# - the suites matching ALONE (kill and stress tests, long and heavy each)
#   keep one test, and one process, per case ("<Suite>.<Case>");
# - the other suites, short ones, share a test and a process, up to
#   GROUP_SUITES suites and GROUP_CASES cases in each, in the program's
#   order. Such a test is named by its filter, "<Suite>.*:<Suite>.*:...",
#   which reruns it by hand (program --gtest_filter=<name>); GoogleTest's
#   output names a failing case as ever. A process costs from 0.15 to 0.4
#   CPU-seconds to start and end under the sanitizers, more than most short
#   suites take.
#
# -D PROGRAM=<test program> -D WORKING_DIR=<folder it runs in>
# -D TEST_TMP=<value of TARVEL_TEST_TMP and TMPDIR, made here when missing>
# -D FONTCONFIG=<value of FONTCONFIG_FILE (cmake/TestFonts.cmake), may be empty>
# -D CTEST_FILE=<file written>
# -D ALONE=<regular expression on suite names>
# -D KILLED=<regular expression on suite names: kill tests, which run
#    with KILLED_ASAN added to their ASAN_OPTIONS; never grouped>
# -D TIMEOUT_PER_TEST=<seconds a suite gets per test, at least the
#    default timeout of the run>
# -D GROUP_SUITES=<most suites in one test> -D GROUP_CASES=<most cases in
#    one test of several suites>
# -D ASAN=<ASAN_OPTIONS of every test, may be empty>
# -D KILLED_ASAN=<ASAN_OPTIONS added for the kill tests (Layer.cmake)>
# -D CHURNING=<regular expression on the kill suites' names: those that
#    run with CHURNING_ASAN added after KILLED_ASAN, may be empty>
# -D CHURNING_ASAN=<ASAN_OPTIONS added for them (Layer.cmake)>

include("${CMAKE_CURRENT_LIST_DIR}/AsanOptions.cmake")

file(MAKE_DIRECTORY "${TEST_TMP}")

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

set(cost_names "")
set(cost_seconds "")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/TestCosts.txt" cost_lines REGEX "^[0-9]+ ")
foreach(cost_line IN LISTS cost_lines)
  string(REGEX MATCH "^([0-9]+) (.+)$" matched "${cost_line}")
  list(APPEND cost_seconds "${CMAKE_MATCH_1}")
  list(APPEND cost_names "${CMAKE_MATCH_2}")
endforeach()

set(content "")

# One test running <filter>; <env_suite> (a suite name, or empty) gives
# its environment.
macro(add_one name filter env_suite timeout)
  set(properties "${timeout}")
  set(environment "TARVEL_TEST_TMP=${TEST_TMP};TMPDIR=${TEST_TMP}")
  if(NOT FONTCONFIG STREQUAL "")
    string(APPEND environment ";FONTCONFIG_FILE=${FONTCONFIG}")
  endif()
  set(options "${ASAN}")
  if(NOT KILLED STREQUAL "" AND "${env_suite}" MATCHES "${KILLED}")
    tarvel_append_asan_options(options "${KILLED_ASAN}")
    if(NOT CHURNING STREQUAL "" AND "${env_suite}" MATCHES "${CHURNING}")
      tarvel_append_asan_options(options "${CHURNING_ASAN}")
    endif()
  endif()
  if(NOT options STREQUAL "")
    string(APPEND environment ";ASAN_OPTIONS=${options}")
  endif()
  list(FIND cost_names "${name}" cost_at)
  if(cost_at GREATER -1)
    list(GET cost_seconds ${cost_at} seconds_spent)
    string(APPEND properties " COST ${seconds_spent}")
    # A long test gets four times what it took on two cores, when that is
    # more than the run's default: on loaded cores a 380 s walk ran past
    # 600 s with nothing wrong.
    if("${timeout}" STREQUAL "")
      math(EXPR loaded_seconds "${seconds_spent} * 4")
      if(loaded_seconds GREATER 600)
        if(loaded_seconds GREATER 1800)
          set(loaded_seconds 1800)
        endif()
        string(APPEND properties " TIMEOUT ${loaded_seconds}")
      endif()
    endif()
  endif()
  string(APPEND content
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " ENVIRONMENT [==[${environment}]==]${properties})\n")
endmacro()

# A test of <cases> cases gets TIMEOUT_PER_TEST seconds for each when that
# is more than the run's default.
macro(timeout_of cases out)
  math(EXPR seconds "${cases} * ${TIMEOUT_PER_TEST}")
  if(seconds GREATER 600)
    set(${out} " TIMEOUT ${seconds}")
  else()
    set(${out} "")
  endif()
endmacro()

# The suites of several suites' test, gathered so far.
set(group_filter "")
set(group_suites 0)
set(group_cases 0)
macro(end_group)
  if(group_suites GREATER 0)
    timeout_of(${group_cases} group_timeout)
    add_one("${group_filter}" "${group_filter}" "" "${group_timeout}")
  endif()
  set(group_filter "")
  set(group_suites 0)
  set(group_cases 0)
endmacro()

# The suite just listed: alone, a test of its own, or into the group.
macro(end_suite)
  if(NOT suite STREQUAL "" AND NOT suite MATCHES "${ALONE}")
    list(FIND cost_names "${suite}.*" listed_at)
    if(listed_at GREATER -1 OR (NOT KILLED STREQUAL "" AND suite MATCHES "${KILLED}"))
      timeout_of(${cases} suite_timeout)
      add_one("${suite}.*" "${suite}.*" "${suite}" "${suite_timeout}")
    else()
      math(EXPR grown "${group_cases} + ${cases}")
      if(group_suites GREATER_EQUAL GROUP_SUITES OR
         (group_suites GREATER 0 AND grown GREATER GROUP_CASES))
        end_group()
      endif()
      if(group_suites GREATER 0)
        string(APPEND group_filter ":")
      endif()
      string(APPEND group_filter "${suite}.*")
      math(EXPR group_suites "${group_suites} + 1")
      math(EXPR group_cases "${group_cases} + ${cases}")
    endif()
  endif()
endmacro()

# Suite lines start in the first column ("Suite." or "Prefix/Suite.  #
# TypeParam = ..."); the lines of its cases are indented ("  Case" or
# "  Case/Param  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(cases 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(next "${CMAKE_MATCH_1}")
    end_suite()
    set(suite "${next}")
    set(cases 0)
  elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "")
    set(case "${CMAKE_MATCH_1}")
    math(EXPR cases "${cases} + 1")
    if(suite MATCHES "${ALONE}")
      add_one("${suite}.${case}" "${suite}.${case}" "${suite}" "")
    endif()
  endif()
endforeach()
end_suite()
end_group()
file(WRITE "${CTEST_FILE}" "${content}")
