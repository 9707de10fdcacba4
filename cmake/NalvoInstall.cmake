# Installs the two libraries with a CMake package, so that consumers write
#   find_package(nalvo REQUIRED)
#   target_link_libraries(app PRIVATE nalvo::atomic nalvo::date_time)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(nalvo_atomic PROPERTIES EXPORT_NAME atomic)
set_target_properties(nalvo_date_time PROPERTIES EXPORT_NAME date_time)
install(TARGETS nalvo_atomic nalvo_date_time EXPORT nalvoTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/nalvo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT nalvoTargets NAMESPACE nalvo:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nalvo)
# The MinGW-w64 toolchain files the package was built with, for consumers
# who have none: -DCMAKE_TOOLCHAIN_FILE=<prefix>/share/nalvo/toolchains/...
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake ${PROJECT_SOURCE_DIR}/cmake/clang-mingw-w64-x86_64.cmake
                ${PROJECT_SOURCE_DIR}/cmake/NalvoMingwClangFlags.cmake
          DESTINATION ${CMAKE_INSTALL_DATADIR}/nalvo/toolchains)
endif()

# The package serves consumers of the platform it was built for only: a Linux
# program linked against the DLL's import library builds and then crashes,
# and a Windows program cannot use the .so at all. MSVC cannot link the
# MinGW-mangled C++ exports. The advice is expanded when the consumer's
# project is configured: it names that project's platform and the prefix the
# package was found in.
if(WIN32)
  set(nalvo_package_platform "Windows 8 or later, x64 (MinGW-w64)")
  set(nalvo_package_refuses [=[NOT CMAKE_SYSTEM_NAME STREQUAL "Windows" OR MSVC]=])
  string(CONCAT nalvo_package_advice "configure it for Windows with a MinGW-w64 toolchain file (the package ships one: "
                "\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_DATADIR}/nalvo/toolchains/mingw-w64-x86_64.cmake)")
else()
  set(nalvo_package_platform "${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")
  set(nalvo_package_refuses "NOT CMAKE_SYSTEM_NAME STREQUAL \"${CMAKE_SYSTEM_NAME}\"")
  set(nalvo_package_advice
    "use a nalvo install built for \${CMAKE_SYSTEM_NAME}, or configure it without a cross toolchain file")
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/nalvoConfig.cmake.in ${PROJECT_BINARY_DIR}/nalvoConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nalvo NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/nalvoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/nalvoConfig.cmake ${PROJECT_BINARY_DIR}/nalvoConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nalvo)

# pkg-config files for consumers without CMake: the same include folder and
# import library (the .so on Linux) as the CMake targets. No -std flag: the
# headers need C++20 or later and the consumer picks which, as cxx_std_20
# lets a CMake consumer do; a -std in Cflags would override a later standard
# given before it. The prefix is found from the .pc file's own folder, so the
# install can be moved, as the CMake package can.
file(RELATIVE_PATH nalvo_pc_to_prefix
  /nalvo-prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /nalvo-prefix)
string(REGEX REPLACE "/$" "" nalvo_pc_to_prefix "${nalvo_pc_to_prefix}")
# On Windows the program carries MinGW's C++ runtime inside, as with the
# CMake package (nalvoConfig.cmake.in says why): -static, in a variable that
# --define-variable=static_runtime= empties. The import library is named as
# a file: -static makes -lname look for a static libname.a only, and there
# is none; the DLL's import library libname.dll.a would stay unfound.
set(pc_variables)
if(WIN32)
  set(pc_variables "static_runtime=-static\n")
endif()
foreach(library atomic date_time)
  string(REPLACE "_" "-" pc_name "nalvo-${library}")
  if(library STREQUAL "atomic")
    set(pc_description "nalvo::atomic<T> for any trivially copyable T, with the shared lock pool of libnalvo_atomic")
  else()
    set(pc_description "nalvo's date-time library, a placeholder so far")
  endif()
  if(WIN32)
    set(pc_library "-l:libnalvo_${library}.dll.a \${static_runtime}")
  else()
    set(pc_library "-lnalvo_${library}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/nalvo.pc.in ${PROJECT_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc_name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# nalvo-clang-mingw: what clang++ --target=x86_64-w64-mingw32 needs beside a
# nalvo module to compile and link as the Clang toolchain file does, against
# MinGW GCC's libstdc++ (cmake/NalvoMingwClangFlags.cmake): the folders of
# the MinGW GCC found at install.
if(WIN32)
  include(NalvoMingwClangFlags)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/nalvo-clang-mingw.pc @ONLY CONTENT [=[
# For clang++ --target=@NALVO_MINGW_PREFIX@, beside nalvo-atomic or nalvo-date-time:
# MinGW-w64 GCC's libstdc++ headers and libraries (@NALVO_MINGW_GCC_LIB_DIR@), and lld.
Name: nalvo-clang-mingw
Description: Clang for MinGW-w64 with MinGW GCC's libstdc++, as nalvo's Windows libraries are built
Version: @PROJECT_VERSION@
Cflags: @NALVO_MINGW_CLANG_COMPILE_FLAGS@
Libs: @NALVO_MINGW_CLANG_LINK_FLAGS@
]=])
  install(FILES ${PROJECT_BINARY_DIR}/nalvo-clang-mingw.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
