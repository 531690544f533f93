// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// Exposure settings of a scene, held as ordinary properties.
class QUENASSET_HOST_API KVyxExposureControl : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxExposureControl)

protected:
    KVyxExposureControl(KVyxSdkManager& manager, const char* name);
};
