// SPDX-License-Identifier: Apache-2.0
// Concrete and hardwood: reflectivity by finish and sealant, glossiness by finish, and the relief
// textures each makes its own way (broom images resolved to new bitmaps, a copy of the bump map,
// the wood's colour texture shared as its bump).

#include "TranslationFixture.h"

#include "platform/WideString.h"

#include <filesystem>
#include <string>

namespace translation_test {
namespace {

using morvane::platform::core::string::WideString;

// Translates concrete and hardwood sources with the translation functions and compares what
// arrives on the resulting Generic instance with tables of expected values. The `Concrete` and
// `Hardwood` helpers build a source from the integers that select a case, plus fixed values that
// differ from the Generic defaults. A test then attaches textures where it needs them, translates,
// and reads the result back through the fixture's readers. Textures and source must be set up
// before the translation runs. Reference counts are compared while the test still holds source and
// result, so the expected numbers include the test's own references.
class ConcreteHardwoodTest : public TranslationTest {
protected:
    /// A concrete source of `finish` and `sealant` with a colour, a bump amount and sample count,
    /// followed by `more`.
    InstanceRef Concrete(std::int32_t finish, std::int32_t sealant, std::vector<Prop> more = {}) {
        // The amount 0.3 is expected back as `double(0.3f)`: the translation passes it through
        // single precision, and the exact comparisons would fail against the plain double 0.3.
        std::vector<Prop> props = {
            Int("concrete_finish", finish),
            Int("concrete_sealant", sealant),
            Colour("concrete_color", 0.3, 0.4, 0.5, 0.6),
            Scalar("concrete_bump_amount", 0.3),
            Int("reflection_glossy_samples", 21),
        };
        // The extra properties are added after the fixed ones and do not replace them, so `more`
        // should hold only names that are not already in the list above.
        props.insert(props.end(), more.begin(), more.end());
        return MakeSource("Concrete", props);
    }

    /// A hardwood source of `finish` and `imperfections`, followed by `more`.
    InstanceRef Hardwood(std::int32_t finish, std::int32_t imperfections,
                         std::vector<Prop> more = {}) {
        // The colour and the shader are present even when a test wants no texture on them:
        // `Attach` asserts that the property exists, and a property without a connection is a case
        // of its own. The colour differs from the Generic default in its first three components,
        // so a colour carried over by mistake would show.
        std::vector<Prop> props = {
            Colour("hardwood_color", 0.6, 0.4, 0.2, 1.0),
            Int("hardwood_finish", finish),
            Scalar("hardwood_imperfections_amount", 0.3),
            Int("hardwood_imperfections", imperfections),
            Colour("hardwood_imperfections_shader", 0.0, 0.0, 0.0, 1.0),
            Int("reflection_glossy_samples", 13),
        };
        props.insert(props.end(), more.begin(), more.end());
        return MakeSource("Hardwood", props);
    }

    /// The definition of connected instance 0 of `name`, or null.
    static const assets::AssetDefinition* ConnectedDefinition(const assets::IAssetInstance& generic,
                                                              const char* name) {
        // `ConnectedTo` returns null when nothing is connected, and a `dynamic_cast` of null gives
        // null again, so an absent texture and an instance of another class both end in the null
        // return below.
        const auto* connected = dynamic_cast<const assets::AssetInstance*>(ConnectedTo(generic, name));
        return connected ? connected->definition() : nullptr;
    }

    /// URI 0 of `name` on `instance` ("" when there is none).
    static std::wstring UriOf(const assets::IAssetInstance& instance, const char* name) {
        // A missing property and a value of another kind both leave `value` null; the read is then
        // skipped and the default-constructed string is returned.
        const assets::IProperty* property = PropertyOf(instance, name);
        const auto* value =
            property ? dynamic_cast<const assets::IUriValue*>(property->getValue()) : nullptr;
        WideString uri;
        if (value) value->get(uri, 0);
        return uri.string();
    }

