# Runs one program many times, each run with a time limit; fails if any run
# exits non-zero or does not end within the limit.
#   cmake -DPROGRAM=path [-DARGS=a;b] -DRUNS=n -DLIMIT=seconds [-DMAX_FAILURES=k]
#         [-DEMULATOR=<command list>] -P run_repeatedly.cmake
# EMULATOR is ctest's launcher (cmake/wine.sh for the Windows build), which
# starts a program again when Wine itself failed and says so in a line with
# "started again": those lines are counted and reported, so that a rising
# rate shows.
# MAX_FAILURES (default 1) stops after that many failed runs; set it to RUNS
# to count the failures over all runs.
foreach(required PROGRAM RUNS LIMIT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "run_repeatedly.cmake: -D${required}=... is required")
  endif()
endforeach()
if(NOT DEFINED MAX_FAILURES)
  set(MAX_FAILURES 1)
endif()

set(failures 0)
set(hangs 0)
set(done 0)
set(restarts 0)
foreach(run RANGE 1 ${RUNS})
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS} TIMEOUT ${LIMIT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "[^\n]*started again" again "${err}")
  list(LENGTH again count)
  math(EXPR restarts "${restarts} + ${count}")
  math(EXPR done "${done} + 1")
  if(NOT rc STREQUAL "0")
    math(EXPR failures "${failures} + 1")
    if(rc MATCHES "timeout")
      math(EXPR hangs "${hangs} + 1")
      message("run ${run}: did not end within ${LIMIT} s")
    else()
      message("run ${run}: exit ${rc}\n${out}${err}")
    endif()
    if(failures GREATER_EQUAL MAX_FAILURES)
      break()
    endif()
  endif()
endforeach()
set(restarted "")
if(restarts GREATER 0)
  set(restarted "; ${restarts} runs that Wine itself failed were started again")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${done} runs failed (${hangs} did not end)${restarted}")
endif()
message("${done} of ${done} runs exited 0${restarted}")
