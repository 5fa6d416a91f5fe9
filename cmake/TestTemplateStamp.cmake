# The source stamp of the tests' shared templates (folders of test data made
# once per build tree in testtmp, DemoCompany_testutil.h): a hash of every
# source and data file of the layers, tests themselves left out, written to
# testtmp/sources.stamp whenever one of them changes. The templates' names
# end in it, so a template made by code that has changed since is never used.
#
# Included by the top CMakeLists (tarvel_test_template_stamp()); run as a
# script with -D ROOT=<source folder> -D OUTPUT=<stamp file>.

set(TARVEL_STAMP_FOLDERS engine platform app forms)

function(tarvel_stamp_sources root result)
  set(patterns)
  foreach(folder IN LISTS TARVEL_STAMP_FOLDERS)
    list(APPEND patterns "${root}/${folder}/*")
  endforeach()
  file(GLOB_RECURSE files ${ARGN} ${patterns})
  list(FILTER files EXCLUDE REGEX "_test\\.cpp$")
  list(SORT files)
  set(${result} ${files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  tarvel_stamp_sources("${ROOT}" files)
  set(text "")
  foreach(f IN LISTS files)
    file(SHA256 "${f}" h)
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    string(APPEND text "${rel} ${h}\n")
  endforeach()
  string(SHA256 stamp "${text}")
  string(SUBSTRING "${stamp}" 0 16 stamp)
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL stamp)
    # written aside, then renamed: a test reading it meanwhile sees the old
    # stamp or the new one, never a part
    get_filename_component(dir "${OUTPUT}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(WRITE "${OUTPUT}.part" "${stamp}")
    file(RENAME "${OUTPUT}.part" "${OUTPUT}")
    # The templates named after the old stamp are never used again (a few
    # megabytes each, and a new set after every change of the sources):
    # removed, so that the folder does not grow with each build.
    if(old MATCHES "^[0-9a-f]+$")
      file(GLOB stale LIST_DIRECTORIES true "${dir}/*-s${old}")
      if(stale)
        file(REMOVE_RECURSE ${stale})
      endif()
    endif()
  endif()
  return()
endif()

function(tarvel_test_template_stamp)
  tarvel_stamp_sources("${PROJECT_SOURCE_DIR}" files CONFIGURE_DEPENDS)
  set(output "${CMAKE_BINARY_DIR}/testtmp/sources.stamp")
  # The command's own output is a marker of the run (the stamp file keeps its
  # time when the hash is unchanged).
  add_custom_command(
    OUTPUT "${CMAKE_BINARY_DIR}/sources.stamp.done"
    COMMAND ${CMAKE_COMMAND} -D "ROOT=${PROJECT_SOURCE_DIR}" -D "OUTPUT=${output}" -P
            "${PROJECT_SOURCE_DIR}/cmake/TestTemplateStamp.cmake"
    COMMAND ${CMAKE_COMMAND} -E touch "${CMAKE_BINARY_DIR}/sources.stamp.done"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/TestTemplateStamp.cmake"
    COMMENT "Stamping the sources of the tests' templates"
    VERBATIM)
  add_custom_target(tarvel_test_template_stamp ALL DEPENDS "${CMAKE_BINARY_DIR}/sources.stamp.done")
endfunction()
