# Checks cmake/TestTemplateStamp.cmake on a small tree of its own: the stamp
# follows the sources, and a new stamp removes the templates named after the
# old one while it keeps every other entry of the folder.
#
# Run as a script: -D WORK=<empty scratch folder> -D SCRIPT=<TestTemplateStamp.cmake>

file(REMOVE_RECURSE "${WORK}")
set(root "${WORK}/src")
set(tmp "${WORK}/testtmp")
foreach(folder IN ITEMS engine platform app forms)
  file(MAKE_DIRECTORY "${root}/${folder}")
endforeach()
file(WRITE "${root}/engine/a.cpp" "int a;\n")
file(WRITE "${root}/engine/a_test.cpp" "int t;\n")

macro(stamp out)
  execute_process(COMMAND "${CMAKE_COMMAND}" -D "ROOT=${root}" -D "OUTPUT=${tmp}/sources.stamp" -P "${SCRIPT}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the stamp script failed")
  endif()
  file(READ "${tmp}/sources.stamp" ${out})
endmacro()

stamp(first)
if(NOT first MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "no stamp written: '${first}'")
endif()
# A test's own source does not change the stamp.
file(WRITE "${root}/engine/a_test.cpp" "int t2;\n")
stamp(same)
if(NOT same STREQUAL first)
  message(FATAL_ERROR "a test's source changed the stamp")
endif()

# Templates of the first stamp, and entries that are not its templates.
set(old_templates "demo-company-7-s${first}" "demo-company-7-s${first}-clients-3-s${first}")
set(kept "demo-company-7" "demo-company-7-s${first}x" "table-abc" "sources.stamp.part-keep")
foreach(name IN LISTS old_templates kept)
  file(MAKE_DIRECTORY "${tmp}/${name}")
  file(WRITE "${tmp}/${name}/SClientes.dat" "x")
endforeach()

# Unchanged sources: nothing removed.
stamp(again)
foreach(name IN LISTS old_templates kept)
  if(NOT EXISTS "${tmp}/${name}/SClientes.dat")
    message(FATAL_ERROR "${name} removed while the stamp stayed")
  endif()
endforeach()

# A changed source: a new stamp, the old stamp's templates gone, the rest kept.
file(WRITE "${root}/engine/a.cpp" "int a2;\n")
stamp(second)
if(second STREQUAL first)
  message(FATAL_ERROR "a changed source kept the stamp")
endif()
foreach(name IN LISTS old_templates)
  if(EXISTS "${tmp}/${name}")
    message(FATAL_ERROR "${name} of the old stamp kept")
  endif()
endforeach()
foreach(name IN LISTS kept)
  if(NOT EXISTS "${tmp}/${name}/SClientes.dat")
    message(FATAL_ERROR "${name} removed with the old stamp's templates")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
