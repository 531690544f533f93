// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/Version.h"

namespace quenasset_converters {

const char* Version() noexcept { return QUENASSET_VERSION_STRING; }

}  // namespace quenasset_converters
