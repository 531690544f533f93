// SPDX-License-Identifier: Apache-2.0
// Light and exposure conversion on the sample scene with the default library: its photometric
// lights, daylight portal, compass daylight system and photographic exposure control.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EmbeddedDefaults.h"
#include "assets/AssetDefinition.h"
#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxImageProcess.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/KVyxTexture.h"
#include "vyx/KVyxXMatrix.h"

namespace data_test {
namespace {

namespace assets = morvane::platform::assets;

class SampleLightConversionTest : public EmbeddedDefaultsTest {
protected:
    /// The first definition named `name` of the default library.
    const assets::AssetDefinition* Definition(const std::string& name) const {
        for (int i = 0; i < library->definitionCount(); ++i) {
            if (library->definitionAt(i)->name() == name)
                return library->definitionAt(i);
        }
        return nullptr;
    }

    /// Expects `object` to have a property of each scene property of the definition `name`, with
    /// the same data type.
    void ExpectPropertiesOf(const std::string& name, const KVyxObject* object) const {
        const assets::AssetDefinition* definition = Definition(name);
        ASSERT_NE(definition, nullptr) << name;
        int count = 0;
        for (KVyxProperty p = definition->GetFirstProperty(); p.IsValid();
             p = definition->GetNextProperty(p)) {
            const KString path = p.GetHierarchicalName();
            const KVyxProperty own = object->FindPropertyHierarchical(path.Buffer(), true);
            EXPECT_TRUE(own.IsValid()) << path.String();
            EXPECT_EQ(own.GetPropertyDataType(), p.GetPropertyDataType()) << path.String();
            ++count;
        }
        EXPECT_GT(count, 0) << name;
    }
};

TEST_F(SampleLightConversionTest, PhotometricLightsBecomeGenericPhotometricLights) {
    ConvertLights();

    struct Expected {
        const char* light;
        double intensity;
        int distribution;
        float hotSpot;
        float fallOff;
        const char* webFile;
    };
    const Expected expected[] = {
        // Block on the light, multiplier on at 50 percent.
        {"Ceiling Lamp Light", 750.0, 0, 0.0f, 0.0f, ""},
        // Spotlight: the cone angles in radians.
        {"Spot Lamp Light", 800.0, 1, 0.5235988f, 0.7853982f, ""},
        // Block on the node, not on the light.
        {"Panel Light Light", 1200.0, 0, 0.0f, 0.0f, ""},
        // Photometric web, multiplier on at 80 percent.
        {"Wall Washer Light", 1600.0, 3, 0.0f, 0.0f, "webs/wall_washer.ies"},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.light);
        KVyxObject* light = SceneObject(row.light, KVyxLight::ClassId);
        ASSERT_NE(light, nullptr);
        ExpectPropertiesOf("GenericPhotometricLight", light);
        EXPECT_EQ(light->GetImplementationCount(), 1);

        EXPECT_DOUBLE_EQ(ReadDouble(light, "intensityValue"), row.intensity);
        EXPECT_EQ(ReadInt(light, "distribution"), row.distribution);
        EXPECT_EQ(ReadInt(light, "lightobjecttype"), row.distribution);
        EXPECT_FLOAT_EQ(ReadFloat(light, "hotSpot"), row.hotSpot);
        EXPECT_FLOAT_EQ(ReadFloat(light, "fallOff"), row.fallOff);
        EXPECT_EQ(ReadString(light, "lightProfileFileName"), row.webFile);

        EXPECT_EQ(ReadString(light, "keyword"), ":lights:dunmo");
        EXPECT_EQ(ReadDouble3(light, "rgbLightColor"), (std::vector<double>{1.0, 0.9, 0.8}));
        EXPECT_DOUBLE_EQ(ReadDouble(light, "atmosShadowOpacity"), 0.75);
        EXPECT_EQ(ReadString(light, "shadowColMap"), "");
        const KVyxProperty exclusions = light->FindProperty("exclusionList", true);
        ASSERT_EQ(exclusions.GetArraySize(), 1);
        bool excluded = true;
        EXPECT_TRUE(exclusions.GetArrayItem(0).Get(&excluded, eVyxBool));
        EXPECT_FALSE(excluded);
    }

