// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "tests/app_conversion/AppConversionTestSupport.h"
#include "tests/app_conversion/LightConverterTestAccess.h"
#include "tests/app_conversion/LightDefinitions.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxTexture.h"

namespace quenasset_converters {
namespace {

using Access = KVyxDunmoLightConverterTestAccess;
using namespace app_conversion_test;

// Checks how the light converter recognises a daylight portal and carries its "Dunmo|..."
// parameters over to a portal light. Most tests follow one path: make a source with the portal's
// identity, set the parameters under test, make a target light with the portal properties, run the
// copy and read the target back. Source and target live in the same scene, and `Access` opens the
// converter's internals.
class DaylightPortalTest : public SceneTest {
protected:
    KVyxObject* NewPortalSource(const char* name = "Portal") {
        KVyxObject* source = KVyxLight::Create(scene, name);
        AddPortalIdentity(source);
        return source;
    }
    KVyxObject* NewPortalLight() {
        KVyxObject* portal = KVyxLight::Create(scene, "PortalLight");
        AddProperties(portal, kDaylightPortalProperties);
        return portal;
    }

    // Declared in the derived class, so it is built after the `manager` it refers to and destroyed
    // before it.
    KVyxDunmoLightConverter converter{*manager};
};

// The untouched identity is accepted first, so the refusals below can only come from the one id
// that each case spoils.
TEST_F(DaylightPortalTest, IdentityNeedsAllThreeClassIds) {
    EXPECT_TRUE(Access::IsDunmoDaylightPortal(converter, *NewPortalSource()));

    struct Case {
        const char* property;
        bool remove;
        int value;
    };
    // Each id is once missing and once different. The changed values are one more than the first
    // id, 0 for the second, and 0x20, which is 32 where 48 is expected. `value` is not used when
    // the property is removed.
    const Case cases[] = {
        {"Dunmo|ClassIDa", true, 0},     {"Dunmo|ClassIDb", true, 0},
        {"Dunmo|SuperClassID", true, 0}, {"Dunmo|ClassIDa", false, kPortalClassIdA + 1},
        {"Dunmo|ClassIDb", false, 0},    {"Dunmo|SuperClassID", false, 0x20},
    };
    for (const Case& c : cases) {
        // A new source for each case, so that one spoiled id does not carry over into the next.
        KVyxObject* source = NewPortalSource();
        KVyxProperty property = source->FindPropertyHierarchical(c.property);
        if (c.remove) {
            property.Destroy();
        } else {
            property.Set(&c.value, eVyxInt);
        }
        EXPECT_FALSE(Access::IsDunmoDaylightPortal(converter, *source))
            << c.property << (c.remove ? " missing" : " different");
    }
}

// Several names change on the way: "rgbFilter" becomes "tint_color", "castShadows" becomes
// "shadows" and "Area_Visible" becomes "visible". Eight parameters have a source value; the ninth,
// the width, is used to show what a missing source does.
TEST_F(DaylightPortalTest, CopiesTheNineParameters) {
    KVyxObject* source = NewPortalSource();
    SetPath(source, "Dunmo|TexSkyParams|on", DTBool, true);
    SetPath(source, "Dunmo|TexSkyParams|multiplier", DTDouble, 2.5);
    // Four different components, so a swapped or dropped one would show.
    SetPath(source, "Dunmo|TexSkyParams|rgbFilter", DTColor4, vyxDouble4(0.9, 0.8, 0.7, 0.6));
    SetPath(source, "Dunmo|TexSkyParams|reversed", DTBool, true);
    SetPath(source, "Dunmo|TexSkyParams|castShadows", DTBool, true);
    SetPath(source, "Dunmo|TexSkyParams|Area_Visible", DTBool, true);
    SetPath(source, "Dunmo|TexSkyParams|transparency", DTColor4, vyxDouble4(0.1, 0.2, 0.3, 0.4));
    SetPath(source, "Dunmo|TexSkyParams|light_length", DTDouble, 120.0);
    SetPath(source, "Dunmo|TexSkyParams|light_width", DTDouble, 80.0);
    KVyxObject* portal = NewPortalLight();
    const double width = 7.0;
    // Gives the target a width of its own. With the source's width of 80 then removed, the copy
    // has nothing to write and 7 must remain.
    portal->FindProperty("width").Set(&width, eVyxDouble);
    source->FindPropertyHierarchical("Dunmo|TexSkyParams|light_width").Destroy();

    Access::CopyDaylightPortalPropertyValues(converter, *source, *portal);

    // The fallback is the opposite of the expected value, so a property that could not be read
    // fails the check instead of passing by chance.
    EXPECT_TRUE(ReadBool(portal, "on", false));
    EXPECT_DOUBLE_EQ(2.5, ReadDouble(portal, "multiplier"));
    vyxDouble4 tint;
    portal->FindProperty("tint_color").Get(&tint, eVyxDouble4);
    EXPECT_EQ(vyxDouble4(0.9, 0.8, 0.7, 0.6), tint);
    EXPECT_TRUE(ReadBool(portal, "reverse", false));
    EXPECT_TRUE(ReadBool(portal, "shadows", false));
    EXPECT_TRUE(ReadBool(portal, "visible", false));
    vyxDouble4 transparency;
    portal->FindProperty("transparency").Get(&transparency, eVyxDouble4);
    EXPECT_EQ(vyxDouble4(0.1, 0.2, 0.3, 0.4), transparency);
    EXPECT_DOUBLE_EQ(120.0, ReadDouble(portal, "length"));
    EXPECT_DOUBLE_EQ(7.0, ReadDouble(portal, "width"));  // no source: unchanged
}

// The threshold is the cutoff angle divided by pi, negated when the reversed flag is set. A cutoff
// of 1.0 gives 1 / 3.1415927 = 0.3183099, and a cutoff of pi gives 1, or -1 when reversed.
TEST_F(DaylightPortalTest, CutoffBecomesASignedThresholdInUnitsOfPi) {
    struct Case {
        float cutoff;
        bool reversed;
        float threshold;
    };
    const Case cases[] = {
        {3.1415927f, false, 1.0f},
        {3.1415927f, true, -1.0f},
        {1.0f, false, 0.3183099f},
        {0.0f, true, -0.0f},
    };
    for (const Case& c : cases) {
        KVyxObject* source = NewPortalSource();
        SetPath(source, "Dunmo|TexSkyParams|cutoff", DTFloat, c.cutoff);
        SetPath(source, "Dunmo|TexSkyParams|cutoff_rr", DTBool, c.reversed);
        KVyxObject* portal = NewPortalLight();
        Access::CopyDaylightPortalPropertyValues(converter, *source, *portal);
        // The division rounds, so the comparison allows a few units in the last place. It also
        // takes -0 and +0 as equal, so the last case checks the size of the result and not its
        // sign.
        EXPECT_FLOAT_EQ(c.threshold, ReadFloat(portal, "cutoff_threshold"))
            << c.cutoff << (c.reversed ? " reversed" : "");
    }

    // Without the flag nothing is written.
    KVyxObject* source = NewPortalSource();
    // Only the cutoff is set, without "cutoff_rr". Had it been converted, the target would read
    // about 0.318 instead of the 0.75 given to it below.
    SetPath(source, "Dunmo|TexSkyParams|cutoff", DTFloat, 1.0f);
    KVyxObject* portal = NewPortalLight();
    const float before = 0.75f;
    portal->FindProperty("cutoff_threshold").Set(&before, eVyxFloat);
    Access::CopyDaylightPortalPropertyValues(converter, *source, *portal);
    EXPECT_EQ(0.75f, ReadFloat(portal, "cutoff_threshold"));
}

// Mode 0 turns both flags off, mode 1 turns both on, and mode 2 turns on only the lookup with "fg"
// rays.
TEST_F(DaylightPortalTest, ModeChoosesTheEnvironmentLookup) {
    struct Case {
        int mode;
        bool custom;
        bool lookup;
    };
    const Case cases[] = {{0, false, false}, {1, true, true}, {2, false, true}};
    for (const Case& c : cases) {
        KVyxObject* source = NewPortalSource();
        SetPath(source, "Dunmo|TexSkyParams|mode", DTInteger, c.mode);
        KVyxObject* portal = NewPortalLight();
        // Starts the flag at the wrong value, so the copy has to write it even when the result is
        // false.
        const bool opposite = !c.custom;
        portal->FindProperty("use_custom_environment").Set(&opposite, eVyxBool);
        Access::CopyDaylightPortalPropertyValues(converter, *source, *portal);
        // The fallbacks are the opposite of what is expected, so a failed read cannot pass for a
        // result.
        EXPECT_EQ(c.custom, ReadBool(portal, "use_custom_environment", !c.custom)) << c.mode;
        EXPECT_EQ(c.lookup, ReadBool(portal, "lookup_using_fg_rays", !c.lookup)) << c.mode;
    }
}

// Of the objects connected to the map, only the first texture moves. The rest keep their
// connection to the source.
TEST_F(DaylightPortalTest, EnvironmentMapTextureMovesOntoTheCustomEnvironment) {
    KVyxObject* source = NewPortalSource();
    KVyxProperty map = MakePath(source, "Dunmo|TexSkyParams|map", DTReference);
    KVyxObject* other = KVyxObject::Create(scene, "NotATexture");
    KVyxTexture* first = KVyxTexture::Create(scene, "Sky");
    KVyxTexture* second = KVyxTexture::Create(scene, "Second");
    // The order of connection matters: with a plain object in front, taking source object 0
    // without looking at its type would pick the wrong one.
    map.ConnectSrcObject(other);
    map.ConnectSrcObject(first);
    map.ConnectSrcObject(second);
    KVyxObject* portal = NewPortalLight();

    Access::CopyDaylightPortalPropertyValues(converter, *source, *portal);

    KVyxProperty environment = portal->FindProperty("custom_environment");
    // Must hold before object 0 is read, and shows that the second texture was not brought along.
    ASSERT_EQ(1, environment.GetSrcObjectCount());
    EXPECT_EQ(first, environment.GetSrcObject(0));
    // The texture is disconnected from the source map, not shared between the two lights.
    EXPECT_FALSE(map.IsConnectedSrcObject(first));
    EXPECT_TRUE(map.IsConnectedSrcObject(second));
    EXPECT_TRUE(map.IsConnectedSrcObject(other));
}

// A map whose only connection is not a texture counts as having none: the custom environment stays
// empty and the source keeps its connection.
TEST_F(DaylightPortalTest, MapWithoutTextureMovesNothing) {
    KVyxObject* source = NewPortalSource();
    KVyxProperty map = MakePath(source, "Dunmo|TexSkyParams|map", DTReference);
    map.ConnectSrcObject(KVyxObject::Create(scene, "NotATexture"));
    KVyxObject* portal = NewPortalLight();
    Access::CopyDaylightPortalPropertyValues(converter, *source, *portal);
    EXPECT_EQ(0, portal->FindProperty("custom_environment").GetSrcObjectCount());
    EXPECT_EQ(1, map.GetSrcObjectCount());
}

}  // namespace
}  // namespace quenasset_converters
