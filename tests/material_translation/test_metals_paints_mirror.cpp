// SPDX-License-Identifier: Apache-2.0
// Metals, paints and mirror: colour and glossiness from the metal table and the wall paint table,
// the metal's relief pattern, the metallic paint's base coat and peeling bump, the mirror's tint.

#include "TranslationFixture.h"

#include <string>

namespace translation_test {
namespace {

using MetalsPaintsMirrorTest = TranslationTest;

// ---- metal --------------------------------------------------------------------------------------

TEST_F(MetalsPaintsMirrorTest, MetalColourAndGlossinessByTypeAndFinish) {
    // The metal table: colour (alpha 0.0), glossiness by finish 0 to 3 and any other finish.
    struct MetalRow {
        std::int32_t type;
        Color color;
        // Columns 0 to 3 are indexed by the finish itself and column 4 stands for any finish
        // outside that range, so the order of the five numbers matters.
        float glossiness[5];
    };
    // All sources carry this colour, but only type 1 is expected to take it. Its alpha of 0.7
    // differs from the 0.0 of the fixed colours, so a row that picked it up by mistake would fail.
    const Color kOwnColor{0.2, 0.3, 0.4, 0.7};  // "metal_color" of every source
    // Type 1 and type 7 hold one glossiness across all finishes, while types 8 and 9 and the
    // unknown type -1 share plain white at 1.0. Type 0 lists its usual colour here; its finish 3
    // has a colour of its own below.
    const MetalRow table[] = {
        {0, {0.957, 0.957, 0.957, 0.0}, {1.0f, 0.425f, 0.225f, 0.2f, 1.0f}},
        {1, kOwnColor, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f}},
        {2, {0.957, 0.957, 0.957, 0.0}, {0.92f, 0.5f, 0.275f, 0.225f, 1.0f}},
        {3, {0.737, 0.314, 0.184, 0.0}, {0.9f, 0.6f, 0.225f, 0.275f, 1.0f}},
        {4, {0.796, 0.604, 0.231, 0.0}, {0.9f, 0.6f, 0.225f, 0.275f, 1.0f}},
        {5, {0.412, 0.302, 0.231, 0.0}, {0.9f, 0.6f, 0.25f, 0.275f, 1.0f}},
        {6, {0.745, 0.737, 0.729, 0.0}, {0.9f, 0.6f, 0.225f, 0.275f, 1.0f}},
        {7, {0.647, 0.678, 0.694, 0.0}, {0.225f, 0.225f, 0.225f, 0.225f, 0.225f}},
        {8, {1.0, 1.0, 1.0, 0.0}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {9, {1.0, 1.0, 1.0, 0.0}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {-1, {1.0, 1.0, 1.0, 0.0}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    // The one combination where the finish changes the colour as well as the glossiness. It stays
    // out of the table because a row holds a single colour.
    const Color kType0Finish3{0.808, 0.824, 0.839, 0.0};

    for (const MetalRow& row : table) {
        // Finishes 4, 7 and -1 lie outside the known range on both sides, so each type is also
        // checked on its fallback glossiness.
        for (std::int32_t finish : {0, 1, 2, 3, 4, 7, -1}) {
            SCOPED_TRACE("type " + std::to_string(row.type) + " finish " + std::to_string(finish));
            InstanceRef source = MakeSource(
                "Metal", {Int("metal_type", row.type), Int("metal_finish", finish),
                          Colour("metal_color", kOwnColor.red, kOwnColor.green, kOwnColor.blue,
                                 kOwnColor.alpha),
                          Scalar("metal_pattern_height", 0.7), Int("metal_pattern", 0),
                          Int("reflection_glossy_samples", 17)});
            InstanceRef generic = Translate(&detail::TranslateMetal, *source);
            ASSERT_TRUE(generic);
            // Maps a finish to its column: 2 stays 2, while 4, 7 and -1 all go to column 4. The
            // lower bound matters, as -1 would otherwise index before the array.
            const int column = finish >= 0 && finish <= 3 ? finish : 4;
            ExpectColor(ColorOf(*generic, "generic_diffuse"),
                        row.type == 0 && finish == 3 ? kType0Finish3 : row.color);
            // The comparison is exact, so the expected float is widened to double: 0.425f widened
            // is not the double 0.425, and a translation that kept double precision would fail
            // here.
            EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(row.glossiness[column]));
            EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 17);
            // The height of 0.7 was stored as a double and has to come back narrowed to single
            // precision, even though pattern 0 gives no relief.
            EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.7f));
            EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), 0);
        }
    }
}

