# marl_discover_tests(TARGET [ENVIRONMENT NAME=VALUE...] [PROPERTIES name value...])
#
# Registers every test of the GoogleTest program TARGET with ctest, listed
# when ctest runs (which may take long under the sanitizers on a busy
# machine). Each test gets MARL_TEST_ENVIRONMENT and the ENVIRONMENT entries
# given here, and the PROPERTIES given here, each of which must hold a single
# value.
#
# The environment is set by a ctest script of its own, included after the
# listing: test discovery splits a property's list value into separate
# arguments on its way through, so that only its first entry would arrive.
function(marl_discover_tests TARGET)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT;PROPERTIES" ${ARGN})
  gtest_discover_tests(${TARGET} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       TEST_LIST ${TARGET}_TESTS PROPERTIES ${ARG_PROPERTIES})
  set(_env ${MARL_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_environment.cmake")
  file(WRITE "${_script}"
       "if(${TARGET}_TESTS)\n"
       "  set_tests_properties(\${${TARGET}_TESTS} PROPERTIES ENVIRONMENT [==[${_env}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()

# marl_module(NAME [DEPS target...])
#
# Declares one module of the core library from the folder that calls it:
#  - every *.cpp that is not *_test.cpp becomes the static library marl_NAME
#    (an INTERFACE library when the folder has no sources yet);
#  - every *_test.cpp becomes the test executable marl_NAME_test, linked with
#    the module, GoogleTest/GoogleMock and the shared fixtures in testing/,
#    registered with ctest.
# Headers are included from marl-core/src, e.g. #include "db/index_db.h".
function(marl_module NAME)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(_srcs)
  set(_tests)
  foreach(f IN LISTS _all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _tests "${f}")
    else()
      list(APPEND _srcs "${f}")
    endif()
  endforeach()

  set(_lib marl_${NAME})
  if(_srcs)
    add_library(${_lib} STATIC ${_srcs})
    target_include_directories(${_lib} PUBLIC "${MARL_CORE_SRC}")
    target_link_libraries(${_lib} PUBLIC ${ARG_DEPS})
  else()
    add_library(${_lib} INTERFACE)
    target_include_directories(${_lib} INTERFACE "${MARL_CORE_SRC}")
    target_link_libraries(${_lib} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY MARL_MODULES ${_lib})

  if(_tests)
    add_executable(${_lib}_test ${_tests})
    target_link_libraries(${_lib}_test PRIVATE ${_lib} marl_testing ${ARG_TEST_DEPS}
                          GTest::gmock GTest::gtest_main)
    marl_discover_tests(${_lib}_test)
  endif()
endfunction()
