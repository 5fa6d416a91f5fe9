# tarvel_layer(<target> DEPS <libs...>)
#
# Every layer folder holds its sources (*.cpp, *.h) and, beside each unit,
# its tests (*_test.cpp). The library takes every source that is not a test;
# the layer's one test target `<target>_tests` takes every test and links the
# layer's test helpers (*_testutil.cpp, library `<target>_testutil`).
function(tarvel_layer target)
  cmake_parse_arguments(L "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$|_testutil\\.(cpp|h)$|/fuzz/")
  list(FILTER srcs INCLUDE REGEX "\\.cpp$|\\.h$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${L_DEPS})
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
    endif()
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${target} ${L_TEST_DEPS}
                            GTest::gtest GTest::gmock GTest::gtest_main)
      if(utils)
        target_link_libraries(${target}_tests PRIVATE ${target}_testutil)
      endif()
      gtest_discover_tests(${target}_tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "TARVEL_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
    endif()
  endif()
endfunction()
