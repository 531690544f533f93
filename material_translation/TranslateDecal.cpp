// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

IAssetInstance* TranslateDecal(const IAssetInstance& /*source*/, const IAssetLibrary& library) {
    // A decal carries nothing the Generic schema shows: its counterpart is a default instance.
    return CreateSchemaInstance(library, "Generic");
}

}  // namespace detail
}  // namespace quenasset_converters
