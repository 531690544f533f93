// SPDX-License-Identifier: Apache-2.0
// Tiled and patterned finishes: ceramic, plastic and vinyl, stone, concrete masonry units and
// fabric. Their enumeration tables, the diffuse colour or texture, and the choice between the
// bump texture and the relief pattern texture.

#include "TranslationFixture.h"

#include <string>
#include <vector>

namespace translation_test {
namespace {

using quenasset_converters::TranslationFunction;
using TiledTest = TranslationTest;

// ---- enumeration tables ----------------------------------------------------------------------------

TEST_F(TiledTest, CeramicGlossinessAndReflectivityByTypeAndApplication) {
    struct Row {
        std::int32_t type, application;
        // The figures are single precision on purpose. The translation yields widened floats, and
        // the exact comparisons below would fail against double literals such as 0.85, which
        // differ from double(0.85f).
        float glossiness, reflectivity;
    };
    // The last four rows leave the table, by type or by application, below and above the range.
    // One bad index is enough to give glossiness 1.0 and reflectivity 5.0, even when the other
    // index is valid.
    const Row rows[] = {
        {0, 0, 0.85f, 5.0f}, {0, 1, 0.5f, 5.0f},  {0, 2, 0.325f, 5.0f}, {1, 0, 0.9f, 5.0f},
        {1, 1, 0.4f, 3.0f},  {1, 2, 0.25f, 2.0f}, {7, 0, 1.0f, 5.0f},   {0, 3, 1.0f, 5.0f},
        {-1, 1, 1.0f, 5.0f}, {1, -2, 1.0f, 5.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " application " << row.application);
        InstanceRef source = MakeSource(
            "Ceramic", {Enum("ceramic_type", row.type), Enum("ceramic_application", row.application),
                        Int("reflection_glossy_samples", 12)});
        InstanceRef generic = Translate(&detail::TranslateCeramic, *source);
        // The assertion ends the whole test when the translation returns null, because the lines
        // below dereference the result. Later rows are then not run.
        ASSERT_TRUE(generic);
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(row.glossiness));
        // The multiplication has to be done in double and with 0.1, as in the expected value here.
        // Dividing by 10 or scaling in float could round differently and break the exact
        // comparison.
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"),
                  double(row.reflectivity) * 0.1);
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_90deg"), double(row.reflectivity));
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 12);
    }
}

// Only type 1 has a transparency other than zero, and it falls with the application: 0.975, 0.95,
// 0.875. Type 2 shares one glossiness, 0.465, between applications 0 and 1.
TEST_F(TiledTest, PlasticVinylGlossinessAndTransparencyByTypeAndApplication) {
    struct Row {
        std::int32_t type, application;
        float glossiness, transparency;
    };
    // The last three rows hold an unknown type or application and expect glossiness 1.0 with no
    // transparency. Row {1, 3} shows that the transparent type loses its transparency when its
    // application is unknown.
    const Row rows[] = {
        {0, 0, 0.8f, 0.0f},   {0, 1, 0.45f, 0.0f},  {0, 2, 0.2f, 0.0f},   {1, 0, 0.8f, 0.975f},
        {1, 1, 0.45f, 0.95f}, {1, 2, 0.2f, 0.875f}, {2, 0, 0.465f, 0.0f}, {2, 1, 0.465f, 0.0f},
        {2, 2, 0.2f, 0.0f},   {3, 0, 1.0f, 0.0f},   {1, 3, 1.0f, 0.0f},   {-1, 0, 1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " application " << row.application);
        // The two sample counts differ, 5 for reflection and 6 for refraction, so a translation
        // that swapped them would be caught.
        InstanceRef source =
            MakeSource("PlasticVinyl", {Enum("plasticvinyl_type", row.type),
                                        Enum("plasticvinyl_application", row.application),
                                        Int("reflection_glossy_samples", 5),
                                        Int("refraction_glossy_samples", 6)});
        InstanceRef generic = Translate(&detail::TranslatePlasticVinyl, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(row.glossiness));
        EXPECT_EQ(ScalarOf(*generic, "generic_transparency"), double(row.transparency));
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 5);
        EXPECT_EQ(IntegerOf(*generic, "generic_refraction_glossy_samples"), 6);
        // No reflectivity is written.
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"),
                  generic_default::kReflectivityAt0);
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_90deg"),
                  generic_default::kReflectivityAt90);
    }
}

