// SPDX-License-Identifier: Apache-2.0
// Fuzz target: a command line of the tool and the files it names, run in process (see
// quenasset_fuzz::RunToolCommands).

#include "support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quenasset_fuzz::RunToolCommands(quenasset_fuzz::AsText(data, size));
    return 0;
}
