# cmake -DCXX=<compiler command> -DINCLUDE=<include dir> -DCASES=<folder> -DWORK=<scratch dir> -P compile_rejections.cmake
# Compiles every case in CASES (syntax only) with the project's compiler,
# after the folder's prologue.hpp. A case's first line says what it must do:
#   // rejected: <text>        fail, with <text> in the diagnostic
#   // rejected first: <text>  fail, with <text> in the compiler's first error
#   // accepted                compile (a positive control)
# and optional lines after it:
#   // flags: <flags>          instead of -std=c++20
#   // compiler: <regex>       only with a compiler whose --version matches
#   // optimised               compiled to an object at -O2, not only parsed:
#                              for what GCC checks only once it has inlined
# A line of the case that ends in "// <- diagnosed here" is the user's line
# that the diagnostic must name ("<case>.cpp:<line>:", as the primary
# location or as GCC's "inlined from ... at" note).
# GCC says "static assertion failed: <text>", Clang 14 "static_assert
# failed due to requirement '...' "<text>"": the check wants the text.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CXX} --version OUTPUT_VARIABLE version ERROR_QUIET)

# The prologue is most of each case's compile time: it is compiled once, as
# a precompiled header, for the cases in -std=c++20 (GCC and Clang both take
# "-include prologue.hpp" to mean the .gch or .pch beside it); a case in
# another mode includes the source folder's copy, which has none beside it.
configure_file(${CASES}/prologue.hpp ${WORK}/prologue.hpp COPYONLY)
if(version MATCHES "clang version")
  set(precompiled ${WORK}/prologue.hpp.pch)
else()
  set(precompiled ${WORK}/prologue.hpp.gch)
endif()
execute_process(COMMAND ${CXX} -std=c++20 -x c++-header -I${INCLUDE} ${WORK}/prologue.hpp -o ${precompiled}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the cases' prologue does not compile:\n${out}${err}")
endif()

# judge_case(file): compiles one case and says whether it did what its
# first line asks; a wrong verdict counts in `failures` (parent scope).
function(judge_case file)
  get_filename_component(name ${file} NAME_WE)
  file(STRINGS ${file} header LIMIT_COUNT 4)
  list(GET header 0 verdict)
  set(flags -std=c++20)
  set(compile -fsyntax-only)
  foreach(line IN LISTS header)
    if(line MATCHES "^// flags: (.*)$")
      separate_arguments(flags UNIX_COMMAND "${CMAKE_MATCH_1}")
    elseif(line STREQUAL "// optimised")
      set(compile -O2 -c -o ${WORK}/${name}.o)
    elseif(line MATCHES "^// compiler: (.*)$")
      if(NOT version MATCHES "${CMAKE_MATCH_1}")
        message(STATUS "${name}: not for this compiler")
        return()
      endif()
    endif()
  endforeach()
  if(verdict MATCHES "^// rejected( first)?: (.+)$")
    set(first "${CMAKE_MATCH_1}")
    set(expected "${CMAKE_MATCH_2}")
  elseif(NOT verdict STREQUAL "// accepted")
    message(FATAL_ERROR "${file}: the first line must be \"// rejected: <text>\", "
                        "\"// rejected first: <text>\" or \"// accepted\"")
  endif()
  # The precompiled prologue is for parsing at -O0: Clang refuses it at -O2.
  list(GET flags 0 mode)
  if(mode STREQUAL "-std=c++20" AND compile STREQUAL "-fsyntax-only")
    set(prologue ${WORK}/prologue.hpp)
  else()
    set(prologue ${CASES}/prologue.hpp)
  endif()
  file(READ ${file} text)
  string(FIND "${text}" "// <- diagnosed here" marker)
  set(location "")
  if(NOT marker EQUAL -1)
    string(SUBSTRING "${text}" 0 ${marker} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines line)
    math(EXPR line "${line} + 1")
    set(location "${name}.cpp:${line}:")
  endif()
  execute_process(COMMAND ${CXX} ${flags} ${compile} -I${INCLUDE} -include ${prologue} ${file}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  string(REGEX MATCH "error:[^\n]*" first_error "${output}")
  set(wrong "")
  if(NOT DEFINED expected)
    if(NOT rc EQUAL 0)
      set(wrong "does not compile, but must")
    endif()
  elseif(rc EQUAL 0)
    set(wrong "compiled, but must be rejected")
  else()
    string(FIND "${output}" "${expected}" at)
    string(FIND "${first_error}" "${expected}" in_first)
    if(location)
      string(FIND "${output}" "${location}" named)
    endif()
    if(at EQUAL -1)
      set(wrong "rejected without \"${expected}\"")
    elseif(first AND in_first EQUAL -1)
      set(wrong "\"${expected}\" is not the first error")
    elseif(location AND named EQUAL -1)
      set(wrong "the diagnostic does not name the marked line (${location})")
    endif()
  endif()
  if(wrong)
    message(SEND_ERROR "${name}: ${wrong}:\n${output}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  elseif(DEFINED expected)
    message(STATUS "${name}: rejected as expected")
  else()
    message(STATUS "${name}: compiled as expected")
  endif()
endfunction()

set(failures 0)
file(GLOB cases ${CASES}/*.cpp)
list(LENGTH cases count)
if(count EQUAL 0)
  message(FATAL_ERROR "no cases in ${CASES}")
endif()
foreach(case IN LISTS cases)
  judge_case(${case})
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${count} case(s) judged wrongly")
endif()
