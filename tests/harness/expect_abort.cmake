# cmake -DPROGRAM=<program> -DCASE=<argument> -DMESSAGE=<regex> [-DEMULATOR=<command list>] -P expect_abort.cmake
# For a program that must abort on one call: run with CASE, it makes the
# calls that must pass and prints "allowed calls passed", then makes the one
# that must abort, and prints "not stopped" if that one returns. Passes when
# the first line shows, the second does not, the status is a failure and
# MESSAGE is on its standard error. EMULATOR is ctest's launcher (Wine, with
# its debugger off, for the Windows build).
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${CASE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 120)
message(STATUS "exit: ${rc}\nstdout: ${out}\nstderr: ${err}")
if(NOT out MATCHES "allowed calls passed")
  message(FATAL_ERROR "a call that must pass was stopped")
endif()
if(out MATCHES "not stopped" OR rc STREQUAL "0")
  message(FATAL_ERROR "the call that must abort was not stopped")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "the message did not match \"${MESSAGE}\"")
endif()
