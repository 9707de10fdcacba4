# cmake -DBUILD=<project build> -DSOURCE=<project source> -DCXX=<compiler command as a consumer names it>
#       [-DTOOLCHAIN=<file>] [-DEMULATOR=<command list>] -P consume.cmake
# cmake -DPART=without_wine -DBUILD=... -DSOURCE=... -DTOOLCHAIN=<file> -DSWITCH=<option> -P consume.cmake
# What a user of the installed package does, with the recipes of
# docs/consuming.md: install; build the recipe project (consume/recipe) from
# an empty folder with nothing but the package, and run its program
# (through EMULATOR: Wine for the Windows build); the same for examples/;
# then the recipe's program and the examples with the compiler CXX and the
# installed pkg-config files alone. Then a consumer of the other platform
# must be refused by the package with its own message, not "succeed" and
# link against the wrong binaries.
# PART=without_wine: the Windows libraries configured, built and installed
# with SWITCH (BUILD_TESTING or NALVO_BUILD_TESTS) off where Wine is hidden,
# no test generated; with SWITCH on, the configuration stops, saying what
# to install.

# step(<what> <seconds> [FAILS] [OUTPUT <variable>] COMMAND <command>...):
# runs the command with nothing on its input, its output shown or, with
# OUTPUT, kept in <variable> (standard error too); stops the test, naming
# <what>, when it fails (with FAILS: when it succeeds) or is still running
# after <seconds>, when it is ended: a hang is a named failure, not ctest's
# time-out.
function(step what seconds)
  cmake_parse_arguments(S "FAILS" "OUTPUT" "COMMAND" ${ARGN})
  if(S_OUTPUT)
    execute_process(COMMAND ${S_COMMAND} INPUT_FILE /dev/null TIMEOUT ${seconds}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${S_OUTPUT} "${output}" PARENT_SCOPE)
  else()
    execute_process(COMMAND ${S_COMMAND} INPUT_FILE /dev/null TIMEOUT ${seconds} RESULT_VARIABLE rc)
  endif()
  if(rc MATCHES "timeout")
    message(FATAL_ERROR "${what} did not finish in ${seconds} s and was ended")
  elseif(S_FAILS AND rc EQUAL 0)
    message(FATAL_ERROR "${what} succeeded, but must fail:\n${output}")
  elseif(NOT S_FAILS AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (exit ${rc}):\n${output}")
  endif()
endfunction()
# A program of the recipes runs in well under a second; a build or a
# configuration on a loaded two-core machine takes far longer.
set(program_seconds 30)
set(build_seconds 240)

if(PART STREQUAL "without_wine")
  set(work ${BUILD}/without-wine)
  file(REMOVE_RECURSE ${work})
  # A private mount namespace, as root only: for anyone else ctest reports
  # the test as skipped by this message.
  execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT user STREQUAL "0")
    message(FATAL_ERROR "Wine cannot be hidden here (unshare --mount needs root): not checked")
  endif()
  set(hidden unshare --mount sh ${CMAKE_CURRENT_LIST_DIR}/consume/hide_wine.sh)
  step("hiding Wine" 60 OUTPUT said COMMAND ${hidden} true)
  step("configuring with ${SWITCH}=OFF where Wine is hidden" ${build_seconds} COMMAND ${hidden}
       ${CMAKE_COMMAND} -S ${SOURCE} -B ${work}/build -G Ninja -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -D${SWITCH}=OFF)
  step("building with ${SWITCH}=OFF where Wine is hidden" ${build_seconds} COMMAND ${hidden}
       ${CMAKE_COMMAND} --build ${work}/build --parallel 2)
  step("installing with ${SWITCH}=OFF where Wine is hidden" ${build_seconds} OUTPUT installed COMMAND ${hidden}
       ${CMAKE_COMMAND} --install ${work}/build --prefix ${work}/prefix)
  foreach(file bin/libnalvo_atomic.dll bin/libnalvo_date_time.dll lib/cmake/nalvo/nalvoConfig.cmake)
    if(NOT EXISTS ${work}/prefix/${file})
      message(FATAL_ERROR "the install without Wine holds no ${file}")
    endif()
  endforeach()
  step("listing the tests" 60 OUTPUT listed COMMAND ${CMAKE_COMMAND} -E chdir ${work}/build ctest -N)
  if(EXISTS ${work}/build/tests OR NOT listed MATCHES "Total Tests: 0")
    message(FATAL_ERROR "${SWITCH}=OFF still generated the tests:\n${listed}")
  endif()
  step("configuring with ${SWITCH}=ON where Wine is hidden" ${build_seconds} FAILS OUTPUT said
       COMMAND ${hidden} ${CMAKE_COMMAND} ${work}/build -D${SWITCH}=ON)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")  # CMake wraps long messages
  if(NOT said MATCHES "The Windows tests run under Wine, [^:]*: install the Debian package wine64")
    message(FATAL_ERROR "the configuration with tests and without Wine does not say what to install:\n${said}")
  endif()
  message(STATUS "without Wine, tests on: ${CMAKE_MATCH_0}")
  return()
endif()

set(work ${BUILD}/consume)
file(REMOVE_RECURSE ${work})
set(prefix ${work}/prefix)
if(TOOLCHAIN)
  set(dll .dll)
  set(exe .exe)
else()
  set(dll .so)
  set(exe)
