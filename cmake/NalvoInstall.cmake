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

# The package serves consumers of the platform it was built for only: a Linux
# program linked against the DLL's import library builds and then crashes,
# and a Windows program cannot use the .so at all. MSVC cannot link the
# MinGW-mangled C++ exports.
if(WIN32)
  set(nalvo_package_platform "Windows x64 (MinGW-w64)")
  set(nalvo_package_refuses [=[NOT CMAKE_SYSTEM_NAME STREQUAL "Windows" OR MSVC]=])
  set(nalvo_package_advice
    "configure it for Windows with a MinGW-w64 toolchain file (nalvo's cmake/mingw-w64-x86_64.cmake)")
else()
  set(nalvo_package_platform "${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")
  set(nalvo_package_refuses "NOT CMAKE_SYSTEM_NAME STREQUAL \"${CMAKE_SYSTEM_NAME}\"")
  set(nalvo_package_advice
    "use a nalvo install built for ${CMAKE_SYSTEM_NAME}, or configure it without a cross toolchain file")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/nalvoConfig.cmake "\
if(${nalvo_package_refuses})
  set(nalvo_consumer \"\${CMAKE_SYSTEM_NAME}\")
  if(MSVC)
    string(APPEND nalvo_consumer \" with MSVC\")
  endif()
  set(nalvo_FOUND FALSE)
  set(nalvo_NOT_FOUND_MESSAGE \"the nalvo package in \${CMAKE_CURRENT_LIST_DIR} is built for \
${nalvo_package_platform}, but this project builds for \${nalvo_consumer}: ${nalvo_package_advice}.\")
  unset(nalvo_consumer)
  return()
endif()
include(\${CMAKE_CURRENT_LIST_DIR}/nalvoTargets.cmake)
")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/nalvoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/nalvoConfig.cmake ${PROJECT_BINARY_DIR}/nalvoConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nalvo)
