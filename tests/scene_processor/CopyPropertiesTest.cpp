// SPDX-License-Identifier: Apache-2.0
#include "SceneProcessorTestAccess.h"

#include "vyx/KVyxColor.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxTexture.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxURI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quenasset_converters::SceneProcessorTestAccess;

using scene_processor_test::AddValue;
using scene_processor_test::ReadValue;

// Tests how a scene processor copies property values, connected objects and the name from a legacy
// object to its replacement. A test gives both objects properties, runs the copy, and reads the
// replacement back. Since legacy names often differ from new ones, many tests also place
// properties that must not be written, holding known values, so that a copy to the wrong target
// shows up. The fixture supplies one pair of objects; tests that loop over cases create a new pair
// for each round, so that earlier properties cannot affect later ones.
class CopyProperties : public scene_processor_test::ProcessorFixture {
protected:
    // The base set-up comes first, because both objects are created from the manager. Their names
    // differ, so a test can tell whether the name was copied.
    void SetUp() override {
        ProcessorFixture::SetUp();
        legacy = KVyxTexture::Create(manager.get(), "Legacy texture");
        replacement = KVyxTexture::Create(manager.get(), "UnifiedBitmap");
    }

    // Runs the copy on the fixture's own pair, replacement first and legacy object second. The
    // defaults mean no prefix and no metallic paint.
    void Copy(const char* prefix = "", bool isMetallicPaint = false) {
        SceneProcessorTestAccess::CopyProperties(*processor, replacement, legacy, prefix,
                                                 isMetallicPaint);
    }

    KVyxObject* legacy = nullptr;
    KVyxObject* replacement = nullptr;
};

// One row of the rename table. Listing several replacement names tests priority: the receiver must
// take the value and the others must stay at 0.
struct RenameCase {
    const char* prefix;
    const char* legacyName;
    std::vector<const char*> replacementNames;  // the replacement's properties, all 0 at first
    const char* receiver;                       // the one that must receive the legacy value
};

TEST_F(CopyProperties, FindsTheTargetOfEveryLegacyName) {
    // In the first row "bitmap_UOffset" becomes "unifiedbitmap_UOffset", which exists and wins
    // over "texture_UOffset"; in the second it does not exist, so the mapped texture name receives
    // the value. In "tile_bumpmapAmount" the part before the underscore is dropped, which leaves
    // "bumpmapAmount" behind the new prefix.
    const RenameCase cases[] = {
        // A legacy bitmap's prefix becomes "unifiedbitmap_", then the map is asked.
        {"bitmap",
         "bitmap_UOffset",
         {"unifiedbitmap_UOffset", "texture_UOffset"},
         "unifiedbitmap_UOffset"},
        {"bitmap", "bitmap_UOffset", {"texture_UOffset"}, "texture_UOffset"},
        {"decalbumpmap", "decalbumpmap_WAngle", {"texture_WAngle"}, "texture_WAngle"},
        // With a prefix, names without it stay as they are.
        {"bitmap", "checker_UOffset", {"checker_UOffset"}, "checker_UOffset"},
        // Without a prefix the same name wins over the map.
        {"", "checker_RepeatX", {"checker_RepeatX", "texture_URepeat"}, "checker_RepeatX"},
        {"", "checker_RepeatX", {"texture_URepeat"}, "texture_URepeat"},
        {"",
         "tile_MapChannel_UVWSource",
         {"texture_MapChannel_UVWSource_Advanced"},
         "texture_MapChannel_UVWSource_Advanced"},
        // A legacy bitmap token anywhere replaces everything up to the first underscore.
        {"", "tile_bumpmapAmount", {"unifiedbitmap_bumpmapAmount"}, "unifiedbitmap_bumpmapAmount"},
        {"", "oldcolormaps_Tint", {"unifiedbitmap_Tint"}, "unifiedbitmap_Tint"},
        // A token without any underscore leaves the name alone.
        {"",
         "decalmapStrength",
         {"decalmapStrength", "unifiedbitmap_decalmapStrength"},
         "decalmapStrength"},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + c.legacyName);
        KVyxObject* source = KVyxTexture::Create(manager.get(), "legacy");
        KVyxObject* target = KVyxTexture::Create(manager.get(), "new");
        // 7.25 differs from the initial 0 and is exact in binary, so the values can be compared
        // without a tolerance.
        AddValue(source, DTDouble, c.legacyName, 7.25);
        for (const char* name : c.replacementNames)
            AddValue(target, DTDouble, name, 0.0);

        SceneProcessorTestAccess::CopyProperties(*processor, target, source, c.prefix);

        for (const char* name : c.replacementNames) {
            // Every name on offer is checked, so a value written to two properties fails just like
            // one written to the wrong property.
            const double expected = std::string(name) == c.receiver ? 7.25 : 0.0;
            EXPECT_EQ(ReadValue<double>(target, name, eVyxDouble), expected) << name;
        }
        // The copy also carries over the object's name, which was "new" before.
        EXPECT_STREQ(target->GetName(), "legacy");
    }
}

