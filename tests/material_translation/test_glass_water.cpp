// SPDX-License-Identifier: Apache-2.0
// Glass and water: tints chosen from the transmittance colour table and the water tint table (or a
// colour or texture of the user's own), transparency, reflectivity, glossiness, refraction index
// and bump.

#include "TranslationFixture.h"

#include <string>

namespace translation_test {
namespace {

using GlassWaterTest = TranslationTest;

/// The transmittance colour table, and black for any other choice; alpha 1.0 as written.
Color TransmittanceColor(std::int32_t choice) {
    const Color table[] = {
        {0.858, 0.893, 0.879, 1.0}, {0.676, 0.797, 0.737, 1.0}, {0.451, 0.449, 0.472, 1.0},
        {0.367, 0.514, 0.651, 1.0}, {0.654, 0.788, 0.772, 1.0}, {0.583, 0.516, 0.467, 1.0},
    };
    // The range is tested before the table is indexed. Choices 0 to 5 select a row, while -1 or 6
    // give black; tests for which 6 means a custom colour handle that choice before calling this.
    return choice >= 0 && choice < 6 ? table[choice] : Color{0.0, 0.0, 0.0, 1.0};
}

// ---- solid glass --------------------------------------------------------------------------------

class SolidGlassTest : public TranslationTest {
protected:
    // Builds a solid glass source with a complete set of properties, so a test varies only the
    // transmittance or adds properties through `more`. Bump is off and the custom colour has alpha
    // 0.4, which makes a dropped alpha visible.
    InstanceRef Glass(std::int32_t transmittance, std::vector<Prop> more = {}) {
        std::vector<Prop> props = {
            Int("solidglass_transmittance", transmittance),
            Colour("solidglass_transmittance_custom_color", 0.1, 0.2, 0.3, 0.4),
            Scalar("solidglass_reflectance", 0.3),
            Scalar("solidglass_refr_ior", 1.45),
            Scalar("solidglass_glossiness", 0.2),
            Int("solidglass_bump_enable", 0),
            Colour("solidglass_bump_map", 0.0, 0.0, 0.0),
            Scalar("solidglass_bump_amount", 0.35),
            Int("reflection_glossy_samples", 6),
            Int("refraction_glossy_samples", 7),
            Bool("solidglass_color_by_object", true),
        };
        props.insert(props.end(), more.begin(), more.end());
        return MakeSource("SolidGlass", props);
    }
};

TEST_F(SolidGlassTest, TintByTransmittanceAndTheFixedWrites) {
    // The choices cover the six table rows, the custom colour at 6, and values beyond both ends of
    // the range, for which black is expected.
    for (std::int32_t transmittance : {0, 1, 2, 3, 4, 5, 6, 7, 9, -1}) {
        SCOPED_TRACE("transmittance " + std::to_string(transmittance));
        InstanceRef source = Glass(transmittance);
        InstanceRef generic = Translate(&detail::TranslateSolidGlass, *source);
        ASSERT_TRUE(generic);
        // 6 without a texture is the custom colour, its alpha dropped.
        ExpectColor(ColorOf(*generic, "generic_diffuse"),
                    transmittance == 6 ? Color{0.1, 0.2, 0.3, 1.0}
                                       : TransmittanceColor(transmittance));
        EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), 0);

        // 1.0 minus the glossiness in double precision, narrowed after the subtraction.
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(float(1.0 - 0.2)));
        // The reflectance is copied in single precision, so the expected value is 0.3f widened
        // back to double.
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"), double(0.3f));
        // This 1.0 and the 0.75 transparency below match no property of the source. They are fixed
        // results that must stay the same for every transmittance in the loop.
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_90deg"), 1.0);
        EXPECT_EQ(ScalarOf(*generic, "generic_transparency"), 0.75);
        EXPECT_EQ(ScalarOf(*generic, "generic_refraction_index"), double(1.45f));
        // The sample counts are read from names without the "solidglass_" prefix, and 6 and 7
        // differ so that a swap would show.
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 6);
        EXPECT_EQ(IntegerOf(*generic, "generic_refraction_glossy_samples"), 7);
        // The amount is carried over although the bump selector is 0; only the texture depends on
        // the selector.
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.35f));
        EXPECT_TRUE(BooleanOf(*generic, "color_by_object"));
    }
}

