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
file(WRITE ${PROJECT_BINARY_DIR}/nalvoConfig.cmake
  "include(\${CMAKE_CURRENT_LIST_DIR}/nalvoTargets.cmake)\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/nalvoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/nalvoConfig.cmake ${PROJECT_BINARY_DIR}/nalvoConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/nalvo)
