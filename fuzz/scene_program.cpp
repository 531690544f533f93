// SPDX-License-Identifier: Apache-2.0
// Fuzz target: a scene and library built by a program of SDK calls read from the input, through
// every conversion (see quenasset_fuzz::RunSceneProgram).

#include "support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quenasset_fuzz::RunSceneProgram(quenasset_fuzz::AsText(data, size));
    return 0;
}