    /// A second library whose root folder lets relative image URIs resolve.
    assets::AssetLibrary* RootedLibrary() {
        // Only the path is composed here. The tests create neither the folder nor any image in it,
        // so they depend on how a path resolves and not on the contents of a file.
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / "quenasset_concrete_root";
        // The library belongs to the fixture's manager, not to `library`. A caller that makes
        // several in a row destroys each one before the next, as they share the name "Images".
        return assets::AssetLibraryBuilder::CreateLibrary(manager, "Images", root.string().c_str());
    }
};

// ---- concrete -----------------------------------------------------------------------------------

TEST_F(ConcreteHardwoodTest, ConcreteReflectivityByFinishAndSealant) {
    // The bases of the table, single precision; written times the double 0.6.
    struct Bases {
        // These are floats on purpose: `double(0.9f) * 0.6` is about 0.5399999857, not 0.54, and
        // the table test compares without a tolerance.
        float at0;
        float at90;
    };
    struct FinishRow {
        std::int32_t finish;
        Bases unsealed;  // sealant 0
        Bases sealed;    // sealant 1 or 2
    };
    // Finishes 0 to 4 have their own unsealed bases but share one sealed pair. The rows for 5 and
    // -1 lie just outside that range and expect zero whatever the sealant.
    const FinishRow table[] = {
        {0, {0.9f, 0.1f}, {0.2f, 1.0f}}, {1, {0.9f, 0.2f}, {0.2f, 1.0f}},
        {2, {0.9f, 0.2f}, {0.2f, 1.0f}}, {3, {0.6f, 0.3f}, {0.2f, 1.0f}},
        {4, {0.9f, 0.2f}, {0.2f, 1.0f}}, {5, {0.0f, 0.0f}, {0.0f, 0.0f}},
        {-1, {0.0f, 0.0f}, {0.0f, 0.0f}},
    };
    for (const FinishRow& row : table) {
        // Sealants 3 and -1 are the values just outside the known ones; they must give zero even
        // for a known finish.
        for (std::int32_t sealant : {0, 1, 2, 3, -1}) {
            SCOPED_TRACE("finish " + std::to_string(row.finish) + " sealant " +
                         std::to_string(sealant));
            // Finish 3 with sealant 2 takes the sealed pair {0.2f, 1.0f}, so about 0.12 and 0.6
            // are expected; with sealant 3 the same finish expects 0 and 0.
            const Bases expected = sealant == 0                    ? row.unsealed
                                   : (sealant == 1 || sealant == 2) ? row.sealed
                                                                    : Bases{0.0f, 0.0f};
            // Each pass defines another "Concrete" definition, while `SchemaNamed` hands back the
            // schema made on the first pass. Finishes 0 and 1 run here without any broom image,
            // which must not disturb the values checked below.
            InstanceRef source = Concrete(row.finish, sealant);
            InstanceRef generic = Translate(&detail::TranslateConcrete, *source);
            ASSERT_TRUE(generic);
            EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"),
                      double(expected.at0) * 0.6);
            EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_90deg"),
                      double(expected.at90) * 0.6);
            // No glossiness is written; the rest arrives whatever the finish.
            EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), generic_default::kGlossiness);
            EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.3f));
            EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 21);
            ExpectColor(ColorOf(*generic, "generic_diffuse"), Color{0.3, 0.4, 0.5, 0.6});
        }
    }

    // The decimals these make: unsealed 0.54 and 0.06 / 0.12 / 0.18, sealed 0.12 and 0.6.
    InstanceRef unsealed = Concrete(3, 0);
    // Finish 3 is the one row whose unsealed base at 0 degrees is 0.6f, so the unsealed result
    // there is 0.6 * 0.6 = 0.36.
    InstanceRef sealed = Concrete(3, 2);
    InstanceRef a = Translate(&detail::TranslateConcrete, *unsealed);
    InstanceRef b = Translate(&detail::TranslateConcrete, *sealed);
    // The tolerance absorbs the widening from float: `double(0.6f) * 0.6` misses 0.36 by about
    // 1.4e-8, well inside 1e-7.
    EXPECT_NEAR(ScalarOf(*a, "generic_reflectivity_at_0deg"), 0.36, 1e-7);
    EXPECT_NEAR(ScalarOf(*a, "generic_reflectivity_at_90deg"), 0.18, 1e-7);
    EXPECT_NEAR(ScalarOf(*b, "generic_reflectivity_at_0deg"), 0.12, 1e-7);
    EXPECT_NEAR(ScalarOf(*b, "generic_reflectivity_at_90deg"), 0.6, 1e-7);
}

