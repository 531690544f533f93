// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxNodeAttribute.h"

/// A light. Its parameters are ordinary properties (those of its file or of a light asset).
class QUENASSET_HOST_API KVyxLight : public KVyxNodeAttribute {
    KVYX_DECLARE_CLASS(KVyxLight)

protected:
    KVyxLight(KVyxSdkManager& manager, const char* name);
};
