# Script mode, run by CTest: install the build tree into a scratch prefix, then configure, build
# and run the consumer project against it.
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR CXX_COMPILER GENERATOR)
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
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
run(install "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix")
# One translation unit per installed header.
set(prefix_include "${WORK_DIR}/prefix/include")
file(GLOB_RECURSE installed_headers RELATIVE "${prefix_include}" "${prefix_include}/*.h")
set(check_dir "${WORK_DIR}/header_checks")
set(index 0)
foreach(header IN LISTS installed_headers)
    string(REGEX REPLACE "^quenasset/" "" include_name "${header}")
    file(WRITE "${check_dir}/check_${index}.cpp" "#include \"${include_name}\"\n")
    math(EXPR index "${index} + 1")
endforeach()
message(STATUS "consumer: ${index} installed headers to compile")

run(configure "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DQUENASSET_HEADER_CHECK_DIR=${check_dir}")
run(build "${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
run(run "${WORK_DIR}/build/consumer")
