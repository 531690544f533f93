# SPDX-License-Identifier: Apache-2.0
# Script mode, run by CTest: install the build tree into a scratch prefix, check that the
# installed tool runs from it, then configure, build and run the consumer project against it with
# each compiler given (COMPILERS, a list; the first is the build's own and gets its flags) and,
# with SANITIZER_COMPILER, once more under AddressSanitizer.
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR COMPILERS GENERATOR)
    if(NOT ${var})
        message(FATAL_ERROR "run_consumer.cmake needs ${var}")
    endif()
endforeach()

function(run step)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "consumer ${step} failed (${result}):\n${out}")
    endif()
    message(STATUS "consumer ${step}: ok")
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" COMPILERS "${COMPILERS}")
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(install "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(installed share/doc/quenasset_converters/LICENSE
        share/quenasset_converters/samples/sample_scene.json
        share/quenasset_converters/samples/default_library.json)
    if(NOT EXISTS "${prefix}/${installed}")
        message(FATAL_ERROR "consumer: ${installed} is not installed")
    endif()
endforeach()

# The installed tool finds its libraries from the prefix, wherever the prefix is.
if(EXISTS "${prefix}/bin/quenasset")
    run(tool "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH "${prefix}/bin/quenasset" --version)
endif()

# One translation unit per installed header.
set(prefix_include "${prefix}/include")
file(GLOB_RECURSE installed_headers RELATIVE "${prefix_include}" "${prefix_include}/*.h")
set(check_dir "${WORK_DIR}/header_checks")
set(index 0)
foreach(header IN LISTS installed_headers)
    string(REGEX REPLACE "^quenasset/" "" include_name "${header}")
    file(WRITE "${check_dir}/check_${index}.cpp" "#include \"${include_name}\"\n")
    math(EXPR index "${index} + 1")
endforeach()
message(STATUS "consumer: ${index} installed headers to compile")

set(samples "${prefix}/share/quenasset_converters/samples")

# build_and_run(<name> <compiler> <cxx flags> <linker flags>)
function(build_and_run name compiler cxx_flags linker_flags)
    set(build "${WORK_DIR}/build-${name}")
    run("${name} configure" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
        "-DCMAKE_PREFIX_PATH=${prefix}"
        "-DCMAKE_CXX_COMPILER=${compiler}"
        "-DCMAKE_CXX_FLAGS=${cxx_flags}"
        "-DCMAKE_EXE_LINKER_FLAGS=${linker_flags}"
        "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
        "-DQUENASSET_HEADER_CHECK_DIR=${check_dir}")
    run("${name} build" "${CMAKE_COMMAND}" --build "${build}" --parallel 4)
    run("${name} run" "${CMAKE_COMMAND}" -E env
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
        "${build}/consumer" "${samples}/sample_scene.json" "${samples}/default_library.json")
    foreach(expected "replaced \"Brick Diffuse\"" "consumer: converted the sample scene")
        string(FIND "${run_output}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "consumer ${name}: no \"${expected}\" in its output:\n${run_output}")
        endif()
    endforeach()
endfunction()

set(index 0)
foreach(compiler IN LISTS COMPILERS)
    if(index EQUAL 0)
        build_and_run("compiler${index}" "${compiler}" "${CXX_FLAGS}" "${LINKER_FLAGS}")
    else()
        build_and_run("compiler${index}" "${compiler}" "" "")
    endif()
    math(EXPR index "${index} + 1")
endforeach()
if(SANITIZER_COMPILER)
    set(sanitize "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all")
    build_and_run(asan "${SANITIZER_COMPILER}" "${sanitize}" "-fsanitize=address,undefined")
endif()
