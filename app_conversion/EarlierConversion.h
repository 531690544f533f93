// SPDX-License-Identifier: Apache-2.0
#pragma once

/// What an earlier conversion of a scene left on it: the copies of a definition's
/// implementations (clones that refer to them) it attached. A target that carries such a copy was
/// converted before and is not converted again, so converting a converted scene adds nothing.

#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"

namespace quenasset_converters {

/// True when one of `target`'s implementations is a copy of one of `definition`'s
/// implementations (it refers to it).
inline bool CarriesImplementationCopy(const KVyxObject& definition, const KVyxObject& target) {
    const int originals = definition.GetImplementationCount();
    const int count = target.GetImplementationCount();
    for (int index = 0; index < count; ++index) {
        const KVyxImplementation* implementation = target.GetImplementation(index);
        const KVyxObject* copied =
            implementation != nullptr ? implementation->GetReferenceTo() : nullptr;
        if (copied == nullptr)
            continue;
        for (int original = 0; original < originals; ++original) {
            if (definition.GetImplementation(original) == copied)
                return true;
        }
    }
    return false;
}

/// True when an environment carries a copy, made into `scene`, of one of `definition`'s
/// implementations.
inline bool EnvironmentCarriesImplementationCopy(const KVyxObject& definition,
                                                 const KVyxScene& scene) {
    const int implementations = definition.GetImplementationCount();
    for (int index = 0; index < implementations; ++index) {
        const KVyxImplementation* original = definition.GetImplementation(index);
        if (original == nullptr)
            continue;
        const int copies = original->GetReferencedByCount();
        for (int copyIndex = 0; copyIndex < copies; ++copyIndex) {
            const KVyxObject* copy = original->GetReferencedBy(copyIndex);
            if (copy == nullptr || !scene.IsConnectedSrcObject(copy))
                continue;
            if (copy->GetDstObjectCount(KVyxEnvironment::ClassId) > 0)
                return true;
        }
    }
    return false;
}

}  // namespace quenasset_converters