TEST_F(SolidGlassTest, GlossinessIsNarrowedOnlyAfterTheSubtraction) {
    // For 0.09 the two orders differ: float(1.0 - 0.09) is not float(1.0 - 0.09f).
    InstanceRef source = MakeSource("SolidGlass", {Scalar("solidglass_glossiness", 0.09)});
    InstanceRef generic = Translate(&detail::TranslateSolidGlass, *source);
    ASSERT_TRUE(generic);
    EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(float(1.0 - 0.09)));
    // Near 0.91 neighbouring floats lie about 6e-8 apart. Narrowing last gives about 0.910000026,
    // while narrowing 0.09 first gives about 0.909999967, one step lower.
    EXPECT_NE(ScalarOf(*generic, "generic_glossiness"), double(float(1.0 - double(0.09f))));
    // Both orders fall within this tolerance, so it only confirms the size of the result; the two
    // exact comparisons above tell the orders apart.
    EXPECT_NEAR(ScalarOf(*generic, "generic_glossiness"), 0.91, 1e-7);
}

// For choice 6 a connected texture comes first, then a custom value of colour kind, then black.
// For a table choice the custom property plays no part, even with an enabled texture on it.
TEST_F(SolidGlassTest, CustomTintTextureWinsOverEveryColour) {
    struct Case {
        const char* what;
        std::int32_t transmittance;
        bool attach;
        bool enabled;
        bool customIsColour;
        bool expectTexture;
        Color expectedColor;
    };
    // Finding the library's default diffuse afterwards means that no colour was written next to
    // the texture.
    const Color kKept = generic_default::kDiffuse;
    const Case cases[] = {
        {"enabled texture: a copy and no colour", 6, true, true, true, true, kKept},
        {"disabled texture: a copy switched off and no colour", 6, true, false, true, true, kKept},
        {"no texture, custom not a colour: black", 6, false, true, false, false,
         Color{0.0, 0.0, 0.0, 1.0}},
        {"table tint: the custom texture is not looked at", 0, true, true, true, false,
         TransmittanceColor(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceRef tint = MakeTexture("Tint");
        // The scalar variant keeps the property's name and changes only its kind, so the lookup
        // succeeds but yields no colour.
        const Prop custom = c.customIsColour
                                ? Colour("solidglass_transmittance_custom_color", 0.1, 0.2, 0.3)
                                : Scalar("solidglass_transmittance_custom_color", 0.5);
        InstanceRef source = MakeSource("SolidGlass", {Int("solidglass_transmittance",
                                                           c.transmittance),
                                                       custom});
        if (c.attach) Attach(*source, "solidglass_transmittance_custom_color", *tint, c.enabled);

        InstanceRef generic = Translate(&detail::TranslateSolidGlass, *source);
        ASSERT_TRUE(generic);
        if (c.expectTexture) {
            EXPECT_EQ(ConnectedName(*generic, "generic_diffuse"), "Tint");
            // The name matches but the object differs: glass connects a copy of the texture, where
            // the Generic translation shares the original.
            EXPECT_NE(ConnectedTo(*generic, "generic_diffuse"), tint.get());
            // The switch travels with the texture, so a disabled one stays connected but off and
            // does not make way for the colour.
            EXPECT_EQ(EnabledOf(*generic, "generic_diffuse"), c.enabled);
        } else {
            EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), 0);
        }
        ExpectColor(ColorOf(*generic, "generic_diffuse"), c.expectedColor);
        // The result adds no reference to the original. It has the handle's reference, plus one
        // for the source's connection if the case attached it.
        EXPECT_EQ(ReferencesOf(*tint), c.attach ? 2 : 1);
    }
}

// Only the exact value 3 selects the bump texture. The row with -3 rules out a test on the
// magnitude, and the disabled row shows that the texture's switch does not affect the selection.
TEST_F(SolidGlassTest, BumpTextureOnlyForBumpEnableThree) {
    struct Case {
        std::int32_t bumpEnable;
        bool enabled;
        bool expectBump;
    };
    const Case cases[] = {
        {3, true, true}, {3, false, true}, {1, true, false}, {2, true, false}, {0, true, false},
        {-3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bump enable " + std::to_string(c.bumpEnable));
        InstanceRef ripple = MakeTexture("Ripple");
        InstanceRef source = Glass(2, {});
        // Replace the bump selector of the standard glass.
        assets::IProperty* selector = source->getProperty(UTF8String("solidglass_bump_enable"));
        ASSERT_NE(selector, nullptr);
        // The property hands out a general value, so the cast is needed to reach the integer
        // setter, and a property of another kind would stop the test at the null check.
        auto* value = dynamic_cast<assets::IIntegerValue*>(selector->getValue());
        ASSERT_NE(value, nullptr);
        value->set(c.bumpEnable, 0);
        // The texture is attached in every case, including those that expect no bump, so the
        // selector alone makes the difference.
        Attach(*source, "solidglass_bump_map", *ripple, c.enabled);

        InstanceRef generic = Translate(&detail::TranslateSolidGlass, *source);
        ASSERT_TRUE(generic);
        if (c.expectBump) {
            EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), "Ripple");
            EXPECT_NE(ConnectedTo(*generic, "generic_bump_map"), ripple.get());
            EXPECT_EQ(EnabledOf(*generic, "generic_bump_map"), c.enabled);
        } else {
            EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
        }
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.35f));
        EXPECT_EQ(ReferencesOf(*ripple), 2);
    }
}

