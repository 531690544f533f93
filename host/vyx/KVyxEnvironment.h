// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// An environment (sky, sun and sky, background). Its parameters are ordinary properties.
class QUENASSET_HOST_API KVyxEnvironment : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxEnvironment)

protected:
    KVyxEnvironment(KVyxSdkManager& manager, const char* name);
};
