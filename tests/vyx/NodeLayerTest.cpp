// SPDX-License-Identifier: Apache-2.0
#include <vector>

#include "VyxTestSupport.h"

namespace {

using vyx_test::ManagerPtr;
using vyx_test::SdkTest;

// Covers the node tree, the attribute and materials attached to a node, and the layer elements
// that belong to a mesh. Links are checked from both ends after each change, because replacing,
// moving or removing one side has to update the other. Return values matter as much as state here:
// they carry the displaced object, the index taken or the refusal.
class Nodes : public SdkTest {};

TEST_F(Nodes, ChildrenAttributeAndParent) {
    KVyxNode* root = scene->GetRootNode();
    KVyxNode* a = KVyxNode::Create(scene, "a");
    KVyxNode* b = KVyxNode::Create(scene, "b");
    EXPECT_TRUE(root->AddChild(a));
    EXPECT_TRUE(a->AddChild(b));
    // The tree is root, a, b at this point, so putting root under b would close a loop.
    EXPECT_FALSE(b->AddChild(root)) << "no cycles";
    EXPECT_FALSE(a->AddChild(a));
    // Passing true counts descendants too: a is a direct child and b is a grandchild, giving 2.
    EXPECT_EQ(root->GetChildCount(true), 2);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_TRUE(root->AddChild(b)) << "moves b";
    EXPECT_EQ(b->GetParent(), root);
    // A node has one parent at a time, so adding b to root also took it away from a.
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(root->FindChild("b"), b);
    EXPECT_EQ(root->RemoveChild(b), b);
    EXPECT_EQ(root->RemoveChild(b), nullptr);

    KVyxLight* light = KVyxLight::Create(scene, "light");
    // The return value is the attribute that was replaced, null here because the node had none.
    EXPECT_EQ(a->SetNodeAttribute(light), nullptr);
    EXPECT_EQ(a->GetLight(), light);
    EXPECT_EQ(a->GetNull(), nullptr);
    EXPECT_EQ(light->GetNode(), a);
    KVyxNull* null = KVyxNull::Create(scene, "null");
    // Now light is handed back as the displaced attribute; it stays alive but no longer knows a
    // node.
    EXPECT_EQ(a->SetNodeAttribute(null), light);
    EXPECT_EQ(a->GetNull(), null);
    EXPECT_EQ(light->GetNode(), nullptr);
    a->SetNodeAttribute(nullptr);
    EXPECT_EQ(a->GetNodeAttribute(), nullptr);
    EXPECT_EQ(KVyxNodeAttribute::Create(scene, "x")->GetNode(3), nullptr);
}

TEST_F(Nodes, MaterialsKeepTheirOrder) {
    KVyxNode* node = KVyxNode::Create(scene, "node");
    KVyxSurfaceMaterial* m1 = KVyxSurfacePhong::Create(scene, "m1");
    KVyxSurfaceMaterial* m2 = KVyxSurfaceLambert::Create(scene, "m2");
    KVyxSurfaceMaterial* m3 = KVyxSurfaceMaterial::Create(scene, "m3");
    node->SetNodeAttribute(KVyxMesh::Create(scene, "mesh"));
    EXPECT_EQ(node->AddMaterial(m1), 0);
    EXPECT_EQ(node->AddMaterial(m2), 1);
    EXPECT_EQ(node->AddMaterial(m3), 2);
    // Adding a material twice returns its existing index and appends nothing, so m2 stays at 1.
    EXPECT_EQ(node->AddMaterial(m2), 1) << "already there";
    EXPECT_EQ(node->AddMaterial(nullptr), -1);
    EXPECT_EQ(node->GetMaterial(1), m2);
    EXPECT_EQ(m2->GetDstObject<KVyxNode>(0), node);

    node->RemoveAllMaterials();
    EXPECT_EQ(node->GetMaterialCount(), 0);
    EXPECT_NE(node->GetMesh(), nullptr) << "only materials go";
    // Filtered by class, so that destinations other than nodes do not count.
    EXPECT_EQ(m1->GetDstObjectCount(KVyxNode::ClassId), 0);
    // Added in reverse of the creation order, to show that the index follows the order of adding.
    for (KVyxSurfaceMaterial* m : {m3, m1}) node->AddMaterial(m);
    EXPECT_EQ(node->GetMaterial(0), m3);
    EXPECT_EQ(node->GetMaterialIndex(m1), 1);
    EXPECT_TRUE(node->RemoveMaterial(m3));
    // Removal closes the gap: m1 moves from index 1 to 0.
    EXPECT_EQ(node->GetMaterial(0), m1);

    // More materials than the removal keeps in place: every one goes, the mesh stays.
    std::vector<KVyxSurfaceMaterial*> many{m1};
    // m1 already holds index 0, so pass i returns i + 1, up to 11, for twelve materials in total.
    for (int i = 0; i < 11; ++i) {
        many.push_back(KVyxSurfacePhong::Create(scene, "many"));
        EXPECT_EQ(node->AddMaterial(many.back()), i + 1);
    }
    node->RemoveAllMaterials();
    EXPECT_EQ(node->GetMaterialCount(), 0);
    EXPECT_NE(node->GetMesh(), nullptr);
    for (KVyxSurfaceMaterial* m : many) EXPECT_EQ(m->GetDstObjectCount(KVyxNode::ClassId), 0);
}

TEST_F(Nodes, MaterialLayerElementOfAMesh) {
    KVyxMesh* mesh = KVyxMesh::Create(scene, "mesh");
    EXPECT_TRUE(mesh->Is(KVyxLayerContainer::ClassId));
    EXPECT_EQ(mesh->GetLayer(0), nullptr);
    ASSERT_EQ(mesh->CreateLayer(), 0);
    KVyxLayer* layer = mesh->GetLayer(0);
    EXPECT_EQ(layer->GetMaterials(), nullptr);
    KVyxLayerElementMaterial* element = KVyxLayerElementMaterial::Create(mesh, "");
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(layer->SetMaterials(element));
    EXPECT_EQ(layer->GetMaterials(), element);

    element->SetMappingMode(KVyxLayerElement::eAllSame);
    element->SetReferenceMode(KVyxLayerElement::eIndexToDirect);
    // Creates the one slot that the SetAt calls below write to; SetAt does not grow the array, so
    // index 1 is refused.
    element->GetIndexArray().SetCount(1);
    const int zero = 0;
    EXPECT_TRUE(element->GetIndexArray().SetAt(0, &zero, 10));
    const double seven = 7.9;
    // The value is converted from the type named in the call, and 7.9 is cut to 7 rather than
    // rounded.
    EXPECT_TRUE(element->GetIndexArray().SetAt(0, &seven, eVyxDouble));
    EXPECT_EQ(element->GetIndexArray().GetAt(0), 7);
    EXPECT_FALSE(element->GetIndexArray().SetAt(1, &zero, 10));
    const KString text("x");
    EXPECT_FALSE(element->GetIndexArray().SetAt(0, &text, eVyxString));
    element->Clear();
    EXPECT_EQ(element->GetIndexArray().GetCount(), 0);
    EXPECT_EQ(element->GetMappingMode(), 5);
    EXPECT_EQ(element->GetReferenceMode(), 2);

    KVyxMesh* other = KVyxMesh::Create(scene, "other");
    // An element made on another mesh is rejected, and the layer keeps the one it had.
    EXPECT_FALSE(layer->SetMaterials(KVyxLayerElementMaterial::Create(other, "foreign")));
    EXPECT_EQ(layer->GetMaterials(), element);
    EXPECT_EQ(KVyxLayerElementMaterial::Create(nullptr, ""), nullptr);

    // Clear left the array empty, so one entry is added to show that cloning carries the contents
    // over.
    element->GetIndexArray().Add(0);
    KVyxMesh* copy = static_cast<KVyxMesh*>(mesh->Clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetLayer(0), nullptr);
    ASSERT_NE(copy->GetLayer(0)->GetMaterials(), nullptr);
    // The clone must own a separate element; sharing it would let edits to one mesh show up in the
    // other.
    EXPECT_NE(copy->GetLayer(0)->GetMaterials(), element);
    EXPECT_EQ(copy->GetLayer(0)->GetMaterials()->GetIndexArray().GetCount(), 1);
}

}  // namespace
