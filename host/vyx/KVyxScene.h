// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxDocument.h"

class KVyxNode;

/// A scene: a document with a root node (created with the scene, named "RootNode", a member of
/// the scene).
class QUENASSET_HOST_API KVyxScene : public KVyxDocument {
    KVYX_DECLARE_CLASS(KVyxScene)

public:
    /// The root node, or null once it has been destroyed.
    KVyxNode* GetRootNode() const;

    ~KVyxScene() override;
    KVyxScene(const KVyxScene&) = delete;
    KVyxScene& operator=(const KVyxScene&) = delete;

protected:
    KVyxScene(KVyxSdkManager& manager, const char* name);
    void ConstructProperties(bool forceSet) override;
    void Construct(const KVyxObject* from) override;

private:
    vyx_detail::ObjectAnchor* mRootNode = nullptr;
};
