// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// A texture. Its parameters are ordinary properties (those of its file or of a texture asset).
class QUENASSET_HOST_API KVyxTexture : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxTexture)

protected:
    KVyxTexture(KVyxSdkManager& manager, const char* name);
};
