// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/UTF8String.h"

#include <cstddef>
#include <string_view>

namespace quenasset_converters {

/// Looks a legacy texture property name ("checker_UOffset", "tile_RepeatX", ...) up in the
/// texture property-name map, which is filled once when the module is loaded. On a hit, writes
/// the current name ("texture_UOffset", "texture_URepeat", ...) into `currentName` and returns
/// true; on a miss returns false and leaves `currentName` unchanged.
bool FindTexturePropertyName(const morvane::platform::core::string::UTF8String& legacyName,
                             morvane::platform::core::string::UTF8String& currentName);
/// As above, for a legacy name given as its bytes (no text is made for it).
bool FindTexturePropertyName(std::string_view legacyName,
                             morvane::platform::core::string::UTF8String& currentName);

/// Number of legacy names the texture property-name map knows.
std::size_t TexturePropertyNameCount();

}  // namespace quenasset_converters