// Stone has no type: the application alone picks the glossiness and two separate reflectivities.
// Unlike ceramic, the value at 0 degrees is not a fixed fraction of the one at 90.
TEST_F(TiledTest, StoneGlossinessAndReflectivityByApplication) {
    struct Row {
        std::int32_t application;
        float glossiness, at0, at90;
    };
    // Applications 4 and -3 lie outside the table and give zero for all three values, where an
    // unknown ceramic or plastic row gives glossiness 1.0.
    const Row rows[] = {
        {0, 0.8f, 0.15f, 0.85f}, {1, 0.5f, 0.125f, 0.65f}, {2, 0.425f, 0.2f, 0.5f},
        {3, 0.2f, 0.1f, 0.15f},  {4, 0.0f, 0.0f, 0.0f},    {-3, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "application " << row.application);
        InstanceRef source = MakeSource("Stone", {Enum("stone_application", row.application),
                                                  Int("reflection_glossy_samples", 3)});
        InstanceRef generic = Translate(&detail::TranslateStone, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(row.glossiness));
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"), double(row.at0));
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_90deg"), double(row.at90));
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 3);
    }
}

TEST_F(TiledTest, MasonryCMUGlossinessByTypeAndApplication) {
    struct Row {
        std::int32_t type, application;
        float glossiness;
    };
    // Type 2 and application -1 are outside the table and give glossiness 1.0. In the row {2, 2}
    // the application is valid, so the type alone causes the fallback.
    const Row rows[] = {
        {0, 0, 0.5f},  {0, 1, 0.5f}, {0, 2, 0.15f},  {1, 0, 0.55f},
        {1, 1, 0.3f},  {1, 2, 0.175f}, {2, 2, 1.0f}, {0, -1, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " application " << row.application);
        InstanceRef source = MakeSource(
            "MasonryCMU", {Enum("masonrycmu_type", row.type),
                           Enum("masonrycmu_application", row.application),
                           Int("reflection_glossy_samples", 4)});
        InstanceRef generic = Translate(&detail::TranslateMasonryCMU, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(row.glossiness));
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 4);
        // Nothing else of the finish is written.
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"),
                  generic_default::kReflectivityAt0);
    }
}

// Fabric uses two independent lookups: the type picks the transparency, and the application picks
// the glossiness and both reflectivities, which are then scaled by 0.65.
TEST_F(TiledTest, FabricTransparencyByTypeAndGlossinessAndScaledReflectivityByApplication) {
    struct Row {
        std::int32_t type, application;
        float transparency, glossiness, at0, at90;
    };
    // The last two rows prove the independence. Type -1 with application 0 loses the transparency
    // but keeps glossiness 0.2, while type 1 with application -1 keeps transparency 0.8 and gets
    // zero for the rest.
    const Row rows[] = {
        {0, 0, 0.35f, 0.2f, 0.2f, 1.0f},  {1, 1, 0.8f, 0.45f, 0.05f, 0.9f},
        {2, 2, 0.0f, 0.0f, 0.0f, 0.0f},   {-1, 0, 0.0f, 0.2f, 0.2f, 1.0f},
        {1, -1, 0.8f, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " application " << row.application);
        InstanceRef source = MakeSource("Fabric", {Enum("fabric_type", row.type),
                                                   Enum("fabric_application", row.application),
                                                   Int("reflection_glossy_samples", 2)});
        InstanceRef generic = Translate(&detail::TranslateFabric, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ScalarOf(*generic, "generic_transparency"), double(row.transparency));
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(row.glossiness));
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"), double(row.at0) * 0.65);
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_90deg"), double(row.at90) * 0.65);
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 2);
    }
}

// Pins the order of the arithmetic: the table value is a float, it is widened first, and the
// scaling happens in double. The type is left out of the source because only the application
// matters here.
TEST_F(TiledTest, FabricReflectivityIsTheWidenedSingleTimesTheDoubleScale) {
    InstanceRef source = MakeSource("Fabric", {Enum("fabric_application", 0)});
    InstanceRef generic = Translate(&detail::TranslateFabric, *source);
    ASSERT_TRUE(generic);
    const double at0 = ScalarOf(*generic, "generic_reflectivity_at_0deg");
    EXPECT_EQ(at0, static_cast<double>(0.2f) * 0.65);
    // The float 0.2f widens to about 0.200000003, so the product is slightly above 0.13. Storing
    // the table in double would make the two equal and fail here.
    EXPECT_NE(at0, 0.13);
    // The table value at 90 degrees is 1.0, which a float holds exactly, so here the product is
    // 0.65 itself with no trace of the widening.
    EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_90deg"), 0.65);
}

