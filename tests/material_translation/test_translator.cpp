// SPDX-License-Identifier: Apache-2.0
// The translator class, the schema table, the module's schema-table hook and the shared
// functions and steps every translation function is written in.

#include "TranslationFixture.h"

#include "material_translation/SchemaTable.h"
#include "quenasset_converters/GenericMaterialTranslator.h"

#include "assets/AssetLibraryManager.h"
#include "assets/IAssetLibraryManager.h"
#include "platform/WideString.h"
#include "vyx/KVyxSdkManager.h"

#include <cstdio>
#include <filesystem>

namespace translation_test {
namespace {

using quenasset_converters::GenericMaterialTranslator;
using quenasset_converters::TranslateToGenericBySchema;
using quenasset_converters::TranslationFunction;
using morvane::platform::core::string::WideString;

// ---- schema table ------------------------------------------------------------------------------

struct SchemaRow {
    const char* name;
    TranslationFunction function;
};

// Written out by hand and not derived from the real table, so that a changed, moved or dropped row
// is noticed. The order counts, since the rows are compared index by index.
constexpr SchemaRow kExpectedRows[] = {
    {"Ceramic", &detail::TranslateCeramic},
    {"Concrete", &detail::TranslateConcrete},
    {"Generic", &detail::TranslateGeneric},
    {"Glazing", &detail::TranslateGlazing},
    {"Hardwood", &detail::TranslateHardwood},
    {"MasonryCMU", &detail::TranslateMasonryCMU},
    {"Metal", &detail::TranslateMetal},
    {"MetallicPaint", &detail::TranslateMetallicPaint},
    {"Mirror", &detail::TranslateMirror},
    {"PlasticVinyl", &detail::TranslatePlasticVinyl},
    {"SolidGlass", &detail::TranslateSolidGlass},
    {"Stone", &detail::TranslateStone},
    {"WallPaint", &detail::TranslateWallPaint},
    {"Water", &detail::TranslateWater},
    {"Decal", &detail::TranslateDecal},
    {"DecalAppearance", &detail::TranslateDecalAppearance},
    {"Fabric", &detail::TranslateFabric},
};

TEST(SchemaTable, HoldsTheSeventeenRowsInOrderThenTheClosingRow) {
    constexpr std::size_t kRows = sizeof(kExpectedRows) / sizeof(kExpectedRows[0]);
    // Fails the build, not the test, when the real table grows or shrinks without this one. With
    // 17 rows here, the real table must count 18, the closing row included.
    static_assert(detail::kSchemaTableRowCount == kRows + 1, "seventeen rows and a closing row");
    for (std::size_t row = 0; row < kRows; ++row) {
        SCOPED_TRACE(kExpectedRows[row].name);
        EXPECT_STREQ(detail::kSchemaTable[row].schemaName, kExpectedRows[row].name);
        EXPECT_EQ(detail::kSchemaTable[row].function, kExpectedRows[row].function);
        // Looks the row up by name as well as by index, so a duplicate name earlier in the table
        // that led to another function would be caught.
        EXPECT_EQ(detail::FindTranslationFunction(kExpectedRows[row].name),
                  kExpectedRows[row].function);
    }
    // Index 17 is the closing row. Both of its fields must be null, so neither a name nor a
    // function can be taken from it.
    EXPECT_EQ(detail::kSchemaTable[kRows].schemaName, nullptr);
    EXPECT_EQ(detail::kSchemaTable[kRows].function, nullptr);
}

// The names cover the near misses: other case, a blank before or after, a mere prefix, the empty
// string and a tab inside. A lookup that trimmed, folded case or compared prefixes would find a
// row for some of them.
TEST(SchemaTable, MatchesNamesExactlyAndFindsNothingElse) {
    for (const char* name : {"ceramic", "CERAMIC", "Ceramic ", " Ceramic", "Cer", "", "UnifiedBitmap",
                             "GenericSchema", "Decal\tAppearance"}) {
        EXPECT_EQ(detail::FindTranslationFunction(name), nullptr) << '"' << name << '"';
    }
    // A null name is a valid question with the answer null, so callers need not check for it
    // first.
    EXPECT_EQ(detail::FindTranslationFunction(nullptr), nullptr);
}

// ---- the translator and the schema-table hook ----------------------------------------------------

/// Installs a translation hook on the process-wide library manager for one test and removes it
/// again, so no other test sees it.
class HookScope {
public:
    explicit HookScope(assets::IAssetLibraryManager::TranslationHook hook) {
        assets::GetIAssetLibraryManager()->setTranslationHook(std::move(hook));
    }
    // Leaves the manager with no hook and does not restore an earlier one. Two scopes must
    // therefore not overlap, or the end of the inner one would also switch off the outer.
    ~HookScope() { assets::GetIAssetLibraryManager()->setTranslationHook(nullptr); }
    // A copy would remove the hook at the end of its own life, while the first scope was still
    // meant to keep it installed.
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;
};

using TranslatorTest = TranslationTest;

// The translator is only a pass-through to the hook. The test checks null without a hook first,
// then installs one that builds a new generic instance per call and records each pointer.
TEST_F(TranslatorTest, TranslateMaterialReturnsWhatTheInstanceReturnsEachTime) {
    InstanceRef material = MakeSource("Ceramic", {Int("ceramic_type", 1)});
    GenericMaterialTranslator translator(*manager, *library);

    // Without a hook the instance translates to nothing.
    EXPECT_EQ(translator.TranslateMaterial(*material), nullptr);

    // With a hook: exactly the hook's result, one call per request, nothing cached.
    int calls = 0;
    // Declared before the hook scope because the lambda captures it and the counter by reference.
    // Locals are destroyed in reverse order, so the hook is removed before either of them is gone.
    std::vector<assets::IAssetInstance*> made;
    HookScope hook([&](const assets::IAssetInstance& instance, const assets::IAssetLibrary& lib) {
        ++calls;
        EXPECT_EQ(&instance, material.get());
        // The new instance is handed out with one reference, which the receiver must release. The
        // recorded pointer is for comparison only and holds nothing.
        assets::IAssetInstance* result = detail::CreateSchemaInstance(lib, "Generic");
        made.push_back(result);
        return result;
    });
    // InstanceRef takes over the returned reference and releases it at the end of the test, so no
    // explicit release is needed.
    InstanceRef first(translator.TranslateMaterial(*material));
    InstanceRef second(translator.TranslateMaterial(*material));
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(first.get(), made[0]);
    EXPECT_EQ(second.get(), made[1]);
    // Two requests for the same material give two distinct instances. A cache inside the
    // translator would return the first one again and also leave the call count at 1.
    EXPECT_NE(first.get(), second.get());
    // The translator added no reference of its own: one release each balances the ledger.
    EXPECT_EQ(ReferencesOf(*first), 1);
}

// Covers copy construction, copy assignment and the destruction of the original before its copies
// are used. A translator that owned the manager or the library would leave the copies with dead
// objects.
TEST_F(TranslatorTest, CopiesShareTheHostObjectsAndEachCopyIsDestroyedOnItsOwn) {
    InstanceRef material = MakeSource("Mirror", {Colour("mirror_tintcolor", 0.1, 0.2, 0.3, 1.0)});
    HookScope hook(&TranslateToGenericBySchema);
    {
        // Held through a unique_ptr so that it can be destroyed in the middle of the scope, before
        // the copies that were made from it.
        auto original = std::make_unique<GenericMaterialTranslator>(*manager, *library);
        GenericMaterialTranslator copy(*original);
        GenericMaterialTranslator assigned(*original);
        assigned = copy;
        original.reset();
        // The copies still work after the original is gone; the manager and library are intact.
        InstanceRef generic(copy.TranslateMaterial(*material));
        ASSERT_TRUE(generic);
        ExpectColor(ColorOf(*generic, "generic_diffuse"), Color{0.1, 0.2, 0.3, 1.0});
        InstanceRef again(assigned.TranslateMaterial(*material));
        EXPECT_TRUE(again);
    }
    // Runs after every translator has been destroyed. The library must still answer, which shows
    // that none of the destructors released it.
    EXPECT_NE(library->findSchema("Mirror"), nullptr);
}

// Goes the whole way from translator to manager hook to table lookup to the stone translation.
// Application 2 gives glossiness 0.425f, which proves that the stone function was reached.
TEST_F(TranslatorTest, SchemaHookTranslatesByTheInstancesSchemaName) {
    HookScope hook(&TranslateToGenericBySchema);
    GenericMaterialTranslator translator(*manager, *library);

    InstanceRef stone = MakeSource("Stone", {Int("stone_application", 2)});
    InstanceRef generic(translator.TranslateMaterial(*stone));
    ASSERT_TRUE(generic);
    EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(0.425f));

