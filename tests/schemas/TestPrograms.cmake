# SPDX-License-Identifier: Apache-2.0
# The JSON Schemas of docs/schemas checked against every file that is meant to be valid (the
# embedded defaults, the manual's examples, the test fixtures, the fuzz seeds that are files of
# a format) and against what the built tool writes (reports, scenes, libraries), with the
# validator of the Debian package python3-jsonschema (scripts/setup installs it).
find_program(QUENASSET_SCHEMA_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(QUENASSET_SCHEMA_PYTHON)
    set(schema_check "${QUENASSET_SCHEMA_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/validate.py"
        "${PROJECT_SOURCE_DIR}/docs/schemas")
    file(GLOB schema_scenes CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/data/sample_scene.json"
        "${PROJECT_SOURCE_DIR}/docs/examples/*.scene.json"
        "${PROJECT_SOURCE_DIR}/tests/fixtures/*.scene.json"
        "${PROJECT_SOURCE_DIR}/tests/tools/examples/*.json"
        "${PROJECT_SOURCE_DIR}/fuzz/corpus/scene_reader/*")
    file(GLOB schema_libraries CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/data/default_library.json"
        "${PROJECT_SOURCE_DIR}/docs/examples/*.library.json"
        "${PROJECT_SOURCE_DIR}/tests/fixtures/*.library.json"
        "${PROJECT_SOURCE_DIR}/fuzz/corpus/library_reader/*")
    file(GLOB schema_conversion_seeds CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/fuzz/corpus/conversions/*")
    add_test(NAME schemas.scene_files COMMAND ${schema_check} scene ${schema_scenes})
    add_test(NAME schemas.library_files COMMAND ${schema_check} library ${schema_libraries})
    add_test(NAME schemas.conversion_seeds
             COMMAND ${schema_check} libraries+scene ${schema_conversion_seeds})
    if(TARGET quenasset)
        add_test(NAME schemas.tool_outputs
                 COMMAND ${schema_check} --tool "$<TARGET_FILE:quenasset>" "${PROJECT_SOURCE_DIR}")
    endif()
endif()
