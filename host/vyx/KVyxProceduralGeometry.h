// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// Geometry generated from parameters (for example by an asset).
class QUENASSET_HOST_API KVyxProceduralGeometry : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxProceduralGeometry)

protected:
    KVyxProceduralGeometry(KVyxSdkManager& manager, const char* name);
};
