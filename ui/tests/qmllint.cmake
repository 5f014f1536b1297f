# Runs qmllint over every QML file under the UI source folder (components
# and their tests) the way the module sees them: with the module's import
# path and its resource files, so singletons and qrc paths resolve. Any
# warning fails.
#
#   cmake -DQMLLINT=... -DSOURCE_DIR=... -DMODULE_DIR=... -DQT_QML_DIR=... -DRCC_DIR=...
#         -P qmllint.cmake
file(GLOB_RECURSE files "${SOURCE_DIR}/*.qml")
file(GLOB resources "${RCC_DIR}/*.qrc")
set(args --bare -I "${MODULE_DIR}" -I "${QT_QML_DIR}")
foreach(qrc IN LISTS resources)
  list(APPEND args --resource "${qrc}")
endforeach()
execute_process(COMMAND "${QMLLINT}" ${args} ${files}
                WORKING_DIRECTORY "${SOURCE_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
list(LENGTH files count)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "qmllint found problems in ${count} files:\n${out}")
endif()
message(STATUS "qmllint: ${count} files, no warnings")