// The relief needs two things at once, pattern 4 and a texture attached to the shader property.
// Each case without a bump takes away one of them, and the disabled case shows that the enabled
// flag is carried over and does not decide whether the bump is connected.
TEST_F(MetalsPaintsMirrorTest, MetalPatternOnlyFromPatternFour) {
    struct Case {
        std::int32_t pattern;
        bool attach;
        bool enabled;
        bool expectBump;
    };
    const Case cases[] = {
        {4, true, true, true},  {4, true, false, true}, {4, false, true, false},
        {3, true, true, false}, {0, true, true, false}, {-4, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pattern " + std::to_string(c.pattern) + (c.attach ? " with" : " without") +
                     " a shader" + (c.enabled ? "" : " (disabled)"));
        // Made anew for each case, so the reference count checked at the end starts from this
        // handle alone.
        InstanceRef knurl = MakeTexture("Knurl");
        // Type 3 with finish 2 selects the colour 0.737, 0.314, 0.184 and glossiness 0.225 of the
        // metal table, which the checks below expect whatever the pattern does.
        InstanceRef source = MakeSource(
            "Metal", {Int("metal_type", 3), Int("metal_finish", 2), Int("metal_pattern", c.pattern),
                      Colour("metal_pattern_shader", 0, 0, 0), Scalar("metal_pattern_height", 0.4),
                      Bool("metal_color_by_object", true)});
        // Has to come before the translation, which reads the connection from the source.
        if (c.attach) Attach(*source, "metal_pattern_shader", *knurl, c.enabled);

        InstanceRef generic = Translate(&detail::TranslateMetal, *source);
        ASSERT_TRUE(generic);
        if (c.expectBump) {
            EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), "Knurl");
            // Same name but another object: the generic material gets a copy of the texture and
            // does not share the source's.
            EXPECT_NE(ConnectedTo(*generic, "generic_bump_map"), knurl.get());
            EXPECT_EQ(EnabledOf(*generic, "generic_bump_map"), c.enabled);
        } else {
            EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
        }
        // The height arrives with or without a pattern texture; the colour is never a texture.
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.4f));
        EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), 0);
        ExpectColor(ColorOf(*generic, "generic_diffuse"), Color{0.737, 0.314, 0.184, 0.0});
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(0.225f));
        EXPECT_TRUE(BooleanOf(*generic, "color_by_object"));
        // One reference is the local handle and the second is the source's connection. A third
        // would mean that the translation kept hold of the original texture.
        EXPECT_EQ(ReferencesOf(*knurl), c.attach ? 2 : 1);
    }
}

// ---- metallic paint -----------------------------------------------------------------------------

class MetallicPaintTest : public TranslationTest {
protected:
    // Builds a paint source with the two sample counts set apart, 11 under the paint's own name
    // and 99 under the general one, so a test can tell which was read. Properties in `more` are
    // appended after these four.
    InstanceRef Paint(std::int32_t finish, double peel, std::vector<Prop> more = {}) {
        std::vector<Prop> props = {
            Int("metallicpaint_finish", finish),
            Scalar("metallicpaint_finish_peelamount", peel),
            Int("metallicpaint_reflection_glossy_samples", 11),
            Int("reflection_glossy_samples", 99),
        };
        props.insert(props.end(), more.begin(), more.end());
        return MakeSource("MetallicPaint", props);
    }
};

