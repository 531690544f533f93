// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxDocument.h"

/// A library document (material libraries, asset libraries). An asset library is a `KVyxLibrary`
/// subclass that also implements the asset-library interface.
class QUENASSET_HOST_API KVyxLibrary : public KVyxDocument {
    KVYX_DECLARE_CLASS(KVyxLibrary)

protected:
    KVyxLibrary(KVyxSdkManager& manager, const char* name);
};
