# cmake -DBUILD=<project build> -DSOURCE=<project source> [-DTOOLCHAIN=<file>] -P consume.cmake
# Installs the build into a prefix and builds the examples against it with
# nothing but find_package(nalvo): what a user of the package does. (A cross
# build finds packages only inside its root path, hence nalvo_DIR.)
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
                        -DCMAKE_PREFIX_PATH=${work}/prefix -Dnalvo_DIR=${work}/prefix/lib/cmake/nalvo
                        ${toolchain} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the examples against the installed package failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/build RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the examples against the installed package failed")
endif()