TEST_F(CopyProperties, ConvertsFloatsStringsAndKeepsLegacyMaterialUris) {
    // 0.5 is exact both as float and as double, so the widened value can be compared directly.
    AddValue(legacy, DTFloat, "texture_Brightness", 0.5F);
    AddValue(legacy, DTString, "texture_Source", KString("oak"));
    // Of the two legacy paths, the one under Materials/Textures must not be copied, so the
    // replacement keeps "new/oak.png"; the bump path lies elsewhere and overwrites the new one.
    AddValue(legacy, DTUrl, "texture_Map", vyxURI("C:/Materials/Textures/oak.png"));
    AddValue(legacy, DTUrl, "texture_Bump", vyxURI("C:/maps/bump.png"));
    // A string meets a reference property of the same name below; the target must keep its type.
    AddValue(legacy, DTString, "texture_Reference", KString("ignored"));

    AddValue(replacement, DTDouble, "texture_Brightness", 1.0);
    AddValue(replacement, DTStringList, "texture_Source", vyxStringList());
    AddValue(replacement, DTUrl, "texture_Map", vyxURI("new/oak.png"));
    AddValue(replacement, DTUrl, "texture_Bump", vyxURI("new/bump.png"));
    KVyxProperty::Create(replacement, DTReference, "texture_Reference");

    Copy();

    // The target keeps its own type: the float is converted to double rather than the property
    // being changed to float.
    EXPECT_EQ(replacement->FindProperty("texture_Brightness").GetPropertyDataType(), DTDouble);
    EXPECT_EQ(ReadValue<double>(replacement, "texture_Brightness", eVyxDouble), 0.5);
    const auto list = ReadValue<vyxStringList>(replacement, "texture_Source", eVyxStringList);
    // Fatal, because the next check reads entry 0, which an empty list does not have.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0), "oak");
    EXPECT_EQ(ReadValue<vyxURI>(replacement, "texture_Map", eVyxURI).GetURI(0), "new/oak.png");
    EXPECT_EQ(ReadValue<vyxURI>(replacement, "texture_Bump", eVyxURI).GetURI(0),
              "C:/maps/bump.png");
    EXPECT_EQ(replacement->FindProperty("texture_Reference").GetPropertyDataType(), DTReference);
}

TEST_F(CopyProperties, SplitsTheLegacyRealWorldScaleIntoXAndY) {
    AddValue(legacy, DTDistance, "bitmap_RealWorldScale", vyxDistance(2.5, "cm"));
    // This is the name that the ordinary prefix rule would give the legacy property. Its 9 m would
    // turn into 2.5 cm if the scale were also copied like any other value.
    AddValue(replacement, DTDistance, "unifiedbitmap_RealWorldScale", vyxDistance(9, "m"));
    // X has two possible targets and Y only the texture name, so X tests which one is preferred
    // and Y tests the fallback.
    AddValue(replacement, DTDistance, "unifiedbitmap_RealWorldScaleX", vyxDistance(1, "m"));
    AddValue(replacement, DTDistance, "texture_RealWorldScaleX", vyxDistance(1, "m"));
    AddValue(replacement, DTDistance, "texture_RealWorldScaleY", vyxDistance(1, "m"));

    Copy("bitmap");

    const vyxDistance expected(2.5, "cm");
    EXPECT_EQ(ReadValue<vyxDistance>(replacement, "unifiedbitmap_RealWorldScaleX", eVyxDistance),
              expected);
    EXPECT_EQ(ReadValue<vyxDistance>(replacement, "texture_RealWorldScaleY", eVyxDistance),
              expected);
    // Only the preferred X target is written, and the legacy name itself is not copied.
    EXPECT_EQ(ReadValue<vyxDistance>(replacement, "texture_RealWorldScaleX", eVyxDistance),
              vyxDistance(1, "m"));
    EXPECT_EQ(ReadValue<vyxDistance>(replacement, "unifiedbitmap_RealWorldScale", eVyxDistance),
              vyxDistance(9, "m"));
}

