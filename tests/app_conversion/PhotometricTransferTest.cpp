// SPDX-License-Identifier: Apache-2.0
#include <cmath>

#include <gtest/gtest.h>

#include "tests/app_conversion/AppConversionTestSupport.h"
#include "tests/app_conversion/LightConverterTestAccess.h"
#include "tests/app_conversion/LightDefinitions.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxXMatrix.h"

namespace quenasset_converters {
namespace {

using Access = KVyxDunmoLightConverterTestAccess;
using namespace app_conversion_test;

// Compared as one whole string. The two literals are joined at compile time, so the first must
// keep its trailing slash.
constexpr const char* kThumbnail =
    "U:/dev/VYXMain/Assets/Materials/Content/Lights/GenericPhotometricLight/"
    "genericphotometriclight.png";

// Runs the whole photometric transfer and checks what arrives on the destination light. The
// constructor gives that light its destination properties and fills some with sentinels, so a test
// can tell a value that was overwritten from one that was left alone. Each test then puts Dunmo
// parameters on a source, which may be a node or the light itself, runs the transfer and reads the
// destination back.
class PhotometricTransferTest : public SceneTest {
protected:
    // The light and converter members, though declared further down, are initialised before this
    // body runs. AddProperties has to come first, because the lines after it look up the
    // properties it adds.
    PhotometricTransferTest() {
        AddProperties(light, kGenericPhotometricLightProperties);
        // Values a conversion must either overwrite or leave alone.
        light->FindProperty("lightobjectareatype").Set(&kSentinelInt, eVyxInt);
        light->FindProperty("on").Set(&kTrue, eVyxBool);
        light->FindProperty("shadowDensity").Set(&kSentinelDouble, eVyxDouble);
        light->FindProperty("contrast").Set(&kSentinelDouble, eVyxDouble);
        light->FindProperty("distribution").Set(&kSentinelInt, eVyxInt);
        light->FindProperty("shadowColMap").Set(&kMapName, eVyxString);
        light->FindProperty("projMap").Set(&kMapName, eVyxString);
        light->FindProperty("intensityUnits").Set(&kSentinelInt, eVyxInt);
        // Three items with the first set to true: the transfer has to shrink the array to one item
        // and turn that item to false, so both changes can be seen.
        KVyxProperty exclusions = light->FindProperty("exclusionList");
        exclusions.SetArraySize(3, true);
        exclusions.GetArrayItem(0).Set(&kTrue, eVyxBool);
    }

    // Starts from -1 in each component, which no expected colour contains, so a read that leaves
    // the value unwritten cannot match.
    vyxDouble3 ReadColor3(const char* name) const {
        vyxDouble3 value(-1, -1, -1);
        light->FindProperty(name).Get(&value, eVyxDouble3);
        return value;
    }

    // The sentinels must differ from the results the tests expect after a write. The integers
    // written are 0, 1 or 3, so 42 can only mean that the property was left alone.
    static constexpr int kSentinelInt = 42;
    static constexpr double kSentinelDouble = 42.5;
    // Set takes the address of a value, so even a plain true needs a named constant.
    static constexpr bool kTrue = true;
    inline static const KString kMapName{"maps/gobo.png"};

