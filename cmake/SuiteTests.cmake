# Writes the CTest file of a test program whose tests run one suite per
# process (tarvel_suite_tests in Layer.cmake): one test named "<Suite>.*"
# per suite the program lists, running the program with that filter. The
# suites matching ALONE (kill and stress tests, long and heavy each) keep
# one test, and one process, per case ("<Suite>.<Case>").
#
# -D PROGRAM=<test program> -D WORKING_DIR=<folder it runs in>
# -D TEST_TMP=<value of TARVEL_TEST_TMP> -D CTEST_FILE=<file written>
# -D ALONE=<regular expression on suite names>
# -D KILLED=<regular expression on suite names: kill tests, which run
#    with ASAN_OPTIONS=malloc_context_size=0 (BuildSpeed.cmake)>
# -D TIMEOUT_PER_TEST=<seconds a suite gets per test, at least the
#    default timeout of the run>
#
# A test named in TestCosts.txt (beside this script) gets its seconds there
# as COST: ctest starts the costliest first while it has no figures of its
# own.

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

# Suite lines start in the first column ("Suite." or "Prefix/Suite.  #
# TypeParam = ..."); the lines of its cases are indented ("  Case" or
# "  Case/Param  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(suite "")
set(cases 0)

set(cost_names "")
set(cost_seconds "")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/TestCosts.txt" cost_lines REGEX "^[0-9]+ ")
foreach(cost_line IN LISTS cost_lines)
  string(REGEX MATCH "^([0-9]+) (.+)$" matched "${cost_line}")
  list(APPEND cost_seconds "${CMAKE_MATCH_1}")
  list(APPEND cost_names "${CMAKE_MATCH_2}")
endforeach()

macro(add_one name filter timeout)
  set(properties "${timeout}")
  set(environment "TARVEL_TEST_TMP=${TEST_TMP}")
  if(NOT KILLED STREQUAL "" AND suite MATCHES "${KILLED}")
    string(APPEND environment ";ASAN_OPTIONS=malloc_context_size=0")
  endif()
  list(FIND cost_names "${name}" cost_at)
  if(cost_at GREATER -1)
    list(GET cost_seconds ${cost_at} seconds_spent)
    string(APPEND properties " COST ${seconds_spent}")
  endif()
  string(APPEND content
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " ENVIRONMENT [==[${environment}]==]${properties})\n")
endmacro()

# The suite just listed, as one test; its timeout grows with its cases.
macro(end_suite)
  if(NOT suite STREQUAL "" AND NOT suite MATCHES "${ALONE}")
    math(EXPR seconds "${cases} * ${TIMEOUT_PER_TEST}")
    if(seconds GREATER 600)
      add_one("${suite}.*" "${suite}.*" " TIMEOUT ${seconds}")
    else()
      add_one("${suite}.*" "${suite}.*" "")
    endif()
  endif()
endmacro()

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
      add_one("${suite}.${case}" "${suite}.${case}" "")
    endif()
  endif()
endforeach()
end_suite()
file(WRITE "${CTEST_FILE}" "${content}")
