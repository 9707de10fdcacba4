# cmake "-DCXX=<compiler command>" "-DWARNINGS=<the project's warning flags>" -DID=<GNU|Clang>
#       -DSTD=<-std= value> -DINCLUDE=<include dir>
#       (-DSOURCE=<unit> [-DOUTPUT=<object>] | -DALONE=<work dir>) -P strict_headers.cmake
# Compiles public headers with the warnings a strict user turns on, the
# headers included with -I (as Makefile and pkg-config users do; CMake's
# -isystem would hide them). Any warning fails.
# With SOURCE: the unit that instantiates every path of the public headers.
# With OUTPUT: to an object at -O2, so that the optimiser's warnings show too
# (they do not depend on the language mode); without: the front end's checks
# only (-fsyntax-only, which instantiates every template used as well), without
# generating code.
# With ALONE: each public header (every .hpp under INCLUDE/nalvo, found when
# the test runs) as the only include of a unit written into the work dir,
# front end only, so that none relies on what another included before it.
set(warnings ${WARNINGS})
if(ID STREQUAL "GNU")
  list(APPEND warnings -Wuseless-cast)  # GCC only: Clang has no such warning
endif()

# strict_compile(UNIT REPORT_VAR FLAG...): REPORT_VAR is empty when UNIT
# compiles without a word, else what the compiler said.
function(strict_compile unit report_var)
  execute_process(COMMAND ${CXX} -std=${STD} ${warnings} ${ARGN} -I${INCLUDE} ${unit}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(report "${out}${err}")
  if(NOT rc EQUAL 0 AND report STREQUAL "")
    set(report "exit status ${rc}")
  endif()
  set(${report_var} "${report}" PARENT_SCOPE)
endfunction()

if(ALONE)
  file(GLOB_RECURSE headers RELATIVE ${INCLUDE} ${INCLUDE}/nalvo/*.hpp)
  list(LENGTH headers count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no public headers under ${INCLUDE}/nalvo")
  endif()
  set(failed)
  set(reports)
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER ${header} name)
    set(unit ${ALONE}/${name}.cpp)
    file(WRITE ${unit} "#include <${header}>\n")
    strict_compile(${unit} report -fsyntax-only)
    if(NOT report STREQUAL "")
      list(APPEND failed ${header})
      string(APPEND reports "---- ${header}:\n${report}\n")
    endif()
  endforeach()
  if(failed)
    list(JOIN failed ", " failed)
    message(FATAL_ERROR "public headers that do not compile alone with -std=${STD}: ${failed}\n${reports}")
  endif()
  message(STATUS "-std=${STD}: each of the ${count} public headers compiles alone, without warnings")
  return()
endif()

if(OUTPUT)
  set(mode -O2 -c -o ${OUTPUT})
else()
  set(mode -fsyntax-only)
endif()
strict_compile(${SOURCE} report ${mode})
if(NOT report STREQUAL "")
  message(FATAL_ERROR "the public headers are not warning-free with -std=${STD}:\n${report}")
endif()
message(STATUS "-std=${STD}: no warnings")
