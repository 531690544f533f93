// SPDX-License-Identifier: Apache-2.0
#include "SceneProcessorTestAccess.h"

#include "vyx/KVyxLayer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxMesh.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSurfaceLambert.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxTexture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quenasset_converters::SceneProcessorTestAccess;

// Tests how a scene processor moves the connections of a legacy object over to its replacement.
// The fixture keeps a legacy phong material inside a scene and a replacement created from the
// manager alone. A test builds nodes, properties or lights around the legacy object, calls Move,
// and then reads back the node's material list, the material element on the mesh's first layer,
// the source objects and the scene membership. Materials are compared as ordered lists, so a
// replacement in the wrong place fails as well as a missing one.
class CopyConnections : public scene_processor_test::ProcessorFixture {
protected:
    // The base set-up comes first, since the objects below are created from the manager. Only the
    // legacy material is created in the scene, so a test can see the replacement join it through
    // the move.
    void SetUp() override {
        ProcessorFixture::SetUp();
        scene = KVyxScene::Create(manager.get(), "scene");
        legacy = KVyxSurfacePhong::Create(scene, "Legacy");
        replacement = KVyxSurfaceMaterial::Create(manager.get(), "Replacement");
    }

    // A node under the root with a mesh, `layers` layers on the mesh and the given materials.
    KVyxNode* MeshNode(const char* name, const std::vector<KVyxSurfaceMaterial*>& materials,
                       int layers = 1) {
        KVyxNode* node = KVyxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        KVyxMesh* mesh = KVyxMesh::Create(scene, name);
        // With a count of zero the mesh has no layer at all, and the move has to supply one.
        for (int layer = 0; layer < layers; ++layer)
            mesh->CreateLayer();
        node->SetNodeAttribute(mesh);
        for (KVyxSurfaceMaterial* material : materials)
            node->AddMaterial(material);
        return node;
    }

    // The new object comes first and the legacy one second. Both have the same pointer type, so
    // swapped arguments would still compile.
    void Move(KVyxObject* newObject, KVyxObject* legacyObject) {
        SceneProcessorTestAccess::CopyConnections(*processor, newObject, legacyObject);
    }

    // Reads the list in index order, so that comparing the result also checks each material's
    // position.
    static std::vector<KVyxSurfaceMaterial*> Materials(const KVyxNode* node) {
        std::vector<KVyxSurfaceMaterial*> materials;
        for (int i = 0; i < node->GetMaterialCount(); ++i)
            materials.push_back(node->GetMaterial(i));
        return materials;
    }

    // Gives null when the node has no attribute, the attribute holds no layers, the first layer is
    // absent or it has no material element. A test can therefore ask for the element on any node
    // and check for null afterwards.
    static KVyxLayerElementMaterial* MaterialElement(const KVyxNode* node) {
        auto* mesh = dynamic_cast<KVyxLayerContainer*>(node->GetNodeAttribute());
        KVyxLayer* layer = mesh != nullptr ? mesh->GetLayer(0) : nullptr;
        return layer != nullptr ? layer->GetMaterials() : nullptr;
    }

    // States the form an element must have after a move: fixed mapping and reference modes and a
    // single index, 0. The assertions guard the reads that follow them, the pointer before it is
    // used and the count before entry 0 is read.
    static void ExpectSingleMaterialElement(const KVyxNode* node) {
        const KVyxLayerElementMaterial* element = MaterialElement(node);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetMappingMode(), 5);
        EXPECT_EQ(element->GetReferenceMode(), 2);
        ASSERT_EQ(element->GetIndexArray().GetCount(), 1);
        EXPECT_EQ(element->GetIndexArray().GetAt(0), 0);
    }

    KVyxScene* scene = nullptr;
    KVyxSurfaceMaterial* legacy = nullptr;
    KVyxSurfaceMaterial* replacement = nullptr;
};

