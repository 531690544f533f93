// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "tests/app_conversion/AppConversionTestSupport.h"
#include "tests/app_conversion/LightConverterTestAccess.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxXMatrix.h"

namespace quenasset_converters {
namespace {

using Access = KVyxDunmoLightConverterTestAccess;
using app_conversion_test::SceneTest;
using app_conversion_test::SetPath;

// Calls the converter's photometric readers one at a time through Access, on lights that hold just
// the Dunmo properties a test needs. A marker compound on the light selects a base name, and the
// intensity, spot and web readers are then checked with parameters stored under names starting
// with that base. Missing and null input is part of the contract: the tests pin the value each
// reader falls back to.
class PhotometricParametersTest : public SceneTest {
protected:
    // A null marker gives a light without any marker compound, which is how the tests build a
    // non-photometric light. Every call creates a new light, so properties set for one case do not
    // reach the next.
    KVyxObject* NewLight(const char* marker) {
        KVyxObject* light = KVyxLight::Create(scene, "Light");
        if (marker != nullptr)
            app_conversion_test::MakePath(light, marker, DTCompound);
        return light;
    }

    // The initialiser runs while the fixture is being constructed, before gtest calls SetUp, so
    // manager must already point to a live object by then.
    KVyxDunmoLightConverter converter{*manager};
};

TEST_F(PhotometricParametersTest, BaseNameComesFromTheFirstMarkerInTableOrder) {
    struct Case {
        const char* marker;
        const char* baseName;
    };
    // The base name is the marker without its "Parameters" ending: "Dunmo|TPointParameters" gives
    // "Dunmo|TPoint". Sibling groups such as "Dunmo|TPointSpotlight" and "Dunmo|TAreaWeb" start
    // with the same base.
    const Case cases[] = {
        {"Dunmo|TPointParameters", "Dunmo|TPoint"},   {"Dunmo|FPointParameters", "Dunmo|FPoint"},
        {"Dunmo|TLinearParameters", "Dunmo|TLinear"}, {"Dunmo|FLinearParameters", "Dunmo|FLinear"},
        {"Dunmo|TAreaParameters", "Dunmo|TArea"},     {"Dunmo|FAreaParameters", "Dunmo|FArea"},
    };
    for (const Case& c : cases) {
        KVyxObject* light = NewLight(c.marker);
        EXPECT_TRUE(Access::IsDunmoPhotometricLight(converter, light)) << c.marker;
        EXPECT_STREQ(c.baseName, Access::PhotometricGetPropertyBaseName(converter, light).Buffer());
    }

    // An earlier marker wins whatever order the properties were made in.
    KVyxObject* both = NewLight("Dunmo|FAreaParameters");
    // The winning marker is added second on purpose. A lookup that followed creation order would
    // return "Dunmo|FArea" here.
    app_conversion_test::MakePath(both, "Dunmo|TPointParameters", DTCompound);
    EXPECT_STREQ("Dunmo|TPoint", Access::PhotometricGetPropertyBaseName(converter, both).Buffer());

    KVyxObject* plain = NewLight(nullptr);
    app_conversion_test::MakePath(plain, "Dunmo|TPoint", DTCompound);  // not a marker
    EXPECT_FALSE(Access::IsDunmoPhotometricLight(converter, plain));
    EXPECT_TRUE(Access::PhotometricGetPropertyBaseName(converter, plain).IsEmpty());
    // A null light behaves like a light without a marker: the answer is false and the base name is
    // empty.
    EXPECT_FALSE(Access::IsDunmoPhotometricLight(converter, nullptr));
    EXPECT_TRUE(Access::PhotometricGetPropertyBaseName(converter, nullptr).IsEmpty());
}

TEST_F(PhotometricParametersTest, IntensityTimesMultiplier) {
    struct Case {
        const char* label;
        bool hasIntensity;
        double intensity;
        // Kept apart from useMultiplier so that a missing switch and a switch set to false are
        // separate cases; both leave the intensity unscaled.
        bool hasSwitch;
        bool useMultiplier;
        bool hasMultiplier;
        double multiplier;
        double expected;
    };
    // The multiplier is a percentage: 1500 * 50 / 100 = 750. A missing intensity counts as 1, so
    // the same multiplier gives 0.5, and with nothing set the result is 1.
    const Case cases[] = {
        {"multiplier on", true, 1500, true, true, true, 50, 750},
        {"multiplier off", true, 1500, true, false, true, 50, 1500},
        {"no intensity, multiplier on", false, 0, true, true, true, 50, 0.5},
        {"no switch", true, 1500, false, false, true, 50, 1500},
        {"switch on, no multiplier", true, 1500, true, true, false, 0, 1500},
        {"nothing at all", false, 0, false, false, false, 0, 1},
    };
    for (const Case& c : cases) {
        KVyxObject* light = NewLight("Dunmo|FLinearParameters");
        // Values whose flag is false are not written to the light, so the zeros in those rows are
        // fillers and not input.
        if (c.hasIntensity) {
            SetPath(light, "Dunmo|FLinearParameters|intensity", DTDouble, c.intensity);
        }
        if (c.hasSwitch) {
            SetPath(light, "Dunmo|FLinearParameters|useMultiplier", DTBool, c.useMultiplier);
        }
        if (c.hasMultiplier) {
            SetPath(light, "Dunmo|FLinearParameters|multiplier", DTDouble, c.multiplier);
        }
        EXPECT_DOUBLE_EQ(c.expected, Access::PhotometricGetIntensity(converter, light)) << c.label;
    }
    EXPECT_DOUBLE_EQ(1.0, Access::PhotometricGetIntensity(converter, nullptr));
}

TEST_F(PhotometricParametersTest, SpotConeAnglesInRadiansForTheSpotlightDistributionOnly) {
    struct Case {
        bool hasDistribution;
        int distribution;
        float hotSpot;
        float fallOff;
    };
    // Distribution 1 is the spotlight. The rows with 0, with 3 and with no distribution at all
    // must all give zero angles.
    const Case cases[] = {
        {true, 1, 0.5235988f, 0.7853982f},
        {true, 0, 0.0f, 0.0f},
        {true, 3, 0.0f, 0.0f},
        {false, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        KVyxObject* light = NewLight("Dunmo|TPointParameters");
        if (c.hasDistribution) {
            SetPath(light, "Dunmo|TPointParameters|BlockID_0_ParameterID_1", DTInteger,
                    c.distribution);
        }
        // Both angles are set in every case, so a zero result comes from the distribution and not
        // from missing angles. In degrees, 30 becomes 0.5235988 radians and 45 becomes 0.7853982.
        SetPath(light, "Dunmo|TPointSpotlight|hotSpot", DTDouble, 30.0);
        SetPath(light, "Dunmo|TPointSpotlight|falloff", DTDouble, 45.0);
        // Starting at -1 shows that the reader writes both outputs even when the answer is 0.
        float hotSpot = -1.0f;
        float fallOff = -1.0f;
        Access::PhotometricGetSpotParams(converter, light, hotSpot, fallOff);
        EXPECT_FLOAT_EQ(c.hotSpot, hotSpot) << c.distribution;
        EXPECT_FLOAT_EQ(c.fallOff, fallOff) << c.distribution;
    }

    // A spotlight without its angles keeps them at 0.
    KVyxObject* bare = NewLight("Dunmo|TPointParameters");
    SetPath(bare, "Dunmo|TPointParameters|BlockID_0_ParameterID_1", DTInteger, 1);
    float hotSpot = -1.0f;
    float fallOff = -1.0f;
    Access::PhotometricGetSpotParams(converter, bare, hotSpot, fallOff);
    EXPECT_EQ(0.0f, hotSpot);
    EXPECT_EQ(0.0f, fallOff);
}

TEST_F(PhotometricParametersTest, WebFileAndRotationForTheWebDistributionOnly) {
    KVyxObject* web = NewLight("Dunmo|TAreaParameters");
    SetPath(web, "Dunmo|TAreaParameters|BlockID_0_ParameterID_1", DTInteger, 3);
    // yRotation is left out and must count as 0, as the middle component of the expected rotation
    // shows.
    SetPath(web, "Dunmo|TAreaWeb|xRotation", DTDouble, 90.0);
    SetPath(web, "Dunmo|TAreaWeb|zRotation", DTDouble, 30.0);
    SetPath(web, "Dunmo|TAreaWeb|webFile", DTString, KString("lamps/downlight.ies"));

    KString fileName("stale");
    KVyxXMatrix transform;
    // Leaves a stale translation in the matrix. The expected matrix has none, so the reader must
    // reset the whole transform and not just its rotation.
    transform.Set(3, 0, 5.0);
    Access::PhotometricGetWebParams(converter, web, fileName, transform);
    EXPECT_STREQ("lamps/downlight.ies", fileName.Buffer());
    KVyxXMatrix expected;
    expected.SetR(KVyxVector4(90.0, 0.0, 30.0, 0.0));  // angles as read, no unit conversion
    EXPECT_EQ(expected, transform);

    // Without rotations the rotation part is set from (0, 0, 0): the identity.
    KVyxObject* plain = NewLight("Dunmo|TAreaParameters");
    SetPath(plain, "Dunmo|TAreaParameters|BlockID_0_ParameterID_1", DTInteger, 3);
    // fileName and transform still hold the previous light's results, so this call must clear
    // both.
    Access::PhotometricGetWebParams(converter, plain, fileName, transform);
    EXPECT_TRUE(fileName.IsEmpty());
    EXPECT_EQ(KVyxXMatrix(), transform);

    // Any other distribution: empty name and identity, whatever the web parameters say.
    const int kSpotlight = 1;
    web->FindPropertyHierarchical("Dunmo|TAreaParameters|BlockID_0_ParameterID_1")
        .Set(&kSpotlight, eVyxInt);
    // The previous call reset the matrix, so the stale value is put back before checking that the
    // non-web path resets it too.
    transform.Set(3, 0, 5.0);
    Access::PhotometricGetWebParams(converter, web, fileName, transform);
    EXPECT_TRUE(fileName.IsEmpty());
    EXPECT_EQ(KVyxXMatrix(), transform);
}

}  // namespace
}  // namespace quenasset_converters
