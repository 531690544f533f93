// SPDX-License-Identifier: Apache-2.0
#include <cmath>

#include "VyxTestSupport.h"

namespace {

TEST(KStringTest, SearchAndReplace) {
    KString name("bitmap_UOffset");
    EXPECT_EQ(name.Find("bitmap"), 0);
    // "map" begins at 3, before the start position 4, so it is not found. A start beyond the end
    // also gives -1.
    EXPECT_EQ(name.Find("map", 4), -1);
    EXPECT_EQ(name.Find('_', 0), 6);
    EXPECT_EQ(name.Find("x", 99), -1);
    // The underscore is at 6, so 7 characters keep it in the prefix. Left clamps its count:
    // negative gives an empty text, too large gives the whole.
    EXPECT_EQ(name.Left(name.Find('_') + 1), "bitmap_");
    EXPECT_EQ(name.Left(-3), "");
    EXPECT_EQ(name.Left(99), name);
    EXPECT_TRUE(name.FindAndReplace("bitmap_", "unifiedbitmap_", 0));
    EXPECT_EQ(name, "unifiedbitmap_UOffset");
    EXPECT_FALSE(name.FindAndReplace("", "x", 0)) << "an empty search replaces nothing";
    EXPECT_FALSE(name.FindAndReplace(nullptr, "x", 0));
    EXPECT_EQ(name, "unifiedbitmap_UOffset");
    EXPECT_EQ(KString("SunCOMPASSRig").Lower().Find("compass"), 3);
    EXPECT_EQ(KString("ab").Compare("ab"), 0);
    EXPECT_LT(KString("ab").Compare("b"), 0);
    // A null text behaves as an empty one.
    EXPECT_EQ(KString(nullptr).Compare(nullptr), 0);
    EXPECT_EQ(KString("a") + "b" + KString("c"), "abc");
    EXPECT_TRUE(KString().IsEmpty());
    // The result is the number of replacements, not a position.
    EXPECT_EQ(KString("a|b|c").ReplaceAll("|", "/"), 2);
}

TEST(MatrixTest, RotationRowsAndIdentity) {
    KVyxXMatrix matrix;
    EXPECT_EQ(matrix.GetRow(0), KVyxVector4(1, 0, 0, 0));
    matrix.SetT(KVyxVector4(1, 2, 3));
    // Setting the rotation after the translation must leave row 3 alone. Angles are in degrees,
    // and a quarter turn about z makes row 0 (0, 1, 0), up to rounding.
    matrix.SetR(KVyxVector4(0, 0, 90));
    const KVyxVector4 x = matrix.GetRow(0);
    EXPECT_NEAR(x[0], 0.0, 1e-12);
    EXPECT_NEAR(x[1], 1.0, 1e-12) << "the x axis turns onto y";
    EXPECT_EQ(matrix.GetRow(3), KVyxVector4(1, 2, 3, 1)) << "translation kept";
    // The three angles must survive the way into the matrix and back, and replace the earlier 90
    // degrees instead of adding to them.
    matrix.SetR(KVyxVector4(10, 20, 30));
    const KVyxVector4 angles = matrix.GetR();
    EXPECT_NEAR(angles[0], 10.0, 1e-9);
    EXPECT_NEAR(angles[1], 20.0, 1e-9);
    EXPECT_NEAR(angles[2], 30.0, 1e-9);
    // A row outside the matrix reads as a default vector.
    EXPECT_EQ(matrix.GetRow(7), KVyxVector4());
    matrix.SetIdentity();
    EXPECT_EQ(matrix, KVyxXMatrix());

    const vyxDouble44 rows(matrix.GetRow(0), matrix.GetRow(1), matrix.GetRow(2), matrix.GetRow(3));
    EXPECT_EQ(rows[2][2], 1.0);
}

TEST(ValueListTest, ListsAndBlobs) {
    vyxStringList strings;
    EXPECT_EQ(strings.Add("a"), 0);
    EXPECT_EQ(strings.Add(KString("b")), 1);
    EXPECT_EQ(strings.GetAt(1), "b");
    // Reading past the end gives an empty text.
    EXPECT_EQ(strings.GetAt(2), "");
    vyxColor4List colors;
    colors.Add(vyxVectorTemplate4<double>(1, 0, 0, 1));
    EXPECT_EQ(colors.GetCount(), 1);
    const unsigned char bytes[] = {1, 2, 3};
    vyxBlob blob(bytes, 3);
    EXPECT_EQ(blob.Size(), 3);
    // A null source or a negative size makes an empty blob, so the stated 5 bytes are not read.
    EXPECT_EQ(vyxBlob(nullptr, 5).Size(), 0);
    EXPECT_EQ(vyxBlob(bytes, -1).Access(), nullptr);
    KVyxArray<int> array;
    // Each value equals its index, so a slip while the array grows would show in the lookups
    // below.
    for (int i = 0; i < 100; ++i) array.Add(i);
    EXPECT_EQ(array.GetAt(99), 99);
    EXPECT_EQ(array.Find(42), 42);
    EXPECT_EQ(array.GetAt(100), 0);
}

}  // namespace
