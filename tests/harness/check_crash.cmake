# cmake -DCTEST=<ctest> -DSUITE=<dir with a CTestTestfile.cmake> -DCOMMAND_FILE=<file> -P check_crash.cmake
# Passes only if the crashing program really crashed and both its exit code
# and ctest's verdict on it say so. COMMAND_FILE sets `command`: the program
# with the emulator in front, exactly as ctest runs it.
include(${COMMAND_FILE})

execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                INPUT_FILE /dev/null TIMEOUT 120)
message(STATUS "crash_on_purpose ended with \"${rc}\"")
if(NOT out MATCHES "null write next")
  message(FATAL_ERROR "the program did not reach its null write:\n${out}\n${err}")
endif()
if(out MATCHES "survived the null write" OR out MATCHES "PASSED")
  message(FATAL_ERROR "the program went on after its null write:\n${out}")
endif()
if(rc STREQUAL "0")
  message(FATAL_ERROR "a crashed program exited with code 0: ctest would report it as passed")
endif()

# ctest's own verdict, from a separate run of a suite that holds only it.
execute_process(COMMAND ${CTEST} --test-dir ${SUITE} --output-on-failure
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 180)
if(rc STREQUAL "0" OR NOT out MATCHES "tests passed, 1 tests failed out of 1")
  message(FATAL_ERROR "ctest did not report the crash as a failure:\n${out}\n${err}")
endif()
message(STATUS "ctest reported the crash as a failure")
