# read_symbols(<object> <out-list>): the object's defined symbols as
# "<type> <name>" entries, read with ${NM}; stops the script if nm fails.
function(read_symbols object out)
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(symbols "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
      list(APPEND symbols "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

# demangled(<name> <out>): the name as c++filt (${CXXFILT}) prints it.
function(demangled name out)
  execute_process(COMMAND ${CXXFILT} ${name} OUTPUT_VARIABLE readable OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${readable}" PARENT_SCOPE)
endfunction()

# check_symbols(OBJECT file COUNT regex AT_LEAST n COUNTED text FLAG regex FLAGGED text PASSED text):
# matches each defined symbol of the object, as "<type> <name>", against
# COUNT and FLAG. Fails when fewer than AT_LEAST match COUNT (the check would
# pass vacuously) or when any matches FLAG (listed under FLAGGED, demangled);
# otherwise says "<count> COUNTED, PASSED".
function(check_symbols)
  cmake_parse_arguments(C "" "OBJECT;COUNT;AT_LEAST;COUNTED;FLAG;FLAGGED;PASSED" "" ${ARGN})
  read_symbols(${C_OBJECT} symbols)
  set(found "")
  set(count 0)
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "${C_COUNT}")
      math(EXPR count "${count} + 1")
    endif()
    if(symbol MATCHES "${C_FLAG}")
      string(REGEX MATCH "^(.) (.+)$" parsed "${symbol}")
      set(type ${CMAKE_MATCH_1})
      demangled(${CMAKE_MATCH_2} readable)
      list(APPEND found "${type} ${readable}")
    endif()
  endforeach()
  if(count LESS C_AT_LEAST)
    message(FATAL_ERROR "only ${count} ${C_COUNTED} in ${C_OBJECT}, fewer than ${C_AT_LEAST}: "
                        "the check would pass vacuously")
  endif()
  if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "${C_FLAGGED}:\n  ${text}")
  endif()
  message(STATUS "${count} ${C_COUNTED}, ${C_PASSED}")
endfunction()
