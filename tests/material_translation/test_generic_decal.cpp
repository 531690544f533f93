// SPDX-License-Identifier: Apache-2.0
// The Generic copy, the decal and the decal appearance.

#include "TranslationFixture.h"

#include "vyx/KVyxProperty.h"

#include <string>
#include <vector>

namespace translation_test {
namespace {

using GenericCopyTest = TranslationTest;

/// The asset property `name` of `definition`, for giving it a default connection.
assets::AssetProperty* DefinitionProperty(assets::AssetDefinition& definition, const char* name) {
    // The lookup result is handed on as it is, so a caller has to test it for null before
    // connecting anything to it, as the two bump map tests do.
    return definition.findAssetProperty(name);
}

// One value of each kind (scalar, colour, integer, boolean) is changed on the source, and the copy
// must show all four. An untouched property and a property known only to the source cover the two
// remaining outcomes.
TEST_F(GenericCopyTest, CopiesEveryValueThatDiffersAndSkipsPropertiesTheCopyLacks) {
    std::vector<Prop> props = GenericProperties();
    // Only the source carries this one. The copy has no property of that name to receive 2.5, and
    // the translation must pass over it without failing.
    props.push_back(Scalar("generic_extra", 2.5));
    InstanceRef source = MakeSource("Generic", props);
    ASSERT_TRUE(source);
    detail::SetScalar(*source, "generic_glossiness", 0.9);
    detail::SetColor(*source, "generic_diffuse", Color{0.1, 0.2, 0.3, 0.4});
    detail::SetInteger(*source, "generic_reflection_glossy_samples", 3);
    detail::SetBoolean(*source, "generic_backface_cull", true);

    InstanceRef copy = Translate(&detail::TranslateGeneric, *source);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), source.get());
    // The comparison is exact in double precision. A value that had passed through a float on the
    // way would read about 0.899999976 and fail here.
    EXPECT_EQ(ScalarOf(*copy, "generic_glossiness"), 0.9);
    ExpectColor(ColorOf(*copy, "generic_diffuse"), Color{0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(IntegerOf(*copy, "generic_reflection_glossy_samples"), 3);
    EXPECT_TRUE(BooleanOf(*copy, "generic_backface_cull"));
    // The bump amount is not changed above, so the copy has to show the library default.
    EXPECT_EQ(ScalarOf(*copy, "generic_bump_amount"), generic_default::kBumpAmount);
    // The copy is an instance of the library's "Generic" definition: nothing is added to it.
    EXPECT_EQ(PropertyOf(*copy, "generic_extra"), nullptr);
    // The cast reaches the scene object beneath the asset interface, so that the absence is
    // checked on the object's own property list as well as through PropertyOf.
    const auto* object = dynamic_cast<const KVyxObject*>(copy.get());
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->FindProperty("generic_extra").IsValid());
}

// A child property is reached by its path from the root, "parent|child". The test gives such a
// child a value unlike the definition's and expects the copy to take it over.
TEST_F(GenericCopyTest, CopiesPropertiesBelowOthersByTheirWholeName) {
    // The definition's "generic_bump_map" has its connections switched off: every copy of it
    // has the child "generic_bump_map|connectionEnabled" holding false.
    assets::AssetProperty* bump = genericDefinition->findAssetProperty("generic_bump_map");
    ASSERT_NE(bump, nullptr);
    // This has to happen before any instance is created below, because the instances start from
    // the state the definition has at that moment.
    bump->setConnectionEnabled(false);

    InstanceRef source(builder->CreateInstance(*genericDefinition));
    ASSERT_TRUE(source);
    auto* sourceObject = dynamic_cast<KVyxObject*>(source.get());
    ASSERT_NE(sourceObject, nullptr);
    // The hierarchical lookup takes the whole path; the part after the bar names the child beneath
    // "generic_bump_map".
    KVyxProperty child = sourceObject->FindPropertyHierarchical("generic_bump_map|connectionEnabled");
    ASSERT_TRUE(child.IsValid());
    const bool on = true;
    // The value is passed by address together with its type tag, so `on` has to be a real bool
    // that matches eVyxBool.
    ASSERT_TRUE(child.Set(&on, eVyxBool, true));
    // This confirms that the child written above is what the asset interface reads. Without it,
    // the later check on the copy could fail for a reason unrelated to copying.
    ASSERT_TRUE(PropertyOf(*source, "generic_bump_map")->isConnectionEnabled());

    InstanceRef copy = Translate(&detail::TranslateGeneric, *source);
    ASSERT_TRUE(copy);
    // New instances start with false, so true can only have come from the source's child property.
    EXPECT_TRUE(PropertyOf(*copy, "generic_bump_map")->isConnectionEnabled());
    // A fresh instance still has it switched off.
    InstanceRef fresh(builder->CreateInstance(*genericDefinition));
    ASSERT_TRUE(fresh);
    // Had the translation written to the shared definition instead of the copy, this new instance
    // would read true.
    EXPECT_FALSE(PropertyOf(*fresh, "generic_bump_map")->isConnectionEnabled());
}

// Textures are shared by a generic copy, not duplicated. The count goes from 2 to 3 while the copy
// lives and back to 2 when it is released.
TEST_F(GenericCopyTest, SharesConnectedTexturesWithOneMoreReference) {
    InstanceRef source = MakeSource("Generic", GenericProperties());
    InstanceRef texture = MakeTexture("Checker");
    Attach(*source, "generic_diffuse", *texture, true);
    // One reference belongs to the `texture` handle and one to the source's connection.
    ASSERT_EQ(ReferencesOf(*texture), 2);

    {
        // The inner block ends the copy's life before the last count is taken; without it the
        // copy's reference would still be included there.
        InstanceRef copy = Translate(&detail::TranslateGeneric, *source);
        ASSERT_TRUE(copy);
        EXPECT_EQ(ConnectedCount(*copy, "generic_diffuse"), 1);
        EXPECT_EQ(ConnectedTo(*copy, "generic_diffuse"), texture.get());  // the very same object
        EXPECT_EQ(ReferencesOf(*texture), 3);
    }
    // Giving the copy back gives back the reference it took.
    EXPECT_EQ(ReferencesOf(*texture), 2);
}

// Both textures are called "Noise", so a comparison by name would take the default for the
// source's object. The test tells them apart by pointer and by reference count.
TEST_F(GenericCopyTest, ReplacesAnObjectOfTheSameNameThatTheFreshCopyHadConnected) {
    // The "Generic" definition connects a default "Noise" texture to "generic_bump_map"; every
    // new instance shares it with a reference of its own.
    assets::AssetProperty* bumpMap = DefinitionProperty(*genericDefinition, "generic_bump_map");
    ASSERT_NE(bumpMap, nullptr);
    // This has to come before textureDefinitions["Noise"] is dereferenced below. The handle itself
    // is not used again.
    InstanceRef noiseKind = MakeTexture("Noise");  // makes the "Noise" definition
    const assets::AssetInstance* defaultNoise =
        builder->ConnectNewInstance(*bumpMap, *textureDefinitions["Noise"]);
    ASSERT_NE(defaultNoise, nullptr);
    // The plain pointer holds no reference of its own; the single one counted is that of the
    // definition's connection.
    ASSERT_EQ(ReferencesOf(*defaultNoise), 1);

    // The source holds another "Noise" instance there instead of the default.
    InstanceRef source(builder->CreateInstance(*genericDefinition));
    ASSERT_TRUE(source);
    InstanceRef otherNoise = MakeTexture("Noise");
    // Attaching here also displaces the default that the new source had connected. The two counts
    // below show it: the default is back at 1, and the other texture has its handle plus this
    // connection.
    Attach(*source, "generic_bump_map", *otherNoise, true);
    ASSERT_EQ(ReferencesOf(*defaultNoise), 1);
    ASSERT_EQ(ReferencesOf(*otherNoise), 2);

    {
        InstanceRef copy = Translate(&detail::TranslateGeneric, *source);
        ASSERT_TRUE(copy);
        // The default is disconnected and its reference given back; the source's one is shared.
        EXPECT_EQ(ConnectedCount(*copy, "generic_bump_map"), 1);
        EXPECT_EQ(ConnectedTo(*copy, "generic_bump_map"), otherNoise.get());
        // A new instance takes a reference to the default, raising it to 2. A count of 1 while the
        // copy is still alive proves that this reference was returned during the translation, not
        // at the copy's release.
        EXPECT_EQ(ReferencesOf(*defaultNoise), 1);
        EXPECT_EQ(ReferencesOf(*otherNoise), 3);
    }
    EXPECT_EQ(ReferencesOf(*defaultNoise), 1);
    EXPECT_EQ(ReferencesOf(*otherNoise), 2);
    // Correct totals are not enough: the ledger of the test support must also have recorded no
    // problem during these exchanges.
    EXPECT_TRUE(quenasset_test_support::TakeLedgerProblems().empty());
}

// Here the source and the fresh copy both start with the definition's default texture. The
// existing connection must stay, neither doubled nor dropped.
TEST_F(GenericCopyTest, KeepsTheDefaultObjectWhenTheSourceSharesTheSameOne) {
    assets::AssetProperty* bumpMap = DefinitionProperty(*genericDefinition, "generic_bump_map");
    ASSERT_NE(bumpMap, nullptr);
    InstanceRef noiseKind = MakeTexture("Noise");
    const assets::AssetInstance* defaultNoise =
        builder->ConnectNewInstance(*bumpMap, *textureDefinitions["Noise"]);
    ASSERT_NE(defaultNoise, nullptr);
    InstanceRef source(builder->CreateInstance(*genericDefinition));
    // One reference comes from the definition and one from the source, which is left as it was
    // created.
    ASSERT_EQ(ReferencesOf(*defaultNoise), 2);

    {
        InstanceRef copy = Translate(&detail::TranslateGeneric, *source);
        ASSERT_TRUE(copy);
        EXPECT_EQ(ConnectedCount(*copy, "generic_bump_map"), 1);
        EXPECT_EQ(ConnectedTo(*copy, "generic_bump_map"), defaultNoise);
        // The third reference is the copy's own. Connecting the same object a second time would
        // show as a connected count of 2 or as a surplus reference.
        EXPECT_EQ(ReferencesOf(*defaultNoise), 3);
    }
    EXPECT_EQ(ReferencesOf(*defaultNoise), 2);
}

// The translation still returns an instance when the source is not a scene object. It holds
// library defaults, and the source is not asked for a single property.
TEST_F(GenericCopyTest, ASourceThatIsNoSceneObjectGivesAnUncopiedInstance) {
    CountingInstance source;
    InstanceRef copy = Translate(&detail::TranslateGeneric, source);
    ASSERT_TRUE(copy);
    // The counter lives in the source itself, so zero shows that no lookup was even tried.
    EXPECT_EQ(source.lookups, 0);
    EXPECT_EQ(ScalarOf(*copy, "generic_glossiness"), generic_default::kGlossiness);
}

// ---- decal -----------------------------------------------------------------------------------------

using DecalTest = TranslationTest;

// The source differs from the defaults in a scalar, a colour and a connected texture, so anything
// taken from it would show up in the comparison with an untouched instance.
TEST_F(DecalTest, DecalGivesAFreshGenericInstanceWhateverTheSource) {
    InstanceRef source = MakeSource("Decal", {Scalar("generic_glossiness", 0.9),
                                              Colour("generic_diffuse", 0.1, 0.1, 0.1, 1.0)});
    InstanceRef texture = MakeTexture("Checker");
    Attach(*source, "generic_diffuse", *texture, true);

    InstanceRef decal = Translate(&detail::TranslateDecal, *source);
    InstanceRef fresh(builder->CreateInstance(*genericDefinition));
    ASSERT_TRUE(decal);
    ASSERT_TRUE(fresh);
    const auto* made = dynamic_cast<const KVyxObject*>(decal.get());
    const auto* reference = dynamic_cast<const KVyxObject*>(fresh.get());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(reference, nullptr);
    // Equal counts are needed besides the walk below: the walk follows the reference only and
    // would not notice a surplus property on the decal.
    ASSERT_EQ(made->GetPropertyCount(), reference->GetPropertyCount());
    for (KVyxProperty p = reference->GetFirstProperty(); p.IsValid();
         p = reference->GetNextProperty(p)) {
        // The full path keeps children apart that share a short name under different parents, such
        // as "connectionEnabled".
        const KString name = p.GetHierarchicalName();
        SCOPED_TRACE(name.Buffer());
        const KVyxProperty q = made->FindPropertyHierarchical(name.Buffer(), true);
        ASSERT_TRUE(q.IsValid());
        EXPECT_TRUE(q.CompareValue(p));
        // A connection is not part of the compared value, so connected objects are counted
        // separately.
        EXPECT_EQ(q.GetSrcObjectCount(), p.GetSrcObjectCount());
    }
    // The handle and the source's connection account for both references; the decal has taken
    // none.
    EXPECT_EQ(ReferencesOf(*texture), 2);
}

// ---- decal appearance ------------------------------------------------------------------------------

using DecalAppearanceTest = TranslationTest;

/// A decal appearance carrying every property it names.
std::vector<Prop> FullDecalAppearance() {
    // Each scalar and integer has a value of its own, so two crossed copies cannot go unnoticed:
    // 0.11 belongs to the bump amount and 0.12 to the glossiness, 13 to reflection samples and 14
    // to refraction samples.
    return {
        Colour("decApp_diffuse", 0.1, 0.2, 0.3, 0.4),
        Colour("decApp_bump_map", 0.5, 0.6, 0.7, 0.8),
        Scalar("decApp_bump_amount", 0.11),
        Scalar("decApp_glossiness", 0.12),
        Int("decApp_reflection_glossy_samples", 13),
        Int("decApp_refraction_glossy_samples", 14),
        Scalar("decApp_transparency", 0.15),
        Scalar("decApp_reflectivity_at_0deg", 0.16),
        Scalar("decApp_reflectivity_at_90deg", 0.17),
        Scalar("decApp_refraction_index", 1.18),
        Scalar("decApp_refraction_translucency_weight", 0.19),
        Scalar("decApp_cutout_opacity", 0.21),
        Scalar("decApp_self_illum_luminance", 0.22),
        Scalar("decApp_self_illum_color_temperature", 5000.5),
        Bool("decApp_backface_cull", true),
        Colour("decApp_self_illum_filter_map", 0.9, 0.8, 0.7, 0.6),
    };
}

TEST_F(DecalAppearanceTest, CopiesEachDecalPropertyOntoItsGenericCounterpart) {
    InstanceRef source = MakeSource("DecalAppearance", FullDecalAppearance());
    InstanceRef generic = Translate(&detail::TranslateDecalAppearance, *source);
    ASSERT_TRUE(generic);

    // The expected alpha values are those of the source: 0.4, 0.8 and 0.6 are carried over with
    // their colours.
    ExpectColor(ColorOf(*generic, "generic_diffuse"), Color{0.1, 0.2, 0.3, 0.4});
    ExpectColor(ColorOf(*generic, "generic_bump_map"), Color{0.5, 0.6, 0.7, 0.8});
    ExpectColor(ColorOf(*generic, "generic_self_illum_filter_map"), Color{0.9, 0.8, 0.7, 0.6});
    const struct {
        const char* generic;
        double value;
    } scalars[] = {
        {"generic_bump_amount", 0.11},
        {"generic_glossiness", 0.12},
        {"generic_transparency", 0.15},
        {"generic_reflectivity_at_0deg", 0.16},
        {"generic_reflectivity_at_90deg", 0.17},
        {"generic_refraction_index", 1.18},
        {"generic_refraction_translucency_weight", 0.19},
        {"generic_cutout_opacity", 0.21},
        {"generic_self_illum_luminance", 0.22},
        {"generic_self_illum_color_temperature", 5000.5},
    };
    for (const auto& scalar : scalars) {
        SCOPED_TRACE(scalar.generic);
        // Scalars pass through single precision on this path, unlike in the Generic copy. For
        // example, 0.11 arrives as about 0.1099999994, so comparing with the plain double would
        // fail, while 5000.5 is exact in both.
        EXPECT_EQ(ScalarOf(*generic, scalar.generic), double(static_cast<float>(scalar.value)));
    }
    EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 13);
    EXPECT_EQ(IntegerOf(*generic, "generic_refraction_glossy_samples"), 14);
    EXPECT_TRUE(BooleanOf(*generic, "generic_backface_cull"));
}