// ---- glazing ------------------------------------------------------------------------------------

TEST_F(GlassWaterTest, GlazingTintAndTransparency) {
    // An enabled texture wins even over a table tint, as the last row shows with tint 3. With tint
    // 6 a disabled texture is still copied, switched off, and keeps the map colour from being
    // written.
    struct Case {
        const char* what;
        std::int32_t tint;
        bool mapIsColour;
        bool attach;
        bool enabled;
        Color expectedColor;
    };
    const Color kMap{0.6, 0.5, 0.4, 1.0};  // the map colour, alpha 0.2 dropped
    // This is expected wherever a texture decides the tint, since the diffuse colour is then left
    // untouched.
    const Color kKept = generic_default::kDiffuse;
    const Case cases[] = {
        {"tint 0", 0, true, false, true, TransmittanceColor(0)},
        {"tint 3", 3, true, false, true, TransmittanceColor(3)},
        {"tint 5", 5, true, false, true, TransmittanceColor(5)},
        {"tint 6: the map colour", 6, true, false, true, kMap},
        {"tint 6, map not a colour", 6, false, false, true, Color{0.0, 0.0, 0.0, 1.0}},
        {"tint 6, disabled texture", 6, true, true, false, kKept},
        {"tint 7: black", 7, true, false, true, Color{0.0, 0.0, 0.0, 1.0}},
        {"tint -1: black", -1, true, false, true, Color{0.0, 0.0, 0.0, 1.0}},
        {"tint 3, enabled texture wins", 3, true, true, true, kKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceRef pane = MakeTexture("Pane");
        // The colour variant has alpha 0.2 while the expected map colour has 1.0, so an alpha
        // carried over would be noticed.
        const Prop map = c.mapIsColour ? Colour("glazing_transmittance_map", 0.6, 0.5, 0.4, 0.2)
                                       : Scalar("glazing_transmittance_map", 0.5);
        // A reflectance of 0.25 is exact in single precision, which allows a plain 0.75 below. The
        // 99 samples are a marker that must not reach the result.
        InstanceRef source = MakeSource(
            "Glazing", {Int("glazing_transmittance_color", c.tint), map,
                        Scalar("glazing_reflectance", 0.25), Bool("glazing_color_by_object", true),
                        Int("reflection_glossy_samples", 99)});
        if (c.attach) Attach(*source, "glazing_transmittance_map", *pane, c.enabled);

        InstanceRef generic = Translate(&detail::TranslateGlazing, *source);
        ASSERT_TRUE(generic);
        // Both rows that attach a texture also expect it on the result, so `attach` serves as the
        // expectation too. A row that attaches one without expecting it would need a field of its
        // own.
        if (c.attach) {
            EXPECT_EQ(ConnectedName(*generic, "generic_diffuse"), "Pane");
            EXPECT_EQ(EnabledOf(*generic, "generic_diffuse"), c.enabled);
        } else {
            EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), 0);
        }
        ExpectColor(ColorOf(*generic, "generic_diffuse"), c.expectedColor);
        // Unlike the fixed 0.75 of solid glass, this is computed as 1.0 minus the reflectance of
        // 0.25.
        EXPECT_EQ(ScalarOf(*generic, "generic_transparency"), 0.75);
        EXPECT_TRUE(BooleanOf(*generic, "color_by_object"));
        // Nothing else is written.
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), generic_default::kGlossiness);
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"),
                  generic_default::kReflectionSamples);
        EXPECT_EQ(ReferencesOf(*pane), c.attach ? 2 : 1);
    }
}

