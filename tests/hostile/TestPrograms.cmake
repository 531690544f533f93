# SPDX-License-Identifier: Apache-2.0
# test_hostile also replays the fuzz targets' seed corpora and regression inputs (fuzz/corpus,
# fuzz/regressions) through the same code the fuzz targets run, in every build of the tests.
if(TARGET test_hostile AND TARGET quenasset_io)
    file(GLOB QUENASSET_HOSTILE_FUZZ_SOURCES CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/fuzz/support/*.cpp")
    # The tool-commands target's work runs the tool's commands: the engine comes along.
    target_sources(test_hostile PRIVATE ${QUENASSET_HOSTILE_FUZZ_SOURCES})
    target_include_directories(test_hostile PRIVATE "${PROJECT_SOURCE_DIR}/fuzz")
    target_link_libraries(test_hostile PRIVATE quenasset_io quenasset_engine)
    if(TARGET quenasset_embedded_data)
        target_link_libraries(test_hostile PRIVATE quenasset_embedded_data)
    endif()
    target_compile_definitions(test_hostile PRIVATE
        "QUENASSET_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
endif()
