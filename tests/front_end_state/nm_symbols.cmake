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
