// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxLayerContainer.h"

/// A polygon mesh: the SDK's layer-container geometry.
class QUENASSET_HOST_API KVyxMesh : public KVyxLayerContainer {
    KVYX_DECLARE_CLASS(KVyxMesh)

protected:
    KVyxMesh(KVyxSdkManager& manager, const char* name);
};