TEST_F(DecalAppearanceTest, GuardedCopiesWriteZeroForAMissingOrOtherKindOfSource) {
    std::vector<Prop> props;
    for (const Prop& prop : FullDecalAppearance()) {
        // Four properties are left out here. Three return below under the same name with another
        // kind, and the refraction index stays missing, which covers both ways a guarded copy can
        // find no usable value.
        if (prop.name == "decApp_refraction_index" || prop.name == "decApp_backface_cull" ||
            prop.name == "decApp_glossiness" || prop.name == "decApp_cutout_opacity") {
            continue;
        }
        props.push_back(prop);
    }
    // The substitutes hold 1, not 0, so that a conversion would be visible: an integer 1 read as a
    // scalar would give 1.0, and read as a boolean would give true.
    props.push_back(Int("decApp_glossiness", 1));           // not a scalar
    props.push_back(Int("decApp_backface_cull", 1));        // not a boolean
    props.push_back(Colour("decApp_cutout_opacity", 1, 1, 1, 1));
    InstanceRef source = MakeSource("DecalAppearance", props);
    InstanceRef generic = Translate(&detail::TranslateDecalAppearance, *source);
    ASSERT_TRUE(generic);

    // Zero, not the Generic default.
    EXPECT_EQ(ScalarOf(*generic, "generic_refraction_index"), 0.0);
    EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), 0.0);
    EXPECT_EQ(ScalarOf(*generic, "generic_cutout_opacity"), 0.0);
    EXPECT_FALSE(BooleanOf(*generic, "generic_backface_cull"));
    // The guarded copies next to them still arrive.
    EXPECT_EQ(ScalarOf(*generic, "generic_refraction_translucency_weight"), double(0.19f));
}