    // The web light's transform holds the web's rotation; the others keep the identity.
    KVyxXMatrix identity;
    identity.SetIdentity();
    const auto webOf = [&](const char* light) {
        return Read<vyxVectorTemplate4<vyxVectorTemplate4<double>>>(
            SceneObject(light, KVyxLight::ClassId), "webTransform", eVyxDouble4x4);
    };
    const auto same = [](const vyxVectorTemplate4<vyxVectorTemplate4<double>>& m,
                         const KVyxXMatrix& x) {
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                if (std::fabs(m[row][column] - x.GetRow(row)[column]) > 1e-12)
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(same(webOf("Ceiling Lamp Light"), identity));
    EXPECT_FALSE(same(webOf("Wall Washer Light"), identity));
}

TEST_F(SampleLightConversionTest, DaylightPortalBecomesAPortalLightWithTheSkyMapMoved) {
    ConvertLights();

    KVyxObject* portal = SceneObject("Window Portal Light", KVyxLight::ClassId);
    ASSERT_NE(portal, nullptr);
    ExpectPropertiesOf("DaylightPortal", portal);
    EXPECT_EQ(portal->GetImplementationCount(), 1);
    // A portal is not a photometric light.
    EXPECT_FALSE(portal->FindProperty("intensityValue", true).IsValid());

    EXPECT_DOUBLE_EQ(ReadDouble(portal, "multiplier"), 2.0);
    EXPECT_EQ(ReadDouble4(portal, "tint_color"), (std::vector<double>{1.0, 0.95, 0.9, 1.0}));
    EXPECT_TRUE(ReadBool(portal, "reverse", false));
    EXPECT_FALSE(ReadBool(portal, "shadows", true));
    EXPECT_DOUBLE_EQ(ReadDouble(portal, "length"), 120.0);
    // Cut-off 1 with the flag set: minus one over pi.
    EXPECT_NEAR(ReadFloat(portal, "cutoff_threshold"), -0.3183099f, 1e-6);
    // Mode 1: a custom environment, looked up with final-gather rays.
    EXPECT_TRUE(ReadBool(portal, "use_custom_environment", false));
    EXPECT_TRUE(ReadBool(portal, "lookup_using_fg_rays", false));

    KVyxObject* skyMap = SceneObject("Sky Map", KVyxTexture::ClassId);
    ASSERT_NE(skyMap, nullptr);
    const KVyxProperty environment = portal->FindProperty("custom_environment", true);
    ASSERT_EQ(environment.GetSrcObjectCount(), 1);
    EXPECT_EQ(environment.GetSrcObject(0), skyMap);
    EXPECT_EQ(portal->FindPropertyHierarchical("Dunmo|TexSkyParams|map", true).GetSrcObjectCount(),
              0);
}

TEST_F(SampleLightConversionTest, CompassIsRemovedAndTheEnvironmentGetsTheSunAndSky) {
    KVyxObject* environment = SceneObject("Environment", KVyxEnvironment::ClassId);
    ASSERT_NE(environment, nullptr);
    EXPECT_FALSE(environment->FindProperty("sun_direction", true).IsValid());

    ConvertLights();

    for (const char* node : {"Compass001", "Daylight001", "Sun001", "Sky001"}) {
        EXPECT_EQ(SceneObject(node, KVyxNode::ClassId), nullptr) << node;
    }
    // The scene's environment is filled; none is made beside it.
    EXPECT_EQ(SceneObject("Environment", KVyxEnvironment::ClassId), environment);
    EXPECT_EQ(scene->GetSrcObjectCount(KVyxEnvironment::ClassId), 1);
    ExpectPropertiesOf("SunAndSky", environment);
    EXPECT_EQ(environment->GetImplementationCount(), 1);
    // The rest of the scene is still there.
    EXPECT_NE(SceneObject("Wall", KVyxNode::ClassId), nullptr);
}

TEST_F(SampleLightConversionTest, ExposureControlBecomesAToneMapper) {
    ConvertLights();

    const kVyxClassId toneMapperClass = manager->FindClass("KVyxImageProcessSimpleToneMapper");
    ASSERT_TRUE(toneMapperClass.IsValid());
    ASSERT_EQ(scene->GetSrcObjectCount(toneMapperClass), 1);
    KVyxObject* toneMapper = scene->GetSrcObject(toneMapperClass, 0);
    ASSERT_NE(toneMapper, nullptr);
    EXPECT_STREQ(toneMapper->GetName(), "Photographic Exposure Control");
    EXPECT_TRUE(toneMapper->Is(KVyxImageProcess::ClassId));

    // f/8 at 1/125 s on ISO 100: log2(8 * 8 * 125).
    EXPECT_NEAR(ReadDouble(toneMapper, "ExposureValue"), std::log2(8000.0), 1e-5);
    EXPECT_DOUBLE_EQ(ReadDouble(toneMapper, "Highlights"), 0.3);
    EXPECT_DOUBLE_EQ(ReadDouble(toneMapper, "Midtones"), 1.0);  // gamma 2.2 / 2.2
    EXPECT_DOUBLE_EQ(ReadDouble(toneMapper, "Shadows"), 0.25);
    EXPECT_DOUBLE_EQ(ReadDouble(toneMapper, "WhitePoint"), 5600.0);
    EXPECT_DOUBLE_EQ(ReadDouble(toneMapper, "Saturation"), 1.1);
}

TEST_F(SampleLightConversionTest, MaterialsThenLightsConvertsBoth) {
    // What the tool's convert does: material replacement first, then lights and exposure.
    Upgrade();
    ConvertLights();

    KVyxObject* wallBrick = SceneObject("Wall Brick", KVyxSurfaceMaterial::ClassId);
    ASSERT_NE(wallBrick, nullptr);
    EXPECT_TRUE(wallBrick->FindProperty("generic_diffuse", true).IsValid());
    // Materials are not lights: the light walk passes them by.
    EXPECT_FALSE(wallBrick->FindProperty("intensityValue", true).IsValid());
    EXPECT_DOUBLE_EQ(
        ReadDouble(SceneObject("Ceiling Lamp Light", KVyxLight::ClassId), "intensityValue"), 750.0);
    EXPECT_EQ(SceneObject("Compass001", KVyxNode::ClassId), nullptr);
    EXPECT_EQ(scene->GetSrcObjectCount(manager->FindClass("KVyxImageProcessSimpleToneMapper")), 1);
}

}  // namespace
}  // namespace data_test