TEST_F(ConcreteHardwoodTest, ConcreteColourTextureConnectedButDisabled) {
    InstanceRef texture = MakeTexture("Aggregate");
    InstanceRef source = Concrete(2, 0);
    // Connecting and switching are separate steps in `Attach`: the texture is connected first and
    // the switch is then set to false, so the translation meets a connection that exists but is
    // off.
    Attach(*source, "concrete_color", *texture, false);

    InstanceRef generic = Translate(&detail::TranslateConcrete, *source);
    ASSERT_TRUE(generic);
    // A copy of the texture, switched off as on the source; the colour, though read, is not
    // written.
    const assets::IAssetInstance* copy = ConnectedTo(*generic, "generic_diffuse");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, texture.get());
    // The name read here is that of the instance's definition, so together with the pointer check
    // it shows a different instance of the same definition.
    EXPECT_EQ(ConnectedName(*generic, "generic_diffuse"), "Aggregate");
    EXPECT_FALSE(EnabledOf(*generic, "generic_diffuse"));
    ExpectColor(ColorOf(*generic, "generic_diffuse"), generic_default::kDiffuse);
    // The test's reference and the source property's: the one the translation took is back.
    EXPECT_EQ(ReferencesOf(*texture), 2);
}

TEST_F(ConcreteHardwoodTest, ConcreteBroomStraightResolvesToANewBitmap) {
    // The rooted library has to exist before anything is resolved, since the source's image URIs
    // are relative.
    assets::AssetLibrary* images = RootedLibrary();
    ASSERT_NE(images, nullptr);
    // Both images are present and differ, so choosing the curved one for finish 0 would fail the
    // URI comparison below.
    InstanceRef source = Concrete(0, 0, {Uri("broom_straight", "maps/broom_straight.png"),
                                         Uri("broom_curved", "maps/broom_curved.png")});
    WideString expected;
    // The expected path is computed instead of written out because it depends on the temporary
    // folder of the machine. The assertion also makes sure that the image resolves, without which
    // the test would prove nothing.
    ASSERT_TRUE(detail::ResolveUriProperty(*source, "broom_straight", expected));

    InstanceRef generic = Translate(&detail::TranslateConcrete, *source);
    ASSERT_TRUE(generic);
    const assets::IAssetInstance* bitmap = ConnectedTo(*generic, "generic_bump_map");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(ConnectedDefinition(*generic, "generic_bump_map"), bitmapDefinition);
    EXPECT_EQ(UriOf(*bitmap, "unifiedbitmap_Bitmap"), expected.string());
    EXPECT_TRUE(EnabledOf(*generic, "generic_bump_map"));
    // Only the property holds the new bitmap: the translation kept no reference to it.
    EXPECT_EQ(ReferencesOf(*bitmap), 1);
    EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.3f));
}

TEST_F(ConcreteHardwoodTest, ConcreteBroomImagesThatDoNotResolveGiveNoBump) {
    struct Case {
        const char* what;
        std::int32_t finish;
        std::vector<Prop> images;
        bool rooted;
    };
    // Each row removes one condition for a broom bump. The "missing" row supplies only the
    // straight image for finish 1, which shows that the other image is not used in its place.
    // `AddProp` turns the empty string into a property with no URI at all, so the last row has the
    // property but nothing in it.
    const Case cases[] = {
        {"curved, no library root", 1, {Uri("broom_curved", "maps/broom_curved.png")}, false},
        {"curved, leaves the root", 1, {Uri("broom_curved", "../../outside.png")}, true},
        {"curved, not a URI", 1, {Scalar("broom_curved", 1.0)}, true},
        {"curved, missing", 1, {Uri("broom_straight", "maps/broom_straight.png")}, true},
        {"straight, empty URI", 0, {Uri("broom_straight", "")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        assets::AssetLibrary* images = c.rooted ? RootedLibrary() : nullptr;
        InstanceRef source = Concrete(c.finish, 0, c.images);
        // Counted after the source is made, so the source is already included and only what the
        // translation leaves behind can raise the number. A bitmap left in the library would make
        // it two more instead of one.
        const int instancesBefore = library->instanceCount();
        InstanceRef generic = Translate(&detail::TranslateConcrete, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
        EXPECT_EQ(library->instanceCount(), instancesBefore + 1);  // the Generic instance only
        // The rest of the translation is unchanged.
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.3f));
        // One expectation serves all rows because finishes 0 and 1 have the same unsealed base,
        // 0.9f, at 0 degrees.
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"), double(0.9f) * 0.6);
        // Removes the root before the next pass, so that each row resolves against its own setup
        // only. The source and the result live in `library`, not in this one.
        if (images != nullptr) images->Destroy(false, false);
    }
}

TEST_F(ConcreteHardwoodTest, ConcreteBroomWithoutUnifiedBitmapGivesNoBump) {
    assets::AssetLibrary* images = RootedLibrary();
    ASSERT_NE(images, nullptr);
    assets::AssetLibraryBuilder imageBuilder(*images);
    // The rooted library has a "Generic" but no "UnifiedBitmap".
    assets::AssetDefinition* generic2 =
        imageBuilder.AddDefinition("Generic", imageBuilder.AddSchema("Generic"));
    ASSERT_NE(generic2, nullptr);
    // This Generic holds only the two properties read below; the other values the translation
    // would write, such as the diffuse colour, have no property to go to here.
    imageBuilder.AddColor(*generic2, "generic_bump_map", 0.0, 0.0, 0.0);
    imageBuilder.AddScalar(*generic2, "generic_bump_amount", 0.0);
    InstanceRef source = Concrete(0, 0, {Uri("broom_straight", "maps/broom_straight.png")});

    // Called directly because the `Translate` helper passes the fixture's library, which does have
    // a "UnifiedBitmap" definition.
    InstanceRef generic(detail::TranslateConcrete(*source, *images));
    ASSERT_TRUE(generic);
    EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
    EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.3f));
    // The lookup that finds no bitmap definition must also give back any list it obtained from the
    // library.
    EXPECT_EQ(images->outstandingListCount(), 0);
}

