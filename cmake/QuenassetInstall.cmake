# SPDX-License-Identifier: Apache-2.0
# Installs the module, the stand-in platform, the scene and library file API and the tool's
# engine as the CMake package `quenasset_converters` (licensed under the Apache License 2.0,
# share/doc/quenasset_converters/LICENSE):
#   find_package(quenasset_converters REQUIRED)
#   target_link_libraries(app PRIVATE quenasset::converters)   # brings quenasset::host along
#   target_link_libraries(app PRIVATE quenasset::io)           # scene and library files
#   target_link_libraries(app PRIVATE quenasset::engine)       # conversions and their report
# Headers: include/quenasset_converters/*.h (the module, Version.h generated) and
# include/quenasset/{platform,vyx,assets,io}/*.h and include/quenasset/tools/engine/*.h, the
# latter included as "io/SceneFile.h", "tools/engine/Report.h".

set(QUENASSET_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/quenasset_converters")

set(install_targets quenasset_host)
foreach(target quenasset_converters quenasset_io_shared quenasset_engine_shared)
    if(TARGET ${target})
        list(APPEND install_targets ${target})
    endif()
endforeach()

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
if(TARGET quenasset_io_shared)
    file(GLOB io_headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/host/io/*.h")
    install(FILES ${io_headers} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quenasset/io")
endif()
if(TARGET quenasset_engine_shared)
    file(GLOB engine_headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tools/engine/*.h")
    install(FILES ${engine_headers} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quenasset/tools/engine")
endif()
install(FILES ${QUENASSET_DATA_FILES} DESTINATION "${CMAKE_INSTALL_DATADIR}/quenasset_converters/samples")
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quenasset_converters")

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