    // A schema the table does not know, and an instance without a schema, give null.
    InstanceRef unknown = MakeSource("StoneSchema", {Int("stone_application", 2)});
    EXPECT_EQ(translator.TranslateMaterial(*unknown), nullptr);
    InstanceRef bare(library->makeInstance(nullptr, nullptr));
    ASSERT_TRUE(bare);
    // Calls the hook function directly, so the null comes from its own handling of an instance
    // without a schema and not from the translator or the manager.
    EXPECT_EQ(TranslateToGenericBySchema(*bare, *library), nullptr);
}

// ---- a library without "Generic" -------------------------------------------------------------------

TEST_F(TranslatorTest, WithoutGenericEveryFunctionReturnsNullUnreadAndGivesTheListBack) {
    assets::AssetLibrary* bare = assets::AssetLibraryBuilder::CreateLibrary(manager, "NoGeneric");
    ASSERT_NE(bare, nullptr);
    assets::AssetLibraryBuilder bareBuilder(*bare);
    // Another definition of the schema name, and a bitmap: neither is a "Generic" definition.
    bareBuilder.AddDefinition("GenericLook", bareBuilder.AddSchema("Generic"));
    bareBuilder.AddDefinition("UnifiedBitmap", bareBuilder.AddSchema("UnifiedBitmap"));

    for (const SchemaRow& row : kExpectedRows) {
        SCOPED_TRACE(row.name);
        // A new counter for each function, so one that reads too early is reported under its own
        // name and does not affect the rows after it.
        CountingInstance source;
        EXPECT_EQ(row.function(source, *bare), nullptr);
        EXPECT_EQ(source.lookups, 0);
        // Checked inside the loop because the early return is the path on which a list that was
        // already obtained could easily be left unreleased.
        EXPECT_EQ(bare->outstandingListCount(), 0);
        EXPECT_EQ(bare->instanceCount(), 0);
    }
}

// ---- what a translation reads -------------------------------------------------------------------

TEST_F(TranslatorTest, SourcePropertiesAreReadOnlyWhereTheStepsAskForThem) {
    struct Case {
        const char* what;
        TranslationFunction translate;
        const char* schema;
        std::vector<Prop> props;
        // May be the same property as the one in question. The texture is then present and
        // available, and the test shows that it is passed over because of the selector.
        const char* attachTo;  // a texture is connected here, when not null
        const char* property;  // the property in question
        bool read;             // whether the translation looks it up
    };
    // Several cases come in pairs that differ in one input: the ceramic pattern amount is read
    // only with a texture connected, the peel amount for finish 1 but not 0, the custom glass tint
    // for 6 but not 0. The glazing and water cases go the other way: their properties are read
    // although a table tint is selected.
    const Case cases[] = {
        {"ceramic pattern selected, nothing connected", &detail::TranslateCeramic, "Ceramic",
         {Int("ceramic_pattern", 1), Colour("ceramic_pattern_map", 0, 0, 0),
          Scalar("ceramic_pattern_amount", 0.7)},
         nullptr, "ceramic_pattern_amount", false},
        {"ceramic pattern texture", &detail::TranslateCeramic, "Ceramic",
         {Int("ceramic_pattern", 1), Colour("ceramic_pattern_map", 0, 0, 0),
          Scalar("ceramic_pattern_amount", 0.7)},
         "ceramic_pattern_map", "ceramic_pattern_amount", true},
        {"ceramic bump 1", &detail::TranslateCeramic, "Ceramic",
         {Int("ceramic_bump", 1), Colour("ceramic_bump_map", 0, 0, 0)}, "ceramic_bump_map",
         "ceramic_bump_map", false},
        {"concrete finish 2", &detail::TranslateConcrete, "Concrete",
         {Int("concrete_finish", 2), Colour("concrete_bump_map", 0, 0, 0)}, "concrete_bump_map",
         "concrete_bump_map", false},
        {"metal pattern 3", &detail::TranslateMetal, "Metal",
         {Int("metal_pattern", 3), Colour("metal_pattern_shader", 0, 0, 0)}, "metal_pattern_shader",
         "metal_pattern_shader", false},
        {"metallic paint finish 0", &detail::TranslateMetallicPaint, "MetallicPaint",
         {Int("metallicpaint_finish", 0), Scalar("metallicpaint_finish_peelamount", 0.3)}, nullptr,
         "metallicpaint_finish_peelamount", false},
        {"metallic paint finish 1", &detail::TranslateMetallicPaint, "MetallicPaint",
         {Int("metallicpaint_finish", 1), Scalar("metallicpaint_finish_peelamount", 0.3)}, nullptr,
         "metallicpaint_finish_peelamount", true},
        {"solid glass table tint", &detail::TranslateSolidGlass, "SolidGlass",
         {Int("solidglass_transmittance", 0),
          Colour("solidglass_transmittance_custom_color", 0, 0, 0)},
         "solidglass_transmittance_custom_color", "solidglass_transmittance_custom_color", false},
        {"solid glass custom tint", &detail::TranslateSolidGlass, "SolidGlass",
         {Int("solidglass_transmittance", 6),
          Colour("solidglass_transmittance_custom_color", 0, 0, 0)},
         nullptr, "solidglass_transmittance_custom_color", true},
        {"glazing table tint still takes the map", &detail::TranslateGlazing, "Glazing",
         {Int("glazing_transmittance_color", 0), Colour("glazing_transmittance_map", 0, 0, 0)},
         nullptr, "glazing_transmittance_map", true},
        {"water table tint still reads the tint colour", &detail::TranslateWater, "Water",
         {Int("water_tint_enable", 0), Colour("water_tint_color", 0, 0, 0)}, nullptr,
         "water_tint_color", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceRef real = MakeSource(c.schema, c.props);
        ASSERT_TRUE(real);
        InstanceRef texture = MakeTexture("Probe");
        if (c.attachTo != nullptr) Attach(*real, c.attachTo, *texture, true);

        // Wraps the real instance and notes the names that are looked up. The translation must be
        // given the wrapper, since lookups made on the real instance directly would not be
        // recorded.
        RecordingInstance source(*real);
        InstanceRef generic = Translate(c.translate, source);
        ASSERT_TRUE(generic);
        EXPECT_EQ(source.Read(c.property), c.read) << c.property;
        // A texture not taken is not given back either: only the test and the source hold it.
        EXPECT_EQ(ReferencesOf(*texture), c.attachTo != nullptr ? 2 : 1);
    }
}

// ---- shared functions ------------------------------------------------------------------------------

TEST_F(TranslatorTest, CreateSchemaInstanceTriesOnlyTheFirstDefinitionOfTheName) {
    assets::AssetDefinition* second = Define("Generic", {Scalar("generic_glossiness", 0.9)});
    ASSERT_NE(second, nullptr);
    InstanceRef made(detail::CreateSchemaInstance(*library, "Generic"));
    ASSERT_TRUE(made);
    // The interface does not serve to tell the definition here, so the test casts to the concrete
    // class and compares the definition pointer itself.
    const auto* instance = dynamic_cast<const assets::AssetInstance*>(made.get());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->definition(), genericDefinition);
    EXPECT_EQ(genericDefinition->referenceCount(), 0);
    EXPECT_EQ(library->outstandingListCount(), 0);

    EXPECT_EQ(detail::CreateSchemaInstance(*library, "Nothing"), nullptr);
    EXPECT_EQ(detail::CreateSchemaInstance(*library, nullptr), nullptr);
    // Repeated after the two failures, because an unknown name and a null name leave the function
    // by other paths than the success above.
    EXPECT_EQ(library->outstandingListCount(), 0);
}

// The source name is built from the prefix, here "ceramic_color_by_object", while the target is
// plain "color_by_object". The target's kind decides whether and how the flag is written.
TEST_F(TranslatorTest, CopyColorByObjectWritesOnlyBooleanAndIntegerTargets) {
    struct Case {
        const char* what;
        Prop target;
        Prop sourceFlag;
        double expected;  // the target afterwards, as a number
    };
    // Integer targets start at 7, so a written 0 or 1 can be told from an untouched value. The
    // integer flag 3 counts as true and becomes 1, and the last source name has an extra letter,
    // so the flag is missing and the 7 stays.
    const Case cases[] = {
        {"boolean target", Bool("color_by_object", false), Bool("ceramic_color_by_object", true), 1},
        {"integer target gets 1", Int("color_by_object", 7), Bool("ceramic_color_by_object", true), 1},
        {"integer target gets 0", Int("color_by_object", 7), Bool("ceramic_color_by_object", false),
         0},
        {"integer source flag", Bool("color_by_object", false), Int("ceramic_color_by_object", 3), 1},
        {"scalar target untouched", Scalar("color_by_object", 0.5),
         Bool("ceramic_color_by_object", true), 0.5},
        {"no source flag", Int("color_by_object", 7), Bool("ceramic_color_by_objects", true), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceRef target = MakeSource("Target", {c.target});
        InstanceRef source = MakeSource("Ceramic", {c.sourceFlag});
        detail::CopyColorByObject("ceramic", *source, *target);
        // Reads the target back by its declared kind, because the expected value is kept as one
        // double for all kinds.
        switch (c.target.kind) {
        case assets::ValueKind::Boolean:
            EXPECT_EQ(BooleanOf(*target, "color_by_object"), c.expected != 0);
            break;
        case assets::ValueKind::Integer:
            EXPECT_EQ(IntegerOf(*target, "color_by_object"), c.expected);
            break;
        default:
            EXPECT_EQ(ScalarOf(*target, "color_by_object"), c.expected);
            break;
        }
    }
}

// Covers the two halves of using a bundled image: turning a URI property into a full path, then
// making a bitmap instance that holds this path.
TEST_F(TranslatorTest, ResolveUriPropertyAndCreateBitmapTexture) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "quenasset_uri_root";
    assets::AssetLibrary* rooted =
        assets::AssetLibraryBuilder::CreateLibrary(manager, "Rooted", root.string().c_str());
    ASSERT_NE(rooted, nullptr);

    InstanceRef source = MakeSource("Concrete", {Uri("broom_straight", "maps/broom.png"),
                                                 Scalar("broom_curved", 1.0),
                                                 Uri("escape", "../../etc/passwd")});
    // Starts with a marker text. The three failed calls below must return false and also leave
    // this output as it was, so a caller can keep a previous or default path.
    WideString path(L"untouched");
    EXPECT_FALSE(detail::ResolveUriProperty(*source, "missing", path));
    EXPECT_FALSE(detail::ResolveUriProperty(*source, "broom_curved", path));  // not a URI
    // The relative path climbs two folders up and so would end outside the root. It is refused as
    // a failure and is not cut back to something inside the root.
    EXPECT_FALSE(detail::ResolveUriProperty(*source, "escape", path));        // leaves the root
    EXPECT_EQ(path, WideString(L"untouched"));

    ASSERT_TRUE(detail::ResolveUriProperty(*source, "broom_straight", path));
    // Searches for the file name and the root folder separately instead of comparing the full
    // path, so the separators and the place of the temporary folder do not matter.
    EXPECT_NE(path.string().find(L"broom.png"), std::wstring::npos);
    EXPECT_NE(path.string().find(L"quenasset_uri_root"), std::wstring::npos);

    InstanceRef bitmap(detail::CreateBitmapTexture(*library, path));
    ASSERT_TRUE(bitmap);
    const assets::IProperty* image = PropertyOf(*bitmap, "unifiedbitmap_Bitmap");
    ASSERT_NE(image, nullptr);
    WideString shown;
    // Guards the next line, which repeats the cast and dereferences it. If the value is not a URI
    // the test ends here and does not crash.
    ASSERT_NE(dynamic_cast<const assets::IUriValue*>(image->getValue()), nullptr);
    dynamic_cast<const assets::IUriValue*>(image->getValue())->get(shown, 0);
    EXPECT_EQ(shown, path);

    // A library without "UnifiedBitmap" makes none.
    EXPECT_EQ(detail::CreateBitmapTexture(*rooted, path), nullptr);
    EXPECT_EQ(rooted->outstandingListCount(), 0);
}

// ---- steps -----------------------------------------------------------------------------------------

TEST_F(TranslatorTest, SetStepsWriteOnlyAPropertyOfTheirKind) {
    InstanceRef generic(detail::CreateSchemaInstance(*library, "Generic"));
    ASSERT_TRUE(generic);
    // Each step aimed at a property of another kind, or at none: nothing changes.
    detail::SetScalar(*generic, "generic_reflection_glossy_samples", 3.0);
    detail::SetInteger(*generic, "generic_glossiness", 3);
    detail::SetBoolean(*generic, "generic_diffuse", true);
    detail::SetColor(*generic, "generic_backface_cull", Color{1, 1, 1, 1});
    detail::SetScalar(*generic, "generic_nothing", 3.0);
    // Read only after all five misdirected writes, so each default is also checked against side
    // effects from the other steps.
    EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"),
              generic_default::kReflectionSamples);
    EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), generic_default::kGlossiness);
    ExpectColor(ColorOf(*generic, "generic_diffuse"), generic_default::kDiffuse);
    EXPECT_FALSE(BooleanOf(*generic, "generic_backface_cull"));

    // Aimed right, each writes element 0.
    detail::SetScalar(*generic, "generic_glossiness", 0.25);
    detail::SetInteger(*generic, "generic_reflection_glossy_samples", 3);
    detail::SetBoolean(*generic, "generic_backface_cull", true);
    detail::SetColor(*generic, "generic_diffuse", Color{0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), 0.25);
    EXPECT_EQ(IntegerOf(*generic, "generic_reflection_glossy_samples"), 3);
    EXPECT_TRUE(BooleanOf(*generic, "generic_backface_cull"));
    ExpectColor(ColorOf(*generic, "generic_diffuse"), Color{0.1, 0.2, 0.3, 0.4});
}

