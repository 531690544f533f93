// SPDX-License-Identifier: Apache-2.0
#include "LegacyScene.h"

#include "assets/IAssetLibrary.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxProceduralGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using scene_processor_test::MaterialNamesOf;
using scene_processor_test::MaterialsOf;
using scene_processor_test::ReadValue;

using Process = scene_processor_test::LegacySceneTest;
namespace assets = morvane::platform::assets;

// Asks the property itself, not its document, so a hit means that the object is connected as a
// source of this very property. Callers compare the returned pointer with the object found in the
// library or the scene, which tells a connection to the replacement texture from one to a
// namesake.
KVyxObject* SourceNamed(const KVyxProperty& property, const char* name) {
    return property.FindSrcObject(name, 0);
}

// Walks through the whole fixture after one run: the library document, the materials of the nodes,
// the light, then the counts per class. Legacy pointers such as libraryOak and oakFloor refer to
// destroyed objects after Process, so what was replaced is looked up again by name or reached
// through its node.
TEST_F(Process, ReplacesTheLegacyLibraryAndWhatTheSceneMadeFromIt) {
    KVyxNode* ghost = KVyxNode::Create(scene, "ghost");  // a node is never collected
    ghost->SetReferenceTo(libraryOak);

    // The two flags are includeStandardMaterials, then attaching the processor to the scene.
    // Attaching makes the processor a source object of the scene, which the next line checks.
    EXPECT_TRUE(processor->Process(scene, false, true));
    EXPECT_TRUE(scene->IsConnectedSrcObject(processor));
    EXPECT_EQ(scene->FindSrcObject("ghost"), ghost);

    // The library document holds the replacements only.
    EXPECT_EQ(legacyLibrary->GetSrcObjectCount(KVyxTexture::ClassId), 2);
    // The two are "Oak" and "Car Paint". A legacy material left beside its replacement would raise
    // the count.
    EXPECT_EQ(legacyLibrary->GetSrcObjectCount(KVyxSurfaceMaterial::ClassId), 2);
    // The object keeps the name "Bitmap" although the asset it now comes from is called
    // "UnifiedBitmap".
    KVyxObject* bitmap = legacyLibrary->FindSrcObject("Bitmap");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->Is(KVyxTexture::ClassId));
    // The asset's own default is 0.0, so 0.25 can only have come from the legacy bitmap_UOffset.
    EXPECT_EQ(ReadValue<double>(bitmap, "texture_UOffset", eVyxDouble), 0.25);
    // One legacy value, bitmap_RealWorldScale at 2.5 m, has to arrive on both axes. The asset
    // defaults to 1.0 on each, so an axis that was passed over would show up here.
    for (const char* scale : {"texture_RealWorldScaleX", "texture_RealWorldScaleY"}) {
        EXPECT_EQ(ReadValue<vyxDistance>(bitmap, scale, eVyxDistance), vyxDistance(2.5, "m"));
    }
    EXPECT_TRUE(bitmap->FindProperty("unifiedbitmap_Bitmap").IsValid()) << "a UnifiedBitmap";

    KVyxObject* oak = legacyLibrary->FindSrcObject("Oak");
    ASSERT_NE(oak, nullptr);
    // The legacy value was a float, while the asset declares a double: the new property keeps the
    // asset's type and the value is converted. 0.75 has an exact float form, so the comparison
    // needs no tolerance.
    const KVyxProperty glossiness = oak->FindProperty("generic_glossiness");
    EXPECT_EQ(glossiness.GetPropertyDataType(), DTDouble);
    EXPECT_EQ(ReadValue<double>(oak, "generic_glossiness", eVyxDouble), 0.75);
    EXPECT_EQ(ReadValue<KVyxColor>(oak, "generic_diffuse", eVyxDouble4), KVyxColor(0.5, 0.3, 0.1));
    // Both ends of this connection were replaced. The new "Oak" must be fed by the new "Bitmap",
    // which is why the pointer from the library document is compared and not just the name.
    EXPECT_EQ(SourceNamed(oak->FindProperty("generic_diffuse"), "Bitmap"), bitmap);

    KVyxObject* checker = legacyLibrary->FindSrcObject("Checker");
    ASSERT_NE(checker, nullptr);
    EXPECT_TRUE(ReadValue<bool>(checker, "texture_URepeat", eVyxBool));

    // Scene objects made from library objects are replaced under the library object's name
    // and keep their own names; node material lists keep their order.
    ASSERT_EQ(MaterialNamesOf(table), std::vector<std::string>{"Oak floor"});
    // The assertion above has fixed the list at one entry, so index 0 exists.
    const KVyxSurfaceMaterial* oakFloorNow = MaterialsOf(table)[0];
    // "Oak floor" was created as a Phong, but its replacement is made from the asset "Oak" that it
    // referred to, so the Phong class is lost while the name stays.
    EXPECT_FALSE(oakFloorNow->Is(KVyxSurfacePhong::ClassId));
    EXPECT_TRUE(oakFloorNow->FindProperty("generic_diffuse").IsValid());
    EXPECT_EQ(oakFloorNow->GetScene(), scene);
    // Both nodes expect the same single index 0, although "table" has one material and "car" has
    // three.
    for (const KVyxNode* node : {table, car}) {
        const KVyxLayerElementMaterial* element = MaterialElement(node);
        ASSERT_NE(element, nullptr) << node->GetName();
        EXPECT_EQ(element->GetMappingMode(), KVyxLayerElement::eAllSame);
        EXPECT_EQ(element->GetReferenceMode(), KVyxLayerElement::eIndexToDirect);
        EXPECT_EQ(element->GetIndexArray().GetCount(), 1);
        EXPECT_EQ(element->GetIndexArray().GetAt(0), 0);
    }

    ASSERT_EQ(MaterialNamesOf(car), (std::vector<std::string>{"Red plastic", "Body", "Walnut"}));
    // "Red plastic" refers to no library object, so with the flag off nothing selects it and the
    // very same object must still be in the list.
    EXPECT_EQ(MaterialsOf(car)[0], redPlastic) << "standard materials stay without the flag";
    EXPECT_EQ(MaterialsOf(car)[2], walnut);
    const KVyxSurfaceMaterial* bodyNow = MaterialsOf(car)[1];
    // The legacy metallicpaint_color arrives under the name metallicpaint_base_color. The asset's
    // default is black, so blue proves that the value was carried over.
    EXPECT_EQ(ReadValue<KVyxColor>(bodyNow, "metallicpaint_base_color", eVyxDouble4),
              KVyxColor(0, 0, 1));
    // "Tiles" was replaced as well, so the connection has to survive two changes: the new name of
    // the property and the new texture object. The comparison with the scene's "Tiles" then rules
    // out a second copy.
    KVyxObject* tilesNow = SourceNamed(bodyNow->FindProperty("metallicpaint_base_color"), "Tiles");
    ASSERT_NE(tilesNow, nullptr) << "the texture moved with the renamed paint property";
    EXPECT_EQ(scene->FindSrcObject("Tiles"), tilesNow);
    EXPECT_TRUE(ReadValue<bool>(tilesNow, "texture_URepeat", eVyxBool));
    EXPECT_EQ(ReadValue<double>(tilesNow, "texture_UOffset", eVyxDouble), 0.5);

    // The old light was the node's attribute, so its replacement has to be put back on the node.
    // It keeps the name "Spot.1", while its asset is found through the library object "Spot" that
    // it referred to.
    KVyxNodeAttribute* light = lamp->GetNodeAttribute();
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->Is(KVyxLight::ClassId));
    EXPECT_STREQ(light->GetName(), "Spot.1");
    EXPECT_TRUE(light->FindProperty("light_intensity").IsValid());

    EXPECT_EQ(SceneCount(KVyxSurfacePhong::ClassId), 1) << "only Red plastic is left";
    // A Phong is also counted as a Lambert, so the two are "Red plastic" and "Walnut". A surviving
    // "Oak floor" would make it three.
    EXPECT_EQ(SceneCount(KVyxSurfaceLambert::ClassId), 2);
    EXPECT_EQ(SceneCount(KVyxTexture::ClassId), 1);
}

