// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"

namespace quenasset_converters {

// Gives the target a clone of each implementation the definition holds, skipping null entries; it
// does not look for copies already attached, so callers test for an earlier conversion first.
void KVyxDunmoLightConverter::CopyAssetImplementation(const KVyxObject& assetDefinition,
                                                      KVyxObject& target, KVyxScene& scene) const {
    const int implementationCount = assetDefinition.GetImplementationCount();
    for (int index = 0; index < implementationCount; ++index) {
        const KVyxImplementation* implementation = assetDefinition.GetImplementation(index);
        if (implementation == nullptr)
            continue;
        // The clone must be a reference clone: CarriesImplementationCopy and
        // EnvironmentCarriesImplementationCopy recognise an earlier conversion by the link from
        // copy to original.
        KVyxObject* copy = implementation->Clone(&scene, KVyxObject::eReferenceClone);
        if (copy != nullptr && copy->Is(KVyxImplementation::ClassId)) {
            target.AddImplementation(static_cast<KVyxImplementation*>(copy));
        }
    }
}

}  // namespace quenasset_converters
