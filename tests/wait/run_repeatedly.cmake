# Runs one program many times, each run with a time limit; fails if any run
# exits non-zero or does not end within the limit.
#   cmake -DPROGRAM=path [-DARGS=a;b] -DRUNS=n -DLIMIT=seconds [-DMAX_FAILURES=k]
#         [-DWINE=wine64 -DWINEPREFIX=dir -DDLL_OVERRIDES=list] -P run_repeatedly.cmake
# Under Wine the debugger is disabled, so that a crash is a non-zero exit
# rather than a debugger session that may end with 0. Wine without its
# preloader (Debian's wine64) now and then fails to start a process because
# address randomisation put something where the shared user data must go
# (about 1 start in 3000 here): the program never ran, so that one start is
# tried again, and the count of such restarts is reported. The same holds
# for a run whose Wine client lost its wineserver ("wine client error: ...
# recvmsg: Connection reset by peer", seen once in thousands of runs on a
# loaded two-core machine; "... write: Bad file descriptor", once with two
# suites running side by side): Wine failed, not the program, whose own
# failures are exit codes and time-outs. (The thread id in those lines is
# hexadecimal.)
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
set(launcher)
if(WINE)
  set(ENV{WINEPREFIX} ${WINEPREFIX})
  set(ENV{WINEDEBUG} "-all,err+virtual")  # err+virtual names that start-up failure
  set(ENV{WINEDLLOVERRIDES} "${DLL_OVERRIDES}")
  set(launcher ${WINE})
endif()

set(failures 0)
set(hangs 0)
set(done 0)
set(restarts 0)
foreach(run RANGE 1 ${RUNS})
  foreach(start RANGE 1 5)
    execute_process(COMMAND ${launcher} ${PROGRAM} ${ARGS} TIMEOUT ${LIMIT}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT WINE OR rc STREQUAL "0" OR
       NOT err MATCHES "wine: failed to map the shared user data|wine client error:[0-9a-f]*: (recvmsg: Connection reset by peer|write: Bad file descriptor)")
      break()
    endif()
    math(EXPR restarts "${restarts} + 1")
  endforeach()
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
  set(restarted "; ${restarts} Wine start-ups failed and were tried again")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${done} runs failed (${hangs} did not end)${restarted}")
endif()
message("${done} of ${done} runs exited 0${restarted}")