TEST_F(ConcreteHardwoodTest, ConcreteBumpMapOnlyForFinishFour) {
    struct Case {
        std::int32_t finish;
        bool attach;
        bool enabled;
        bool expectBump;
    };
    // Finish 4 copies a connected texture even when its switch is off, and does nothing without
    // one. The remaining rows attach an enabled texture under other finishes, where it must be
    // ignored.
    const Case cases[] = {
        {4, true, true, true},   {4, true, false, true},  {4, false, true, false},
        {2, true, true, false},  {3, true, true, false},  {7, true, true, false},
        {-2, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("finish " + std::to_string(c.finish) + (c.attach ? " with" : " without") +
                     " a texture" + (c.enabled ? "" : " (disabled)"));
        InstanceRef texture = MakeTexture("Rough");
        // The property is there in every pass, with or without a texture; the case of no such
        // property at all follows after the loop.
        InstanceRef source = Concrete(c.finish, 0, {Colour("concrete_bump_map", 0, 0, 0)});
        if (c.attach) Attach(*source, "concrete_bump_map", *texture, c.enabled);

        InstanceRef generic = Translate(&detail::TranslateConcrete, *source);
        ASSERT_TRUE(generic);
        if (c.expectBump) {
            const assets::IAssetInstance* copy = ConnectedTo(*generic, "generic_bump_map");
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, texture.get());
            EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), "Rough");
            EXPECT_EQ(EnabledOf(*generic, "generic_bump_map"), c.enabled);
            EXPECT_EQ(ReferencesOf(*copy), 1);
        } else {
            EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
        }
        // With a texture attached, the two references are the `texture` local and the source
        // property; otherwise only the local remains. A third would be one the translation failed
        // to return.
        EXPECT_EQ(ReferencesOf(*texture), c.attach ? 2 : 1);
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.3f));
    }

    // Finish 4 with no bump map property at all: no bump texture, nothing else changes.
    InstanceRef bare = Concrete(4, 0);
    InstanceRef generic = Translate(&detail::TranslateConcrete, *bare);
    ASSERT_TRUE(generic);
    EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
    EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"), double(0.9f) * 0.6);
}

// ---- hardwood -----------------------------------------------------------------------------------

TEST_F(ConcreteHardwoodTest, HardwoodGlossinessByFinish) {
    // Finishes 0 to 3 have their own glossiness; 4, 5 and -1 stand for everything outside that
    // range and expect 1.0.
    const struct {
        std::int32_t finish;
        float glossiness;
    } table[] = {{0, 0.7f}, {1, 0.55f}, {2, 0.375f}, {3, 0.275f}, {4, 1.0f}, {5, 1.0f}, {-1, 1.0f}};
    for (const auto& row : table) {
        SCOPED_TRACE("finish " + std::to_string(row.finish));
        // Imperfections 0 selects no relief, so the empty bump map checked below is the expected
        // result for every finish.
        InstanceRef source = Hardwood(row.finish, 0);
        InstanceRef generic = Translate(&detail::TranslateHardwood, *source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(row.glossiness));
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.3f));
        EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 13);
        // Without a texture the colour is not carried: the Generic default stays, and nothing
        // else is written.
        ExpectColor(ColorOf(*generic, "generic_diffuse"), generic_default::kDiffuse);
        EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), 0);
        EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
        // Unlike concrete, hardwood leaves reflectivity alone, so the default must survive.
        EXPECT_EQ(ScalarOf(*generic, "generic_reflectivity_at_0deg"),
                  generic_default::kReflectivityAt0);
        EXPECT_FALSE(BooleanOf(*generic, "color_by_object"));
    }
}

