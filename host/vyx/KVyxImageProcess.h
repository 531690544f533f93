// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// An image process applied to rendered images.
class QUENASSET_HOST_API KVyxImageProcess : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxImageProcess)

protected:
    KVyxImageProcess(KVyxSdkManager& manager, const char* name);
};
