# cmake -DPROGRAM=<program> -DCASE=<argument> -DMESSAGE=<regex> [-DEMULATOR=<command list>] -P expect_abort.cmake
# Passes when the program, run with CASE, gets past its allowed calls, then
# ends with a failure status and MESSAGE on its standard error. EMULATOR is
# ctest's launcher (Wine, with its debugger off, for the Windows build).
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${CASE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 120)
message(STATUS "exit: ${rc}\nstdout: ${out}\nstderr: ${err}")
if(NOT out MATCHES "allowed calls passed")
  message(FATAL_ERROR "a call within the preconditions was stopped")
endif()
if(out MATCHES "not stopped" OR rc STREQUAL "0")
  message(FATAL_ERROR "the broken precondition was not stopped")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "the message did not match \"${MESSAGE}\"")
endif()
