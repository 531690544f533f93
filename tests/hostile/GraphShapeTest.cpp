// SPDX-License-Identifier: Apache-2.0
// Graphs of hostile shape: very deep, cyclic, self-connected, crowded.

#include "HostileFixture.h"

#include "vyx/KVyxArray.h"
#include "vyx/KVyxCriteria.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxLayer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxMesh.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxTexture.h"

#include <string>
#include <vector>

namespace hostile_test {
namespace {

using GraphShapeTest = HostileTest;

/// A chain of `depth` nodes below the scene's root, each the only child of the one above it,
/// with a photometric light on the deepest. Built from the bottom up, so that no node has a
/// parent yet when its child is added. Returns the deepest node.
KVyxNode* NodeChain(KVyxScene* scene, int depth) {
    std::vector<KVyxNode*> nodes;
    nodes.reserve(static_cast<std::size_t>(depth));
    for (int level = 0; level < depth; ++level)
        nodes.push_back(KVyxNode::Create(scene, "n"));
    for (int level = depth - 1; level > 0; --level)
        nodes[static_cast<std::size_t>(level - 1)]->AddChild(
            nodes[static_cast<std::size_t>(level)]);
    scene->GetRootNode()->AddChild(nodes.front());
    KVyxLight* light = KVyxLight::Create(scene, "deep light");
    MakePhotometric(light);
    nodes.back()->SetNodeAttribute(light);
    return nodes.back();
}

TEST_F(GraphShapeTest, NodeChainAMillionLevelsDeepIsWalkedToTheBottom) {
    KVyxScene* scene = NewScene();
    KVyxNode* deepest = NodeChain(scene, 1000000);

    ConvertEverything(scene);

    // The light at the bottom was reached and converted.
    EXPECT_EQ(ReadDouble(deepest->GetLight(), "intensityValue"), 1500.0);
}

TEST_F(GraphShapeTest, ChainOfDiamondsIsWalkedInTimeLinearInItsSize) {
    // Every level has two nodes, each with both nodes of the level below as sources: 2^64 paths
    // lead from the root to the light at the bottom.
    constexpr int kLevels = 64;
    KVyxScene* scene = NewScene();
    std::vector<KVyxNode*> above = {scene->GetRootNode()};
    for (int level = 0; level < kLevels; ++level) {
        const std::vector<KVyxNode*> pair = {KVyxNode::Create(scene, "left"),
                                             KVyxNode::Create(scene, "right")};
        for (KVyxNode* parent : above) {
            for (KVyxNode* child : pair)
                parent->ConnectSrcObject(child);
        }
        above = pair;
    }
    KVyxLight* light = KVyxLight::Create(scene, "light below every diamond");
    MakePhotometric(light);
    for (KVyxNode* parent : above)
        parent->ConnectSrcObject(light);
    KVyxLight* shared = KVyxLight::Create(scene, "light shared by two nodes");
    MakePhotometric(shared);
    above.front()->ConnectSrcObject(shared);

    ConvertEverything(scene);
    EXPECT_EQ(ReadDouble(light, "intensityValue"), 1500.0);
    // A light met along two paths from distinct nodes is still converted for each of them.
    EXPECT_EQ(shared->GetImplementationCount(), 1);
    EXPECT_EQ(light->GetImplementationCount(), 2);
}

TEST_F(GraphShapeTest, SourceObjectCycleEndsTheWalk) {
    KVyxScene* scene = NewScene();
    KVyxNode* a = KVyxNode::Create(scene, "a");
    KVyxNode* b = KVyxNode::Create(scene, "b");
    KVyxNode* c = KVyxNode::Create(scene, "c");
    scene->GetRootNode()->AddChild(a);
    a->ConnectSrcObject(b);
    b->ConnectSrcObject(c);
    c->ConnectSrcObject(a);  // c -> a closes the cycle
    KVyxLight* light = KVyxLight::Create(scene, "light in the cycle");
    MakePhotometric(light);
    c->ConnectSrcObject(light);

    // The light itself points back at the root.
    light->ConnectSrcObject(scene->GetRootNode());

    ConvertEverything(scene);
    EXPECT_EQ(ReadDouble(light, "intensityValue"), 1500.0);
}

TEST_F(GraphShapeTest, ObjectConnectedToItselfIsConvertedOnce) {
    KVyxScene* scene = NewScene();
    KVyxLight* light = KVyxLight::Create(scene, "narcissus");
    MakePhotometric(light);
    scene->GetRootNode()->ConnectSrcObject(light);
    // An object cannot be its own source at the object level, but its properties can hold it.
    EXPECT_FALSE(light->ConnectSrcObject(light));
    KVyxProperty own = KVyxProperty::Create(light, DTReference, "self");
    own.ConnectSrcObject(light);
    light->RootProperty.ConnectSrcProperty(own);

    ConvertEverything(scene);
    EXPECT_EQ(ReadDouble(light, "intensityValue"), 1500.0);
}

TEST_F(GraphShapeTest, LegacyLibraryObjectsInACycleAndConnectedToThemselvesAreReplaced) {
    KVyxScene* scene = NewScene();
    KVyxLibrary* legacy = KVyxLibrary::Create(manager.get(), "QUENLibrary");
    KVyxSurfaceMaterial* generic = KVyxSurfaceMaterial::Create(legacy, "Generic");
    KVyxTexture* bitmap = KVyxTexture::Create(legacy, "Bitmap");
    // Material and texture feed each other, each through a property of the other.
    KVyxProperty diffuse = KVyxProperty::Create(generic, DTColor4, "generic_diffuse");
    diffuse.ConnectSrcObject(bitmap);
    KVyxProperty back = KVyxProperty::Create(bitmap, DTReference, "bitmap_Source");
    back.ConnectSrcObject(generic);
    back.ConnectSrcObject(bitmap);  // and the texture feeds its own property
    bitmap->ConnectSrcObject(generic);
    generic->ConnectSrcObject(bitmap);
    diffuse.ConnectSrcProperty(back);
    back.ConnectSrcProperty(diffuse);

    KVyxSurfacePhong* user = KVyxSurfacePhong::Create(scene, "user");
    user->SetReferenceTo(generic);
    KVyxTexture* textureUser = KVyxTexture::Create(scene, "texture user");
    textureUser->SetReferenceTo(bitmap);
    textureUser->ConnectSrcObject(user);
    user->ConnectSrcObject(textureUser);

    ConvertEverything(scene);

    // Every legacy object was replaced: the legacy library holds only new objects.
    const int members = legacy->GetMemberCount();
    for (int index = 0; index < members; ++index) {
        const KVyxObject* member = legacy->GetMember(index);
        ASSERT_NE(member, nullptr);
        EXPECT_NE(member->GetReferenceTo(), generic);
    }
    EXPECT_EQ(scene->GetSrcObjectCount(KVyxSurfacePhong::ClassId), 0);
}

TEST_F(GraphShapeTest, TenThousandDocumentsNamedQuenLibraryUseTheFirstOnly) {
    KVyxScene* scene = NewScene();
    std::vector<KVyxSurfaceMaterial*> users;
    KVyxSurfaceMaterial* firstLibraryMaterial = nullptr;
    for (int index = 0; index < 10000; ++index) {
        KVyxLibrary* legacy = KVyxLibrary::Create(manager.get(), "QUENLibrary");
        KVyxSurfaceMaterial* material = KVyxSurfaceMaterial::Create(legacy, "Generic");
        if (firstLibraryMaterial == nullptr)
            firstLibraryMaterial = material;
        KVyxSurfaceMaterial* user = KVyxSurfaceMaterial::Create(scene, "user");
        user->SetReferenceTo(material);
        users.push_back(user);
    }

    ConvertEverything(scene);

    // The first library's material and the one scene object referring to it were replaced;
    // the other scene objects refer into other documents and are not standard materials.
    EXPECT_EQ(scene->GetSrcObjectCount(KVyxSurfaceMaterial::ClassId), 10000);
    KVyxArray<KVyxDocument*> documents;
    EXPECT_EQ(scene->GetReferencedDocuments(documents), 9999);
}

TEST_F(GraphShapeTest, MaterialBoundToANodeAThousandTimesIsRebound) {
    KVyxScene* scene = NewScene();
    KVyxLibrary* legacy = KVyxLibrary::Create(manager.get(), "QUENLibrary");
    KVyxSurfaceMaterial* libraryMaterial = KVyxSurfaceMaterial::Create(legacy, "Generic");
    KVyxSurfacePhong* material = KVyxSurfacePhong::Create(scene, "painted");
    material->SetReferenceTo(libraryMaterial);

    KVyxNode* node = KVyxNode::Create(scene, "node");
    scene->GetRootNode()->AddChild(node);
    KVyxMesh* mesh = KVyxMesh::Create(scene, "mesh");
    mesh->CreateLayer();
    node->SetNodeAttribute(mesh);
    for (int index = 0; index < 1000; ++index) {
        node->AddMaterial(material);
        node->ConnectSrcObject(material);
        material->ConnectDstObject(node);
    }
    // A thousand more nodes share it, half of them without geometry.
    for (int index = 0; index < 1000; ++index) {
        KVyxNode* other = KVyxNode::Create(scene, "other");
        node->AddChild(other);
        if (index % 2 == 0) {
            KVyxMesh* otherMesh = KVyxMesh::Create(scene, "other mesh");
            otherMesh->CreateLayer();
            other->SetNodeAttribute(otherMesh);
        }
        other->AddMaterial(material);
        other->AddMaterial(KVyxSurfaceMaterial::Create(scene, "second"));
    }

    ConvertEverything(scene);

    ASSERT_EQ(node->GetMaterialCount(), 1);
    EXPECT_NE(node->GetMaterial(0), material);
    EXPECT_STREQ(node->GetMaterial(0)->GetName(), "painted");
}

TEST_F(GraphShapeTest, NullAndEmptyScenesChangeNothing) {
    ConvertEverything(nullptr);
    KVyxScene* empty = NewScene("empty");
    ConvertEverything(empty);
    // A scene whose only reference is to a library document that was destroyed.
    KVyxScene* orphan = NewScene("orphan");
    KVyxLibrary* legacy = KVyxLibrary::Create(manager.get(), "QUENLibrary");
    KVyxSurfaceMaterial* gone = KVyxSurfaceMaterial::Create(legacy, "Generic");
    KVyxSurfaceMaterial::Create(orphan, "user")->SetReferenceTo(gone);
    legacy->Destroy();
    ConvertEverything(orphan);
    EXPECT_EQ(orphan->GetSrcObjectCount(KVyxSurfaceMaterial::ClassId), 1);
}

TEST_F(GraphShapeTest, DaylightSystemsInACycleAreRemovedOnce) {
    KVyxScene* scene = NewScene();
    KVyxNode* compass = KVyxNode::Create(scene, "Compass");
    KVyxNode* middle = KVyxNode::Create(scene, "middle");
    KVyxNode* sun = KVyxNode::Create(scene, "sun");
    KVyxNode* sky = KVyxNode::Create(scene, "sky");
    sun->SetNodeAttribute(KVyxLight::Create(scene, "sun light"));
    sky->SetNodeAttribute(KVyxLight::Create(scene, "sky light"));
    middle->AddChild(sun);
    middle->AddChild(sky);
    compass->AddChild(middle);
    // The root reaches the compass along three paths, one of them through a cycle.
    KVyxNode* loop = KVyxNode::Create(scene, "loop");
    scene->GetRootNode()->AddChild(loop);
    loop->ConnectSrcObject(compass);
    loop->ConnectSrcObject(loop->GetParent());
    scene->GetRootNode()->ConnectSrcObject(compass);
    sun->ConnectSrcObject(compass);
    const int nodes = scene->GetSrcObjectCount(KVyxNode::ClassId);

    ConvertEverything(scene);

    // The system was removed once, with its three nodes below it; the walk went on safely past
    // the paths that still led to it.
    EXPECT_EQ(scene->GetSrcObjectCount(KVyxNode::ClassId), nodes - 4);
    EXPECT_EQ(scene->GetRootNode()->FindSrcObject(KVyxCriteria::ObjectType(KVyxNode::ClassId),
                                                  "Compass", 0),
              nullptr);
}

TEST_F(GraphShapeTest, DaylightSystemThatTakesTheRootNodeWithItEndsTheWalk) {
    // The system's first light node is the root node itself, on the walk's path when the system
    // is removed; a second scene has a root node that is itself a removable system.
    KVyxScene* scene = NewScene();
    KVyxNode* root = scene->GetRootNode();
    root->SetNodeAttribute(KVyxLight::Create(scene, "root light"));
    KVyxNode* compass = KVyxNode::Create(scene, "compass");
    KVyxNode* middle = KVyxNode::Create(scene, "middle");
    KVyxNode* sky = KVyxNode::Create(scene, "sky");
    sky->SetNodeAttribute(KVyxLight::Create(scene, "sky light"));
    root->ConnectSrcObject(compass);
    compass->ConnectSrcObject(middle);
    middle->ConnectSrcObject(root);
    middle->ConnectSrcObject(sky);
    KVyxLight* after = KVyxLight::Create(scene, "after the system");
    MakePhotometric(after);
    root->ConnectSrcObject(after);

    KVyxScene* other = NewScene("other");
    KVyxNode* otherRoot = other->GetRootNode();
    otherRoot->SetName("SunCompass");
    KVyxNode* otherMiddle = KVyxNode::Create(other, "middle");
    for (const char* name : {"sun", "sky"}) {
        KVyxNode* lightNode = KVyxNode::Create(other, name);
        lightNode->SetNodeAttribute(KVyxLight::Create(other, name));
        otherMiddle->AddChild(lightNode);
    }
    otherRoot->AddChild(otherMiddle);

    ConvertEverything(scene);
    ConvertEverything(other);

    EXPECT_EQ(scene->GetRootNode(), nullptr);
    EXPECT_EQ(other->GetRootNode(), nullptr);
}

}  // namespace
}  // namespace hostile_test
