# Compiles the Spanish (Spain) locale, whose numbers have a decimal comma,
# into the folder DIR (-D DIR=...), for the window tests that run once under
# it (tarvel_comma_locale_test in Layer.cmake). Uses the locale sources of
# Debian's "locales" package; a folder that already holds the locale is
# left as it is.
if(EXISTS "${DIR}/es_ES.UTF-8/LC_NUMERIC")
  return()
endif()
file(MAKE_DIRECTORY "${DIR}")
execute_process(
  COMMAND localedef -i es_ES -f UTF-8 "${DIR}/es_ES.UTF-8"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
# localedef answers 1 for warnings only; the locale is written then too.
if(NOT EXISTS "${DIR}/es_ES.UTF-8/LC_NUMERIC")
  message(FATAL_ERROR "localedef could not compile es_ES.UTF-8 (${result}):\n${output}\n${errors}")
endif()
