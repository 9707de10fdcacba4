# cmake -DNM=<nm> -DCXXFILT=<c++filt> -DOBJECT=<object file> -P check_no_state.cmake
# Fails if the object defines any writable data in namespace nalvo: an inline
# variable or a function-local static in a header is one copy per module, and
# process-wide state must live in the DLL.
include(${CMAKE_CURRENT_LIST_DIR}/nm_symbols.cmake)
read_symbols(${OBJECT} symbols)
set(found "")
set(functions 0)
foreach(symbol IN LISTS symbols)
  # "<type> <name>": B/b bss, D/d data, G/g S/s small data,
  # u unique (ELF inline variables and statics), V/v weak objects.
  string(REGEX MATCH "^(.) (.+)$" parsed "${symbol}")
  set(type ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(type MATCHES "^[Tt]$" AND name MATCHES "5nalvo")
    math(EXPR functions "${functions} + 1")
  endif()
  if(type MATCHES "^[BbDdGgSsuVv]$" AND name MATCHES "5nalvo")
    demangled(${name} readable)
    list(APPEND found "${type} ${readable}")
  endif()
endforeach()
if(functions EQUAL 0)
  message(FATAL_ERROR "no nalvo functions in ${OBJECT}: the check would pass vacuously")
endif()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "the front end put writable data in the module:\n  ${text}")
endif()
message(STATUS "${functions} front-end functions, no writable nalvo data")
