// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include "vyx/KVyxNode.h"
#include "vyx/KVyxScene.h"

namespace quenasset_converters {

KVyxDunmoLightConverter::KVyxDunmoLightConverter(KVyxSdkManager& manager) noexcept
    : mManager(manager) {}

KVyxDunmoLightConverter::~KVyxDunmoLightConverter() = default;

// A null scene, or one without a root node, is left as it is. Otherwise the conversion starts at
// the root node and takes the scene by reference, hence the null check first.
void KVyxDunmoLightConverter::Convert(KVyxScene* scene) const {
    if (scene == nullptr)
        return;
    KVyxNode* rootNode = scene->GetRootNode();
    if (rootNode != nullptr)
        ConvertSceneElementRecursive(rootNode, *scene);
}

}  // namespace quenasset_converters