TEST_F(CopyProperties, UnreadableRealWorldScaleLeavesTheNewScales) {
    // Text that cannot be read as a distance. Both scales must then keep their 1 m instead of
    // being set to zero or to some default.
    AddValue(legacy, DTString, "bitmap_RealWorldScale", KString("large"));
    AddValue(replacement, DTDistance, "texture_RealWorldScaleX", vyxDistance(1, "m"));
    AddValue(replacement, DTDistance, "texture_RealWorldScaleY", vyxDistance(1, "m"));

    Copy("bitmap");

    for (const char* name : {"texture_RealWorldScaleX", "texture_RealWorldScaleY"}) {
        EXPECT_EQ(ReadValue<vyxDistance>(replacement, name, eVyxDistance), vyxDistance(1, "m"));
    }
}

TEST_F(CopyProperties, RenamesMetallicPaintPropertiesOnlyForMetallicPaint) {
    const KVyxColor red(1, 0, 0, 1);
    const KVyxColor black(0, 0, 0, 1);
    // The same properties go through both settings, so any difference in the result comes from the
    // flag alone.
    for (const bool isMetallicPaint : {true, false}) {
        SCOPED_TRACE(isMetallicPaint);
        KVyxObject* source = KVyxTexture::Create(manager.get(), "legacy paint");
        KVyxObject* target = KVyxTexture::Create(manager.get(), "new paint");
        AddValue(source, DTColor4, "metallicpaint_color", red);
        AddValue(source, DTBool, "metallicpaint_flake_enable", true);
        // The target offers both the old and the new colour name, so the flag decides which of
        // them turns red and the other has to stay black.
        AddValue(target, DTColor4, "metallicpaint_color", black);
        AddValue(target, DTColor4, "metallicpaint_base_color", black);
        AddValue(target, DTBool, "metallicpaint_flecks", false);

        SceneProcessorTestAccess::CopyProperties(*processor, target, source, "", isMetallicPaint);

        EXPECT_EQ(ReadValue<KVyxColor>(target, "metallicpaint_base_color", eVyxDouble4),
                  isMetallicPaint ? red : black);
        // The expected value is the flag itself: with it, "metallicpaint_flake_enable" sets this
        // property to true; without it, the legacy name has no counterpart here and the property
        // stays false.
        EXPECT_EQ(ReadValue<bool>(target, "metallicpaint_flecks", eVyxBool), isMetallicPaint);
        EXPECT_EQ(ReadValue<KVyxColor>(target, "metallicpaint_color", eVyxDouble4),
                  isMetallicPaint ? black : red);
    }
}

