# cmake -DNM=<nm> -DCXXFILT=<c++filt> -DOBJECT=<object file> -P check_no_startup.cmake
# Fails if the object has a start-up function or a guard variable: then some
# atomic in it is initialised when the program starts, after code in other
# units may already have used it.
include(${CMAKE_CURRENT_LIST_DIR}/nm_symbols.cmake)
read_symbols(${OBJECT} symbols)
set(found "")
set(atomics 0)
foreach(symbol IN LISTS symbols)
  string(REGEX MATCH "^. (.+)$" parsed "${symbol}")
  set(name ${CMAKE_MATCH_1})
  # _GLOBAL__sub_I_*: the unit's start-up function; _ZGV*: a guard variable.
  if(name MATCHES "_GLOBAL__sub_I|_ZGV|__static_initialization")
    demangled(${name} readable)
    list(APPEND found "${readable}")
  endif()
  if(name MATCHES "constant_")
    math(EXPR atomics "${atomics} + 1")
  endif()
endforeach()
if(atomics LESS 17)
  message(FATAL_ERROR "only ${atomics} of the unit's atomics found in ${OBJECT}: the check would pass vacuously")
endif()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "atomics initialised at start-up instead of at compile time:\n  ${text}")
endif()
message(STATUS "${atomics} atomics, all constant-initialised")