endif()
step("installing" ${build_seconds} OUTPUT installed COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# The CMake recipe and the examples: the toolchain file as the package ships
# it, so that they need the install alone; on Linux the compiler named.
if(TOOLCHAIN)
  get_filename_component(toolchain_name ${TOOLCHAIN} NAME)
  set(platform -DCMAKE_TOOLCHAIN_FILE=${prefix}/share/nalvo/toolchains/${toolchain_name})
else()
  set(platform -DCMAKE_CXX_COMPILER=${CXX})
endif()
file(COPY ${CMAKE_CURRENT_LIST_DIR}/consume/recipe DESTINATION ${work})
foreach(project recipe examples)
  if(project STREQUAL "recipe")
    set(project_source ${work}/recipe)
  else()
    set(project_source ${SOURCE}/examples)
  endif()
  step("configuring the ${project} against the install" ${build_seconds}
       COMMAND ${CMAKE_COMMAND} -S ${project_source} -B ${work}/${project}-build -G Ninja ${platform}
               -DCMAKE_PREFIX_PATH=${prefix})
  step("building the ${project} against the install" ${build_seconds}
       COMMAND ${CMAKE_COMMAND} --build ${work}/${project}-build)
endforeach()
file(STRINGS ${work}/examples-build/example_programs.txt programs)
if(NOT programs)
  message(FATAL_ERROR "the examples' build lists no programs")
endif()
foreach(program IN LISTS programs ITEMS ${work}/recipe-build/app${exe})
  step("${program}, built against the installed package," ${program_seconds} COMMAND ${EMULATOR} ${program})
endforeach()

# The pkg-config recipe: the compiler driven by hand with the flags of the
# installed pkg-config files, for the recipe's program and for the
# examples' EXE and two DLLs. The Windows install through MinGW's pkg-config
# wrapper (it searches the MinGW sysroot, never the host's folders), or,
# without the wrapper, pkg-config searching the prefix alone; with Clang
# beside nalvo-clang-mingw. The programs find libnalvo_atomic in the prefix:
# through WINEPATH under Wine, through the run path on Linux.
set(pc_dir ${prefix}/lib/pkgconfig)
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
set(pc_modules nalvo-atomic)
if(TOOLCHAIN MATCHES "clang")
  list(APPEND pc_modules nalvo-clang-mingw)
endif()
list(JOIN pc_modules " " pc_asked)
set(pc_asked "pkg-config --cflags --libs ${pc_asked}")
step("${pc_asked}" 60 OUTPUT pc_flags COMMAND ${pc_command} --cflags --libs ${pc_modules})
string(STRIP "${pc_flags}" pc_flags)
if(NOT pc_flags MATCHES "-I[^ ]*/include" OR NOT pc_flags MATCHES "-l:?libnalvo_atomic|-lnalvo_atomic")
  message(FATAL_ERROR "pkg-config gave no flags for the installed nalvo-atomic: ${pc_flags}")
endif()
message(STATUS "${pc_asked}: ${pc_flags}")
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")

set(pc_build ${work}/pkg-config)
file(MAKE_DIRECTORY ${pc_build})
if(TOOLCHAIN)
  set(runtime)  # the .pc files carry -static
  set(run ${CMAKE_COMMAND} -E env WINEPATH=${prefix}/bin ${EMULATOR})
else()
  set(runtime -pthread -Wl,-rpath,${prefix}/lib)
  set(run)
endif()
step("compiling the recipe's program with pkg-config's flags" ${build_seconds}
     COMMAND ${CXX} -std=c++20 -O2 ${work}/recipe/app.cpp -o ${pc_build}/app${exe} ${pc_flags} ${runtime})
foreach(module teller auditor)
  step("compiling the ${module} module with pkg-config's flags" ${build_seconds}
       COMMAND ${CXX} -std=c++20 -O2 -fPIC -shared -o ${pc_build}/${module}${dll}
               ${SOURCE}/examples/${module}.cpp ${pc_flags} ${runtime})
endforeach()
step("compiling the example program with pkg-config's flags" ${build_seconds}
     COMMAND ${CXX} -std=c++20 -O2 -o ${pc_build}/shared_atomics${exe} ${SOURCE}/examples/shared_atomics.cpp
             ${pc_build}/teller${dll} ${pc_build}/auditor${dll} ${pc_flags} ${runtime})
foreach(program app shared_atomics)
  step("${program}${exe}, built with pkg-config's flags," ${program_seconds} COMMAND ${run} ${pc_build}/${program}${exe})
endforeach()

# The other platform's consumer, with the message that names both platforms
# right: the host compiler for the Windows package, the MinGW toolchain for
# the host package.
if(TOOLCHAIN)
  set(other_platform)
  set(refusal "is built for Windows 8 or later, x64 (MinGW-w64), but this project builds for Linux: "
              "configure it for Windows with a MinGW-w64 toolchain file (the package ships one: "
              "${prefix}/share/nalvo/toolchains/mingw-w64-x86_64.cmake).")
else()
  find_program(mingw_cxx x86_64-w64-mingw32-g++-posix)
  if(NOT mingw_cxx)
    message(STATUS "no MinGW-w64 compiler: the refusal of a Windows consumer is not checked")
    return()
  endif()
  set(other_platform -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake)
  set(refusal "is built for Linux x86_64, but this project builds for Windows: "
              "use a nalvo install built for Windows, or configure it without a cross toolchain file.")
endif()
string(JOIN "" refusal ${refusal})
step("a consumer of the other platform" ${build_seconds} FAILS OUTPUT said
     COMMAND ${CMAKE_COMMAND} -S ${work}/recipe -B ${work}/other-platform -G Ninja ${other_platform}
             -DCMAKE_PREFIX_PATH=${prefix})
string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")  # CMake wraps long messages
string(FIND "${said}" "the nalvo package in ${prefix}/lib/cmake/nalvo ${refusal}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "a consumer of the other platform was not refused with the package's message "
                      "(\"... ${refusal}\"):\n${said}")
endif()
message(STATUS "a consumer of the other platform is refused: ... ${refusal}")
