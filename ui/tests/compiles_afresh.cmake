# The Qt Quick Test program runs a test file as the source says, even when a
# type the file uses has changed since the file was last run: it runs the
# fixture's test file once, changes the type the file sets through aliases
# (the test file itself untouched, as after a rebuild), and runs it again in
# the same user cache folder.
#
#   cmake -DRUNNER=... -DFIXTURE_DIR=... -DWORK_DIR=... -P compiles_afresh.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/tests" "${WORK_DIR}/cache")
set(ENV{XDG_CACHE_HOME} "${WORK_DIR}/cache")

# Written rather than copied, so each file is as new as the moment it is put
# in place.
function(put from to)
  file(READ "${FIXTURE_DIR}/${from}" text)
  file(WRITE "${WORK_DIR}/tests/${to}" "${text}")
endfunction()

function(run label)
  execute_process(COMMAND "${RUNNER}" -input "${WORK_DIR}/tests/tst_AliasIntoChangedType.qml"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the run ${label} failed:\n${out}")
  endif()
endfunction()

put(tst_AliasIntoChangedType.qml tst_AliasIntoChangedType.qml)
put(before/Target.qml Target.qml)
run("before the change")
put(after/Target.qml Target.qml)
run("after the change")
message(STATUS "both runs passed")
