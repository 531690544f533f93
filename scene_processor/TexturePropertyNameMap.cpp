// SPDX-License-Identifier: Apache-2.0
#include "scene_processor/TexturePropertyNameMap.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quenasset_converters {

namespace {

using morvane::platform::core::string::UTF8String;

// Legacy texture properties carry their texture family as a name prefix; the current texture
// assets share one "texture_" set. Each row is a legacy name and the name that stands for it now.
constexpr std::pair<const char*, const char*> kTexturePropertyNames[] = {
    // checker
    {"checker_UVScale", "texture_UVScale"},
    {"checker_ScaleLock", "texture_ScaleLock"},
    {"checker_WAngle", "texture_WAngle"},
    {"checker_UOffset", "texture_UOffset"},
    {"checker_VOffset", "texture_VOffset"},
    {"checker_OffsetLock", "texture_OffsetLock"},
    {"checker_RealWorldScaleX", "texture_RealWorldScaleX"},
    {"checker_RealWorldScaleY", "texture_RealWorldScaleY"},
    {"checker_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"checker_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"checker_MapChannel", "texture_MapChannel"},
    {"checker_MapChannel_ID_Advanced", "texture_MapChannel_ID_Advanced"},
    {"checker_MapChannel_UVWSource_Advanced", "texture_MapChannel_UVWSource_Advanced"},
    {"checker_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"checker_RepeatX", "texture_URepeat"},
    {"checker_RepeatY", "texture_VRepeat"},
    // gradient
    {"gradient_UVScale", "texture_UVScale"},
    {"gradient_ScaleLock", "texture_ScaleLock"},
    {"gradient_WAngle", "texture_WAngle"},
    {"gradient_UOffset", "texture_UOffset"},
    {"gradient_VOffset", "texture_VOffset"},
    {"gradient_OffsetLock", "texture_OffsetLock"},
    {"gradient_RealWorldScaleX", "texture_RealWorldScaleX"},
    {"gradient_RealWorldScaleY", "texture_RealWorldScaleY"},
    {"gradient_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"gradient_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"gradient_MapChannel", "texture_MapChannel"},
    {"gradient_MapChannel_ID_Advanced", "texture_MapChannel_ID_Advanced"},
    {"gradient_MapChannel_UVWSource_Advanced", "texture_MapChannel_UVWSource_Advanced"},
    {"gradient_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"gradient_RepeatX", "texture_URepeat"},
    {"gradient_RepeatY", "texture_VRepeat"},
    // tile
    {"tile_UVScale", "texture_UVScale"},
    {"tile_ScaleLock", "texture_ScaleLock"},
    {"tile_WAngle", "texture_WAngle"},
    {"tile_UOffset", "texture_UOffset"},
    {"tile_VOffset", "texture_VOffset"},
    {"tile_OffsetLock", "texture_OffsetLock"},
    {"tile_RealWorldScaleX", "texture_RealWorldScaleX"},
    {"tile_RealWorldScaleY", "texture_RealWorldScaleY"},
    {"tile_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"tile_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"tile_MapChannel", "texture_MapChannel"},
    {"tile_MapChannel_UVWSource", "texture_MapChannel_UVWSource_Advanced"},
    {"tile_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"tile_RepeatX", "texture_URepeat"},
    {"tile_RepeatY", "texture_VRepeat"},
    // unifiedbitmap
    {"unifiedbitmap_UScale", "texture_UScale"},
    {"unifiedbitmap_VScale", "texture_VScale"},
    {"unifiedbitmap_ScaleLock", "texture_ScaleLock"},
    {"unifiedbitmap_WAngle", "texture_WAngle"},
    {"unifiedbitmap_UOffset", "texture_UOffset"},
    {"unifiedbitmap_VOffset", "texture_VOffset"},
    {"unifiedbitmap_OffsetLock", "texture_OffsetLock"},
    {"unifiedbitmap_RealWorldScaleX", "texture_RealWorldScaleX"},
    {"unifiedbitmap_RealWorldScaleY", "texture_RealWorldScaleY"},
    {"unifiedbitmap_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"unifiedbitmap_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"unifiedbitmap_MapChannel", "texture_MapChannel"},
    {"unifiedbitmap_MapChannel_ID_Advanced", "texture_MapChannel_ID_Advanced"},
    {"unifiedbitmap_MapChannel_UVWSource_Advanced", "texture_MapChannel_UVWSource_Advanced"},
    {"unifiedbitmap_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"unifiedbitmap_URepeat", "texture_URepeat"},
    {"unifiedbitmap_VRepeat", "texture_VRepeat"},
    // marble
    {"marble_Offset", "texture_Offset"},
    {"marble_OffsetLock", "texture_OffsetLock"},
    {"marble_Tiling", "texture_Tiling"},
    {"marble_Angle", "texture_Angle"},
    {"marble_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"marble_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"marble_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"marble_RealWorldOffsetZ", "texture_RealWorldOffsetZ"},
    // noise
    {"noise_Offset", "texture_Offset"},
    {"noise_OffsetLock", "texture_OffsetLock"},
    {"noise_Tiling", "texture_Tiling"},
    {"noise_Angle", "texture_Angle"},
    {"noise_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"noise_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"noise_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"noise_RealWorldOffsetZ", "texture_RealWorldOffsetZ"},
    // speckle
    {"speckle_Offset", "texture_Offset"},
    {"speckle_OffsetLock", "texture_OffsetLock"},
    {"speckle_Tiling", "texture_Tiling"},
    {"speckle_Angle", "texture_Angle"},
    {"speckle_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"speckle_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"speckle_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"speckle_RealWorldOffsetZ", "texture_RealWorldOffsetZ"},
    // wave
    {"wave_Offset", "texture_Offset"},
    {"wave_OffsetLock", "texture_OffsetLock"},
    {"wave_Tiling", "texture_Tiling"},
    {"wave_Angle", "texture_Angle"},
    {"wave_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"wave_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"wave_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"wave_RealWorldOffsetZ", "texture_RealWorldOffsetZ"},
    // wood
    {"wood_Offset", "texture_Offset"},
    {"wood_OffsetLock", "texture_OffsetLock"},
    {"wood_Tiling", "texture_Tiling"},
    {"wood_Angle", "texture_Angle"},
    {"wood_LinkTextureTransforms", "texture_LinkTextureTransforms"},
    {"wood_RealWorldOffsetX", "texture_RealWorldOffsetX"},
    {"wood_RealWorldOffsetY", "texture_RealWorldOffsetY"},
    {"wood_RealWorldOffsetZ", "texture_RealWorldOffsetZ"},
};

// Row count of the table above, worked out at compile time. It sizes the hash table below and is
// what the assertion checks.
constexpr std::size_t kTexturePropertyNameRows =
    sizeof(kTexturePropertyNames) / sizeof(kTexturePropertyNames[0]);
// Adding or removing a row means changing 104 here too, so a row lost by accident stops the build.
// The check counts rows, not distinct names: a legacy name listed twice would still pass if the
// total stayed 104.
static_assert(kTexturePropertyNameRows == 104, "the texture property-name map has 104 names");

// Keyed by the legacy name's bytes (views of the rows above, which live as long as the
// program): a lookup hashes the name once and compares it with the entries of one bucket,
// instead of with some seven names along a tree.
using TexturePropertyNameTable = std::unordered_map<std::string_view, UTF8String>;

// Turns the rows into the hash table behind `FindTexturePropertyName`. The keys only point at the
// string literals, while each value is a `UTF8String` of its own, built once here so that a lookup
// need not build one.
TexturePropertyNameTable BuildTexturePropertyNameTable() {
    TexturePropertyNameTable table;
    // Makes room for all 104 rows up front, so the loop does not rehash as the table grows.
    table.reserve(kTexturePropertyNameRows);
    for (const auto& row : kTexturePropertyNames) {
        // `emplace` keeps an entry that is already there, so if a legacy name were listed twice
        // its first row would win and the table would end up smaller than the row count.
        table.emplace(std::string_view(row.first), UTF8String(row.second));
    }
    return table;
}

// Filled when the module is loaded, read-only afterwards, destroyed when it is unloaded.
const TexturePropertyNameTable gTexturePropertyNames = BuildTexturePropertyNameTable();

// The family prefixes of the legacy names (each up to and including its first underscore), by
// their first byte: a name that starts with none of them is none of the legacy names, and is
// told so without being hashed.
constexpr bool NoLegacyNameIsEmpty() {
    // Runs during compilation, so an empty legacy name is a build error and not a bad read at load
    // time.
    for (const auto& row : kTexturePropertyNames) {
        if (row.first[0] == '\0') return false;
    }
    return true;
}
// `BuildTextureFamilyPrefixes` reads `prefix[0]` without a test of its own and relies on this.
// Only the first byte is checked: a name with no underscore would pass and then serve whole as its
// own prefix.
static_assert(NoLegacyNameIsEmpty(), "every legacy name starts with its family prefix");

using TextureFamilyPrefixes = std::array<std::vector<std::string_view>, 256>;

// Collects each distinct family prefix in the slot of its first byte. The present rows give nine
// prefixes in eight slots: "wave_" and "wood_" share the slot of 'w', and the remaining 248 slots
// stay empty.
TextureFamilyPrefixes BuildTextureFamilyPrefixes() {
    TextureFamilyPrefixes prefixes;
    for (const auto& row : kTexturePropertyNames) {
        const std::string_view name(row.first);
        // The first underscore ends the family, however many follow. In
        // "checker_MapChannel_ID_Advanced" it is at index 7, so the prefix is the first 8 bytes,
        // "checker_". Keeping the underscore stops a longer word such as "woodgrain" from counting
        // as the wood family.
        const std::size_t underscore = name.find('_');
        const std::string_view prefix =
            underscore == std::string_view::npos ? name : name.substr(0, underscore + 1);
        // Plain `char` may be signed, and a byte of 0x80 or above would then give a negative value
        // and an index outside the array. The cast keeps the index within 0 to 255.
        std::vector<std::string_view>& same = prefixes[static_cast<unsigned char>(prefix[0])];
        // The rows of a family share one prefix, so the 16 checker rows must leave a single entry.
        // A linear search is enough, as a slot holds two prefixes at most.
        if (std::find(same.begin(), same.end(), prefix) == same.end()) {
            same.push_back(prefix);
        }
    }
    return prefixes;
}

// Holds views of the string literals, so nothing here needs to outlive the program's own data.
// Like the hash table it is filled during static initialisation, so code that runs in another
// unit's static initialiser cannot count on either being ready.
const TextureFamilyPrefixes gTextureFamilyPrefixes = BuildTextureFamilyPrefixes();

// A cheap first test that can rule a name out but not confirm it: "checker_Foo" passes here and is
// then missed in the hash table. Case matters, so "Checker_UOffset" lands in the empty slot of 'C'
// and fails without a string comparison.
bool HasTextureFamilyPrefix(std::string_view name) {
    // An empty name has no first byte to pick a slot with.
    if (name.empty()) {
        return false;
    }
    // Must be the same conversion as in `BuildTextureFamilyPrefixes`, or the name would be looked
    // for in the wrong slot.
    const unsigned char first = static_cast<unsigned char>(name[0]);
    for (const std::string_view prefix : gTextureFamilyPrefixes[first]) {
        // The size test spares the comparison for a name shorter than the prefix, such as "wav"
        // against "wave_".
        if (name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Naming `std::string_view` outright selects the other overload. The view needs the bytes only
// until that call returns, and even a temporary string would live that long.
bool FindTexturePropertyName(const UTF8String& legacyName, UTF8String& currentName) {
    return FindTexturePropertyName(std::string_view(legacyName.string()), currentName);
}

// Prefix test first, hash lookup second, both on the exact bytes. "tile_RepeatX" passes as "tile_"
// and is found as "texture_URepeat"; "diffuse" is turned away at the prefix test and never hashed.
bool FindTexturePropertyName(std::string_view legacyName, UTF8String& currentName) {
    // Cannot reject a name the table holds, because the prefixes are derived from the same rows as
    // its keys.
    if (!HasTextureFamilyPrefix(legacyName)) {
        return false;
    }
    const auto found = gTexturePropertyNames.find(legacyName);
    if (found == gTexturePropertyNames.end()) {
        return false;
    }
    // The only write to `currentName`, placed after both ways to miss.
    currentName = found->second;
    return true;
}

// Counts distinct keys. This equals the 104 rows as long as no legacy name is repeated.
std::size_t TexturePropertyNameCount() { return gTexturePropertyNames.size(); }

}  // namespace quenasset_converters
