// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <vector>

#include "platform/HostExport.h"
#include "vyx/KVyxLayer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxNodeAttribute.h"

/// A geometry attribute with layers of elements. A new container has no layer; `CreateLayer`
/// adds one. The container owns its layers and every element created for it.
class QUENASSET_HOST_API KVyxLayerContainer : public KVyxNodeAttribute {
    KVYX_DECLARE_CLASS(KVyxLayerContainer)

public:
    /// Appends a new empty layer; returns its index.
    int CreateLayer();
    /// Number of layers.
    int GetLayerCount() const;
    /// Layer `index`, or null.
    KVyxLayer* GetLayer(int index) const;
    /// Number of elements the container owns.
    int GetElementCount() const;
    /// Element `index` among those the container owns, in creation order (installed on a layer
    /// or not), or null outside 0..count-1.
    KVyxLayerElement* GetElement(int index) const;

    ~KVyxLayerContainer() override;

protected:
    KVyxLayerContainer(KVyxSdkManager& manager, const char* name);
    void Construct(const KVyxObject* from) override;

private:
    friend class KVyxLayerElementMaterial;
    /// Takes ownership of `element`.
    void AdoptElement(KVyxLayerElement* element);

    std::vector<std::unique_ptr<KVyxLayer>> mLayers;
    std::vector<std::unique_ptr<KVyxLayerElement>> mElements;
};