// Uses the same scene with the standard materials included and without attaching. "Red plastic"
// and "Walnut" have no reference to a library object, so only the flag makes them candidates.
TEST_F(Process, WithStandardMaterialsReplacesPhongAndLambertToo) {
    EXPECT_TRUE(processor->Process(scene, true, false));
    EXPECT_TRUE(processor->GetIncludeStandardMaterials());
    EXPECT_FALSE(scene->IsConnectedSrcObject(processor));

    ASSERT_EQ(MaterialNamesOf(car), (std::vector<std::string>{"Red plastic", "Body", "Walnut"}));
    const KVyxSurfaceMaterial* plastic = MaterialsOf(car)[0];
    const KVyxSurfaceMaterial* walnutNow = MaterialsOf(car)[2];
    // Testing for Lambert is enough for both materials, because a Phong would pass as a Lambert
    // too.
    EXPECT_FALSE(plastic->Is(KVyxSurfaceLambert::ClassId));
    EXPECT_FALSE(walnutNow->Is(KVyxSurfaceLambert::ClassId));
    // "Red plastic" has no asset of its own name: "Generic", taking over only the diffuse.
    EXPECT_EQ(ReadValue<KVyxColor>(plastic, "generic_diffuse", eVyxDouble4), kRed);
    // "Oak", "Walnut" and "Generic" share one schema and differ in walnut_grain, which only
    // "Walnut" has. Its absence here and its presence on the other material tell which asset was
    // used.
    EXPECT_FALSE(plastic->FindProperty("walnut_grain").IsValid());
    // "Walnut" finds its own asset.
    EXPECT_TRUE(walnutNow->FindProperty("walnut_grain").IsValid());
    EXPECT_EQ(SceneCount(KVyxSurfaceLambert::ClassId), 0);
}