// Any finish other than 0 counts as peeling: the amount becomes five times the peel and a fresh
// bitmap is connected as the bump. With finish 0 the peel is ignored, so 0.3 leaves the amount at
// 1.0 and not 1.5.
TEST_F(MetallicPaintTest, PeelingFinishesMakeADefaultBitmapBump) {
    struct Case {
        std::int32_t finish;
        double peel;
        double expectedAmount;  // the product narrowed to single precision
        bool expectBitmap;
    };
    // The last case has an unknown finish and no peel. It still expects a bitmap, with amount 0.0,
    // because the finish decides and not the size of the peel.
    const Case cases[] = {
        {0, 0.3, 1.0, false},
        {1, 0.3, 1.5, true},  // float(0.3f * 5.0) is 1.5 exactly
        {1, 0.1, 0.5, true},  // float(0.1f * 5.0) is 0.5, the unnarrowed product is not
        {2, 0.25, 1.25, true},
        {-1, 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("finish " + std::to_string(c.finish) + " peel " + std::to_string(c.peel));
        InstanceRef source = Paint(c.finish, c.peel);
        // Taken after the source is made, so the difference measured later covers just what the
        // translation adds: the generic material, plus the bitmap when the finish peels.
        const int instancesBefore = library->instanceCount();
        InstanceRef generic = Translate(&detail::TranslateMetallicPaint, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), c.expectedAmount);
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 11);
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), generic_default::kGlossiness);
        if (c.expectBitmap) {
            // The cast gives null when nothing is connected or the connected object is of another
            // class. The assertion that follows ends the test before the pointer is used.
            const auto* bitmap =
                dynamic_cast<const assets::AssetInstance*>(ConnectedTo(*generic, "generic_bump_map"));
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->definition(), bitmapDefinition);
            EXPECT_TRUE(EnabledOf(*generic, "generic_bump_map"));
            EXPECT_EQ(ReferencesOf(*bitmap), 1);  // the property's only
            // The library's defaults: no image is set.
            const assets::IProperty* image = PropertyOf(*bitmap, "unifiedbitmap_Bitmap");
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->getValue()->getCount(), 0);
            EXPECT_EQ(library->instanceCount(), instancesBefore + 2);
        } else {
            EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
            EXPECT_EQ(library->instanceCount(), instancesBefore + 1);
        }
    }
}

// The target library here is built from the generic properties alone, so no bitmap can be made.
// The amount must still be written, 0.3 times 5 giving 1.5, and the missing bump must not make the
// whole translation fail.
TEST_F(MetallicPaintTest, WithoutUnifiedBitmapThePeelAmountStillArrives) {
    assets::AssetLibrary* plain = MakeLibrary("NoBitmap", GenericProperties());
    ASSERT_NE(plain, nullptr);
    InstanceRef source = Paint(1, 0.3);
    // Called directly and not through the fixture's helper, so that `plain` can be passed as the
    // library to build in.
    InstanceRef generic(detail::TranslateMetallicPaint(*source, *plain));
    ASSERT_TRUE(generic);
    EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
    EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), 1.5);
    // The path that finds no bitmap must leave no list outstanding in the library either.
    EXPECT_EQ(plain->outstandingListCount(), 0);
}

// Texture and colour are carried independently: the texture follows the connection whatever kind
// the property has, and the colour follows the property's kind whether or not a texture is
// attached.
TEST_F(MetallicPaintTest, BaseCoatCarriesTextureAndColourBoth) {
    struct Case {
        const char* what;
        bool colourProperty;  // the base colour is a colour (kind 8), else a scalar
        bool attach;
        bool enabled;
    };
    const Case cases[] = {
        {"enabled texture and colour", true, true, true},
        {"disabled texture and colour", true, true, false},
        {"colour only", true, false, true},
        {"texture on a property that is not a colour", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceRef flakes = MakeTexture("Flakes");
        const Prop base = c.colourProperty
                              ? Colour("metallicpaint_base_color", 0.1, 0.2, 0.3, 0.9)
                              : Scalar("metallicpaint_base_color", 0.5);
        // Finish 0 and no peel keep the bump out of the picture, leaving the base coat as the
        // subject.
        InstanceRef source = Paint(0, 0.0, {base, Bool("metallicpaint_base_color_by_object", true)});
        if (c.attach) Attach(*source, "metallicpaint_base_color", *flakes, c.enabled);

        InstanceRef generic = Translate(&detail::TranslateMetallicPaint, *source);
        ASSERT_TRUE(generic);
        if (c.attach) {
            EXPECT_EQ(ConnectedName(*generic, "generic_diffuse"), "Flakes");
            EXPECT_NE(ConnectedTo(*generic, "generic_diffuse"), flakes.get());
            EXPECT_EQ(EnabledOf(*generic, "generic_diffuse"), c.enabled);
        } else {
            EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), 0);
        }
        // The colour is written in addition to the texture, whenever the property is a colour.
        ExpectColor(ColorOf(*generic, "generic_diffuse"),
                    c.colourProperty ? Color{0.1, 0.2, 0.3, 0.9} : generic_default::kDiffuse);
        EXPECT_TRUE(BooleanOf(*generic, "color_by_object"));
        // As with the metal's pattern, the handle and the source's connection account for both
        // references, so the generic material holds a copy.
        EXPECT_EQ(ReferencesOf(*flakes), c.attach ? 2 : 1);
    }
}

