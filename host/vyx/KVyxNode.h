// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

class KVyxNodeAttribute;
class KVyxLight;
class KVyxNull;
class KVyxMesh;
class KVyxCamera;
class KVyxSurfaceMaterial;

/// A node of the scene graph. Its children, its attribute and its materials are its source
/// objects (of class `KVyxNode`, `KVyxNodeAttribute` and `KVyxSurfaceMaterial`), in connection
/// order; a child's parent is its first destination object that is a node.
class QUENASSET_HOST_API KVyxNode : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxNode)

public:
    /// The parent node, or null.
    KVyxNode* GetParent() const;
    /// Makes `node` the last child (detaching it from an earlier parent). False for null, the
    /// node itself or one of its ancestors.
    bool AddChild(KVyxNode* node);
    /// Detaches the child `node`; returns it, or null when it was not a child.
    KVyxNode* RemoveChild(KVyxNode* node);
    /// Number of children; with `recursive` all descendants.
    int GetChildCount(bool recursive = false) const;
    /// Child `index`, or null.
    KVyxNode* GetChild(int index) const;
    /// The direct child named `name`, or null.
    KVyxNode* FindChild(const char* name) const;

    /// Replaces the node's attribute by `attribute` (null removes it); returns the earlier one
    /// (detached, not destroyed) or null.
    KVyxNodeAttribute* SetNodeAttribute(KVyxNodeAttribute* attribute);
    /// The attribute, or null.
    KVyxNodeAttribute* GetNodeAttribute() const;
    /// The attribute when it is a light, else null.
    KVyxLight* GetLight() const;
    /// The attribute when it is a null, else null.
    KVyxNull* GetNull() const;
    /// The attribute when it is a mesh, else null.
    KVyxMesh* GetMesh() const;
    /// The attribute when it is a camera, else null.
    KVyxCamera* GetCamera() const;

    /// Appends `material` to the node's materials; returns its index, or -1 for null (the index
    /// it already has when it is one of them).
    int AddMaterial(KVyxSurfaceMaterial* material);
    /// Removes `material` from the node's materials; false when it was none.
    bool RemoveMaterial(KVyxSurfaceMaterial* material);
    /// Removes every material of the node (the materials are not destroyed).
    void RemoveAllMaterials();
    /// Number of materials.
    int GetMaterialCount() const;
    /// Material `index`, or null.
    KVyxSurfaceMaterial* GetMaterial(int index) const;
    /// Index of `material` among the node's materials, or -1.
    int GetMaterialIndex(const KVyxSurfaceMaterial* material) const;

protected:
    KVyxNode(KVyxSdkManager& manager, const char* name);
};