struct LibraryUrl {
    const char* url;
    bool replaced;
};

// Runs twice over the same library document with a different URL each time. Under the base
// library's file name nothing is replaced, even with the standard materials included; under
// another file name the scene objects made from the library are replaced.
TEST_F(Process, BaseAssetLibraryIsLeftAloneWhereverItLies) {
    KVyxDocumentInfo* info = KVyxDocumentInfo::Create(manager.get(), "info");
    legacyLibrary->SetDocumentInfo(info);

    info->SetUrl("file:///opt/quen/libraries/assetlibrary_base.quenlib");
    // Leaving the base library alone counts as success, unlike a library that is not found, for
    // which Process returns false.
    EXPECT_TRUE(processor->Process(scene, true, false));
    EXPECT_EQ(MaterialsOf(table)[0], oakFloor);
    EXPECT_EQ(legacyLibrary->FindSrcObject("Bitmap"), libraryBitmap);
    EXPECT_FALSE(processor->GetIncludeStandardMaterials()) << "not stored for the base library";

    info->SetUrl("file:///home/someone/legacy/materials.quenlib");
    // "Oak floor" refers to a library object, so it is replaced here without the standard
    // materials flag.
    EXPECT_TRUE(processor->Process(scene, false, false));
    EXPECT_NE(MaterialsOf(table)[0], oakFloor);
}

