// SPDX-License-Identifier: Apache-2.0
#include "scene_processor/TexturePropertyNameMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using morvane::platform::core::string::UTF8String;
using quenasset_converters::FindTexturePropertyName;

// Tests the lookup that turns a legacy texture property name into its current one, against an
// expectation worked out here. LegacyFamilies gives the families with their suffixes, the first
// test joins each pair into a legacy name such as wood_Tiling, and ExpectedCurrentName supplies
// the answer to compare with. The second test feeds in names that must miss. A row added to or
// removed from the module's table needs the matching change in these lists, or the counts stop
// agreeing.
struct Family {
    const char* name;
    std::vector<std::string> suffixes;
};

// The legacy texture families and their property suffixes, written out independently of the
// module's table so that a missing, misspelt or misdirected row shows up here.
std::vector<Family> LegacyFamilies() {
    const std::vector<std::string> checkerAndGradient = {"UVScale",
                                                         "ScaleLock",
                                                         "WAngle",
                                                         "UOffset",
                                                         "VOffset",
                                                         "OffsetLock",
                                                         "RealWorldScaleX",
                                                         "RealWorldScaleY",
                                                         "RealWorldOffsetX",
                                                         "RealWorldOffsetY",
                                                         "MapChannel",
                                                         "MapChannel_ID_Advanced",
                                                         "MapChannel_UVWSource_Advanced",
                                                         "LinkTextureTransforms",
                                                         "RepeatX",
                                                         "RepeatY"};
    // One shorter than the checker list: tile has no MapChannel_ID_Advanced, and its UVW source
    // suffix lacks _Advanced, which is why ExpectedCurrentName gives it a case of its own.
    const std::vector<std::string> tile = {"UVScale",
                                           "ScaleLock",
                                           "WAngle",
                                           "UOffset",
                                           "VOffset",
                                           "OffsetLock",
                                           "RealWorldScaleX",
                                           "RealWorldScaleY",
                                           "RealWorldOffsetX",
                                           "RealWorldOffsetY",
                                           "MapChannel",
                                           "MapChannel_UVWSource",
                                           "LinkTextureTransforms",
                                           "RepeatX",
                                           "RepeatY"};
    // Scale is split into UScale and VScale here, and the repeats already carry their current
    // spelling, so these 17 suffixes are kept as they are and only the prefix changes.
    const std::vector<std::string> unifiedBitmap = {"UScale",
                                                    "VScale",
                                                    "ScaleLock",
                                                    "WAngle",
                                                    "UOffset",
                                                    "VOffset",
                                                    "OffsetLock",
                                                    "RealWorldScaleX",
                                                    "RealWorldScaleY",
                                                    "RealWorldOffsetX",
                                                    "RealWorldOffsetY",
                                                    "MapChannel",
                                                    "MapChannel_ID_Advanced",
                                                    "MapChannel_UVWSource_Advanced",
                                                    "LinkTextureTransforms",
                                                    "URepeat",
                                                    "VRepeat"};
    const std::vector<std::string> procedural = {
        "Offset",           "OffsetLock",       "Tiling",          "Angle", "LinkTextureTransforms",
        "RealWorldOffsetX", "RealWorldOffsetY", "RealWorldOffsetZ"};
    // Families that share a list still yield their own keys. That makes 2 x 16 + 15 + 17 + 5 x 8 =
    // 104 names, the total the first test expects.
    return {{"checker", checkerAndGradient},
            {"gradient", checkerAndGradient},
            {"tile", tile},
            {"unifiedbitmap", unifiedBitmap},
            {"marble", procedural},
            {"noise", procedural},
            {"speckle", procedural},
            {"wave", procedural},
            {"wood", procedural}};
}

// By default the family prefix is swapped for texture_ and the suffix kept, so wood_Angle becomes
// texture_Angle. The exceptions are tested first: checker_RepeatX gives texture_URepeat, and
// tile_MapChannel_UVWSource gives texture_MapChannel_UVWSource_Advanced.
std::string ExpectedCurrentName(const std::string& family, const std::string& suffix) {
    const bool repeating = family == "checker" || family == "gradient" || family == "tile";
    if (repeating && suffix == "RepeatX")
        return "texture_URepeat";
    if (repeating && suffix == "RepeatY")
        return "texture_VRepeat";
    if (family == "tile" && suffix == "MapChannel_UVWSource") {
        return "texture_MapChannel_UVWSource_Advanced";
    }
    return "texture_" + suffix;
}

TEST(TexturePropertyNameMap, HoldsEveryLegacyNameWithItsCurrentName) {
    std::size_t keys = 0;
    for (const Family& family : LegacyFamilies()) {
        for (const std::string& suffix : family.suffixes) {
            const std::string legacy = std::string(family.name) + "_" + suffix;
            UTF8String current;
            // A name that is not found stops the test here, before an unfilled result is compared.
            ASSERT_TRUE(FindTexturePropertyName(UTF8String(legacy), current)) << legacy;
            EXPECT_EQ(current.string(), ExpectedCurrentName(family.name, suffix)) << legacy;
            // The string_view overload gets its own result variable, so returning true without
            // writing to it would fail the comparison with the first result.
            UTF8String byBytes;
            ASSERT_TRUE(FindTexturePropertyName(std::string_view(legacy), byBytes)) << legacy;
            EXPECT_EQ(byBytes, current) << legacy;
            ++keys;
        }
    }
    // Guards the lists themselves: a suffix dropped from them would otherwise just go untested.
    EXPECT_EQ(keys, 104u);
    // With 104 distinct names all found, an equal count in the module leaves no room for a row
    // that these lists lack.
    EXPECT_EQ(quenasset_converters::TexturePropertyNameCount(), 104u);
}

TEST(TexturePropertyNameMap, MissesNamesOutsideTheTable) {
    // Near misses: wrong case, suffixes a family does not have, current names, the empty name.
    const char* misses[] = {"Checker_UOffset",
                            "checker_uoffset",
                            "tile_MapChannel_ID_Advanced",
                            "unifiedbitmap_UVScale",
                            "tile_MapChannel_UVWSource_Advanced",
                            "texture_UOffset",
                            "wood_UOffset",
                            "bitmap_UOffset",
                            // a family's prefix alone, without its underscore, or grown
                            "checker_",
                            "checker",
                            "checkers_UOffset",
                            "gradientUOffset",
                            ""};
    // Some entries join a known family to a suffix that only other families have, which catches a
    // lookup that checks the two halves separately: checker has MapChannel_ID_Advanced but tile
    // does not, and wood takes Offset, not UOffset.
    for (const char* miss : misses) {
        // The preset text shows that a miss leaves the output alone. Both overloads are handed the
        // same variable, so the one comparison at the end covers them both.
        UTF8String current("unchanged");
        EXPECT_FALSE(FindTexturePropertyName(UTF8String(miss), current)) << miss;
        EXPECT_FALSE(FindTexturePropertyName(std::string_view(miss), current)) << miss;
        EXPECT_EQ(current, "unchanged");
    }
}

}  // namespace
