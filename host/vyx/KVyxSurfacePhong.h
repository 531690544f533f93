// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxSurfaceLambert.h"

/// The standard Phong material: the Lambert properties plus "Specular" (`DTColor3`, 0.2 grey),
/// "SpecularFactor" (1), "Shininess" (`DTDouble`, 20), "Reflection" (`DTColor3`, black) and
/// "ReflectionFactor" (1).
class QUENASSET_HOST_API KVyxSurfacePhong : public KVyxSurfaceLambert {
    KVYX_DECLARE_CLASS(KVyxSurfacePhong)

protected:
    KVyxSurfacePhong(KVyxSdkManager& manager, const char* name);
    void ConstructProperties(bool forceSet) override;
};