TEST_F(DecalAppearanceTest, DiffuseTextureWinsAndTheFilterColourGoesOnlyToTheFilterMap) {
    InstanceRef source = MakeSource("DecalAppearance", FullDecalAppearance());
    InstanceRef texture = MakeTexture("DecalTex");
    InstanceRef bumpTexture = MakeTexture("BumpTex");
    // Both maps get an enabled texture, yet only the diffuse one is expected to reach the result.
    Attach(*source, "decApp_diffuse", *texture, true);
    Attach(*source, "decApp_bump_map", *bumpTexture, true);

    InstanceRef generic = Translate(&detail::TranslateDecalAppearance, *source);
    ASSERT_TRUE(generic);
    EXPECT_EQ(ConnectedName(*generic, "generic_diffuse"), "DecalTex");
    EXPECT_TRUE(EnabledOf(*generic, "generic_diffuse"));
    // With a texture connected, the source's diffuse colour is not written, so the library default
    // remains.
    ExpectColor(ColorOf(*generic, "generic_diffuse"), generic_default::kDiffuse);
    // The bump map is carried as a colour only.
    EXPECT_EQ(ConnectedCount(*generic, "generic_bump_map"), 0);
    ExpectColor(ColorOf(*generic, "generic_bump_map"), Color{0.5, 0.6, 0.7, 0.8});
    ExpectColor(ColorOf(*generic, "generic_self_illum_filter_map"), Color{0.9, 0.8, 0.7, 0.6});
    // The count is still the handle plus the source's connection. The "DecalTex" found on the
    // result is therefore a separate object, not the shared original.
    EXPECT_EQ(ReferencesOf(*texture), 2);
    EXPECT_EQ(ReferencesOf(*bumpTexture), 2);
}

}  // namespace
}  // namespace translation_test
