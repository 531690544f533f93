// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

namespace quenasset_converters {
namespace detail {

IAssetInstance* TranslateMirror(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    CopyColorByObject("mirror", source, *generic);
    // The tint colour is all a mirror carries.
    const Color tint = ReadColor(source, "mirror_tintcolor");
    SetColor(*generic, "generic_diffuse", tint);
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
