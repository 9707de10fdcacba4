# One check of the wait protocol's model: spin -a with DEFINES, pan compiled
# with CC, an exhaustive safety search. EXPECT=pass wants "errors: 0" from a
# completed search; EXPECT=counterexample wants errors (a planted fault that
# the model accepts fails the test, by name).
# cmake -DSPIN=... -DCC=... -DMODEL=... -DWORK=... -DEXPECT=... -DDEFINES=... -P check_model.cmake
separate_arguments(defines UNIX_COMMAND "${DEFINES}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# A copy beside the verifier, so that the trail lands next to it for spin -t.
file(COPY ${MODEL} DESTINATION ${WORK})
get_filename_component(model ${MODEL} NAME)

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}): ${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("spin -a" ${SPIN} -a ${defines} ${model})
# -O0: the search takes well under a second; optimising pan.c takes longer.
run("compiling pan" ${CC} -w -O0 -DSAFETY -o pan pan.c)
# -w20: a 2^20-slot hash table is plenty for the model's ~10^5 states.
run("pan" ./pan -m10000 -w20)

string(REGEX MATCH "errors: ([0-9]+)" found "${out}")
if(NOT found)
  message(FATAL_ERROR "pan gave no verdict (${DEFINES}):\n${out}")
endif()
set(errors ${CMAKE_MATCH_1})
string(REGEX MATCH "[0-9]+ states, stored" states "${out}")
string(REGEX MATCH "elapsed time ([0-9.e+-]+)" elapsed "${out}")
set(elapsed "${CMAKE_MATCH_1}")
if(EXPECT STREQUAL "pass")
  if(NOT errors EQUAL 0)
    set(verdict "${out}")
    run("spin -t" ${SPIN} -t -p ${defines} ${model})
    message(FATAL_ERROR "the model of the wait protocol fails (${DEFINES}):\n${verdict}\n"
                        "Counterexample (${WORK}/${model}.trail, replayed):\n${out}")
  endif()
  if(out MATCHES "Search not completed|max search depth too small")
    message(FATAL_ERROR "the search was not exhaustive (${DEFINES}):\n${out}")
  endif()
  message(STATUS "model passes (${DEFINES}): ${states}, searched in ${elapsed} s")
else()
  string(REGEX MATCH "-DFAULT_[A-Z_]+" fault "${DEFINES}")
  string(REPLACE "-D" "" fault "${fault}")
  if(errors EQUAL 0)
    message(FATAL_ERROR "planted fault ${fault} survives: the model accepts it (no counterexample in ${states}); "
                        "the model no longer sees this fault")
  endif()
  string(REGEX MATCH "pan:1: ([^\n]*)" violation "${out}")
  set(violation "${CMAKE_MATCH_1}")
  message(STATUS "planted fault ${fault} gives a counterexample: ${violation}")
endif()