// ---- diffuse colour or texture ---------------------------------------------------------------------

struct Member {
    const char* schema;
    TranslationFunction translate;
    // Name of the source property that carries both the plain colour and, when one is attached,
    // the colour texture.
    const char* colorProperty;
};

// The five members share one rule for the diffuse colour, so the two tests below run over this
// table. A member that joins the rule needs only a row here.
const Member kMembers[] = {
    {"Ceramic", &detail::TranslateCeramic, "ceramic_color"},
    {"PlasticVinyl", &detail::TranslatePlasticVinyl, "plasticvinyl_color"},
    {"Stone", &detail::TranslateStone, "stone_color"},
    {"MasonryCMU", &detail::TranslateMasonryCMU, "masonrycmu_color"},
    {"Fabric", &detail::TranslateFabric, "fabric_color"},
};

// The four components all differ, and the alpha of 0.4 is neither 0 nor 1, so a swapped channel or
// an alpha replaced by a constant would show.
TEST_F(TiledTest, ColourIsWrittenWithItsAlphaWhenNoTextureShows) {
    for (const Member& member : kMembers) {
        SCOPED_TRACE(member.schema);
        InstanceRef source =
            MakeSource(member.schema, {Colour(member.colorProperty, 0.1, 0.2, 0.3, 0.4)});
        InstanceRef generic = Translate(member.translate, *source);
        ASSERT_TRUE(generic);
        ExpectColor(ColorOf(*generic, "generic_diffuse"), Color{0.1, 0.2, 0.3, 0.4});
        EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), 0);
    }
}

// An attached texture takes the place of the colour even when its switch is off. The switch is
// carried over to the generic property instead of deciding whether the texture is used.
TEST_F(TiledTest, ColourTextureIsConnectedAsACopyWithItsSwitchAndTheColourIsNotWritten) {
    for (const bool enabled : {true, false}) {
        for (const Member& member : kMembers) {
            SCOPED_TRACE(testing::Message() << member.schema << (enabled ? " enabled" : " disabled"));
            InstanceRef source =
                MakeSource(member.schema, {Colour(member.colorProperty, 0.1, 0.2, 0.3, 0.4)});
            InstanceRef texture = MakeTexture("ColorTex");
            Attach(*source, member.colorProperty, *texture, enabled);

            InstanceRef generic = Translate(member.translate, *source);
            ASSERT_TRUE(generic);
            EXPECT_EQ(ConnectedName(*generic, "generic_diffuse"), "ColorTex");
            // The name matches but the pointer does not, which together show that a copy was
            // connected and that the source's own texture is not shared with the result.
            EXPECT_NE(ConnectedTo(*generic, "generic_diffuse"), texture.get());
            EXPECT_EQ(EnabledOf(*generic, "generic_diffuse"), enabled);
            // Read or not, the colour gives way to the texture.
            ExpectColor(ColorOf(*generic, "generic_diffuse"), generic_default::kDiffuse);
            // The source texture is given back: only this test and the source property hold it.
            EXPECT_EQ(ReferencesOf(*texture), 2);
        }
    }
}

// The property has the right name but holds a scalar. The translation has to notice the kind and
// leave the diffuse default alone, not write the black that a failed colour read would give.
TEST_F(TiledTest, ColourThatIsNoColourIsNotWritten) {
    InstanceRef source = MakeSource("Ceramic", {Scalar("ceramic_color", 0.9)});
    InstanceRef generic = Translate(&detail::TranslateCeramic, *source);
    ASSERT_TRUE(generic);
    ExpectColor(ColorOf(*generic, "generic_diffuse"), generic_default::kDiffuse);
}

// ---- bump versus relief pattern --------------------------------------------------------------------

/// Which relief properties a member has and which selector values take their textures.
struct ReliefMember {
    const char* schema;
    TranslationFunction translate;
    const char* prefix;
    std::int32_t bumpSelector;     // value of <prefix>_bump that takes the bump texture
    // Decides which texture ends up on the single generic bump map when both are selected and
    // connected: the pattern for ceramic and plastic, the bump for stone.
    bool patternWinsTheMap;
};

// Ceramic takes its bump texture for selector 2, the other two for selector 1. The selector and
// the precedence are kept as data so that one test body can serve all three members.
const ReliefMember kReliefMembers[] = {
    {"Ceramic", &detail::TranslateCeramic, "ceramic", 2, true},
    {"PlasticVinyl", &detail::TranslatePlasticVinyl, "plasticvinyl", 1, true},
    {"Stone", &detail::TranslateStone, "stone", 1, false},
};

