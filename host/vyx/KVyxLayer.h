// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"

class KVyxLayerContainer;
class KVyxLayerElementMaterial;

/// One layer of a layer container: the elements installed on it. Owned by its container.
class QUENASSET_HOST_API KVyxLayer {
public:
    KVyxLayer(const KVyxLayer&) = delete;
    KVyxLayer& operator=(const KVyxLayer&) = delete;

    /// The material element, or null.
    KVyxLayerElementMaterial* GetMaterials() const { return mMaterials; }
    /// Installs `element` (null removes it). False, with nothing changed, when `element` belongs
    /// to another container. The element stays owned by the container.
    bool SetMaterials(KVyxLayerElementMaterial* element);
    /// The container owning the layer.
    KVyxLayerContainer* GetContainer() const { return mContainer; }

private:
    friend class KVyxLayerContainer;
    explicit KVyxLayer(KVyxLayerContainer* container) : mContainer(container) {}
    KVyxLayerContainer* mContainer;
    KVyxLayerElementMaterial* mMaterials = nullptr;
};
