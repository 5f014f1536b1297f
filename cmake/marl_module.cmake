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
#
# ON_DEMAND UNIT [ON_DEMAND_DEPS target...]: UNIT.cpp, which needs the
# ON_DEMAND_DEPS, is left out of the module's library and built by
# marl_on_demand below; the module links whichever form its final target
# takes.
function(marl_module NAME)
  cmake_parse_arguments(ARG "" "ON_DEMAND" "DEPS;TEST_DEPS;ON_DEMAND_DEPS" ${ARGN})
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
  if(ARG_ON_DEMAND)
    set(_unit "${ARG_ON_DEMAND}")
    set(_dir "${CMAKE_CURRENT_SOURCE_DIR}")
    list(REMOVE_ITEM _srcs "${_dir}/${_unit}.cpp" "${_dir}/${_unit}_on_demand.cpp"
         "${_dir}/${_unit}_library.cpp")
    marl_on_demand(${_unit} SOURCES "${_dir}/${_unit}.cpp" DEPS ${ARG_ON_DEMAND_DEPS})
    list(APPEND ARG_DEPS marl_${_unit}_choice)
  endif()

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

# marl_on_demand(UNIT SOURCES file... [DIR folder] [DEPS target...])
#
# Code whose libraries (DEPS) a process should load only when it first calls
# it - the window and most workers never do (platform/on_demand_library.h).
# From the folder DIR (the calling one when not given), three targets:
#  - marl_UNIT: the SOURCES as a static library, linked directly;
#  - marlpdf_UNIT: libmarlpdf_UNIT.so beside the executable, the static
#    library behind the entry that UNIT_library.cpp exports (nothing else
#    of it is visible);
#  - marl_UNIT_on_demand: UNIT_on_demand.cpp, the same functions opening
#    that library on their first call and forwarding to it.
# marl_UNIT_choice links the third into a final target that has the property
# MARL_LOAD_ON_DEMAND set (the executable, the GUI library), the first into
# every other one (tests, benchmarks). The executable and the GUI library
# depend on every libmarlpdf_UNIT.so (the global property
# MARL_ON_DEMAND_LIBRARIES), so building either builds them.
function(marl_on_demand UNIT)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;DEPS" ${ARGN})
  set(_dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_DIR)
    set(_dir "${ARG_DIR}")
  endif()
  add_library(marl_${UNIT} STATIC ${ARG_SOURCES})
  target_include_directories(marl_${UNIT} PUBLIC "${MARL_CORE_SRC}")
  target_link_libraries(marl_${UNIT} PUBLIC ${ARG_DEPS})

  add_library(marl_${UNIT}_on_demand STATIC "${_dir}/${UNIT}_on_demand.cpp")
  target_include_directories(marl_${UNIT}_on_demand PUBLIC "${MARL_CORE_SRC}")
  target_link_libraries(marl_${UNIT}_on_demand PUBLIC marl_platform fmt::fmt)

  add_library(marlpdf_${UNIT} MODULE "${_dir}/${UNIT}_library.cpp")
  target_link_libraries(marlpdf_${UNIT} PRIVATE marl_${UNIT})
  set_target_properties(marlpdf_${UNIT} PROPERTIES
                        LIBRARY_OUTPUT_DIRECTORY "${MARL_EXE_DIR}"
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Complete on its own, and exporting only its entry: the code it carries
  # from static libraries stays bound inside it.
  target_link_options(marlpdf_${UNIT} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
  set_property(GLOBAL APPEND PROPERTY MARL_ON_DEMAND_LIBRARIES marlpdf_${UNIT})

  add_library(marl_${UNIT}_choice INTERFACE)
  target_link_libraries(marl_${UNIT}_choice INTERFACE
      "$<IF:$<BOOL:$<TARGET_PROPERTY:MARL_LOAD_ON_DEMAND>>,marl_${UNIT}_on_demand,marl_${UNIT}>")
endfunction()