// Scalars pass through single precision unless the unnarrowed form is used. This is why expected
// values in the translation tests are written as double(0.6f) and not as 0.6.
TEST_F(TranslatorTest, ReadStepsNarrowScalarsAndReadMissingPropertiesAsZero) {
    InstanceRef source = MakeSource("Any", {Scalar("s", 0.1), Int("i", -4), Bool("b", true),
                                            Colour("c", 0.1, 0.2, 0.3, 0.4)});
    EXPECT_EQ(detail::ReadScalar(*source, "s"), 0.1f);
    // Widening 0.1f gives about 0.1000000015, so the comparison with the double 0.1 must fail. If
    // it held, the narrowing would have been lost.
    EXPECT_NE(double(detail::ReadScalar(*source, "s")), 0.1);
    EXPECT_EQ(detail::ReadScalarUnnarrowed(*source, "s"), 0.1);
    EXPECT_EQ(detail::ReadInteger(*source, "i"), -4);
    EXPECT_TRUE(detail::ReadBoolean(*source, "b"));
    ExpectColor(detail::ReadColor(*source, "c"), Color{0.1, 0.2, 0.3, 0.4});

    // Zero stands for a missing property and for one of another kind alike, so a caller cannot
    // tell these from a stored zero. Tables indexed by such a value therefore use row 0 for an
    // absent selector.
    EXPECT_EQ(detail::ReadScalar(*source, "none"), 0.0f);
    EXPECT_EQ(detail::ReadInteger(*source, "s"), 0);  // another kind reads as zero
    EXPECT_FALSE(detail::ReadBoolean(*source, "none"));
    ExpectColor(detail::ReadColor(*source, "none"), Color{});
    // With no property there is no texture, and the switch reads as off, so the result can be
    // tested by its texture alone.
    detail::TakenTexture none = detail::TakeTexture(*source, "none");
    EXPECT_FALSE(none.texture);
    EXPECT_FALSE(none.enabled);
}

