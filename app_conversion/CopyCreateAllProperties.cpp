// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"

namespace quenasset_converters {

void KVyxDunmoLightConverter::CopyCreateAllProperties(const KVyxObject& assetDefinition,
                                                      KVyxObject& target) const {
    // Parents come before their children, so every hierarchical name finds its parent made;
    // the definition's table is copied in one run.
    KVyxProperty::CreateCopies(&target, assetDefinition);
}

}  // namespace quenasset_converters
