// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxNode.h"

#include <unordered_set>
#include <vector>

#include "vyx/KVyxCamera.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxMesh.h"
#include "vyx/KVyxNodeAttribute.h"
#include "vyx/KVyxNull.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/internal/VyxInternal.h"

namespace {

// Implements the scene-graph node and its attributes purely on top of object connections:
// children, attribute and materials are a node's source objects, told apart by class, and a parent
// is a destination object. No list is kept here, so indices are positions among the connected
// sources of one class and shift when one is disconnected. Adding a child keeps the graph a tree
// by refusing ancestors and leaving the old parent first. The recursive count remembers the nodes
// it has met, so it ends even on a cyclic graph.
int CountDescendants(const KVyxNode* node, std::unordered_set<const KVyxNode*>& seen) {
    int count = 0;
    const int children = node->GetChildCount(false);
    for (int i = 0; i < children; ++i) {
        const KVyxNode* child = node->GetChild(i);
        // A node reached a second time is neither counted nor entered again.
        if (child == nullptr || !seen.insert(child).second) continue;
        // One for the child plus what lies below it: children A (with 3 children) and B (with
        // none) give 4 + 1 = 5.
        count += 1 + CountDescendants(child, seen);
    }
    return count;
}

}  // namespace

// ---- KVyxNode ---------------------------------------------------------------------------------

KVyxNode::KVyxNode(KVyxSdkManager& manager, const char* name) : KVyxObject(manager, name) {}

// The first destination that is a node; AddChild relies on this when it detaches parents one by
// one.
KVyxNode* KVyxNode::GetParent() const { return GetDstObject<KVyxNode>(0); }

bool KVyxNode::AddChild(KVyxNode* node) {
    if (node == nullptr || node == this) return false;
    std::unordered_set<const KVyxNode*> seen;
    // Walks up to the top. Meeting the node itself means the new link would close a loop; meeting
    // an ancestor twice means there is a loop already.
    for (const KVyxNode* ancestor = GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) {
        if (ancestor == node || !seen.insert(ancestor).second) return false;
    }
    // An existing child keeps its place in the order.
    if (IsConnectedSrcObject(node)) return true;
    // Each disconnection brings the next parent, if there is one, to the front. The break keeps a
    // refused disconnection from looping forever.
    while (KVyxNode* parent = node->GetParent()) {
        if (!parent->DisconnectSrcObject(node)) break;
    }
    return ConnectSrcObject(node);
}

KVyxNode* KVyxNode::RemoveChild(KVyxNode* node) {
    if (node == nullptr || !IsConnectedSrcObject(node)) return nullptr;
    return DisconnectSrcObject(node) ? node : nullptr;
}

int KVyxNode::GetChildCount(bool recursive) const {
    if (!recursive) return GetSrcObjectCount(KVyxNode::ClassId);
    // The start node counts as seen, so a loop back to it is not counted as a descendant.
    std::unordered_set<const KVyxNode*> seen{this};
    return CountDescendants(this, seen);
}

KVyxNode* KVyxNode::GetChild(int index) const { return GetSrcObject<KVyxNode>(index); }

KVyxNode* KVyxNode::FindChild(const char* name) const {
    return static_cast<KVyxNode*>(
        FindSrcObject(KVyxCriteria::ObjectType(KVyxNode::ClassId), name, 0));
}

KVyxNodeAttribute* KVyxNode::SetNodeAttribute(KVyxNodeAttribute* attribute) {
    KVyxNodeAttribute* previous = GetNodeAttribute();
    // Setting the current attribute again changes nothing; null goes on, to remove what is there.
    if (previous == attribute && attribute != nullptr) return previous;
    // Collected first, because disconnecting shifts the indices. All attributes go, not just the
    // first, so that the new one ends up at index 0, where GetNodeAttribute looks.
    std::vector<KVyxObject*> attributes;
    const int count = GetSrcObjectCount(KVyxNodeAttribute::ClassId);
    for (int i = 0; i < count; ++i) attributes.push_back(GetSrcObject(KVyxNodeAttribute::ClassId, i));
    for (KVyxObject* old : attributes) DisconnectSrcObject(old);
    if (attribute != nullptr) ConnectSrcObject(attribute);
    return previous;
}