TEST_F(ConcreteHardwoodTest, HardwoodImperfectionsShareTheColourTexture) {
    InstanceRef grain = MakeTexture("Grain");
    InstanceRef source = Hardwood(1, 1);
    // The switch is off on purpose: with an enabled source texture both copies would be enabled,
    // and a bump copy that wrongly followed the source could not be told from a correct one.
    Attach(*source, "hardwood_color", *grain, false);

    InstanceRef generic = Translate(&detail::TranslateHardwood, *source);
    ASSERT_TRUE(generic);
    // Each property receives its own copy of the one texture: the diffuse copy with the source's
    // switch, the bump copy enabled.
    const assets::IAssetInstance* diffuse = ConnectedTo(*generic, "generic_diffuse");
    const assets::IAssetInstance* bump = ConnectedTo(*generic, "generic_bump_map");
    ASSERT_NE(diffuse, nullptr);
    ASSERT_NE(bump, nullptr);
    EXPECT_NE(diffuse, bump);
    EXPECT_NE(diffuse, grain.get());
    EXPECT_NE(bump, grain.get());
    EXPECT_EQ(ConnectedName(*generic, "generic_diffuse"), "Grain");
    EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), "Grain");
    EXPECT_FALSE(EnabledOf(*generic, "generic_diffuse"));
    EXPECT_TRUE(EnabledOf(*generic, "generic_bump_map"));
    EXPECT_EQ(ReferencesOf(*diffuse), 1);
    EXPECT_EQ(ReferencesOf(*bump), 1);
    // The source texture was taken once and given back once.
    EXPECT_EQ(ReferencesOf(*grain), 2);
    EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(0.55f));
}

TEST_F(ConcreteHardwoodTest, HardwoodBumpByImperfections) {
    struct Case {
        const char* what;
        std::int32_t imperfections;
        bool colourTexture;
        bool shaderTexture;
        bool shaderEnabled;
        const char* expectedBump;  // name of the texture copied to the bump map, or null
        bool expectedEnabled;
    };
    // Value 1 uses the colour texture and has no fallback to the shader, value 2 uses the shader
    // and has no fallback to the colour texture, and other values use neither. Most rows therefore
    // attach the texture that must not be used.
    const Case cases[] = {
        {"1 without a colour texture", 1, false, true, true, nullptr, false},
        {"2 takes the shader", 2, true, true, true, "Knots", true},
        {"2 keeps the shader's switch", 2, false, true, false, "Knots", false},
        {"2 without a shader texture", 2, true, false, true, nullptr, false},
        {"0 ignores the shader", 0, true, true, true, nullptr, false},
        {"3 ignores the shader", 3, true, true, true, nullptr, false},
        {"-1 ignores the shader", -1, true, true, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The instances are new in each pass, which keeps the reference counts at the end
        // independent of earlier rows; their definitions are reused.
        InstanceRef grain = MakeTexture("Grain");
        InstanceRef knots = MakeTexture("Knots");
        InstanceRef source = Hardwood(2, c.imperfections);
        if (c.colourTexture) Attach(*source, "hardwood_color", *grain, true);
        if (c.shaderTexture)
            Attach(*source, "hardwood_imperfections_shader", *knots, c.shaderEnabled);

        InstanceRef generic = Translate(&detail::TranslateHardwood, *source);
        ASSERT_TRUE(generic);
        if (c.expectedBump != nullptr) {
            // The two textures have different names, so the name alone tells which of them was
            // copied.
            EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), c.expectedBump);
            EXPECT_EQ(EnabledOf(*generic, "generic_bump_map"), c.expectedEnabled);
        } else {
            EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
        }
        // The diffuse texture depends only on the colour texture, whatever the imperfections
        // select for the bump.
        EXPECT_EQ(ConnectedCount(*generic, "generic_diffuse"), c.colourTexture ? 1 : 0);
        EXPECT_EQ(ScalarOf(*generic, "generic_bump_amount"), double(0.3f));
        // The counts hold for textures that were copied and for those that were ignored: one
        // reference for the local and one for the source property if attached.
        EXPECT_EQ(ReferencesOf(*grain), c.colourTexture ? 2 : 1);
        EXPECT_EQ(ReferencesOf(*knots), c.shaderTexture ? 2 : 1);
    }
}

}  // namespace
}  // namespace translation_test
