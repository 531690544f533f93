// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxLayerContainer.h"

#include "vyx/KVyxMesh.h"

// ---- KVyxLayer --------------------------------------------------------------------------------

bool KVyxLayer::SetMaterials(KVyxLayerElementMaterial* element) {
    // An element may sit only on a layer of the container that owns it, so a layer never points at
    // something freed with another container. Null passes and clears the slot.
    if (element != nullptr && element->GetOwner() != mContainer) return false;
    mMaterials = element;
    return true;
}

// ---- KVyxLayerElementMaterial -----------------------------------------------------------------

KVyxLayerElementMaterial* KVyxLayerElementMaterial::Create(KVyxLayerContainer* owner,
                                                           const char* name) {
    // The owner adopts the element at once, so the returned pointer is borrowed and must not be
    // deleted.
    if (owner == nullptr) return nullptr;
    KVyxLayerElementMaterial* element = new KVyxLayerElementMaterial(owner, name ? name : "");
    owner->AdoptElement(element);
    return element;
}

// ---- KVyxLayerContainer -----------------------------------------------------------------------

KVyxLayerContainer::KVyxLayerContainer(KVyxSdkManager& manager, const char* name)
    : KVyxNodeAttribute(manager, name) {}

// Layers hold their elements by plain pointer and do not touch them when destroyed, so the order
// in which the two lists go does not matter.
KVyxLayerContainer::~KVyxLayerContainer() = default;

int KVyxLayerContainer::CreateLayer() {
    // The first layer gets index 0. Layers are held by pointer, so those handed out earlier stay
    // valid when the list grows.
    mLayers.emplace_back(new KVyxLayer(this));
    return static_cast<int>(mLayers.size()) - 1;
}

int KVyxLayerContainer::GetLayerCount() const { return static_cast<int>(mLayers.size()); }

KVyxLayer* KVyxLayerContainer::GetLayer(int index) const {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    return mLayers[static_cast<std::size_t>(index)].get();
}

int KVyxLayerContainer::GetElementCount() const { return static_cast<int>(mElements.size()); }

// Also reaches elements that no layer has installed.
KVyxLayerElement* KVyxLayerContainer::GetElement(int index) const {
    if (index < 0 || index >= GetElementCount()) return nullptr;
    return mElements[static_cast<std::size_t>(index)].get();
}

void KVyxLayerContainer::AdoptElement(KVyxLayerElement* element) {
    mElements.emplace_back(element);
}

// Copies layers and material elements after the base class has done its part. A null source, or
// one that is no layer container, adds no layers.
void KVyxLayerContainer::Construct(const KVyxObject* from) {
    KVyxNodeAttribute::Construct(from);
    const KVyxLayerContainer* original = dynamic_cast<const KVyxLayerContainer*>(from);
    if (original == nullptr || original == this) return;
    for (const std::unique_ptr<KVyxLayer>& layer : original->mLayers) {
        KVyxLayer* copy = GetLayer(CreateLayer());
        const KVyxLayerElementMaterial* materials = layer->GetMaterials();
        // An empty layer is still created, which keeps layer indices equal in both containers.
        if (materials == nullptr) continue;
        KVyxLayerElementMaterial* element = KVyxLayerElementMaterial::Create(this, materials->GetName());
        element->SetMappingMode(materials->GetMappingMode());
        element->SetReferenceMode(materials->GetReferenceMode());
        const auto& index = materials->GetIndexArray();
        // The array must be sized first, since SetAt refuses an index outside it.
        element->GetIndexArray().SetCount(index.GetCount());
        for (int i = 0; i < index.GetCount(); ++i) element->GetIndexArray().SetAt(i, index.GetAt(i));
        const auto& direct = materials->GetDirectArray();
        element->GetDirectArray().SetCount(direct.GetCount());
        // Only the pointers are copied: both elements refer to the same materials.
        for (int i = 0; i < direct.GetCount(); ++i) element->GetDirectArray().SetAt(i, direct.GetAt(i));
        // Accepted because the element was created with this container as owner.
        copy->SetMaterials(element);
    }
}

KVyxMesh::KVyxMesh(KVyxSdkManager& manager, const char* name) : KVyxLayerContainer(manager, name) {}