// The two amounts differ, so the value found on the generic instance tells which source property
// it was read from.
constexpr double kBumpAmount = 0.3;
constexpr double kPatternAmount = 0.7;

// Runs each combination of selection and connection for all three members. A texture counts only
// when it is both selected and connected, and the map and the amount are checked separately
// because they can come from different sources.
TEST_F(TiledTest, BumpAndPatternPrecedenceForEachMember) {
    struct Case {
        const char* what;
        bool bumpSelected, bumpConnected, patternSelected, patternConnected;
        // "" for none; otherwise "Bump" or "Pattern" with the member's precedence applied below.
        bool expectBump, expectPattern;
        // True only where the pattern is taken and the bump is not. With both taken, the amount
        // stays the bump's 0.3, even for ceramic, whose map is then the pattern texture.
        bool amountIsPattern;
    };
    // The last case shows the fall-through: a selected bump with nothing connected counts as
    // absent, so the pattern supplies both map and amount. A selected pattern with nothing
    // connected leaves the bump amount in force.
    const Case cases[] = {
        {"both textures", true, true, true, true, true, true, false},
        {"bump only", true, true, false, true, true, false, false},
        {"pattern only", false, true, true, true, false, true, true},
        {"pattern selected, nothing connected", false, false, true, false, false, false, false},
        {"neither selected", false, true, false, true, false, false, false},
        {"bump selected, nothing connected", true, false, true, true, false, true, true},
    };
    for (const ReliefMember& member : kReliefMembers) {
        const std::string p = member.prefix;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << member.schema << ": " << c.what);
            // A selector value that is not the member's takes nothing (ceramic's 1 among them).
            const std::int32_t bumpValue = c.bumpSelected ? member.bumpSelector
                                                          : (member.bumpSelector == 2 ? 1 : 0);
            // The map properties exist in every case, whether or not a texture is attached below.
            // A missing texture therefore means an unconnected property, not an absent one.
            InstanceRef source = MakeSource(
                member.schema,
                {Enum((p + "_bump").c_str(), bumpValue), Colour((p + "_bump_map").c_str(), 0, 0, 0),
                 Scalar((p + "_bump_amount").c_str(), kBumpAmount),
                 Enum((p + "_pattern").c_str(), c.patternSelected ? 1 : 0),
                 Colour((p + "_pattern_map").c_str(), 0, 0, 0),
                 Scalar((p + "_pattern_amount").c_str(), kPatternAmount)});
            InstanceRef bump = MakeTexture("BumpTex");
            InstanceRef pattern = MakeTexture("PatternTex");
            // The bump is attached switched on and the pattern switched off, so the switch on the
            // result also tells which of the two connections was copied.
            if (c.bumpConnected) Attach(*source, (p + "_bump_map").c_str(), *bump, true);
            if (c.patternConnected) Attach(*source, (p + "_pattern_map").c_str(), *pattern, false);

            InstanceRef generic = Translate(member.translate, *source);
            ASSERT_TRUE(generic);

            // Stays empty when neither texture is expected, which is also what ConnectedName gives
            // for an unconnected map, so one comparison covers both outcomes.
            std::string expectedMap;
            bool expectedSwitch = true;
            if (c.expectBump && c.expectPattern) {
                expectedMap = member.patternWinsTheMap ? "PatternTex" : "BumpTex";
            } else if (c.expectBump) {
                expectedMap = "BumpTex";
            } else if (c.expectPattern) {
                expectedMap = "PatternTex";
            }
            if (expectedMap == "PatternTex") expectedSwitch = false;

            EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), expectedMap);
            if (!expectedMap.empty()) {
                EXPECT_EQ(EnabledOf(*generic, "generic_bump_map"), expectedSwitch);
            } else {
                ExpectColor(ColorOf(*generic, "generic_bump_map"), generic_default::kBumpMap);
            }
            // The expected amount goes through float because the translation reads scalars in
            // single precision: 0.3 arrives as double(0.3f), not as 0.3.
            EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"),
                      double(static_cast<float>(c.amountIsPattern ? kPatternAmount
                                                                  : kBumpAmount)));
            // Both source textures are given back, each exactly once.
            EXPECT_EQ(ReferencesOf(*bump), c.bumpConnected ? 2 : 1);
            // A connected texture is held by this test and by the source property, which makes 2.
            // An unconnected one is held by this test alone, which makes 1.
            EXPECT_EQ(ReferencesOf(*pattern), c.patternConnected ? 2 : 1);
        }
    }
}

