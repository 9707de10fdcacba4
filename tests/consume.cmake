# cmake -DBUILD=<project build> -DSOURCE=<project source> -DCXX=<compiler command and link flags> [-DTOOLCHAIN=<file>]
#       [-DEMULATOR=<command list>] -P consume.cmake
# What a user of the installed package does, with the README's command line:
# install, configure the examples with nothing but CMAKE_PREFIX_PATH, build,
# run every example program (through EMULATOR: Wine for the Windows build);
# then build and run the example with the compiler CXX and the installed
# pkg-config files alone.
# Then a consumer of the other platform must be refused by the package with
# its own message, not "succeed" and link against the wrong binaries.
set(work ${BUILD}/consume)
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${work}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()

# The toolchain file as the package ships it, so that the recipe needs the
# install alone.
set(toolchain)
if(TOOLCHAIN)
  get_filename_component(toolchain_name ${TOOLCHAIN} NAME)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${work}/prefix/share/nalvo/toolchains/${toolchain_name})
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

# The same example once more without CMake: the compiler driven by hand with
# the flags of the installed pkg-config files, as the README shows. The
# Windows install through MinGW's pkg-config wrapper (it searches the MinGW
# sysroot, never the host's folders), or, without the wrapper, pkg-config
# searching the prefix alone. The programs find libnalvo_atomic in the
# prefix: through WINEPATH under Wine, through the run path on Linux.
set(pc_dir ${work}/prefix/lib/pkgconfig)
find_program(pkg_config pkg-config)
if(TOOLCHAIN)
  find_program(mingw_pkg_config x86_64-w64-mingw32-pkg-config)
endif()
if(TOOLCHAIN AND mingw_pkg_config)
  set(pc_command ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_LIBDIR PKG_CONFIG_PATH=${pc_dir} ${mingw_pkg_config})
elseif(pkg_config AND TOOLCHAIN)
  set(pc_command ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${pc_dir} ${pkg_config})
elseif(pkg_config)
  set(pc_command ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir} ${pkg_config})
else()
  message(FATAL_ERROR "no pkg-config: the scripts install it (Debian package pkgconf)")
endif()
execute_process(COMMAND ${pc_command} --cflags --libs nalvo-atomic
                RESULT_VARIABLE rc OUTPUT_VARIABLE pc_flags ERROR_VARIABLE pc_error OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT pc_flags MATCHES "-I[^ ]*/include" OR NOT pc_flags MATCHES "-l:?libnalvo_atomic|-lnalvo_atomic")
  message(FATAL_ERROR "pkg-config gave no flags for the installed nalvo-atomic (exit ${rc}): ${pc_flags} ${pc_error}")
endif()
message(STATUS "pkg-config --cflags --libs nalvo-atomic: ${pc_flags}")
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")

set(pc_build ${work}/pkg-config)
file(MAKE_DIRECTORY ${pc_build})
if(TOOLCHAIN)
  set(dll .dll)
  set(exe .exe)
  set(runtime -static)  # Wine finds no runtime DLLs
  set(run ${CMAKE_COMMAND} -E env WINEPATH=${work}/prefix/bin ${EMULATOR})
else()
  set(dll .so)
  set(exe)
  set(runtime -pthread -Wl,-rpath,${work}/prefix/lib)
  set(run)
endif()
foreach(module teller auditor)
  execute_process(COMMAND ${CXX} -std=c++20 -O2 -fPIC -shared -o ${pc_build}/${module}${dll}
                          ${SOURCE}/examples/${module}.cpp ${pc_flags} ${runtime}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling the ${module} module with pkg-config's flags failed")
  endif()
endforeach()
execute_process(COMMAND ${CXX} -std=c++20 -O2 -o ${pc_build}/shared_atomics${exe} ${SOURCE}/examples/shared_atomics.cpp
                        ${pc_build}/teller${dll} ${pc_build}/auditor${dll} ${pc_flags} ${runtime}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compiling the example program with pkg-config's flags failed")
endif()
execute_process(COMMAND ${run} ${pc_build}/shared_atomics${exe} INPUT_FILE /dev/null RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example built with pkg-config's flags exited with ${rc}")
endif()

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
