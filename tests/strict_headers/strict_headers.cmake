# cmake "-DCXX=<compiler command>" "-DWARNINGS=<the project's warning flags>" -DID=<GNU|Clang>
#       -DSTD=<-std= value> -DINCLUDE=<include dir> -DSOURCE=<unit> [-DOUTPUT=<object>] -P strict_headers.cmake
# Compiles the unit that instantiates every path of the public headers with
# the warnings a strict user turns on, the headers included with -I (as
# Makefile and pkg-config users do; CMake's -isystem would hide them). Any
# warning fails. With OUTPUT: to an object at -O2, so that the optimiser's
# warnings show too (they do not depend on the language mode); without: the
# front end's checks only (-fsyntax-only, which instantiates every template
# used as well), without generating code.
set(warnings ${WARNINGS})
if(ID STREQUAL "GNU")
  list(APPEND warnings -Wuseless-cast)  # GCC only: Clang has no such warning
endif()
if(OUTPUT)
  set(mode -O2 -c -o ${OUTPUT})
else()
  set(mode -fsyntax-only)
endif()
execute_process(COMMAND ${CXX} -std=${STD} ${warnings} ${mode} -I${INCLUDE} ${SOURCE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "the public headers are not warning-free with -std=${STD}:\n${out}${err}")
endif()
message(STATUS "-std=${STD}: no warnings")
