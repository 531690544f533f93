// SPDX-License-Identifier: Apache-2.0
#pragma once

/// What the scene processor's steps count as a standard material: the choice of objects to
/// replace, the fall-back to a "Generic" asset and the diffuse-only copy must agree on it.
/// Module-internal.

#include "vyx/KVyxObject.h"
#include "vyx/KVyxSurfaceLambert.h"
#include "vyx/KVyxSurfacePhong.h"

namespace quenasset_converters {

/// True when `object` is a Phong or Lambert surface, the scene's standard materials.
inline bool IsStandardMaterial(const KVyxObject& object) {
    return object.Is(KVyxSurfacePhong::ClassId) || object.Is(KVyxSurfaceLambert::ClassId);
}

}  // namespace quenasset_converters