TEST_F(CopyConnections, OnlyMaterialOfAMeshIsReplacedAndTheElementReset) {
    KVyxNode* node = MeshNode("box", {legacy});
    auto* mesh = dynamic_cast<KVyxMesh*>(node->GetNodeAttribute());
    KVyxLayerElementMaterial* stale = KVyxLayerElementMaterial::Create(mesh, "stale");
    mesh->GetLayer(0)->SetMaterials(stale);
    // Leftover indices for the move to clear: if they stayed and 0 were appended, the count would
    // be 3 instead of 1.
    stale->GetIndexArray().Add(3);
    stale->GetIndexArray().Add(4);
    // A source object of the legacy material, which must end up connected to the replacement and
    // no longer to the legacy one.
    KVyxObject* implementation = KVyxObject::Create(manager.get(), "shader");
    legacy->ConnectSrcObject(implementation);

    Move(replacement, legacy);

    EXPECT_EQ(Materials(node), std::vector<KVyxSurfaceMaterial*>{replacement});
    EXPECT_EQ(MaterialElement(node), stale) << "an existing element is emptied and reused";
    ExpectSingleMaterialElement(node);
    // The scene holds the new material now, and its source objects moved over.
    EXPECT_EQ(replacement->GetScene(), scene);
    EXPECT_FALSE(scene->IsConnectedSrcObject(legacy));
    EXPECT_TRUE(replacement->IsConnectedSrcObject(implementation));
    EXPECT_FALSE(legacy->IsConnectedSrcObject(implementation));
}

TEST_F(CopyConnections, SecondOfThreeMaterialsKeepsItsPlace) {
    KVyxSurfaceMaterial* first = KVyxSurfaceLambert::Create(scene, "first");
    KVyxSurfaceMaterial* third = KVyxSurfaceLambert::Create(scene, "third");
    // The legacy material sits at index 1, so removing it and appending the replacement would
    // wrongly give first, third, replacement.
    KVyxNode* node = MeshNode("sofa", {first, legacy, third});

    Move(replacement, legacy);

    EXPECT_EQ(Materials(node), (std::vector<KVyxSurfaceMaterial*>{first, replacement, third}));
    // The element holds one index, 0, even though the node has three materials.
    ExpectSingleMaterialElement(node);
}

TEST_F(CopyConnections, MeshWithoutMaterialElementOrLayerGetsOne) {
    // Both nodes use the same legacy material, so one move has to update every node it is
    // connected to, not just the first.
    KVyxNode* withLayer = MeshNode("with layer", {legacy}, 1);
    KVyxNode* withoutLayer = MeshNode("without layer", {legacy}, 0);

    Move(replacement, legacy);

    for (const KVyxNode* node : {withLayer, withoutLayer}) {
        SCOPED_TRACE(node->GetName());
        EXPECT_EQ(Materials(node), std::vector<KVyxSurfaceMaterial*>{replacement});
        ExpectSingleMaterialElement(node);
        // A fatal failure inside the helper leaves only the helper, so the pointer is checked
        // again here before its name is read.
        ASSERT_NE(MaterialElement(node), nullptr);
        EXPECT_STREQ(MaterialElement(node)->GetName(), "");
    }
}

TEST_F(CopyConnections, NodeWithoutGeometryStillReceivesTheNewMaterial) {
    KVyxSurfaceMaterial* other = KVyxSurfaceLambert::Create(scene, "other");
    // Neither node gets an attribute, so there is no mesh to hold a material element and only the
    // material lists can change.
    KVyxNode* bare = KVyxNode::Create(scene, "bare");
    bare->AddMaterial(legacy);
    KVyxNode* pair = KVyxNode::Create(scene, "pair");
    pair->AddMaterial(other);
    pair->AddMaterial(legacy);

    Move(replacement, legacy);
    // Destroying the legacy material must leave the lists as they are, which shows that the nodes
    // no longer depend on it.
    legacy->Destroy();

    EXPECT_EQ(Materials(bare), std::vector<KVyxSurfaceMaterial*>{replacement});
    EXPECT_EQ(Materials(pair), (std::vector<KVyxSurfaceMaterial*>{other, replacement}));
}

