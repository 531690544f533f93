// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "vyx/KVyxLayer.h"
#include "vyx/KVyxLayerContainer.h"
#include "vyx/KVyxLayerElement.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxSurfaceMaterial.h"

#include <vector>

namespace quenasset_converters {

namespace {

// Material layer element of a rebound node: one material for the whole geometry, referenced
// through the index array, which holds the single index 0.
constexpr KVyxLayerElement::EMappingMode kMaterialMappingMode = KVyxLayerElement::eAllSame;
constexpr KVyxLayerElement::EReferenceMode kMaterialReferenceMode =
    KVyxLayerElement::eIndexToDirect;
static_assert(kMaterialMappingMode == 5, "mapping mode 5");
static_assert(kMaterialReferenceMode == 2, "reference mode 2");

// The material element of the container's layer 0, emptied, or a new one installed there. A
// container without layers gets its layer 0 first.
KVyxLayerElementMaterial* ResetMaterialElement(KVyxLayerContainer& container) {
    if (container.GetLayer(0) == nullptr) {
        container.CreateLayer();
    }
    KVyxLayer* layer = container.GetLayer(0);
    if (layer == nullptr) {
        return nullptr;
    }
    KVyxLayerElementMaterial* element = layer->GetMaterials();
    if (element != nullptr) {
        element->Clear();
    } else {
        element = KVyxLayerElementMaterial::Create(&container, "");
        layer->SetMaterials(element);
    }
    return element;
}

void WriteMaterialElement(KVyxLayerElementMaterial& element) {
    element.SetMappingMode(kMaterialMappingMode);
    element.SetReferenceMode(kMaterialReferenceMode);
    KVyxLayerElementArray& indices = element.GetIndexArray();
    indices.SetCount(1);
    const int firstMaterial = 0;
    indices.SetAt(0, &firstMaterial, eVyxInt);
}

}  // namespace

void KVyxSceneProcessor::BindMaterialToNode(KVyxObject* newObject, KVyxObject* node,
                                            KVyxObject* legacyObject) {
    if (newObject == nullptr || node == nullptr || legacyObject == nullptr) {
        return;
    }
    auto* sceneNode = node->Is(KVyxNode::ClassId) ? dynamic_cast<KVyxNode*>(node) : nullptr;
    if (sceneNode == nullptr) {
        return;
    }
    auto* newMaterial = newObject->Is(KVyxSurfaceMaterial::ClassId)
                            ? dynamic_cast<KVyxSurfaceMaterial*>(newObject)
                            : nullptr;

    // With two or more materials the list keeps its order, the new material in the legacy
    // material's place.
    const int count = sceneNode->GetMaterialCount();
    std::vector<KVyxSurfaceMaterial*> materials;
    bool usesLegacyMaterial = false;
    for (int index = 0; index < count; ++index) {
        KVyxSurfaceMaterial* material = sceneNode->GetMaterial(index);
        const bool isLegacy =
            material != nullptr && static_cast<KVyxObject*>(material) == legacyObject;
        usesLegacyMaterial = usesLegacyMaterial || isLegacy;
        if (count >= 2) {
            materials.push_back(isLegacy ? newMaterial : material);
        }
    }

    KVyxNodeAttribute* attribute = sceneNode->GetNodeAttribute();
    auto* container = attribute != nullptr && attribute->Is(KVyxLayerContainer::ClassId)
                          ? dynamic_cast<KVyxLayerContainer*>(attribute)
                          : nullptr;
    // Without layer-container geometry there is no layer element to reset; the material list is
    // still rebuilt when the node uses the legacy material, or the node would lose it for good
    // once the legacy material is destroyed.
    if (container == nullptr && !usesLegacyMaterial) {
        return;
    }
    KVyxLayerElementMaterial* element =
        container != nullptr ? ResetMaterialElement(*container) : nullptr;

    sceneNode->RemoveAllMaterials();

    if (element != nullptr) {
        WriteMaterialElement(*element);
    }

    if (materials.empty()) {
        if (newMaterial != nullptr) {
            sceneNode->AddMaterial(newMaterial);
        }
    } else {
        for (KVyxSurfaceMaterial* material : materials) {
            sceneNode->AddMaterial(material);
        }
    }
}

}  // namespace quenasset_converters
