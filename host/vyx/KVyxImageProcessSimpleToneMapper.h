// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxImageProcess.h"

/// The simple tone-mapping image process, registered as "KVyxImageProcessSimpleToneMapper".
/// Its own properties, all `DTDouble`: "ExposureValue" (0), "Highlights" (0.25), "Midtones" (1),
/// "Shadows" (0.2), "WhitePoint" (6500, kelvin), "Saturation" (1).
class QUENASSET_HOST_API KVyxImageProcessSimpleToneMapper : public KVyxImageProcess {
    KVYX_DECLARE_CLASS(KVyxImageProcessSimpleToneMapper)

protected:
    KVyxImageProcessSimpleToneMapper(KVyxSdkManager& manager, const char* name);
    void ConstructProperties(bool forceSet) override;
};
