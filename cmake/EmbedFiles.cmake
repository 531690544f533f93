# SPDX-License-Identifier: Apache-2.0
# Script mode: cmake -DOUTPUT=<file.cpp> -DINPUTS=<file;file...> -P EmbedFiles.cmake
# Writes a C++ source holding each input's bytes as an array, plus a name-ordered index.
if(NOT OUTPUT OR NOT INPUTS)
    message(FATAL_ERROR "EmbedFiles.cmake needs OUTPUT and INPUTS")
endif()

set(arrays "")
set(entries "")
set(index 0)
foreach(input IN LISTS INPUTS)
    get_filename_component(name "${input}" NAME)
    file(READ "${input}" hex HEX)
    file(SIZE "${input}" size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "const char kFile${index}[] = {\n    ${bytes}'\\0'};\n\n")
    string(APPEND entries "    {\"${name}\", kFile${index}, ${size}u},\n")
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from the data folder; do not edit.
#include \"quenasset_embedded/EmbeddedData.h\"

#include <cstring>

namespace quenasset_embedded {
namespace {

${arrays}const EmbeddedFile kFiles[] = {
${entries}};

}  // namespace

const EmbeddedFile* EmbeddedFiles(std::size_t& count) {
    count = sizeof(kFiles) / sizeof(kFiles[0]);
    return kFiles;
}

const EmbeddedFile* FindEmbeddedFile(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const EmbeddedFile& file : kFiles) {
        if (std::strcmp(file.name, name) == 0) {
            return &file;
        }
    }
    return nullptr;
}

}  // namespace quenasset_embedded
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