// The step looks for the target property before it copies, connects the copy with the given switch
// and then drops its own reference. The caller's texture is neither kept nor released.
TEST_F(TranslatorTest, ConnectCopyConnectsACloneAndKeepsNoExtraReference) {
    InstanceRef generic(detail::CreateSchemaInstance(*library, "Generic"));
    InstanceRef texture = MakeTexture("Checker");
    ASSERT_TRUE(generic);
    ASSERT_TRUE(texture);
    const int instancesBefore = library->instanceCount();

    // A missing property: no copy is even made.
    detail::ConnectCopy(*generic, "generic_nothing", texture.get(), true);
    EXPECT_EQ(library->instanceCount(), instancesBefore);

    // Connected with the switch off, so the check below shows that the given value was passed on
    // and not replaced by a default of on.
    detail::ConnectCopy(*generic, "generic_bump_map", texture.get(), false);
    const assets::IAssetInstance* copy = ConnectedTo(*generic, "generic_bump_map");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, texture.get());
    EXPECT_EQ(ConnectedName(*generic, "generic_bump_map"), "Checker");
    EXPECT_FALSE(EnabledOf(*generic, "generic_bump_map"));
    EXPECT_EQ(ReferencesOf(*copy), 1);  // the property's own
    // Only the test still holds the original. A second reference would mean that the step had
    // connected or kept the original as well as its copy.
    EXPECT_EQ(ReferencesOf(*texture), 1);
}

}  // namespace
}  // namespace translation_test
