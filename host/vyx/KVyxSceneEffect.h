// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// A scene-wide effect (fog, depth of field, ...).
class QUENASSET_HOST_API KVyxSceneEffect : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxSceneEffect)

protected:
    KVyxSceneEffect(KVyxSdkManager& manager, const char* name);
};
