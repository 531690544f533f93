// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxNodeAttribute.h"

/// The empty attribute of a grouping node.
class QUENASSET_HOST_API KVyxNull : public KVyxNodeAttribute {
    KVYX_DECLARE_CLASS(KVyxNull)

protected:
    KVyxNull(KVyxSdkManager& manager, const char* name);
};