    // Members are initialised in declaration order after the base class, so scene and manager must
    // be ready once the SceneTest constructor has finished.
    KVyxLight* light = KVyxLight::Create(scene, "Light");
    KVyxDunmoLightConverter converter{*manager};
};

// Source and destination are different objects here: the parameters sit on the node, while the
// results go to the light attached to it.
TEST_F(PhotometricTransferTest, FillsEveryValueFromAFullParameterBlock) {
    KVyxNode* node = KVyxNode::Create(scene, "LightNode");
    node->SetNodeAttribute(light);
    MakePath(node, "Dunmo|FLinearParameters", DTCompound);
    // Distribution 1 makes this a spotlight, so the cone angles below are converted while the
    // profile name and web transform keep their empty and identity values.
    SetPath(node, "Dunmo|FLinearParameters|BlockID_0_ParameterID_1", DTInteger, 1);
    SetPath(node, "Dunmo|FLinearParameters|on", DTBool, false);
    SetPath(node, "Dunmo|FLinearParameters|castShadows", DTBool, true);
    // Source colours have four components and the destination takes the first three. The filter's
    // fourth component, 0.5, must not scale the others: 0.9, 0.8, 0.7 arrive unchanged.
    SetPath(node, "Dunmo|FLinearParameters|rgb", DTColor4, vyxDouble4(1, 0.5, 0.25, 1));
    SetPath(node, "Dunmo|FLinearParameters|rgbFilter", DTColor4, vyxDouble4(0.9, 0.8, 0.7, 0.5));
    SetPath(node, "Dunmo|FLinearParameters|intensity", DTDouble, 1500.0);
    SetPath(node, "Dunmo|FLinearParameters|useMultiplier", DTBool, true);
    // A percentage, applied because useMultiplier is true: 1500 * 50 / 100 gives the 750 expected
    // in intensityValue.
    SetPath(node, "Dunmo|FLinearParameters|multiplier", DTDouble, 50.0);
    SetPath(node, "Dunmo|FLinearShadows|atmosShadows", DTBool, true);
    // Opacity and colour amount are percentages and arrive divided by 100, as 0.75 and 0.2. The
    // shadowMultiplier below is copied as it is, 0.6 to shadowDensity.
    SetPath(node, "Dunmo|FLinearShadows|atmosOpacity", DTDouble, 75.0);
    SetPath(node, "Dunmo|FLinearShadows|atmosColorAmt", DTDouble, 20.0);
    SetPath(node, "Dunmo|FLinearShadows|shadowMultiplier", DTDouble, 0.6);
    SetPath(node, "Dunmo|FLinearShadows|shadowColorMapEnable", DTBool, true);
    SetPath(node, "Dunmo|FLinearShadows|shadowColor", DTColor4, vyxDouble4(0.1, 0.2, 0.3, 1));
    SetPath(node, "Dunmo|FLinearSpotlight|hotSpot", DTDouble, 30.0);
    SetPath(node, "Dunmo|FLinearSpotlight|falloff", DTDouble, 45.0);
    SetPath(node, "Dunmo|FLinearExtParameters|contrast", DTDouble, 10.0);
    SetPath(node, "Dunmo|FLinearExtParameters|softenDiffuseEdge", DTDouble, 5.0);
    SetPath(node, "Dunmo|FLinearExtParameters|projector", DTBool, true);
    SetPath(node, "Dunmo|FLinearExtParameters|affectDiffuse", DTBool, true);
    SetPath(node, "Dunmo|FLinearExtParameters|affectSpecular", DTBool, false);
    SetPath(node, "Dunmo|FLinearExtParameters|ambientOnly", DTBool, true);

    Access::PhotometricTransferPropertyValues(converter, node, light);

    EXPECT_EQ(0, ReadInt(light, "lightobjectareatype"));
    EXPECT_DOUBLE_EQ(1.0, ReadDouble(light, "lightobjectexponent"));
    // In each ReadBool call the last argument is the opposite of the expected value, so getting
    // that argument back fails the check.
    EXPECT_TRUE(ReadBool(light, "lightobjectvisible", false));
    EXPECT_EQ(1, ReadInt(light, "distribution"));
    EXPECT_EQ(":lights:dunmo", ReadString(light, "keyword"));
    EXPECT_EQ("Generic Photometric Light", ReadString(light, "description"));
    EXPECT_EQ(kThumbnail, ReadString(light, "thumbnail"));
    // Has the same value as the distribution: 1 here, and 3 in the web test.
    EXPECT_EQ(1, ReadInt(light, "lightobjecttype"));
    EXPECT_FALSE(ReadBool(light, "on", true));
    EXPECT_TRUE(ReadBool(light, "shadowOn", false));
    EXPECT_EQ(vyxDouble3(1, 0.5, 0.25), ReadColor3("rgbLightColor"));
    EXPECT_EQ(1, ReadInt(light, "lightColorUnits"));
    EXPECT_EQ(vyxDouble3(0.9, 0.8, 0.7), ReadColor3("filterColor"));
    EXPECT_DOUBLE_EQ(750.0, ReadDouble(light, "intensityValue"));
    EXPECT_EQ(0, ReadInt(light, "intensityUnits"));
    EXPECT_TRUE(ReadBool(light, "atmosShadowOn", false));
    EXPECT_DOUBLE_EQ(0.75, ReadDouble(light, "atmosShadowOpacity"));
    EXPECT_DOUBLE_EQ(0.2, ReadDouble(light, "atmosShadowColAmnt"));
    EXPECT_DOUBLE_EQ(0.6, ReadDouble(light, "shadowDensity"));
    EXPECT_TRUE(ReadBool(light, "useShadowColMap", false));
    EXPECT_EQ(vyxDouble3(0.1, 0.2, 0.3), ReadColor3("shadowCol"));
    // The constructor stored a map name here, and the transfer must empty it even though
    // useShadowColMap is turned on. projMap is treated the same way while projMapOn is true.
    EXPECT_EQ("", ReadString(light, "shadowColMap"));
    // Compared exactly, so the conversion from 30 degrees has to round to this very float.
    EXPECT_EQ(0.5235988f, ReadFloat(light, "hotSpot"));
    EXPECT_EQ(0.7853982f, ReadFloat(light, "fallOff"));
    EXPECT_EQ("", ReadString(light, "lightProfileFileName"));
    vyxDouble44 webTransform;
    light->FindProperty("webTransform").Get(&webTransform, eVyxDouble4x4);
    const KVyxXMatrix identity;
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(vyxDouble4(identity.GetRow(row)), webTransform[row]) << row;
    }
    EXPECT_TRUE(ReadBool(light, "webHasSymmetry", false));
    EXPECT_DOUBLE_EQ(10.0, ReadDouble(light, "contrast"));
    EXPECT_DOUBLE_EQ(5.0, ReadDouble(light, "softDiffEdges"));
    EXPECT_TRUE(ReadBool(light, "projMapOn", false));
    EXPECT_EQ("", ReadString(light, "projMap"));
    EXPECT_TRUE(ReadBool(light, "diffuse", false));
    EXPECT_FALSE(ReadBool(light, "specular", true));
    EXPECT_TRUE(ReadBool(light, "ambientOnly", false));
    // None of the parameters set above holds this value or the meterScale one; the transfer
    // supplies both itself.
    EXPECT_EQ(3.1415927f, ReadFloat(light, "physicalScale"));
    EXPECT_EQ(0.0254f, ReadFloat(light, "meterScale"));
    KVyxProperty exclusions = light->FindProperty("exclusionList");
    // An assertion rather than an expectation, because the lines below read item 0 and make sense
    // only if it exists.
    ASSERT_EQ(1, exclusions.GetArraySize());
    // Starts as true so that the final check passes only if Get really writes false.
    bool item = true;
    EXPECT_TRUE(exclusions.GetArrayItem(0).Get(&item, eVyxBool));
    EXPECT_FALSE(item);
}

// The light is both source and destination, so the transfer reads and writes the same object.
// Distribution 3 selects the web parameters.
TEST_F(PhotometricTransferTest, WebDistributionWritesTheProfileAndItsRotation) {
    MakePath(light, "Dunmo|TPointParameters", DTCompound);
    SetPath(light, "Dunmo|TPointParameters|BlockID_0_ParameterID_1", DTInteger, 3);
    SetPath(light, "Dunmo|TPointWeb|xRotation", DTDouble, 10.0);
    SetPath(light, "Dunmo|TPointWeb|yRotation", DTDouble, 20.0);
    SetPath(light, "Dunmo|TPointWeb|zRotation", DTDouble, 30.0);
    SetPath(light, "Dunmo|TPointWeb|webFile", DTString, KString("webs/cone.ies"));

    Access::PhotometricTransferPropertyValues(converter, light, light);

    EXPECT_EQ(3, ReadInt(light, "distribution"));
    EXPECT_EQ(3, ReadInt(light, "lightobjecttype"));
    EXPECT_EQ("webs/cone.ies", ReadString(light, "lightProfileFileName"));
    KVyxXMatrix expected;
    // The angles go in as stored, in x, y, z order with 0 as the fourth component. Three different
    // values make a swapped axis show up.
    expected.SetR(KVyxVector4(10.0, 20.0, 30.0, 0.0));
    vyxDouble44 webTransform;
    light->FindProperty("webTransform").Get(&webTransform, eVyxDouble4x4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(vyxDouble4(expected.GetRow(row)), webTransform[row]) << row;
    }
    // Shows that the expected rotation differs from the identity, so the loop above could not pass
    // on a transform that was simply reset.
    EXPECT_NE(vyxDouble4(KVyxXMatrix().GetRow(0)), webTransform[0]);
    EXPECT_EQ(0.0f, ReadFloat(light, "hotSpot"));  // not a spotlight
}

TEST_F(PhotometricTransferTest, ParameterNamesHoldingBarsAreFoundWholeFirst) {
    // A source whose parameters are partly stored under whole names holding bars, as files may
    // name them: a whole name wins over the same path through the hierarchy, and parameters
    // found either way are all read.
    KVyxNode* node = KVyxNode::Create(scene, "LightNode");
    MakePath(node, "Dunmo|TPointParameters", DTCompound);
    // These two values are stored again below under whole names with different contents, so the
    // result tells which one was read: false and 1500 must win over true and 10. Contrast exists
    // just in the hierarchy and must still be found.
    SetPath(node, "Dunmo|TPointParameters|on", DTBool, true);
    SetPath(node, "Dunmo|TPointParameters|intensity", DTDouble, 10.0);
    SetPath(node, "Dunmo|TPointExtParameters|contrast", DTDouble, 3.0);
    SetTop(node, "Dunmo|TPointParameters|on", DTBool, false);
    SetTop(node, "Dunmo|TPointParameters|intensity", DTDouble, 1500.0);
    SetTop(node, "Dunmo|TPointShadows|atmosOpacity", DTDouble, 75.0);
    // The distribution is stored only under its whole name. The hot spot of 30 degrees comes out
    // as 0.5235988 only if both values are found this way, since another distribution would give
    // 0.
    SetTop(node, "Dunmo|TPointParameters|BlockID_0_ParameterID_1", DTInteger, 1);
    SetTop(node, "Dunmo|TPointSpotlight|hotSpot", DTDouble, 30.0);

    Access::PhotometricTransferPropertyValues(converter, node, light);

    EXPECT_FALSE(ReadBool(light, "on", true));
    EXPECT_DOUBLE_EQ(1500.0, ReadDouble(light, "intensityValue"));
    EXPECT_DOUBLE_EQ(0.75, ReadDouble(light, "atmosShadowOpacity"));
    EXPECT_DOUBLE_EQ(3.0, ReadDouble(light, "contrast"));
    EXPECT_EQ(1, ReadInt(light, "distribution"));
    EXPECT_EQ(0.5235988f, ReadFloat(light, "hotSpot"));
}

TEST_F(PhotometricTransferTest, EmptyBlockGetsFixedValuesAndReaderDefaultsOnly) {
    // The marker alone gives the transfer a base name, with no parameters beneath it.
    MakePath(light, "Dunmo|TAreaParameters", DTCompound);
    // Seeded so that the expected 0 proves a write: the spot angles are written even when the
    // source has no distribution.
    light->FindProperty("hotSpot").Set(&kSentinelDouble, eVyxDouble);

    Access::PhotometricTransferPropertyValues(converter, light, light);

    // Fixed values and the readers' defaults.
    EXPECT_EQ(0, ReadInt(light, "lightobjectareatype"));
    EXPECT_EQ(":lights:dunmo", ReadString(light, "keyword"));
    EXPECT_DOUBLE_EQ(1.0, ReadDouble(light, "intensityValue"));
    EXPECT_EQ(0, ReadInt(light, "intensityUnits"));
    EXPECT_EQ(0.0f, ReadFloat(light, "hotSpot"));
    EXPECT_EQ(0.0f, ReadFloat(light, "fallOff"));
    EXPECT_EQ("", ReadString(light, "lightProfileFileName"));
    EXPECT_EQ("", ReadString(light, "shadowColMap"));
    EXPECT_EQ("", ReadString(light, "projMap"));
    EXPECT_EQ(1, light->FindProperty("exclusionList").GetArraySize());
    // Transfers without a source leave the values as they were.
    EXPECT_EQ(kSentinelInt, ReadInt(light, "distribution"));
    EXPECT_TRUE(ReadBool(light, "on", false));
    EXPECT_DOUBLE_EQ(kSentinelDouble, ReadDouble(light, "shadowDensity"));
    EXPECT_DOUBLE_EQ(kSentinelDouble, ReadDouble(light, "contrast"));
}

// This light has no destination properties, so the value of "on" has nowhere to go and must be
// dropped without adding a property.
TEST_F(PhotometricTransferTest, MissingDestinationsAreNotCreated) {
    KVyxLight* bare = KVyxLight::Create(scene, "Bare");
    MakePath(bare, "Dunmo|TPointParameters", DTCompound);
    SetPath(bare, "Dunmo|TPointParameters|on", DTBool, true);
    // Counted after the source parameters are made, because they live on the same light and would
    // otherwise change the total.
    const int before = bare->GetPropertyCount();
    Access::PhotometricTransferPropertyValues(converter, bare, bare);
    EXPECT_EQ(before, bare->GetPropertyCount());
    // A null source or destination must simply return; there is no result to compare, so reaching
    // the end of the test is the check.
    Access::PhotometricTransferPropertyValues(converter, nullptr, light);
    Access::PhotometricTransferPropertyValues(converter, bare, nullptr);
}

}  // namespace
}  // namespace quenasset_converters