// The height and the texture follow different rules. The pattern height reaches the generic bump
// amount for all three selectors, while the texture is connected for selector 1 only.
TEST_F(TiledTest, MasonryCMUPatternTakesTheHeightWithOrWithoutATexture) {
    for (const std::int32_t selector : {1, 0, 2}) {
        SCOPED_TRACE(testing::Message() << "masonrycmu_pattern " << selector);
        InstanceRef source = MakeSource(
            "MasonryCMU", {Enum("masonrycmu_pattern", selector),
                           Colour("masonrycmu_pattern_map", 0, 0, 0),
                           Scalar("masonrycmu_pattern_height", 0.45)});
        InstanceRef pattern = MakeTexture("PatternTex");
        // Attached for every selector and switched off. With selectors 0 and 2 the map must stay
        // empty because of the selector, not because there was nothing to take.
        Attach(*source, "masonrycmu_pattern_map", *pattern, false);

        InstanceRef generic = Translate(&detail::TranslateMasonryCMU, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), selector == 1 ? "PatternTex" : "");
        if (selector == 1) {
            EXPECT_FALSE(EnabledOf(*generic, "generic_bump_map"));
        }
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.45f));
        EXPECT_EQ(ReferencesOf(*pattern), 2);
    }
}

// Selector 2 takes the texture, as for ceramic, and 1 and 0 do not. The amount is written in every
// case, so the result can hold a bump amount without a map.
TEST_F(TiledTest, FabricTakesTheBumpTextureOnlyForSelectorTwo) {
    for (const std::int32_t selector : {2, 1, 0}) {
        SCOPED_TRACE(testing::Message() << "fabric_bump " << selector);
        InstanceRef source =
            MakeSource("Fabric", {Enum("fabric_bump", selector), Colour("fabric_bump_map", 0, 0, 0),
                                  Scalar("fabric_bump_amount", 0.6)});
        InstanceRef bump = MakeTexture("BumpTex");
        Attach(*source, "fabric_bump_map", *bump, true);

        InstanceRef generic = Translate(&detail::TranslateFabric, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), selector == 2 ? "BumpTex" : "");
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.6f));
        // The count is 2 for all three selectors, the test and the source property, so it must
        // balance whether or not the texture was taken.
        EXPECT_EQ(ReferencesOf(*bump), 2);
    }
}

// Both textures are selected and connected on the source, but the target lacks the two properties
// that would receive them. The references taken while reading must still be released.
TEST_F(TiledTest, TexturesAreGivenBackWhenTheGenericInstanceCannotTakeThem) {
    // A library whose "Generic" has neither "generic_bump_map" nor "generic_diffuse".
    std::vector<Prop> lean;
    // Every other generic property is kept, so the translation succeeds and the missing two are
    // the only difference from the usual target.
    for (const Prop& prop : GenericProperties()) {
        if (prop.name != "generic_bump_map" && prop.name != "generic_diffuse") lean.push_back(prop);
    }
    assets::AssetLibrary* leanLibrary = MakeLibrary("Lean", lean);
    ASSERT_NE(leanLibrary, nullptr);

    InstanceRef source = MakeSource("Fabric", {Enum("fabric_bump", 2), Colour("fabric_color", 0, 0, 0),
                                               Colour("fabric_bump_map", 0, 0, 0),
                                               Scalar("fabric_bump_amount", 0.6)});
    InstanceRef bump = MakeTexture("BumpTex");
    InstanceRef color = MakeTexture("ColorTex");
    Attach(*source, "fabric_bump_map", *bump, true);
    Attach(*source, "fabric_color", *color, true);
    // Counted after the source and both textures exist, so that any later growth in this library
    // could only come from the translation.
    const int instancesBefore = library->instanceCount();

    // Called directly because the target is the lean library. The textures still belong to the
    // fixture's library, which is why the count is compared there.
    InstanceRef generic(detail::TranslateFabric(*source, *leanLibrary));
    ASSERT_TRUE(generic);
    // A missing map does not stop the remaining steps: the amount is still written, as the float
    // 0.6f widened to double.
    EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.6f));
    EXPECT_EQ(ReferencesOf(*bump), 2);
    EXPECT_EQ(ReferencesOf(*color), 2);
    EXPECT_EQ(library->instanceCount(), instancesBefore);  // no copy was made
}

}  // namespace
}  // namespace translation_test
