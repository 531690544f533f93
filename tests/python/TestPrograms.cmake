# SPDX-License-Identifier: Apache-2.0
# The Python module's tests (pytest, Debian python3-pytest), run against the module and the tool
# of this build. In a build with AddressSanitizer the interpreter is not instrumented: the
# sanitizer's runtime is preloaded into it, so that the module's own code is checked.
if(TARGET quenasset_python AND TARGET quenasset)
    set(python_test_environment
        "PYTHONPATH=${QUENASSET_PYTHON_MODULE_DIR}"
        "PYTHONDONTWRITEBYTECODE=1"
        "QUENASSET_TEST_TOOL=$<TARGET_FILE:quenasset>"
        "QUENASSET_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        "QUENASSET_BUILD_DIR=${PROJECT_BINARY_DIR}"
        "QUENASSET_CMAKE=${CMAKE_COMMAND}")
    set(python_test_skip "")
    execute_process(COMMAND "${QUENASSET_PYTHON_EXECUTABLE}" -c "import pytest"
        RESULT_VARIABLE pytest_missing OUTPUT_QUIET ERROR_QUIET)
    if(pytest_missing)
        set(python_test_skip
            "pytest is not installed for ${QUENASSET_PYTHON_EXECUTABLE} (Debian python3-pytest)")
    endif()
    if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            execute_process(
                COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-x86_64.so
                OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        else()
            execute_process(
                COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libasan.so
                OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        endif()
        if(python_test_skip)
            # Reported below.
        elseif(asan_runtime AND EXISTS "${asan_runtime}")
            # The interpreter's own allocations live until exit, which the leak checker would
            # report as the module's: leaks are left to the C++ tests.
            list(APPEND python_test_environment
                "LD_PRELOAD=${asan_runtime}"
                "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:strict_string_checks=1"
                "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
                "PYTHONMALLOC=malloc")
        else()
            set(python_test_skip
                "the sanitizer runtime (${asan_runtime}) cannot be found to preload into python3")
        endif()
    endif()
    if(python_test_skip)
        add_test(NAME python.module COMMAND "${CMAKE_COMMAND}" -E echo
            "SKIPPED: the Python module's tests: ${python_test_skip}")
        set_tests_properties(python.module PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
    else()
        add_test(NAME python.module
            COMMAND "${QUENASSET_PYTHON_EXECUTABLE}" -m pytest -q -p no:cacheprovider
                    "${CMAKE_CURRENT_LIST_DIR}"
            WORKING_DIRECTORY "${PROJECT_BINARY_DIR}")
        set_tests_properties(python.module PROPERTIES
            ENVIRONMENT "${python_test_environment}"
            TIMEOUT 300)
    endif()
endif()
