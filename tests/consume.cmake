# cmake -DBUILD=<project build> -DSOURCE=<project source> [-DTOOLCHAIN=<file>]
#       [-DEMULATOR=<command list>] -P consume.cmake
# What a user of the installed package does, with the README's command line:
# install, configure the examples with nothing but CMAKE_PREFIX_PATH, build,
# run every example program (through EMULATOR: Wine for the Windows build).
# Then a consumer of the other platform must be refused by the package with
# its own message, not "succeed" and link against the wrong binaries.
set(work ${BUILD}/consume)
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${work}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()

set(toolchain)
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/examples -B ${work}/build -G Ninja
                        ${toolchain} -DCMAKE_PREFIX_PATH=${work}/prefix
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the examples against the installed package failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/build RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the examples against the installed package failed")
endif()

file(STRINGS ${work}/build/example_programs.txt programs)
if(NOT programs)
  message(FATAL_ERROR "the examples' build lists no programs")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${EMULATOR} ${program} INPUT_FILE /dev/null RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program}, built against the installed package, exited with ${rc}")
  endif()
endforeach()

# The other platform's consumer: the host compiler for the Windows package,
# the MinGW toolchain for the host package.
if(TOOLCHAIN)
  set(other_toolchain)
else()
  find_program(mingw_cxx x86_64-w64-mingw32-g++-posix)
  if(NOT mingw_cxx)
    message(STATUS "no MinGW-w64 compiler: the refusal of a Windows consumer is not checked")
    return()
  endif()
  set(other_toolchain -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/examples -B ${work}/other-platform -G Ninja
                        ${other_toolchain} -DCMAKE_PREFIX_PATH=${work}/prefix
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")  # CMake wraps long messages
if(rc EQUAL 0 OR NOT said MATCHES "the nalvo package in [^ ]+ is built for [^:]+, but this project builds for [^:]+:")
  message(FATAL_ERROR "a consumer of the other platform was not refused with the package's message "
                      "(exit ${rc}):\n${out}\n${err}")
endif()
message(STATUS "a consumer of the other platform is refused: ${CMAKE_MATCH_0}")
