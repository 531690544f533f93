// SPDX-License-Identifier: Apache-2.0
// The asset library's length unit codes and the scene SDK's names for them.

#include "asset_materialisation/AssetMaterializer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using quenasset_converters::GetDistanceUnitName;

TEST(DistanceUnitName, EveryLengthUnitHasItsName) {
    const struct {
        std::int32_t code;
        const char* name;
    } rows[] = {
        {0x2001, "m"},    {0x2009, "km"}, {0x200c, "dm"}, {0x200d, "cm"},   {0x200e, "mm"},
        {0x2016, "inch"}, {0x2017, "ft"}, {0x201d, "yd"}, {0x2021, "mile"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        ASSERT_NE(GetDistanceUnitName(row.code), nullptr);
        EXPECT_STREQ(GetDistanceUnitName(row.code), row.name);
        // One constant text per unit, the same on every call.
        EXPECT_EQ(GetDistanceUnitName(row.code), GetDistanceUnitName(row.code));
    }
}

TEST(DistanceUnitName, OtherCodesHaveNone) {
    for (std::int32_t code :
         {0, -1, 0x2000, 0x2002, 0x200a, 0x2020, 0x2022, 0x1001, 0x12001, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetDistanceUnitName(code), nullptr);
    }
}

}  // namespace