KVyxNodeAttribute* KVyxNode::GetNodeAttribute() const { return GetSrcObject<KVyxNodeAttribute>(0); }

KVyxLight* KVyxNode::GetLight() const {
    KVyxNodeAttribute* attribute = GetNodeAttribute();
    // The class is checked before the cast, so another kind of attribute gives null.
    return attribute && attribute->Is(KVyxLight::ClassId) ? static_cast<KVyxLight*>(attribute) : nullptr;
}

KVyxNull* KVyxNode::GetNull() const {
    KVyxNodeAttribute* attribute = GetNodeAttribute();
    return attribute && attribute->Is(KVyxNull::ClassId) ? static_cast<KVyxNull*>(attribute) : nullptr;
}

KVyxMesh* KVyxNode::GetMesh() const {
    KVyxNodeAttribute* attribute = GetNodeAttribute();
    return attribute && attribute->Is(KVyxMesh::ClassId) ? static_cast<KVyxMesh*>(attribute) : nullptr;
}

KVyxCamera* KVyxNode::GetCamera() const {
    KVyxNodeAttribute* attribute = GetNodeAttribute();
    return attribute && attribute->Is(KVyxCamera::ClassId) ? static_cast<KVyxCamera*>(attribute)
                                                           : nullptr;
}

int KVyxNode::AddMaterial(KVyxSurfaceMaterial* material) {
    if (material == nullptr) return -1;
    // A material of the list is a connected source: only then is its place looked for.
    if (IsConnectedSrcObject(material)) {
        // Adding a material twice gives the same index and leaves the list unchanged.
        const int existing = GetMaterialIndex(material);
        if (existing >= 0) return existing;
    }
    if (!ConnectSrcObject(material)) return -1;
    // New connections go to the end: with 3 materials before, the count is now 4 and the new index
    // 3.
    return GetMaterialCount() - 1;
}

bool KVyxNode::RemoveMaterial(KVyxSurfaceMaterial* material) {
    // Later materials move down one index; index arrays that point into this list are not adjusted
    // here.
    return material != nullptr && DisconnectSrcObject(material);
}

void KVyxNode::RemoveAllMaterials() {
    // The materials are the sources of the material class: selected by class, no query made.
    vyx_detail::DisconnectObjects(this, 0, vyx_detail::kSources, nullptr,
                                  &KVyxSurfaceMaterial::ClassId);
}

int KVyxNode::GetMaterialCount() const { return GetSrcObjectCount(KVyxSurfaceMaterial::ClassId); }

KVyxSurfaceMaterial* KVyxNode::GetMaterial(int index) const {
    return GetSrcObject<KVyxSurfaceMaterial>(index);
}

int KVyxNode::GetMaterialIndex(const KVyxSurfaceMaterial* material) const {
    if (material == nullptr) return -1;
    const int count = GetMaterialCount();
    for (int i = 0; i < count; ++i) {
        // Compares identity, so another material with the same name does not match.
        if (GetMaterial(i) == material) return i;
    }
    return -1;
}

// ---- attributes -------------------------------------------------------------------------------

KVyxNodeAttribute::KVyxNodeAttribute(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

// The nodes are destinations, so one attribute can be carried by several of them.
int KVyxNodeAttribute::GetNodeCount() const { return GetDstObjectCount(KVyxNode::ClassId); }

KVyxNode* KVyxNodeAttribute::GetNode(int index) const { return GetDstObject<KVyxNode>(index); }

KVyxLight::KVyxLight(KVyxSdkManager& manager, const char* name) : KVyxNodeAttribute(manager, name) {}

KVyxNull::KVyxNull(KVyxSdkManager& manager, const char* name) : KVyxNodeAttribute(manager, name) {}

KVyxCamera::KVyxCamera(KVyxSdkManager& manager, const char* name) : KVyxNodeAttribute(manager, name) {}
