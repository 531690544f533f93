// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/IAssetDefinition.h"
#include "module_support/AssetReferences.h"
#include "vyx/KVyxObject.h"

namespace quenasset_converters {

/// Takes over the reference on the definition that `definitionObject` is (as `FindAssetByName`
/// hands it over), to be given back when the holder goes out of scope; null, or an object that is
/// no definition, holds nothing.
inline DefinitionReference HoldFoundDefinition(const KVyxObject* definitionObject) {
    return DefinitionReference(
        dynamic_cast<const morvane::platform::assets::IAssetDefinition*>(definitionObject));
}

}  // namespace quenasset_converters