// Two documents may carry the same name. "Second oak" refers to a material of the second one, so
// it does not count as made from the processed library, and with the flag off its being a Phong
// does not select it either.
TEST_F(Process, OnlyTheFirstDocumentNamedQUENLibraryIsTheLibrary) {
    KVyxLibrary* second = KVyxLibrary::Create(manager.get(), "QUENLibrary");
    KVyxSurfaceMaterial* secondOak = KVyxSurfaceMaterial::Create(second, "Oak");
    KVyxSurfacePhong* fromSecond = KVyxSurfacePhong::Create(scene, "Second oak");
    fromSecond->SetReferenceTo(secondOak);

    EXPECT_TRUE(processor->Process(scene, false, false));

    EXPECT_EQ(second->FindSrcObject("Oak"), secondOak);
    EXPECT_EQ(scene->FindSrcObject("Second oak"), fromSecond);
    // The reference would read null if secondOak had been destroyed, so this also shows that the
    // second document's material survived.
    EXPECT_EQ(fromSecond->GetReferenceTo(), secondOak);
    EXPECT_NE(MaterialsOf(table)[0], oakFloor) << "the first library was processed";
}

// The new name differs from "QUENLibrary" in letter case only, which is enough for the library not
// to be found.
TEST_F(Process, WithoutAnExactlyNamedLibraryNothingIsDone) {
    legacyLibrary->SetName("QuenLibrary");
    // Both flags are passed as true but only one takes effect: the processor is attached although
    // the call fails, while includeStandardMaterials is not stored.
    EXPECT_FALSE(processor->Process(scene, true, true));
    EXPECT_TRUE(scene->IsConnectedSrcObject(processor));
    EXPECT_EQ(MaterialsOf(table)[0], oakFloor);
    EXPECT_FALSE(processor->GetIncludeStandardMaterials());

    KVyxScene* unrelated = KVyxScene::Create(manager.get(), "unrelated");
    KVyxSurfacePhong::Create(unrelated, "Red plastic");
    EXPECT_FALSE(processor->Process(unrelated, true, false)) << "no referenced document";
    EXPECT_NE(unrelated->FindSrcObject("Red plastic"), nullptr);
}

// AddMember puts the material into the scene as well, so it can be reached from both documents. No
// asset is named "Shared walnut", so the Phong needs the flag and the "Generic" fallback to be
// replaced at all.
TEST_F(Process, ObjectOfBothDocumentsIsReplacedOnce) {
    KVyxSurfacePhong* shared = KVyxSurfacePhong::Create(legacyLibrary, "Shared walnut");
    scene->AddMember(shared);

    EXPECT_TRUE(processor->Process(scene, true, false));

    KVyxObject* replacement = scene->FindSrcObject("Shared walnut");
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, shared);
    // The same pointer in both documents shows one shared replacement, not one for each document.
    EXPECT_EQ(legacyLibrary->FindSrcObject("Shared walnut"), replacement);
    EXPECT_EQ(scene_processor_test::CountNamed(scene, "Shared walnut"), 1);
    EXPECT_EQ(scene_processor_test::CountNamed(legacyLibrary, "Shared walnut"), 1);
    // The two are the scene and the library document: the replacement took over both memberships.
    EXPECT_EQ(replacement->GetDstObjectCount(KVyxDocument::ClassId), 2);
}

// An asset library that passes every call on to another one and shows `onLookup` each name
// `findDefinitions` is asked for, before it answers.
class LookupWatcher : public assets::IAssetLibrary {
public:
    LookupWatcher(const assets::IAssetLibrary& library,
                  std::function<void(const std::string&)> onLookup)
        : mLibrary(library), mOnLookup(std::move(onLookup)) {}

    assets::IAssetDefinitionList* findDefinitions(const assets::UTF8String& name) const override {
        // The object that is being looked up still exists at this point, so a count taken in the
        // callback covers only the objects handled before it.
        mOnLookup(name.string());
        return mLibrary.findDefinitions(name);
    }
    assets::IAssetDefinitionList* findDefinitionsOfType(
        const assets::UTF8String& assetType) const override {
        return mLibrary.findDefinitionsOfType(assetType);
    }
    // The list was handed out by mLibrary, so it has to go back there for that library's count of
    // open lists to come out even.
    void releaseDefinitions(assets::IAssetDefinitionList* list) const override {
        mLibrary.releaseDefinitions(list);
    }
    assets::IAssetInstance* createInstance(
        const assets::IAssetDefinition* definition) const override {
        return mLibrary.createInstance(definition);
    }

private:
    // Held by reference, so the library has to outlive the watcher.
    const assets::IAssetLibrary& mLibrary;
    // The call operator of std::function is const, which lets the const findDefinitions invoke it.
    std::function<void(const std::string&)> mOnLookup;
};