TEST_F(CopyConnections, NewObjectThatIsNoMaterialLeavesTheNodeWithout) {
    KVyxNode* node = MeshNode("box", {legacy});
    KVyxSurfaceMaterial* other = KVyxSurfaceLambert::Create(scene, "other");
    KVyxNode* pair = MeshNode("pair", {legacy, other});
    // A plain object can be connected, but it cannot serve as a surface material.
    KVyxObject* notAMaterial = KVyxObject::Create(manager.get(), "plain");

    Move(notAMaterial, legacy);

    EXPECT_EQ(node->GetMaterialCount(), 0);
    // The element is reset even though no material is left on the node.
    ExpectSingleMaterialElement(node);
    // The legacy material's place becomes a null entry, which the node does not take.
    EXPECT_EQ(Materials(pair), std::vector<KVyxSurfaceMaterial*>{other});
}

TEST_F(CopyConnections, TextureFeedingAMaterialPropertyHandsItOver) {
    KVyxTexture* oldTexture = KVyxTexture::Create(scene, "Bitmap");
    KVyxTexture* newTexture = KVyxTexture::Create(manager.get(), "UnifiedBitmap");
    // The texture feeds a property of the material, not the material itself, so this covers
    // connections whose destination is a property. The same handle is read again after the move.
    KVyxProperty diffuse = legacy->FindProperty("Diffuse");
    diffuse.ConnectSrcObject(oldTexture);

    Move(newTexture, oldTexture);

    EXPECT_TRUE(diffuse.IsConnectedSrcObject(newTexture));
    EXPECT_FALSE(diffuse.IsConnectedSrcObject(oldTexture));
    EXPECT_EQ(oldTexture->GetDstPropertyCount(), 0);
    EXPECT_EQ(newTexture->GetScene(), scene);
}

TEST_F(CopyConnections, ReplacedLightTakesItsNodeAndTheNodeKeepsItsMaterials) {
    KVyxNode* node = KVyxNode::Create(scene, "lamp");
    scene->GetRootNode()->AddChild(node);
    KVyxLight* oldLight = KVyxLight::Create(scene, "Spot");
    // The light is the node's attribute, so here the node is a destination without the replaced
    // object being one of its materials. The material list must stay untouched.
    node->SetNodeAttribute(oldLight);
    KVyxSurfaceMaterial* shade = KVyxSurfaceLambert::Create(scene, "shade");
    node->AddMaterial(shade);
    KVyxLight* newLight = KVyxLight::Create(manager.get(), "Spot");

    Move(newLight, oldLight);

    EXPECT_EQ(node->GetNodeAttribute(), newLight);
    EXPECT_EQ(Materials(node), std::vector<KVyxSurfaceMaterial*>{shade});
    EXPECT_EQ(newLight->GetScene(), scene);
}

TEST_F(CopyConnections, NullArgumentsDoNothing) {
    KVyxNode* node = MeshNode("box", {legacy});
    Move(nullptr, legacy);
    Move(replacement, nullptr);
    // Each of these calls leaves out one argument: the node, the new material, then the legacy
    // material.
    SceneProcessorTestAccess::BindMaterialToNode(*processor, replacement, nullptr, legacy);
    SceneProcessorTestAccess::BindMaterialToNode(*processor, nullptr, node, legacy);
    SceneProcessorTestAccess::BindMaterialToNode(*processor, replacement, node, nullptr);
    // Not a node: nothing happens either.
    SceneProcessorTestAccess::BindMaterialToNode(*processor, replacement, scene, legacy);

    EXPECT_EQ(Materials(node), std::vector<KVyxSurfaceMaterial*>{legacy});
    // The mesh started without a material element, and a binding that went through would have
    // created one, so null shows that no call got that far.
    EXPECT_EQ(MaterialElement(node), nullptr);
}

}  // namespace