TEST_F(GlassWaterTest, GlazingTransparencyIsOneMinusTheNarrowedReflectance) {
    // The reflectance is narrowed when read; the difference is formed in double precision.
    InstanceRef source = MakeSource("Glazing", {Scalar("glazing_reflectance", 0.1)});
    InstanceRef generic = Translate(&detail::TranslateGlazing, *source);
    ASSERT_TRUE(generic);
    // The order is the reverse of the solid glass glossiness. 0.1 becomes about 0.1000000015 on
    // reading, and the result is about 0.8999999985; narrowing the difference as well would give
    // about 0.899999976 and fail.
    EXPECT_EQ(ScalarOf(*generic, "generic_transparency"), 1.0 - double(0.1f));
}

// ---- water --------------------------------------------------------------------------------------

TEST_F(GlassWaterTest, WaterTintByChoiceAndTransparencyByType) {
    // The position in the table is the tint choice itself, so rows must keep their order. The last
    // row repeats the colour put on the source below, which lets choice 7 use the same lookup.
    const Color kTintTable[] = {
        {0.2, 0.92, 0.77, 1.0},     {0.412, 0.49, 0.27, 1.0},  {0.486, 0.298, 0.078, 1.0},
        {0.059, 0.071, 0.007, 1.0}, {0.0, 0.773, 0.675, 1.0},  {0.098, 0.137, 0.019, 1.0},
        {0.141, 0.357, 0.314, 1.0},
        {0.3, 0.6, 0.9, 1.0},  // 7: "water_tint_color", alpha 0.5 dropped
    };
    // Clarity by type (single precision); the transparency written is 1.0 minus it.
    const struct {
        // Types 5 and -1 stand for values outside the known range. Their clarity of 0 makes the
        // expected transparency exactly 1.0.
        std::int32_t type;
        float clarity;
    } types[] = {{0, 0.9f}, {1, 1.0f}, {2, 0.887f}, {3, 0.979f}, {4, 1.0f}, {5, 0.0f}, {-1, 0.0f}};

    // Each tint is combined with each type, 70 sources in all, to show that the tint does not
    // depend on the type nor the transparency on the tint.
    for (std::int32_t tint : {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}) {
        for (const auto& type : types) {
            SCOPED_TRACE("tint " + std::to_string(tint) + " type " + std::to_string(type.type));
            InstanceRef source = MakeSource(
                "Water", {Int("water_type", type.type), Int("water_tint_enable", tint),
                          Colour("water_tint_color", 0.3, 0.6, 0.9, 0.5),
                          Int("reflection_glossy_samples", 3), Int("refraction_glossy_samples", 4),
                          Bool("water_color_by_object", true)});
            InstanceRef generic = Translate(&detail::TranslateWater, *source);
            ASSERT_TRUE(generic);
            ExpectColor(ColorOf(*generic, "generic_diffuse"),
                        tint >= 0 && tint <= 7 ? kTintTable[tint] : Color{0.0, 0.0, 0.0, 1.0});
            // The clarity is widened before the subtraction, and the result stays a double. For
            // type 2, 0.887f is about 0.8870000243, which leaves about 0.1129999757.
            EXPECT_EQ(ScalarOf(*generic, "generic_transparency"), 1.0 - double(type.clarity));
            // The source has no glossiness property, so this zero is a fixed write for water.
            EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), 0.0);
            EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 3);
            EXPECT_EQ(IntegerOf(*generic, "generic_refraction_glossy_samples"), 4);
            // Water carries no colour-by-object flag.
            EXPECT_FALSE(BooleanOf(*generic, "color_by_object"));
        }
    }

    // The decimals: 0.1, 0.0, 0.113, 0.021, 0.0 for types 0 to 4, 1.0 for another type.
    const double decimals[] = {0.1, 0.0, 0.113, 0.021, 0.0, 1.0};
    // The loop variable is both the type and the index into `decimals`, so the sixth entry belongs
    // to type 5, the one outside the known range.
    for (std::int32_t type = 0; type <= 5; ++type) {
        InstanceRef source = MakeSource("Water", {Int("water_type", type)});
        InstanceRef generic = Translate(&detail::TranslateWater, *source);
        ASSERT_TRUE(generic);
        // A tolerance is needed because the clarities are floats: type 0 gives about 0.1000000238,
        // not 0.1. The type is streamed into the message since this loop sets no trace.
        EXPECT_NEAR(ScalarOf(*generic, "generic_transparency"), decimals[type], 1e-6) << type;
    }
}

}  // namespace
}  // namespace translation_test
