# SPDX-License-Identifier: Apache-2.0
# test_tools: the tool's engine (snapshot, difference, reasons, report, graph, batch) linked in,
# and the built tool itself run as a program (its path comes in QUENASSET_TOOL).
if(TARGET test_tools)
    target_link_libraries(test_tools PRIVATE quenasset_engine util)
    target_compile_definitions(test_tools PRIVATE
        "QUENASSET_TOOL_EXAMPLES=\"${CMAKE_CURRENT_LIST_DIR}/examples\""
        "QUENASSET_DOCS=\"${PROJECT_SOURCE_DIR}/docs\""
        "QUENASSET_PROJECT_VERSION=\"${PROJECT_VERSION}\"")
    if(TARGET quenasset)
        target_compile_definitions(test_tools PRIVATE
            "QUENASSET_TOOL=\"$<TARGET_FILE:quenasset>\"")
        add_dependencies(test_tools quenasset)
    endif()
endif()
