// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the scene file reader (see quenasset_fuzz::RunSceneReader).

#include "support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quenasset_fuzz::RunSceneReader(quenasset_fuzz::AsText(data, size));
    return 0;
}
