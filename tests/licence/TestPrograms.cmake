# SPDX-License-Identifier: Apache-2.0
# The licence line: the script that adds it works on a scratch tree, and every source, header
# and script of the repository carries it (the failing test names the files without it).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME licence.spdx_script
        COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/spdx_headers_test.py")
    add_test(NAME licence.spdx_headers
        COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/spdx-headers" --check
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
endif()
