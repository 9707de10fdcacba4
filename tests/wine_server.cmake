# cmake -DWINE=... -DWINESERVER=... -DPREFIX=... -DDLL_OVERRIDES=... -DACTION=start|stop -P wine_server.cmake
set(action ${ACTION})
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
# The same overrides as every test program (NalvoWine.cmake): the services
# that the first run starts get no debugger either.
set(ENV{WINEDLLOVERRIDES} "${DLL_OVERRIDES}")
if(action STREQUAL "start")
  # Persistent server (it exits 120 s after its last client, should ctest
  # be interrupted); the first program run creates the prefix.
  # The server and Wine's services outlive this script: give them files, not
  # the pipes of ctest, or ctest would wait for them to close.
  # The folder first: a server cannot start in a prefix that does not exist
  # yet, and the first program would then start one that exits 3 s after
  # its last client, holding the pipes of whichever test started it.
  file(MAKE_DIRECTORY ${PREFIX})
  set(log ${PREFIX}-start.log)
  execute_process(COMMAND ${WINESERVER} -p120 INPUT_FILE /dev/null OUTPUT_FILE ${log} ERROR_FILE ${log})
  execute_process(COMMAND ${WINE} cmd /c exit 0 RESULT_VARIABLE rc
                  INPUT_FILE /dev/null OUTPUT_FILE ${log}.boot ERROR_FILE ${log}.boot)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "wine could not start a program in ${PREFIX} (${rc})")
  endif()
else()
  execute_process(COMMAND ${WINESERVER} -k)
endif()
