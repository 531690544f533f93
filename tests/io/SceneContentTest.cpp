// SPDX-License-Identifier: Apache-2.0
// A file says what the scene holds: the fixtures read as their documentation describes them, and
// hand-written files (not complete) keep what classes make and the file does not list.

#include <stdexcept>
#include <vector>

#include "IoTestSupport.h"
#include "assets/AssetDefinition.h"
#include "assets/AssetLibrary.h"
#include "vyx/vyxsdk.h"

namespace {

using namespace io_test;

vyxDouble3 Double3(const KVyxProperty& property) {
    vyxDouble3 value;
    // The enumerator tells Get what type the pointer leads to, so it has to change together with
    // the type of the variable.
    property.Get(&value, eVyxDouble3);
    return value;
}

double Double(const KVyxProperty& property) {
    // The tests here compare the result with nonzero numbers only, so a Get that leaves the
    // variable alone shows up as a mismatch.
    double value = 0;
    property.Get(&value, eVyxDouble);
    return value;
}

TEST(SceneContent, TheFirstSceneReadsAsDocumented) {
    ManagerPtr manager = NewManager();
    const auto loaded = quenasset::io::LoadScene(manager.get(), Fixture("first-scene.scene.json"));
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_EQ(loaded.documents.size(), 2u);
    KVyxScene* scene = loaded.scene;
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->GetName(), "Scene");

    KVyxNode* root = scene->GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "RootNode");
    ASSERT_EQ(root->GetChildCount(), 1);
    KVyxNode* box = root->GetChild(0);
    EXPECT_STREQ(box->GetName(), "Box");
    EXPECT_EQ(box->GetParent(), root);
    ASSERT_NE(box->GetMesh(), nullptr);
    ASSERT_EQ(box->GetMaterialCount(), 1);

    KVyxSurfaceMaterial* brick = box->GetMaterial(0);
    EXPECT_TRUE(brick->Is(KVyxSurfacePhong::ClassId));
    // The comparison is exact: 0.6 in the file and 0.6 here have to become the same double, with
    // no tolerance for loss on the way.
    EXPECT_EQ(Double3(brick->FindProperty("Diffuse")), vyxDouble3(0.6, 0.3, 0.2));
    EXPECT_EQ(Double(brick->FindProperty("Shininess")), 12.5);
    EXPECT_EQ(Double3(brick->FindProperty("Specular")), vyxDouble3(0.2, 0.2, 0.2))
        << "what the file does not list keeps the class's default";
    // The texture is reached through its connection to the Diffuse property. That it also belongs
    // to the scene is a separate fact, checked below by GetScene.
    KVyxTexture* map = brick->FindProperty("Diffuse").GetSrcObject<KVyxTexture>();
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->GetName(), "BrickMap");
    EXPECT_EQ(map->GetScene(), scene);

    // The material refers to an object that lives in another document, and the scene has to report
    // that same document as the only one it references.
    KVyxObject* legacy = brick->GetReferenceTo();
    ASSERT_NE(legacy, nullptr);
    KVyxDocument* library = legacy->GetDocument();
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->GetName(), "QUENLibrary");
    KVyxArray<KVyxDocument*> referenced;
    ASSERT_EQ(scene->GetReferencedDocuments(referenced), 1);
    EXPECT_EQ(referenced.GetAt(0), library);
    ASSERT_NE(library->GetDocumentInfo(), nullptr);
    EXPECT_EQ(library->GetDocumentInfo()->GetUrl(), "file:///libraries/legacy.quenlib");
}

TEST(SceneContent, LibraryFormsNameTheLoadedLibrary) {
    ManagerPtr manager = NewManager();
    // The library goes into the same manager before the scene, since the scene's entries are
    // expected to resolve to the objects already loaded. The checks below compare pointers, so an
    // equal copy of a library object would not pass.
    const auto library =
        quenasset::io::LoadLibrary(manager.get(), Fixture("library-objects.library.json"));
    ASSERT_TRUE(library.ok) << library.message;
    const auto loaded =
        quenasset::io::LoadScene(manager.get(), Fixture("library-objects.scene.json"));
    ASSERT_TRUE(loaded.ok) << loaded.message;
    KVyxObject* brick = library.library->definitionAt(0);
    ASSERT_STREQ(brick->GetName(), "Brick");

    KVyxNode* wall = loaded.scene->GetRootNode()->GetChild(0);
    KVyxSurfaceMaterial* material = wall->GetMaterial(0);
    EXPECT_EQ(material->GetReferenceTo(), brick);
    // The two connections run in opposite directions: the library's property is the source of
    // Diffuse, while Bump is itself the source of the library's other property.
    EXPECT_EQ(material->FindProperty("Diffuse").GetSrcProperty(0),
              brick->FindProperty("generic_diffuse"));
    EXPECT_EQ(material->FindProperty("Bump").GetDstProperty(0),
              brick->FindProperty("generic_bump_amount"));
    // The material has an implementation of its own that refers to the library's, yet both give
    // the same table object.
    KVyxImplementation* copy = material->GetImplementation(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetReferenceTo(), brick->GetImplementation(0));
    EXPECT_EQ(copy->GetTable(0), brick->GetImplementation(0)->GetTable(0));
    KVyxLight* sun = loaded.scene->GetSrcObject<KVyxLight>(0);
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->GetSrcObject(0), library.library);
}

