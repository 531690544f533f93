// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxSurfaceMaterial.h"

/// The standard Lambert material. Its own properties: "Emissive" (`DTColor3`, black),
/// "EmissiveFactor" (`DTDouble`, 1), "Ambient" (`DTColor3`, black), "AmbientFactor" (1),
/// "Diffuse" (`DTColor3`, 0.8 grey), "DiffuseFactor" (1), "TransparentColor" (`DTColor3`,
/// black), "TransparencyFactor" (0).
class QUENASSET_HOST_API KVyxSurfaceLambert : public KVyxSurfaceMaterial {
    KVYX_DECLARE_CLASS(KVyxSurfaceLambert)

protected:
    KVyxSurfaceLambert(KVyxSdkManager& manager, const char* name);
    void ConstructProperties(bool forceSet) override;
};
