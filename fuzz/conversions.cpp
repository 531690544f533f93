// SPDX-License-Identifier: Apache-2.0
// Fuzz target: a fuzzed asset library and scene through every conversion (see
// quenasset_fuzz::RunConversions).

#include "support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quenasset_fuzz::RunConversions(quenasset_fuzz::AsText(data, size));
    return 0;
}
