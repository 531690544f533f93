// SPDX-License-Identifier: Apache-2.0
#include <string>

#include <gtest/gtest.h>

#include "assets/AssetInstance.h"
#include "quenasset_converters/KVyxDunmoConverter.h"
#include "quenasset_converters/KVyxDunmoLightConverter.h"
#include "tests/app_conversion/LightLibraryFixture.h"
#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxExposureControl.h"
#include "vyx/KVyxImageProcessSimpleToneMapper.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxTexture.h"

namespace quenasset_converters {
namespace {

using namespace app_conversion_test;

// Checks the light converter's walk over whole scenes. Photometric lights and daylight portals
// receive properties and an implementation copy from asset library definitions, while daylight
// systems put sun and sky on an environment and are removed if their structure fits. The tests set
// up the library and the scene graph before calling Convert, then judge the outcome by marker
// properties, attached implementations and object counts. Many of the graphs are awkward on
// purpose: cycles, shared lights, very deep chains, and nodes destroyed while the walk is still
// below them.
class LightWalkTest : public LightLibraryTest {
protected:
    KVyxNode* Root() const { return scene->GetRootNode(); }
    // With a null parent the node belongs to the scene but hangs below nothing, so the walk meets
    // it only if a test connects it elsewhere.
    KVyxNode* NewNode(const std::string& name, KVyxNode* parent) {
        KVyxNode* node = KVyxNode::Create(scene, name.c_str());
        if (parent != nullptr)
            parent->AddChild(node);
        return node;
    }
    /// A node under `parent` carrying a new light of the same name.
    KVyxLight* NewLight(const std::string& name, KVyxNode* parent) {
        KVyxLight* light = KVyxLight::Create(scene, name.c_str());
        NewNode(name, parent)->SetNodeAttribute(light);
        return light;
    }
    static void AddPhotometricBlock(KVyxObject* object,
                                    const char* marker = "Dunmo|TPointParameters") {
        // The empty compound is enough for an object to be recognised as photometric; the settings
        // inside it are optional.
        MakePath(object, marker, DTCompound);
    }
    /// A daylight system with the removable structure under `parent`: the system node, a middle
    /// node and two photometric lights.
    KVyxNode* NewCompassRig(const std::string& name, KVyxNode* parent) {
        KVyxNode* compass = NewNode(name, parent);
        KVyxNode* middle = NewNode(name + " middle", compass);
        // Both lights would be converted as photometric if the walk reached them, which makes a
        // walk into the rig visible.
        AddPhotometricBlock(NewLight(name + " sun", middle));
        AddPhotometricBlock(NewLight(name + " sky", middle));
        return compass;
    }
    static bool IsGenericPhotometricLight(const KVyxObject* light) {
        // The definition brings the property with only its type's default value. The keyword
        // therefore shows that values were transferred too, not just that properties were copied.
        return ReadString(light, "keyword") == ":lights:dunmo";
    }
    static bool HasPortalProperties(const KVyxObject* light) {
        // Of the test definitions only the portal has this property, so its presence identifies a
        // portal conversion.
        return light->FindProperty("cutoff_threshold").IsValid();
    }
    /// Names of the implementations attached to `object`, joined by ",".
    static std::string ImplementationNames(const KVyxObject* object) {
        // A light converted twice lists the same name twice, so comparing with a single name also
        // checks that there was one conversion.
        std::string names;
        for (int i = 0; i < object->GetImplementationCount(); ++i) {
            if (!names.empty())
                names += ",";
            names += object->GetImplementation(i)->GetName();
        }
        return names;
    }
    /// True while the scene holds a node named `name`.
    bool Alive(const std::string& name) const {
        // Lights share the names of their nodes and can outlive them, so the search has to ask for
        // nodes only.
        return scene->FindSrcObject(KVyxCriteria::ObjectType(KVyxNode::ClassId), name.c_str()) !=
               nullptr;
    }

