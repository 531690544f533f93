# Installs the module and the stand-in platform as the CMake package `quenasset_converters`:
#   find_package(quenasset_converters REQUIRED)
#   target_link_libraries(app PRIVATE quenasset::converters)   # brings quenasset::host along
# Headers: include/quenasset_converters/*.h and include/quenasset/{platform,vyx,assets}/*.h.

set(QUENASSET_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/quenasset_converters")

set(install_targets quenasset_host)
if(TARGET quenasset_converters)
    list(APPEND install_targets quenasset_converters)
endif()

install(TARGETS ${install_targets}
    EXPORT quenasset_converters_targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

foreach(header IN LISTS QUENASSET_HOST_HEADERS)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/host" "${header}")
    get_filename_component(folder "${relative}" DIRECTORY)
    install(FILES "${header}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quenasset/${folder}")
endforeach()
if(TARGET quenasset_converters)
    install(FILES ${QUENASSET_MODULE_PUBLIC_HEADERS}
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quenasset_converters")
endif()

install(EXPORT quenasset_converters_targets
    NAMESPACE quenasset::
    FILE quenasset_convertersTargets.cmake
    DESTINATION "${QUENASSET_CMAKE_INSTALL_DIR}")

configure_package_config_file(
    "${PROJECT_SOURCE_DIR}/cmake/quenasset_convertersConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/quenasset_convertersConfig.cmake"
    INSTALL_DESTINATION "${QUENASSET_CMAKE_INSTALL_DIR}")
write_basic_package_version_file(
    "${PROJECT_BINARY_DIR}/quenasset_convertersConfigVersion.cmake"
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY ${QUENASSET_PACKAGE_COMPATIBILITY})
install(FILES
    "${PROJECT_BINARY_DIR}/quenasset_convertersConfig.cmake"
    "${PROJECT_BINARY_DIR}/quenasset_convertersConfigVersion.cmake"
    DESTINATION "${QUENASSET_CMAKE_INSTALL_DIR}")
