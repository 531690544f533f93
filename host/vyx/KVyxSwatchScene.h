// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// The preview scene of a material swatch.
class QUENASSET_HOST_API KVyxSwatchScene : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxSwatchScene)

protected:
    KVyxSwatchScene(KVyxSdkManager& manager, const char* name);
};