    KVyxDunmoLightConverter converter{*manager};
};

TEST_F(LightWalkTest, PhotometricLightWhoseBlockSitsOnItsNode) {
    NewLightLibrary();
    KVyxLight* light = NewLight("Downlight", Root());
    KVyxNode* node = light->GetNode();
    // The marker goes on the node and not on the light, so the walk has to look at a light's node
    // to recognise it.
    AddPhotometricBlock(node, "Dunmo|FLinearParameters");
    SetPath(node, "Dunmo|FLinearParameters|on", DTBool, false);
    SetPath(node, "Dunmo|FLinearParameters|intensity", DTDouble, 1200.0);

    converter.Convert(scene);

    // The light carries the generic light, filled from its node.
    EXPECT_TRUE(IsGenericPhotometricLight(light));
    EXPECT_FALSE(ReadBool(light, "on", true));
    EXPECT_DOUBLE_EQ(1200.0, ReadDouble(light, "intensityValue"));
    EXPECT_EQ("GenericPhotometricLight implementation", ImplementationNames(light));
    // The implementation is a copy that belongs to the scene, not the library's own object.
    EXPECT_EQ(scene, light->GetImplementation(0)->GetDocument());
    // The node itself is left as it was.
    EXPECT_FALSE(node->FindProperty("keyword").IsValid());
    EXPECT_EQ(0, node->GetImplementationCount());
}

TEST_F(LightWalkTest, LightThatIsBothPhotometricAndAPortalIsConvertedAsPhotometric) {
    NewLightLibrary();
    KVyxLight* light = NewLight("Both", Root());
    AddPhotometricBlock(light);
    AddPortalIdentity(light);
    KVyxLight* portalOnNode = NewLight("Portal on node", Root());
    AddPortalIdentity(portalOnNode->GetNode());
    SetPath(portalOnNode->GetNode(), "Dunmo|TexSkyParams|multiplier", DTDouble, 3.0);

    converter.Convert(scene);

    EXPECT_TRUE(IsGenericPhotometricLight(light));
    // The photometric check wins and the portal check is not applied on top, otherwise the light
    // would carry both sets of properties.
    EXPECT_FALSE(HasPortalProperties(light));
    EXPECT_EQ("GenericPhotometricLight implementation", ImplementationNames(light));

    EXPECT_TRUE(HasPortalProperties(portalOnNode));
    EXPECT_FALSE(IsGenericPhotometricLight(portalOnNode));
    EXPECT_DOUBLE_EQ(3.0, ReadDouble(portalOnNode, "multiplier"));
    EXPECT_EQ("DaylightPortal implementation", ImplementationNames(portalOnNode));
}

TEST_F(LightWalkTest, PortalWithAMapTexture) {
    NewLightLibrary();
    KVyxLight* portal = NewLight("Window portal", Root());
    AddPortalIdentity(portal);
    SetPath(portal, "Dunmo|TexSkyParams|mode", DTInteger, 1);
    KVyxProperty map = MakePath(portal, "Dunmo|TexSkyParams|map", DTReference);
    KVyxTexture* sky = KVyxTexture::Create(scene, "Sky map");
    map.ConnectSrcObject(sky);

    converter.Convert(scene);

    KVyxProperty environment = portal->FindProperty("custom_environment");
    ASSERT_EQ(1, environment.GetSrcObjectCount());
    EXPECT_EQ(sky, environment.GetSrcObject(0));
    // The texture is moved and not shared: once it is connected to the environment property, the
    // old map property has no source left.
    EXPECT_EQ(0, map.GetSrcObjectCount());
    EXPECT_TRUE(ReadBool(portal, "use_custom_environment", false));
    EXPECT_TRUE(ReadBool(portal, "lookup_using_fg_rays", false));
    EXPECT_EQ("DaylightPortal implementation", ImplementationNames(portal));
}

TEST_F(LightWalkTest, CompassRigWithTheExpectedStructureBecomesSunAndSky) {
    NewLightLibrary();
    KVyxEnvironment* environment = KVyxEnvironment::Create(scene, "Scene environment");
    NewCompassRig("Compass", Root());
    // Siblings after the rig are still visited once the rig has left the list.
    KVyxLight* after = NewLight("After the rig", Root());
    AddPhotometricBlock(after);
    // Counted after the whole set-up, so the difference is due to Convert alone. The lights' own
    // objects are not part of the loss, only the nodes that held them.
    const int objectsBefore = manager->GetObjectCount();

    converter.Convert(scene);

    for (const char* name : {"Compass", "Compass middle", "Compass sun", "Compass sky"}) {
        EXPECT_FALSE(Alive(name)) << name;
    }
    EXPECT_TRUE(environment->FindProperty("haze").IsValid());
    EXPECT_EQ("SunAndSky implementation", ImplementationNames(environment));
    EXPECT_TRUE(IsGenericPhotometricLight(after));
    // Four nodes gone; two implementation copies made (environment, light); no new environment.
    EXPECT_EQ(objectsBefore - 4 + 2, manager->GetObjectCount());
}

TEST_F(LightWalkTest, CompassRigWithOtherStructureStaysAndIsNotDescendedInto) {
    NewLightLibrary();
    KVyxEnvironment* environment = KVyxEnvironment::Create(scene, "Scene environment");
    KVyxNode* compass = NewNode("SunCOMPASSRig", Root());
    KVyxNode* middle = NewNode("Middle", compass);
    KVyxLight* sun = NewLight("Sun", middle);
    AddPhotometricBlock(sun);
    // The middle node has two children as expected, but this one carries no light, so the
    // structure does not fit and the rig stays.
    NewNode("Not a light", middle);

    converter.Convert(scene);

    EXPECT_TRUE(Alive("SunCOMPASSRig"));
    EXPECT_TRUE(Alive("Middle"));
    // The sun carries a photometric block and is still unconverted, so the walk stops at a
    // daylight system even when it leaves it in place.
    EXPECT_FALSE(IsGenericPhotometricLight(sun));
    EXPECT_EQ(0, sun->GetImplementationCount());
    // The environment is filled whether or not the system's nodes can be removed.
    EXPECT_EQ("SunAndSky implementation", ImplementationNames(environment));
}

TEST_F(LightWalkTest, EveryDaylightSystemMetInASceneWithoutEnvironmentMakesOne) {
    NewLightLibrary();
    // Bare nodes are daylight systems by name, but without the removable structure they stay in
    // the scene.
    NewNode("Compass", Root());
    NewNode("compass002", Root());

    converter.Convert(scene);

    // Each made environment carries its own copy of the sun-and-sky implementation.
    std::vector<const KVyxObject*> environments;
    // The new environments are not connected to the scene, so they are found backwards: from each
    // implementation copy in the scene to the environment that holds it.
    for (int i = 0; i < scene->GetSrcObjectCount(KVyxImplementation::ClassId); ++i) {
        const KVyxObject* copy = scene->GetSrcObject(KVyxImplementation::ClassId, i);
        if (std::string(copy->GetName()) != "SunAndSky implementation")
            continue;
        const KVyxObject* owner = copy->GetDstObject(KVyxEnvironment::ClassId, 0);
        ASSERT_NE(nullptr, owner);
        EXPECT_STREQ("Default Sun And Sky", owner->GetName());
        EXPECT_TRUE(owner->FindProperty("sky_multiplier").IsValid());
        environments.push_back(owner);
    }
    ASSERT_EQ(2u, environments.size());
    // Two systems in one run give two separate environments; the first one made is not reused for
    // the second.
    EXPECT_NE(environments[0], environments[1]);
    // They are not connected to the scene.
    EXPECT_EQ(0, scene->GetSrcObjectCount(KVyxEnvironment::ClassId));
}

TEST_F(LightWalkTest, DaylightSystemsMakeEnvironmentsEvenWithoutTheSunAndSkyDefinition) {
    AssetLibrary* library = NewLibrary("Lights");
    AddDefinition(*library, "GenericPhotometricLight", "lightappearance",
                  kGenericPhotometricLightProperties);
    NewNode("Compass", Root());
    NewNode("Compass001", Root());
    const int objectsBefore = manager->GetObjectCount();

    converter.Convert(scene);

    // The two extra objects are the environments themselves. Without a definition there is no
    // implementation to copy.
    EXPECT_EQ(objectsBefore + 2, manager->GetObjectCount());
    EXPECT_EQ(0, scene->GetSrcObjectCount(KVyxEnvironment::ClassId));
}

TEST_F(LightWalkTest, SourcesConnectedToAParentDuringAVisitAreVisitedToo) {
    AssetLibrary* library = NewLibrary("Lights");
    AddDefinition(*library, "GenericPhotometricLight", "lightappearance",
                  kGenericPhotometricLightProperties);
    AssetDefinition* sunAndSky =
        AddDefinition(*library, "SunAndSky", "environment", kSunAndSkyProperties);
    // A lamp reached only through the sun-and-sky implementation: its scene copy shares the
    // original's sources.
    KVyxLight* lamp = KVyxLight::Create(manager.get(), "Lamp behind the sky");
    AddPhotometricBlock(lamp);
    sunAndSky->GetImplementation(0)->ConnectSrcObject(lamp);
    // The environment is walked; its daylight system gives it the implementation copy, which
    // joins the environment's sources while the walk is among them.
    KVyxEnvironment* environment = KVyxEnvironment::Create(scene, "Sky");
    Root()->ConnectSrcObject(environment);
    // The system is a source of the environment itself, so the implementation copy is added while
    // the walk is going through that very list. A source count taken once at the start would miss
    // the copy, and the lamp behind it.
    environment->ConnectSrcObject(KVyxNode::Create(scene, "Compass"));

    converter.Convert(scene);

    // Without the copy there is no path to the lamp, so the next check would say nothing about the
    // walk.
    ASSERT_EQ("SunAndSky implementation", ImplementationNames(environment));
    EXPECT_TRUE(IsGenericPhotometricLight(lamp));
}

TEST_F(LightWalkTest, SceneWithACycleIsWalkedOnce) {
    NewLightLibrary();
    KVyxNode* a = NewNode("A", Root());
    KVyxNode* b = NewNode("B", a);
    b->ConnectSrcObject(a);  // A is its own ancestor through B
    b->ConnectSrcObject(b);  // and B its own source
    KVyxLight* light = NewLight("Light in the loop", b);
    AddPhotometricBlock(light);

    converter.Convert(scene);

    EXPECT_TRUE(IsGenericPhotometricLight(light));
    // The loops add no second path to the light: the walk turns back when it meets an object
    // already on its current path.
    EXPECT_EQ(1, light->GetImplementationCount());
}

TEST_F(LightWalkTest, LightThatLiesOnACycleIsConvertedOnce) {
    NewLightLibrary();
    // The light is its node's source and the node the light's: node -> light -> node.
    KVyxLight* own = NewLight("Own loop", Root());
    AddPhotometricBlock(own);
    // The test means something only if the connection that closes the loop is accepted.
    ASSERT_TRUE(own->ConnectSrcObject(own->GetNode()));
    // A longer one: A -> light -> B -> A.
    KVyxNode* a = NewNode("A", Root());
    KVyxLight* longer = KVyxLight::Create(scene, "Longer loop");
    AddPhotometricBlock(longer);
    KVyxNode* b = KVyxNode::Create(scene, "B");
    a->ConnectSrcObject(longer);
    longer->ConnectSrcObject(b);
    b->ConnectSrcObject(a);

    converter.Convert(scene);

    for (const KVyxLight* light : {own, longer}) {
        EXPECT_TRUE(IsGenericPhotometricLight(light)) << light->GetName();
        EXPECT_EQ("GenericPhotometricLight implementation", ImplementationNames(light))
            << light->GetName();
    }
}

TEST_F(LightWalkTest, ConvertingAConvertedSceneAgainChangesNothing) {
    NewLightLibrary();
    KVyxLight* photometric = NewLight("Photometric", Root());
    AddPhotometricBlock(photometric);
    KVyxLight* portal = NewLight("Portal", Root());
    AddPortalIdentity(portal);
    // A daylight system that is not removed is met by every conversion: in a scene with an
    // environment, and in one without.
    KVyxEnvironment* environment = KVyxEnvironment::Create(scene, "Scene environment");
    NewNode("Compass", Root());
    // The second scene has no environment, so its daylight system causes one to be made, which is
    // the case most likely to add objects on every run.
    KVyxScene* bare = KVyxScene::Create(manager.get(), "Without environment");
    bare->GetRootNode()->AddChild(KVyxNode::Create(bare, "Compass"));

    converter.Convert(scene);
    converter.Convert(bare);
    ASSERT_TRUE(IsGenericPhotometricLight(photometric));
    ASSERT_EQ("SunAndSky implementation", ImplementationNames(environment));
    // Changed since: a second conversion must not put the conversion's values back.
    SetTop(photometric, "intensityValue", DTDouble, 42.0);
    // Taken after the first conversions, so it already includes the copies and the environment
    // they made.
    const int objects = manager->GetObjectCount();

    converter.Convert(scene);
    converter.Convert(bare);

    EXPECT_EQ("GenericPhotometricLight implementation", ImplementationNames(photometric));
    EXPECT_EQ("DaylightPortal implementation", ImplementationNames(portal));
    EXPECT_EQ("SunAndSky implementation", ImplementationNames(environment));
    // The light still has its photometric block, so only recognising it as already converted keeps
    // 42 from being overwritten.
    EXPECT_DOUBLE_EQ(42.0, ReadDouble(photometric, "intensityValue"));
    EXPECT_EQ(objects, manager->GetObjectCount()) << "no copy, no environment made";
}

TEST_F(LightWalkTest, LightSharedByTwoNodesIsConvertedOncePerPath) {
    NewLightLibrary();
    KVyxLight* shared = NewLight("Shared", Root());
    AddPhotometricBlock(shared);
    // The light now hangs below two nodes, which gives the walk two separate paths to it.
    NewNode("Second holder", Root())->SetNodeAttribute(shared);
    ASSERT_EQ(2, shared->GetNodeCount());

    converter.Convert(scene);

    EXPECT_TRUE(IsGenericPhotometricLight(shared));
    // One copy is attached per path, so the walk does not remember finished objects within a run.
    // Only objects on the current path are held back, and a lasting list of visited objects would
    // change this count.
    EXPECT_EQ(2, shared->GetImplementationCount());
}

TEST_F(LightWalkTest, LibraryWithoutTheLightDefinitionsLeavesLightsButWalksOn) {
    AssetLibrary* library = NewLibrary("Materials");
    // The right name under another asset type does not count.
    AddDefinition(*library, "GenericPhotometricLight", "material", kSunAndSkyProperties);
    KVyxLight* light = NewLight("Photometric", Root());
    AddPhotometricBlock(light);
    KVyxLight* portal = NewLight("Portal", Root());
    AddPortalIdentity(portal);
    KVyxNode* lightNode = light->GetNode();
    // Placed below the photometric light's node, so the rig is removed only if the walk goes on
    // past a light it could not convert.
    NewCompassRig("Compass below", lightNode);
    const int propertiesBefore = light->GetPropertyCount();

    converter.Convert(scene);

    // With no matching definition the light must gain no properties at all, not even part of a
    // set.
    EXPECT_EQ(propertiesBefore, light->GetPropertyCount());
    EXPECT_EQ(0, light->GetImplementationCount());
    EXPECT_FALSE(HasPortalProperties(portal));
    EXPECT_FALSE(Alive("Compass below"));  // reached and removed below the unconverted light
}

TEST_F(LightWalkTest, DefinitionNameDiffersOnlyInLetterCase) {
    AssetLibrary* library = NewLibrary("Lights");
    // The name is matched without regard to case, and the implementation copy keeps the library's
    // spelling.
    AddDefinition(*library, "GENERICphotometriclight", "lightappearance",
                  kGenericPhotometricLightProperties);
    KVyxLight* light = NewLight("Light", Root());
    AddPhotometricBlock(light);

    converter.Convert(scene);

    EXPECT_TRUE(IsGenericPhotometricLight(light));
    EXPECT_EQ("GENERICphotometriclight implementation", ImplementationNames(light));
}

TEST_F(LightWalkTest, AssetInstancesAreNotDescendedInto) {
    AssetLibrary* library = NewLightLibrary();
    AssetLibraryBuilder builder(*library);
    morvane::platform::assets::AssetInstance* instance =
        builder.CreateInstance(*library->definitionAt(0));
    ASSERT_NE(nullptr, instance);
    Root()->ConnectSrcObject(instance);
    // The rig has no parent, so the instance is the only way to it. If it survives, the walk did
    // not go below the instance.
    KVyxNode* compass = NewCompassRig("Compass", nullptr);
    instance->ConnectSrcObject(compass);

    converter.Convert(scene);

    EXPECT_TRUE(Alive("Compass"));
    EXPECT_FALSE(instance->FindProperty("keyword").IsValid() &&
                 IsGenericPhotometricLight(instance));
    // Gives back the reference to the instance, since TearDown checks that none is outstanding.
    instance->release();
}

TEST_F(LightWalkTest, DaylightSystemWhoseNodesAreOnTheCurrentPath) {
    NewLightLibrary();
    // Walk order: root, middle, sun, compass; the compass's structure takes the middle and sun
    // nodes with it, which the walk is still below.
    KVyxNode* compass = NewNode("Compass", nullptr);
    KVyxNode* middle = NewNode("Middle", compass);
    KVyxLight* sun = NewLight("Sun", middle);
    NewLight("Sky", middle);
    Root()->ConnectSrcObject(middle);
    // Closes the route to the system node. When the walk arrives there, the middle node and the
    // sun's node are both on its current path, and deleting the system destroys them.
    sun->GetNode()->ConnectSrcObject(compass);
    // The root's next source after the destroyed branch. It is converted only if the walk can pick
    // up at the root without touching the destroyed nodes.
    KVyxLight* after = NewLight("After", Root());
    AddPhotometricBlock(after);

    converter.Convert(scene);

    for (const char* name : {"Compass", "Middle", "Sun", "Sky"})
        EXPECT_FALSE(Alive(name)) << name;
    EXPECT_TRUE(IsGenericPhotometricLight(after));
}

TEST_F(LightWalkTest, DaylightSystemListingItselfAsOneOfItsLights) {
    NewLightLibrary();
    KVyxNode* compass = NewNode("Compass", Root());
    compass->SetNodeAttribute(KVyxLight::Create(scene, "Compass light"));
    KVyxNode* middle = NewNode("Middle", compass);
    // The system node carries a light and becomes a child of its own middle node, so it counts as
    // one of the two lights. Deletion then meets it twice, as the system and as a light, and must
    // destroy it only once.
    middle->ConnectSrcObject(compass);
    NewLight("Sky", middle);
    ASSERT_EQ(2, middle->GetChildCount());

    converter.Convert(scene);

    for (const char* name : {"Compass", "Middle", "Sky"})
        EXPECT_FALSE(Alive(name)) << name;
}

TEST_F(LightWalkTest, VeryDeepNodeChainIsWalkedWithoutTheCallStack) {
    NewLightLibrary();
    KVyxNode* parent = Root();
    // A walk that used one call per level would need 200000 nested calls, far more than a usual
    // stack holds. Pending work has to be kept in memory the walk manages itself.
    for (int depth = 0; depth < 200000; ++depth) {
        KVyxNode* node = KVyxNode::Create(scene, "Link");
        parent->ConnectSrcObject(node);
        parent = node;
    }
    KVyxLight* light = KVyxLight::Create(scene, "Deepest light");
    AddPhotometricBlock(light);
    parent->ConnectSrcObject(light);

    converter.Convert(scene);

    EXPECT_TRUE(IsGenericPhotometricLight(light));
}

TEST_F(LightWalkTest, WholeSceneThroughTheFacade) {
    NewLightLibrary();
    KVyxLight* spot = NewLight("Spot", Root());
    AddPhotometricBlock(spot);
    SetPath(spot, "Dunmo|TPointParameters|BlockID_0_ParameterID_1", DTInteger, 1);
    // The angle is given in degrees and stored on the light in radians: 30 × π / 180 is about
    // 0.5235988.
    SetPath(spot, "Dunmo|TPointSpotlight|hotSpot", DTDouble, 30.0);
    KVyxLight* portal = NewLight("Portal", Root());
    AddPortalIdentity(portal);
    NewCompassRig("Compass", Root());
    KVyxEnvironment* environment = KVyxEnvironment::Create(scene, "Sky");
    KVyxExposureControl* exposure = KVyxExposureControl::Create(scene, "Exposure");
    // The same camera settings as in the exposure tests: 8² × 125 × 100 / 100 = 8000, and
    // log2(8000) is about 12.9658.
    SetPath(exposure, "Dunmo|p|exposure_mode", DTInteger, 1);
    SetPath(exposure, "Dunmo|p|f_stop", DTDouble, 8.0);
    SetPath(exposure, "Dunmo|p|shutter_speed", DTDouble, 125.0);
    SetPath(exposure, "Dunmo|p|film_isoUI", DTDouble, 100.0);

    // No image process is passed and the scene has none, so the exposure step has to make the tone
    // mapper that is looked up below.
    KVyxDunmoConverter(*manager).Convert(scene, nullptr);

    EXPECT_TRUE(IsGenericPhotometricLight(spot));
    EXPECT_FLOAT_EQ(0.5235988f, ReadFloat(spot, "hotSpot"));
    EXPECT_TRUE(HasPortalProperties(portal));
    EXPECT_FALSE(Alive("Compass"));
    EXPECT_EQ("SunAndSky implementation", ImplementationNames(environment));
    ASSERT_EQ(1, scene->GetSrcObjectCount(KVyxImageProcessSimpleToneMapper::ClassId));
    const KVyxObject* toneMapper =
        scene->GetSrcObject(KVyxImageProcessSimpleToneMapper::ClassId, 0);
    EXPECT_NEAR(12.9658, ReadDouble(toneMapper, "ExposureValue"), 1e-4);
}

}  // namespace
}  // namespace quenasset_converters