TEST(SceneContent, HandWrittenFilesKeepWhatTheyDoNotList) {
    // Both "complete" and "rootNode" are left out, and the first listed property is not the first
    // one of its class, so kept objects, kept properties and their order can all be told apart
    // from what is listed.
    const std::string text = R"({"format": "quenasset-scene", "version": 1, "objects": [
        {"id": 1, "class": "KVyxScene", "name": "S", "sources": [2]},
        {"id": 2, "class": "KVyxSurfaceLambert", "name": "Plaster",
         "properties": [{"name": "Diffuse", "type": "Color3", "value": [1, 1, 1], "flags": ["Animatable"]},
                        {"name": "Diffuse|Weight", "type": "Double", "value": 2}]}]})";
    ManagerPtr manager = NewManager();
    const auto loaded = quenasset::io::LoadSceneFromText(manager.get(), text, "hand.json");
    ASSERT_TRUE(loaded.ok) << loaded.message;
    KVyxNode* root = loaded.scene->GetRootNode();
    ASSERT_NE(root, nullptr) << "without \"rootNode\" the scene keeps its own";
    // The root node made with the scene comes first, so the listed material is member 1 although
    // it is the only entry in "sources".
    EXPECT_EQ(loaded.scene->GetMember(0), root);
    auto* plaster = loaded.scene->GetMember(1);
    // The file lists two properties, one of them below Diffuse; the others counted here were made
    // by the class.
    EXPECT_EQ(plaster->GetPropertyCount(), 9);
    EXPECT_EQ(plaster->GetFirstProperty().GetName(), "Emissive")
        << "class properties keep their place";
    EXPECT_TRUE(plaster->FindProperty("Diffuse").GetFlag(KVyxPropertyFlags::eAnimatable));
    EXPECT_EQ(Double(plaster->FindPropertyHierarchical("Diffuse|Weight")), 2.0);
}

TEST(SceneContent, LoadGivesEachObjectItsIdInTheFile) {
    // The ids are neither consecutive nor ascending, and two objects share the name "Top", so
    // neither position nor name could stand in for the id.
    const std::string text = R"({"format": "quenasset-scene", "version": 1, "objects": [
        {"id": 7, "class": "KVyxScene", "name": "S", "rootNode": 40, "sources": [40, 3]},
        {"id": 40, "class": "KVyxNode", "name": "Top", "sources": [3]},
        {"id": 3, "class": "KVyxSurfaceLambert", "name": "Top"}]})";
    ManagerPtr manager = NewManager();
    const auto loaded = quenasset::io::LoadSceneFromText(manager.get(), text, "ids.json");
    ASSERT_TRUE(loaded.ok) << loaded.message;
    KVyxNode* root = loaded.scene->GetRootNode();
    ASSERT_NE(root, nullptr);
    // Three entries give three ids: the root node is counted once, although the scene makes it
    // before its entry is read.
    ASSERT_EQ(loaded.fileIds.size(), 3U);
    EXPECT_EQ(loaded.fileIds.at(loaded.scene), 7);
    EXPECT_EQ(loaded.fileIds.at(root), 40) << "the root node made with its scene takes its entry's id";
    EXPECT_EQ(loaded.fileIds.at(loaded.scene->GetMember(1)), 3);

    // The manager still holds the scene loaded above, but the result of a failed load must not
    // carry any ids.
    const auto failed =
        quenasset::io::LoadSceneFromText(manager.get(), R"({"format": "quenasset-scene"})", "x");
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.fileIds.empty());
}

