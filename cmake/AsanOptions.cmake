# Appends the sanitizer options More to the list held in the variable Var,
# separated by ':' as ASAN_OPTIONS wants them; nothing when More is empty.
# Used by Layer.cmake at configure time and by SuiteTests.cmake at build time.
function(tarvel_append_asan_options Var More)
  set(options "${${Var}}")
  if(NOT "${More}" STREQUAL "")
    if(NOT options STREQUAL "")
      string(APPEND options ":")
    endif()
    string(APPEND options "${More}")
  endif()
  set(${Var} "${options}" PARENT_SCOPE)
endfunction()