// Observes the order of the work from outside: at each lookup the watcher records how many library
// and scene objects are already gone, read from followers whose reference has ended.
TEST_F(Process, LibraryObjectsAreReplacedBeforeTheSceneObjects) {
    // Each legacy object is followed by a plain object that refers to it: the reference ends
    // when the legacy object is destroyed, that is replaced.
    const std::vector<KVyxObject*> libraryObjects = {libraryBitmap, libraryChecker, libraryOak,
                                                     libraryPaint, librarySpot};
    const std::vector<KVyxObject*> sceneObjects = {oakFloor, body,       tiles,
                                                   redPlastic, walnut, spot};
    // The followers are plain objects of the manager and members of neither document, so Process
    // does not collect them. Each vector has one follower per object, in the same order.
    const auto followersOf = [&](const std::vector<KVyxObject*>& objects) {
        std::vector<KVyxObject*> followers;
        for (KVyxObject* object : objects) {
            followers.push_back(manager->CreateClass(KVyxObject::ClassId, "follower"));
            followers.back()->SetReferenceTo(object);
        }
        return followers;
    };
    const std::vector<KVyxObject*> libraryFollowers = followersOf(libraryObjects);
    const std::vector<KVyxObject*> sceneFollowers = followersOf(sceneObjects);
    // Reads only the followers. The replaced objects are destroyed, so the original pointers must
    // not be followed after the run.
    const auto replaced = [](const std::vector<KVyxObject*>& followers) {
        return static_cast<int>(std::count_if(followers.begin(), followers.end(), [](auto* f) {
            return f->GetReferenceTo() == nullptr;
        }));
    };
    // One entry per call of findDefinitions. For example, an entry with the counts 2 and 0 was
    // made when two library objects and no scene object had been replaced.
    struct Lookup {
        std::string name;
        int libraryObjectsReplaced;
        int sceneObjectsReplaced;
    };
    std::vector<Lookup> lookups;
    const LookupWatcher watcher(*library, [&](const std::string& name) {
        lookups.push_back({name, replaced(libraryFollowers), replaced(sceneFollowers)});
    });
    processor->SetAssetLibrary(&watcher);

    // The flag is on so that "Red plastic" and "Walnut" are replaced too, which brings the scene
    // objects to six.
    ASSERT_TRUE(processor->Process(scene, true, false));

    EXPECT_EQ(replaced(libraryFollowers), 5);
    EXPECT_EQ(replaced(sceneFollowers), 6);
    // One lookup per library object, each before any scene object was replaced; then the scene
    // objects' (with the "Generic" fallback of "Red plastic"), each after all library objects.
    ASSERT_EQ(lookups.size(), 12U);
    std::vector<std::string> libraryNames;
    // Twelve lookups are 5 for the library objects, 6 for the scene objects and 1 more for "Red
    // plastic", which asks for its own name first and then for "Generic".
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        SCOPED_TRACE(lookups[i].name + " looked up " + std::to_string(i));
        if (i < 5) {
            // Each library object needs one lookup and is replaced before the next one is made, so
            // lookup 0 sees 0 replaced and lookup 4 sees 4.
            EXPECT_EQ(lookups[i].libraryObjectsReplaced, static_cast<int>(i));
            EXPECT_EQ(lookups[i].sceneObjectsReplaced, 0);
            libraryNames.push_back(lookups[i].name);
        } else {
            // The scene count is not tied to the index here: the two lookups of "Red plastic" see
            // the same number of replaced objects.
            EXPECT_EQ(lookups[i].libraryObjectsReplaced, 5);
        }
    }
    // The order among the library objects is not part of the expectation, so the names are sorted.
    // "UnifiedBitmap" stands for the texture "Bitmap", which is looked up under that name.
    std::sort(libraryNames.begin(), libraryNames.end());
    EXPECT_EQ(libraryNames,
              (std::vector<std::string>{"Car Paint", "Checker", "Oak", "Spot", "UnifiedBitmap"}));
    for (KVyxObject* follower : libraryFollowers)
        follower->Destroy(false, false);
    for (KVyxObject* follower : sceneFollowers)
        follower->Destroy(false, false);
}

