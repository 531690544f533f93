// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// A surface material. Materials are bound to nodes (`KVyxNode::AddMaterial`); textures feed
/// their properties as source objects of those properties.
class QUENASSET_HOST_API KVyxSurfaceMaterial : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxSurfaceMaterial)

protected:
    KVyxSurfaceMaterial(KVyxSdkManager& manager, const char* name);
};
