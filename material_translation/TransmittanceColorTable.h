// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The transmittance colours that solid glass and glazing choose from by an enumeration, and the
/// red-green-blue triple in which the see-through materials carry their tint. Module-internal.

#include <cstdint>

namespace quenasset_converters {
namespace detail {

/// A tint as the see-through materials carry it before writing it with alpha 1.0.
struct TintColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

/// Number of colours in the transmittance colour table (choices 0 to 5).
constexpr std::int32_t kTransmittanceColorCount = 6;

/// The transmittance colour table, indexed by choice.
constexpr TintColor kTransmittanceColorTable[kTransmittanceColorCount] = {
    {0.858, 0.893, 0.879},
    {0.676, 0.797, 0.737},
    {0.451, 0.449, 0.472},
    {0.367, 0.514, 0.651},
    {0.654, 0.788, 0.772},
    {0.583, 0.516, 0.467},
};

/// The transmittance colour of `choice`, or null for a choice outside 0 to 5 (negative ones
/// included).
inline const TintColor* FindTransmittanceColor(std::int32_t choice) {
    if (choice < 0 || choice >= kTransmittanceColorCount) return nullptr;
    return &kTransmittanceColorTable[choice];
}

}  // namespace detail
}  // namespace quenasset_converters