TEST_F(Process, CriteriaSelectTheSevenLegacyClasses) {
    const KVyxCriteria criteria =
        quenasset_converters::SceneProcessorTestAccess::GetCorvel1MaterialsFilter(*processor);
    ASSERT_NE(criteria.GetQuery(), nullptr);
    // The filter hands out its query with a reference for the caller, which the Unref at the end
    // of the test gives back.
    EXPECT_EQ(criteria.GetQuery()->GetRefCount(), 2) << "the caller's and the criteria's own";

    struct Selection {
        const char* className;
        bool selected;
    };
    // Eight rows expect true for seven classes: KVyxSurfacePhong derives from KVyxSurfaceMaterial
    // and is selected along with it.
    const Selection selections[] = {
        {"KVyxEnvironment", true},     {"KVyxLight", true},        {"KVyxProceduralGeometry", true},
        {"KVyxSurfaceMaterial", true}, {"KVyxSurfacePhong", true}, {"KVyxTexture", true},
        {"KVyxSwatchScene", true},     {"KVyxSceneEffect", true},  {"KVyxNode", false},
        {"KVyxCamera", false},         {"KVyxMesh", false},        {"KVyxObject", false},
    };
    for (const Selection& selection : selections) {
        // Classes are found by name and a real object is made of each, because the criteria judge
        // objects and not class ids.
        const kVyxClassId classId = manager->FindClass(selection.className);
        ASSERT_TRUE(classId.IsValid()) << selection.className;
        KVyxObject* object = manager->CreateClass(classId, "probe");
        ASSERT_NE(object, nullptr) << selection.className;
        EXPECT_EQ(criteria.IsValid(object), selection.selected) << selection.className;
    }
    // Process can attach the processor to the scene whose objects it collects, so the filter has
    // to pass over the processor itself.
    EXPECT_FALSE(criteria.IsValid(processor));
    criteria.GetQuery()->Unref();
}

// A class whose creation fails with an exception, as an SDK may.
KVyxPlug* ThrowingCreation(KVyxSdkManager&, const char*, const KVyxPlug*, const char*,
                           const char*) {
    // Throws before any object exists, so only what the caller already holds has to be given back.
    throw std::runtime_error("creation failed");
}

// The exception has to reach the caller unchanged, and on its way out the processor must return
// what it holds from the asset library.
TEST_F(Process, ReferencesAreGivenBackWhenTheSdkThrows) {
    // Scene objects for "RPCGeometry" assets are made by a class that throws.
    ASSERT_TRUE(manager->Internal_WithdrawClassName("RPCGeometry"));
    // Withdrawing the name first frees it for the class that throws.
    ASSERT_TRUE(manager->Internal_RegisterVyxClass("RPCGeometry", KVyxObject::ClassId,
                                                   &ThrowingCreation)
                    .IsValid());
    // The schema's asset type equals the class name registered above, so making an object for
    // "Tree" runs ThrowingCreation. The legacy geometry has the same name, which leads its lookup
    // to this definition.
    const assets::AssetSchema* rpc = builder->AddSchema("RPCSchema", "RPCGeometry");
    builder->AddDefinition("Tree", rpc);
    KVyxProceduralGeometry::Create(legacyLibrary, "Tree");

    EXPECT_THROW(processor->Process(scene, false, false), std::runtime_error);
    // TearDown checks that the list, the definition and the instance were given back.
}

}  // namespace
