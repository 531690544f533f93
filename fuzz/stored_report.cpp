// SPDX-License-Identifier: Apache-2.0
// Fuzz target: one kept line of a batch's reports file (see quenasset_fuzz::RunStoredReport).

#include "support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quenasset_fuzz::RunStoredReport(quenasset_fuzz::AsText(data, size));
    return 0;
}
