# SPDX-License-Identifier: Apache-2.0
# cluster.slurm_array: a one-node Slurm cluster started by the test (tests/cluster/slurm-array.sh)
# runs the archive migration as a job array. Skipped, and said so, where the machine cannot run
# a cluster; never under the sanitizers (it runs the tool some thousand times, and the sanitized
# tool is tested on the same paths by test_tools).
if(TARGET quenasset AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    add_test(NAME cluster.slurm_array
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/slurm-array.sh" "$<TARGET_FILE:quenasset>"
                "${PROJECT_SOURCE_DIR}")
    set_tests_properties(cluster.slurm_array PROPERTIES
        LABELS "cluster"
        SKIP_RETURN_CODE 77
        TIMEOUT 900
        RUN_SERIAL TRUE)
endif()