TEST_F(CopyProperties, StandardMaterialGivesOnlyItsDiffuseAndName) {
    KVyxObject* phong = KVyxSurfacePhong::Create(manager.get(), "Red plastic");
    const KVyxColor red(0.8, 0.1, 0.1, 1);
    // Written as three components, while the target is later read back as four and compared with a
    // colour whose alpha is 1.
    phong->FindProperty("Diffuse").Set(&red, eVyxDouble3);
    // Glossiness exists under the same name on both sides, so a copy by name would turn the
    // target's 0.1 into 0.9. "Diffuse" plays the same part below.
    AddValue(phong, DTDouble, "generic_glossiness", 0.9);
    AddValue(replacement, DTColor4, "generic_diffuse", KVyxColor(0, 0, 0, 1));
    AddValue(replacement, DTDouble, "generic_glossiness", 0.1);
    AddValue(replacement, DTColor3, "Diffuse", KVyxColor(0, 0, 0, 1));

    // The last argument is the flag that limits a phong source to its diffuse colour and name; the
    // other stays false in both passes.
    SceneProcessorTestAccess::SetFlags(*processor, false, true);
    SceneProcessorTestAccess::CopyProperties(*processor, replacement, phong);

    EXPECT_STREQ(replacement->GetName(), "Red plastic");
    EXPECT_EQ(ReadValue<KVyxColor>(replacement, "generic_diffuse", eVyxDouble4), red);
    EXPECT_EQ(ReadValue<double>(replacement, "generic_glossiness", eVyxDouble), 0.1);
    EXPECT_EQ(ReadValue<KVyxColor>(replacement, "Diffuse", eVyxDouble3), KVyxColor(0, 0, 0, 1));

    // Without the flag a Phong material is copied property by property.
    SceneProcessorTestAccess::SetFlags(*processor, false, false);
    // The same two objects are used again, so glossiness still holds 0.1 from the first pass and
    // the change to 0.9 comes from this copy.
    SceneProcessorTestAccess::CopyProperties(*processor, replacement, phong);
    EXPECT_EQ(ReadValue<double>(replacement, "generic_glossiness", eVyxDouble), 0.9);
    EXPECT_EQ(ReadValue<KVyxColor>(replacement, "Diffuse", eVyxDouble3), red);
}

TEST_F(CopyProperties, ConnectedObjectsFollowToTheTargetReplacingSameNamedOnes) {
    // Two separate objects share the name "wood", because a connection on the target is replaced
    // by name, not by identity. "stone" has a name of its own and must stay connected.
    KVyxObject* texture = KVyxTexture::Create(manager.get(), "wood");
    KVyxObject* staleTexture = KVyxTexture::Create(manager.get(), "wood");
    KVyxObject* otherTexture = KVyxTexture::Create(manager.get(), "stone");
    KVyxProperty legacyColor = AddValue(legacy, DTColor4, "texture_Color1", KVyxColor());
    legacyColor.ConnectSrcObject(texture);
    KVyxProperty newColor = AddValue(replacement, DTColor4, "texture_Color1", KVyxColor());
    newColor.ConnectSrcObject(staleTexture);
    newColor.ConnectSrcObject(otherTexture);
    // A legacy property without a counterpart offers its connection to nothing.
    KVyxProperty orphan = AddValue(legacy, DTDouble, "checker_Softness", 1.0);
    orphan.ConnectSrcObject(otherTexture);

    Copy();

    EXPECT_FALSE(newColor.IsConnectedSrcObject(staleTexture));
    EXPECT_TRUE(newColor.IsConnectedSrcObject(otherTexture));
    EXPECT_TRUE(newColor.IsConnectedSrcObject(texture));
    // Two sources before, minus the stale "wood", plus the legacy "wood", gives two again; simply
    // adding the new one would give three.
    EXPECT_EQ(newColor.GetSrcObjectCount(), 2);
    EXPECT_TRUE(legacyColor.IsConnectedSrcObject(texture)) << "the legacy side keeps its own";
    // The two are the new colour and the orphan; a third would mean that the orphan's connection
    // had been passed on to some property.
    EXPECT_EQ(otherTexture->GetDstPropertyCount(), 2) << "only the two properties it fed";
    EXPECT_TRUE(orphan.IsConnectedSrcObject(otherTexture));
}

TEST_F(CopyProperties, NullObjectsDoNothing) {
    // Gives the legacy object something to copy, so that the calls do not pass merely for lack of
    // properties.
    AddValue(legacy, DTDouble, "texture_UOffset", 1.0);
    SceneProcessorTestAccess::CopyProperties(*processor, nullptr, legacy);
    SceneProcessorTestAccess::CopyProperties(*processor, replacement, nullptr);
    // A completed copy takes over the source's name, so the unchanged name shows that the call
    // with the null source stopped before that.
    EXPECT_STREQ(replacement->GetName(), "UnifiedBitmap");
}

}  // namespace
