// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

class KVyxNode;

/// What a node carries (a light, a mesh, a null, a camera). An attribute is a source object of
/// its node(s).
class QUENASSET_HOST_API KVyxNodeAttribute : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxNodeAttribute)

public:
    /// Number of nodes carrying this attribute.
    int GetNodeCount() const;
    /// Node `index` carrying this attribute (its destination objects of class `KVyxNode`), or
    /// null.
    KVyxNode* GetNode(int index = 0) const;

protected:
    KVyxNodeAttribute(KVyxSdkManager& manager, const char* name);
};
