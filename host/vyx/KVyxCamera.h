// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxNodeAttribute.h"

/// A camera.
class QUENASSET_HOST_API KVyxCamera : public KVyxNodeAttribute {
    KVYX_DECLARE_CLASS(KVyxCamera)

protected:
    // Protected, so outside code cannot construct a camera directly with new or on the stack.
    KVyxCamera(KVyxSdkManager& manager, const char* name);
};