TEST(SceneContent, FileIdsFindEachObjectWhateverTheOrderTheyCameIn) {
    ManagerPtr manager = NewManager();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "S");
    std::vector<KVyxObject*> objects;
    for (int i = 0; i < 6; ++i)
        objects.push_back(KVyxNode::Create(scene, "n"));
    // Listed backwards, one object twice: it keeps the id it is first listed with.
    std::vector<quenasset::io::FileIds::value_type> pairs;
    // The index is tested before it is lowered, which lets an unsigned counter run from 5 down to
    // 0. The pairs therefore start with id 105 and end with 100.
    for (std::size_t i = objects.size(); i-- > 0;)
        pairs.emplace_back(objects[i], static_cast<long long>(100 + i));
    // This object already has 102 from the loop, so the later 7 has to be dropped: seven pairs go
    // in, six entries come out.
    pairs.emplace_back(objects[2], 7);
    const quenasset::io::FileIds ids(std::move(pairs));
    ASSERT_EQ(ids.size(), objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Stops the test before the next line would dereference the end iterator.
        ASSERT_NE(ids.find(objects[i]), ids.end());
        EXPECT_EQ(ids.find(objects[i])->second, static_cast<long long>(100 + i));
        EXPECT_EQ(ids.at(objects[i]), static_cast<long long>(100 + i));
    }
    // The scene was not among the pairs, so it stands for an unknown object: count and find report
    // it quietly, while at throws.
    EXPECT_EQ(ids.count(scene), 0U);
    EXPECT_EQ(ids.find(scene), ids.end());
    EXPECT_THROW(ids.at(scene), std::out_of_range);
    EXPECT_TRUE(quenasset::io::FileIds().empty());
}

TEST(SceneContent, CompleteFilesRemoveWhatTheyDoNotList) {
    const std::string text =
        R"({"format": "quenasset-scene", "version": 1, "complete": true, "objects": [
        {"id": 1, "class": "KVyxScene", "name": "S", "rootNode": null, "sources": [2]},
        {"id": 2, "class": "KVyxSurfaceLambert", "name": "Plaster",
         "properties": [{"name": "DiffuseFactor", "type": "Double", "value": 0.5}]}]})";
    ManagerPtr manager = NewManager();
    const auto loaded = quenasset::io::LoadSceneFromText(manager.get(), text, "complete.json");
    ASSERT_TRUE(loaded.ok) << loaded.message;
    EXPECT_EQ(loaded.scene->GetRootNode(), nullptr);
    EXPECT_EQ(loaded.scene->GetMemberCount(), 1);
    KVyxObject* plaster = loaded.scene->GetMember(0);
    // The same class keeps nine properties in the hand-written file above; here only the one
    // listed remains.
    EXPECT_EQ(plaster->GetPropertyCount(), 1);
    EXPECT_EQ(Double(plaster->FindProperty("DiffuseFactor")), 0.5);
}

}  // namespace

namespace {

// A float is written as its shortest text, which for the largest float reads back as a double a
// little above it: what rounds to a finite float is read as that float, what rounds past it is
// refused.
TEST(SceneContent, FloatsAreWhatTheirNumbersRoundTo) {
    struct Case {
        const char* number;
        bool fits;
        float expected;
    };
    const float largest = std::numeric_limits<float>::max();
    // The largest float is about 3.40282347e38, and the halfway point to the next step, 2^128, is
    // about 3.4028235677973366e38. A number just below that point rounds down to the largest
    // float, while the point itself ties away to infinity and is refused. At the other end, 1e-46
    // is less than half the smallest subnormal, so it becomes zero and is accepted.
    const Case cases[] = {
        {"3.4028235e+38", true, largest},
        {"-3.4028235677973362e38", true, -largest},
        {"3.4028235677973366e38", false, 0},
        {"1e39", false, 0},
        {"1e-46", true, 0.0f},
        {"0.1", true, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ManagerPtr manager = NewManager();
        // The number is pasted in as text, so the reader sees exactly these digits and not a
        // double that was printed again.
        const std::string text =
            std::string(R"({"format": "quenasset-scene", "version": 1, "objects": [)") +
            R"({"id": 1, "class": "KVyxNode", "name": "n", "properties": [)" +
            R"({"name": "f", "type": "Float", "value": )" + c.number + "}]}]}";
        const auto loaded = quenasset::io::LoadSceneFromText(manager.get(), text, "scene.json");
        ASSERT_EQ(loaded.ok, c.fits) << loaded.message;
        if (!c.fits) {
            // A refused number has to fail with the message about the data type, so a load that
            // fails for another reason does not count.
            EXPECT_NE(loaded.message.find("does not fit data type \"Float\""), std::string::npos);
            continue;
        }
        ASSERT_EQ(loaded.fileIds.size(), 1u);
        // None of the expected values is 1, so a variable that was not written cannot pass.
        float value = 1;
        // The file holds a single node and no scene, so the object is taken from the id map, where
        // it is the only entry.
        ASSERT_TRUE(loaded.fileIds.begin()->first->FindProperty("f").Get(&value, eVyxFloat));
        EXPECT_EQ(value, c.expected);
    }
}

}  // namespace
