# SPDX-License-Identifier: Apache-2.0
# test_module_loading: loads the built module with dlopen, as a host does, and checks what its
# shared library exports. It links the platform only, never the module itself.
if(TARGET quenasset_converters)
    file(GLOB module_loading_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_LIST_DIR}/module_loading/*.cpp")
    add_executable(test_module_loading ${module_loading_sources})
    quenasset_target_defaults(test_module_loading)
    set_target_properties(test_module_loading PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests")
    target_include_directories(test_module_loading PRIVATE "${PROJECT_SOURCE_DIR}/include"
        "${QUENASSET_GENERATED_INCLUDE_DIR}")
    target_link_libraries(test_module_loading PRIVATE GTest::gtest_main quenasset_host
        ${CMAKE_DL_LIBS})
    target_compile_definitions(test_module_loading PRIVATE
        "QUENASSET_CONVERTERS_MODULE=\"$<TARGET_FILE:quenasset_converters>\""
        "QUENASSET_NM=\"${CMAKE_NM}\""
        "QUENASSET_SYMBOL_VERSION=\"${QUENASSET_SYMBOL_VERSION}\"")
    add_dependencies(test_module_loading quenasset_converters)
    gtest_discover_tests(test_module_loading
        TEST_PREFIX "module_loading."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 30
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
endif()