// ---- wall paint ---------------------------------------------------------------------------------

TEST_F(MetalsPaintsMirrorTest, WallPaintGlossinessByFinishAndApplication) {
    // Glossiness by finish, for applications 0, 1, 2; any other application 0.0.
    struct Row {
        std::int32_t finish;
        // Indexed by application 0 to 2. There is no fallback column, so other applications have
        // to be caught before indexing.
        float glossiness[3];
    };
    // Finish 6 and -1 are unknown and give 0.0 under all applications, unlike the metal table,
    // whose unknown finishes mostly fall back to a glossy value.
    const Row table[] = {
        {0, {0.3f, 0.3f, 0.3f}},     {1, {0.2f, 0.215f, 0.55f}},   {2, {0.28f, 0.335f, 0.3f}},
        {3, {0.345f, 0.375f, 0.35f}}, {4, {0.37f, 0.445f, 0.4f}},   {5, {0.52f, 0.575f, 0.54f}},
        {6, {0.0f, 0.0f, 0.0f}},     {-1, {0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : table) {
        for (std::int32_t application : {0, 1, 2, 3, -1}) {
            SCOPED_TRACE("finish " + std::to_string(row.finish) + " application " +
                         std::to_string(application));
            InstanceRef source = MakeSource(
                "WallPaint",
                {Int("wallpaint_application", application), Int("wallpaint_finish", row.finish),
                 Colour("wallpaint_color", 0.9, 0.8, 0.7, 0.6),
                 Int("wallpaint_reflection_glossy_samples", 5), Int("reflection_glossy_samples", 99),
                 Bool("wallpaint_color_by_object", true)});
            InstanceRef generic = Translate(&detail::TranslateWallPaint, *source);
            ASSERT_TRUE(generic);
            // Checks the range before indexing: application 1 with finish 2 gives 0.335, while 3
            // and -1 would read outside the three entries and expect 0.0.
            const float expected =
                application >= 0 && application <= 2 ? row.glossiness[application] : 0.0f;
            EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(expected));
            ExpectColor(ColorOf(*generic, "generic_diffuse"), Color{0.9, 0.8, 0.7, 0.6});
            // The paint's own sample count is used, not the 99 stored under the general name.
            EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 5);
            EXPECT_TRUE(BooleanOf(*generic, "color_by_object"));
        }
    }
}

// ---- mirror -------------------------------------------------------------------------------------

TEST_F(MetalsPaintsMirrorTest, MirrorCarriesItsTintAndNothingElse) {
    // The by-object flag is stored as an integer here and must still arrive as true. The sample
    // count of 99 is a decoy that the translation has to leave alone.
    InstanceRef source = MakeSource(
        "Mirror", {Colour("mirror_tintcolor", 0.25, 0.5, 0.75, 0.3),
                   Int("mirror_color_by_object", 1), Int("reflection_glossy_samples", 99)});
    InstanceRef generic = Translate(&detail::TranslateMirror, *source);
    ASSERT_TRUE(generic);
    ExpectColor(ColorOf(*generic, "generic_diffuse"), Color{0.25, 0.5, 0.75, 0.3});
    EXPECT_TRUE(BooleanOf(*generic, "color_by_object"));
    // From here on the generic defaults must survive, which shows that the mirror writes neither
    // glossiness, reflectivity, bump amount nor sample count.
    EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), generic_default::kGlossiness);
    EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"), generic_default::kReflectivityAt0);
    EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), generic_default::kBumpAmount);
    EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"),
              generic_default::kReflectionSamples);
}

}  // namespace
}  // namespace translation_test
