# cmake -DPROGRAM=<misaligned_ref> -DSIZE=<8|16|packed> [-DEMULATOR=<command list>] -P misaligned_ref.cmake
# Passes when the program accepts the aligned atomic_ref, then ends with a
# failure status and the alignment message for the misaligned one. EMULATOR
# is ctest's launcher (Wine, with its debugger off, for the Windows build).
set(command ${EMULATOR} ${PROGRAM} ${SIZE})
execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
message(STATUS "exit: ${rc}\nstdout: ${out}\nstderr: ${err}")
if(NOT out MATCHES "aligned reference accepted")
  message(FATAL_ERROR "the aligned atomic_ref was not accepted")
endif()
if(out MATCHES "misaligned reference accepted")
  message(FATAL_ERROR "the misaligned atomic_ref was accepted")
endif()
if(rc STREQUAL "0")
  message(FATAL_ERROR "the program ended with status 0")
endif()
set(alignment ${SIZE})
if(SIZE STREQUAL "packed")
  set(alignment 8)
endif()
if(NOT err MATCHES "is not aligned to ${alignment} bytes")
  message(FATAL_ERROR "the abort did not say \"is not aligned to ${alignment} bytes\"")
endif()
