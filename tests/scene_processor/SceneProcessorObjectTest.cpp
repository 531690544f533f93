// SPDX-License-Identifier: Apache-2.0
#include "SceneProcessorTestAccess.h"

#include "vyx/KVyxScene.h"

#include <gtest/gtest.h>

namespace {

using quenasset_converters::KVyxSceneProcessor;
using quenasset_converters::Module_ConvertersInit;
using quenasset_converters::Module_ConvertersRelease;
using quenasset_converters::SceneProcessorTestAccess;
using scene_processor_test::ManagerPtr;

// The name under which the module registers its class. The tests use it to look the class up in a
// manager and to occupy the name beforehand.
constexpr const char* kClassName = "KVYXSceneProcessor";
// Differs from the 0.0 that the reading variable starts with, so a value that was not copied is
// noticed.
constexpr double kMarker = 4.5;

// Gives each test its own manager but does not initialise the module. KVyxSceneProcessor::ClassId
// and the count of inits are not tied to that manager, so each test has to balance its inits with
// releases or the next one would start with a registered class.
class ModuleRegistration : public ::testing::Test {
protected:
    ManagerPtr manager{KVyxSdkManager::Create()};
};

// The count goes 1, 2, 1, 0: the first init registers the class, the second only counts, and the
// class is withdrawn when the last release reaches 0.
TEST_F(ModuleRegistration, IsCountedAndWithdrawnByTheLastRelease) {
    ASSERT_FALSE(KVyxSceneProcessor::ClassId.IsValid());

    EXPECT_TRUE(Module_ConvertersInit(manager.get()));
    const kVyxClassId registered = KVyxSceneProcessor::ClassId;
    ASSERT_TRUE(registered.IsValid());
    EXPECT_EQ(manager->FindClass(kClassName), registered);
    EXPECT_TRUE(registered.Is(KVyxObject::ClassId));

    EXPECT_TRUE(Module_ConvertersInit(manager.get()));
    EXPECT_EQ(KVyxSceneProcessor::ClassId, registered) << "a second init registers nothing";

    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_EQ(manager->FindClass(kClassName), registered) << "one init is still outstanding";

    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_FALSE(manager->FindClass(kClassName).IsValid());
    EXPECT_FALSE(KVyxSceneProcessor::ClassId.IsValid());

    // Registering again gives a new id.
    EXPECT_TRUE(Module_ConvertersInit(manager.get()));
    EXPECT_TRUE(KVyxSceneProcessor::ClassId.IsValid());
    // The old id is not reused, so code that kept it cannot mistake the new registration for the
    // earlier one.
    EXPECT_NE(KVyxSceneProcessor::ClassId, registered);
    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_FALSE(KVyxSceneProcessor::ClassId.IsValid());
}

TEST_F(ModuleRegistration, AHostCyclingTheModuleDoesNotGrowTheClassRegistry) {
    // A host that starts and stops the module with a fresh manager each time, as every input of
    // a fuzzing campaign does, and one that does so with the same manager.
    auto cycle = [this](int times) {
        for (int i = 0; i < times; ++i) {
            ManagerPtr fresh(KVyxSdkManager::Create());
            // Even rounds use a fresh manager and odd rounds the fixture's, so both kinds of host
            // take turns.
            KVyxSdkManager* host = i % 2 == 0 ? fresh.get() : manager.get();
            ASSERT_TRUE(Module_ConvertersInit(host));
            KVyxSceneProcessor* processor = KVyxSceneProcessor::Create(host, "p");
            ASSERT_NE(processor, nullptr);
            // The processor is destroyed while its class is still registered, before the release
            // withdraws it.
            processor->Destroy();
            ASSERT_TRUE(Module_ConvertersRelease(host));
        }
    };
    // Two rounds cover each kind of host once, so records that are made only the first time are
    // already in the number taken next.
    cycle(2);
    const int records = KVyxSdkManager::GetClassRecordCount();
    // 1000 rounds per kind of host: a single record left behind by each round would show clearly.
    cycle(2000);
    EXPECT_EQ(KVyxSdkManager::GetClassRecordCount(), records);

    // The id of an earlier registration creates nothing and is not the class registered now.
    ASSERT_TRUE(Module_ConvertersInit(manager.get()));
    const kVyxClassId earlier = KVyxSceneProcessor::ClassId;
    ASSERT_TRUE(Module_ConvertersRelease(manager.get()));
    ASSERT_TRUE(Module_ConvertersInit(manager.get()));
    EXPECT_NE(KVyxSceneProcessor::ClassId, earlier);
    // A withdrawn id can still tell its name, although it no longer creates objects.
    EXPECT_STREQ(earlier.GetName(), kClassName);
    EXPECT_EQ(manager->CreateClass(earlier, "late"), nullptr);
    EXPECT_FALSE(earlier.Is(KVyxSceneProcessor::ClassId));
    EXPECT_NE(KVyxSceneProcessor::Create(manager.get(), "now"), nullptr);
    ASSERT_TRUE(Module_ConvertersRelease(manager.get()));
}

// Releasing at a count of 0 succeeds and leaves it at 0. If it went below, the one init that
// follows would not be matched by one release.
TEST_F(ModuleRegistration, ReleaseBeforeInitChangesNothing) {
    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_FALSE(KVyxSceneProcessor::ClassId.IsValid());

    // The count stayed at 0: the next init registers, one release withdraws.
    EXPECT_TRUE(Module_ConvertersInit(manager.get()));
    EXPECT_TRUE(manager->FindClass(kClassName).IsValid());
    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_FALSE(manager->FindClass(kClassName).IsValid());
}

// Null is refused on both sides. An init that counted it would keep the class registered after the
// real release, and a release that counted it would withdraw the class too early.
TEST_F(ModuleRegistration, NullManagerIsNotCounted) {
    EXPECT_FALSE(Module_ConvertersInit(nullptr));
    EXPECT_FALSE(KVyxSceneProcessor::ClassId.IsValid());

    // The null init left the count at 0, so this init registers with the real manager ...
    EXPECT_TRUE(Module_ConvertersInit(manager.get()));
    EXPECT_TRUE(manager->FindClass(kClassName).IsValid());
    // ... and a null release neither counts back nor unregisters.
    EXPECT_FALSE(Module_ConvertersRelease(nullptr));
    EXPECT_TRUE(KVyxSceneProcessor::ClassId.IsValid());
    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_FALSE(manager->FindClass(kClassName).IsValid());
}

// Only one manager can hold the class at a time. Init and release from another one return false
// and leave the holder's registration as it is, until the last release lets the class change
// hands.
TEST_F(ModuleRegistration, AnotherManagerIsRefusedAndChangesNothing) {
    ManagerPtr other(KVyxSdkManager::Create());
    ASSERT_TRUE(Module_ConvertersInit(manager.get()));
    const kVyxClassId registered = KVyxSceneProcessor::ClassId;

    EXPECT_FALSE(Module_ConvertersInit(other.get())) << "the class is held by the first manager";
    EXPECT_FALSE(other->FindClass(kClassName).IsValid());
    // The class is registered, but not with this manager, so creation yields null.
    EXPECT_EQ(KVyxSceneProcessor::Create(other.get(), "p"), nullptr);
    EXPECT_FALSE(Module_ConvertersRelease(other.get()));
    EXPECT_EQ(KVyxSceneProcessor::ClassId, registered);
    EXPECT_EQ(manager->FindClass(kClassName), registered);

    // The refused calls were not counted: one release withdraws the class, after which the other
    // manager may take it.
    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_FALSE(KVyxSceneProcessor::ClassId.IsValid());
    EXPECT_FALSE(manager->FindClass(kClassName).IsValid());
    ASSERT_TRUE(Module_ConvertersInit(other.get()));
    KVyxSceneProcessor* processor = KVyxSceneProcessor::Create(other.get(), "p");
    ASSERT_NE(processor, nullptr);
    processor->Destroy();
    // The roles have changed: the first manager is now the stranger, and its release must not
    // withdraw the class from the second.
    EXPECT_FALSE(Module_ConvertersRelease(manager.get()));
    EXPECT_TRUE(KVyxSceneProcessor::ClassId.IsValid());
    EXPECT_TRUE(Module_ConvertersRelease(other.get()));
    EXPECT_FALSE(KVyxSceneProcessor::ClassId.IsValid());
}

// Another registration already occupies the name. The module must neither take over that id as its
// own nor withdraw it later.
TEST_F(ModuleRegistration, ATakenClassNameIsRefusedAndNotCounted) {
    // Registered with the processor's own creation callback, so the foreign class differs from the
    // module's only in who registered it.
    const kVyxClassId squatter = manager->Internal_RegisterVyxClass(
        kClassName, KVyxObject::ClassId, &KVyxSceneProcessor::SdkManagerCreate);
    ASSERT_TRUE(squatter.IsValid());

    EXPECT_FALSE(Module_ConvertersInit(manager.get()));
    EXPECT_FALSE(KVyxSceneProcessor::ClassId.IsValid());
    EXPECT_EQ(manager->FindClass(kClassName), squatter);
    // Nothing was counted, so a release neither withdraws the other class nor fails.
    EXPECT_TRUE(Module_ConvertersRelease(manager.get()));
    EXPECT_EQ(manager->FindClass(kClassName), squatter);

    // Once the name is free the module registers as usual, with any manager.
    ASSERT_TRUE(manager->Internal_UnregisterVyxClass(squatter));
    // The failed init must not have tied the module to the first manager, so a different one is
    // used.
    ManagerPtr other(KVyxSdkManager::Create());
    EXPECT_TRUE(Module_ConvertersInit(other.get()));
    EXPECT_TRUE(KVyxSceneProcessor::ClassId.IsValid());
    EXPECT_TRUE(Module_ConvertersRelease(other.get()));
}

// Each way of making a processor returns null while no class is registered, whether the manager or
// the container is real or null.
TEST_F(ModuleRegistration, CreationFailsQuietlyWhileUnregistered) {
    EXPECT_EQ(KVyxSceneProcessor::Create(manager.get(), "p"), nullptr);
    // The casts choose between the overloads for a manager and for a container; a bare nullptr
    // would fit both.
    EXPECT_EQ(KVyxSceneProcessor::Create(static_cast<KVyxSdkManager*>(nullptr), "p"), nullptr);
    EXPECT_EQ(KVyxSceneProcessor::Create(static_cast<KVyxObject*>(nullptr), "p"), nullptr);
    EXPECT_EQ(KVyxSceneProcessor::CreateForClone(manager.get(), "p", nullptr), nullptr);
    EXPECT_EQ(KVyxSceneProcessor::SdkManagerCreate(nullptr, "p", nullptr), nullptr);
}

using SceneProcessorObject = scene_processor_test::ProcessorFixture;

// A processor as the manager makes it: no asset library, both flags false.
void ExpectFreshProcessor(const KVyxSceneProcessor* object, KVyxSdkManager* manager) {
    // A fatal assertion needs a function that returns void and leaves only this helper, so the
    // dereferences below are not reached with null.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassId(), KVyxSceneProcessor::ClassId);
    EXPECT_TRUE(object->Is(KVyxSceneProcessor::ClassId));
    EXPECT_EQ(SceneProcessorTestAccess::SdkManager(*object), manager);
    EXPECT_EQ(object->GetAssetLibrary(), nullptr);
    EXPECT_FALSE(object->IsAttachedToScene());
    EXPECT_FALSE(object->GetIncludeStandardMaterials());
}

TEST_F(SceneProcessorObject, ManagerCreatesItByNameAndById) {
    KVyxObject* byName = manager->CreateClass(manager->FindClass(kClassName), "by name");
    KVyxObject* byId = manager->CreateClass(KVyxSceneProcessor::ClassId, "by id");

    for (KVyxObject* object : {byName, byId}) {
        // The cast gives null for an object of any other class, which the helper then reports as a
        // failure.
        ExpectFreshProcessor(dynamic_cast<KVyxSceneProcessor*>(object), manager.get());
    }
    EXPECT_STREQ(byName->GetName(), "by name");
    EXPECT_TRUE(manager->IsOwned(byId));
}

TEST_F(SceneProcessorObject, CreateWithContainerConnectsItAsSourceObject) {
    KVyxScene* scene = KVyxScene::Create(manager.get(), "scene");
    KVyxSceneProcessor* contained = KVyxSceneProcessor::Create(scene, "contained");

    ExpectFreshProcessor(contained, manager.get());
    // The connection to the scene and the document it reports are checked separately: the new
    // object has to know its scene, and the scene has to list it.
    EXPECT_TRUE(scene->IsConnectedSrcObject(contained));
    EXPECT_EQ(contained->GetDocument(), scene);
}

// Contrasts two ways to derive a processor from another: the copy constructor takes over the
// library, the flags and the manager, while making one from a source carries over only what the
// base class copies, such as the property "marker".
TEST_F(SceneProcessorObject, CopyConstructorCopiesMembersMadeFromSourceDoesNot) {
    const morvane::platform::assets::IAssetLibrary* assets = library;
    // Both flags are set to true, unlike in a fresh processor, so a copied member can be told from
    // a default one.
    SceneProcessorTestAccess::SetFlags(*processor, true, true);
    KVyxProperty::Create(processor, DTDouble, "marker").Set(&kMarker, eVyxDouble);

    // The copy constructor copies all four members.
    const KVyxSceneProcessor copy(*processor);
    EXPECT_EQ(copy.GetAssetLibrary(), assets);
    EXPECT_TRUE(copy.IsAttachedToScene());
    EXPECT_TRUE(copy.GetIncludeStandardMaterials());
    EXPECT_EQ(SceneProcessorTestAccess::SdkManager(copy), manager.get());

    // Made from a source, only the base construction sees the source. (The callback's object
    // is the manager's once the manager adopts it, as CreateClass does.)
    KVyxSceneProcessor* built =
        KVyxSceneProcessor::SdkManagerCreate(manager.get(), "made", processor);
    ASSERT_EQ(manager->AdoptObject(built), built);
    for (KVyxSceneProcessor* made :
         {KVyxSceneProcessor::CreateForClone(manager.get(), "made", processor), built}) {
        ExpectFreshProcessor(made, manager.get());
        double marker = 0.0;
        // The property arrives through the base construction, although the helper has just
        // confirmed that the library and the flags are at their defaults.
        EXPECT_TRUE(made->FindProperty("marker").Get(&marker, eVyxDouble));
        EXPECT_EQ(marker, kMarker);
    }
}

TEST_F(SceneProcessorObject, TypedCloneGivesAProcessor) {
    KVyxScene* scene = KVyxScene::Create(manager.get(), "scene");
    // The source has the fixture's asset library, yet the clone is expected without one: the clone
    // is made like any other from a source, not through the copy constructor.
    KVyxSceneProcessor* clone = processor->TypedClone(scene, KVyxObject::eDeepClone);

    ExpectFreshProcessor(clone, manager.get());
    EXPECT_NE(clone, processor);
    EXPECT_TRUE(scene->IsConnectedSrcObject(clone));
}

// A processor whose clone comes out as some other class.
class MisclonedProcessor : public KVyxSceneProcessor {
public:
    MisclonedProcessor(KVyxSdkManager& manager, const char* name)
        : KVyxSceneProcessor(manager, name) {}
    // Connects the wrong object to the container before returning it, so TypedClone has both an
    // object and a membership to undo when it finds the wrong class.
    KVyxObject* Clone(KVyxObject* container, ECloneType) const override {
        KVyxObject* other = KVyxObject::Create(GetVyxSdkManager(), "not a processor");
        if (container != nullptr)
            container->ConnectSrcObject(other);
        return other;
    }
};

TEST_F(SceneProcessorObject, TypedCloneLeavesNothingBehindForAnotherClass) {
    auto* miscloned = manager->CreateObject<MisclonedProcessor>("miscloned");
    KVyxScene* scene = KVyxScene::Create(manager.get(), "scene");
    // Counted after the setup, so the scene and the source itself are included and any difference
    // comes from TypedClone.
    const int objects = manager->GetObjectCount();
    const int members = scene->GetMemberCount();

    EXPECT_EQ(miscloned->TypedClone(scene, KVyxObject::eDeepClone), nullptr);
    EXPECT_EQ(manager->GetObjectCount(), objects);
    EXPECT_EQ(scene->GetMemberCount(), members);
}

TEST_F(SceneProcessorObject, TypedCloneIsNullOnceTheClassIsWithdrawn) {
    const int objects = manager->GetObjectCount();
    // Gives back the fixture's init, which withdraws the class while a processor of it still
    // exists.
    Module_ConvertersRelease(manager.get());
    EXPECT_EQ(processor->TypedClone(nullptr, KVyxObject::eDeepClone), nullptr);
    // No object of any class may be left in the manager after the failed clone.
    EXPECT_EQ(manager->GetObjectCount(), objects);
    Module_ConvertersInit(manager.get());  // balanced by TearDown
}

TEST_F(SceneProcessorObject, DestroyRemovesItFromTheManagerAndItsScene) {
    KVyxScene* scene = KVyxScene::Create(manager.get(), "scene");
    scene->AddMember(processor);
    const int objects = manager->GetObjectCount();
    const int members = scene->GetMemberCount();

    processor->Destroy();
    // Exactly one object less: destroying the processor must not take the scene or other members
    // with it.
    EXPECT_EQ(manager->GetObjectCount(), objects - 1);
    EXPECT_EQ(scene->GetMemberCount(), members - 1);
}

// Attaching comes before the check for the library, and storing includeStandardMaterials after it.
// A failed call can therefore still change the scene.
TEST_F(SceneProcessorObject, ProcessWithoutLibraryFailsButStillAttaches) {
    KVyxScene* scene = KVyxScene::Create(manager.get(), "scene");
    processor->SetAssetLibrary(nullptr);

    // The first call asks for no attachment and shows that failing alone does not connect the
    // processor; the second differs in its flags.
    EXPECT_FALSE(processor->Process(scene, false, false));
    EXPECT_FALSE(scene->IsConnectedSrcObject(processor));

    EXPECT_FALSE(processor->Process(scene, true, true));
    EXPECT_TRUE(scene->IsConnectedSrcObject(processor));
    EXPECT_TRUE(processor->IsAttachedToScene());
    EXPECT_FALSE(processor->GetIncludeStandardMaterials()) << "stored only once a library is found";

    // Without a scene there is nothing to attach to, and the call simply returns false.
    EXPECT_FALSE(processor->Process(nullptr, true, true));
}

}  // namespace
