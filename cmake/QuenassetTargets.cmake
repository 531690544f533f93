# SPDX-License-Identifier: Apache-2.0
# Shared settings for every target built from this project's own sources.

# C++17 without extensions and the warning set every target is held to.
function(quenasset_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_17)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Shared libraries must resolve every name they use at link time, so a missing definition fails the
# library's own link instead of a host's. Sanitizer builds are exempt: their runtime is linked into
# the executable, not into shared libraries.
function(quenasset_no_undefined target)
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
endfunction()

# Hidden by default: only names marked with an export macro leave the shared library.
function(quenasset_hide_symbols target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# quenasset_embed_files(<target> <file>...)
# Makes a static library <target> holding the bytes of each file, reachable through
# "quenasset_embedded/EmbeddedData.h" by the file's name (e.g. "sample_scene.json").
function(quenasset_embed_files target)
    set(generated_dir "${PROJECT_BINARY_DIR}/generated/${target}")
    set(header "${generated_dir}/quenasset_embedded/EmbeddedData.h")
    set(source "${generated_dir}/EmbeddedData.cpp")
    file(CONFIGURE OUTPUT "${header}" CONTENT [==[
#pragma once

#include <cstddef>

namespace quenasset_embedded {

/// One file compiled into the program. `data` is followed by a terminating zero byte, so text
/// files can be read as C strings; `size` does not count that byte.
struct EmbeddedFile {
    const char* name;
    const char* data;
    std::size_t size;
};

/// All embedded files in name order; `count` receives their number.
const EmbeddedFile* EmbeddedFiles(std::size_t& count);

/// The embedded file with this name (no folder, e.g. "sample_scene.json"), or null when there is
/// none or `name` is null.
const EmbeddedFile* FindEmbeddedFile(const char* name);

}  // namespace quenasset_embedded
]==] @ONLY)
    list(SORT ARGN)
    add_custom_command(
        OUTPUT "${source}"
        COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${source}" "-DINPUTS=${ARGN}"
                -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake"
        DEPENDS ${ARGN} "${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake"
        COMMENT "Embedding data files into ${target}"
        VERBATIM)
    add_library(${target} STATIC "${source}")
    quenasset_target_defaults(${target})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target} PUBLIC "${generated_dir}")
endfunction()
