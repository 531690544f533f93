#pragma once

#include "quenasset_converters/Export.h"

class KVyxSdkManager;

namespace quenasset_converters {

/// Makes the scene processor class known to `manager` under the class name
/// "KVYXSceneProcessor". Calls are counted: only the first call that is not yet matched by a
/// `Module_ConvertersRelease` registers the class (and sets `KVyxSceneProcessor::ClassId`);
/// later calls register nothing, whatever manager they pass. Returns true.
/// A null `manager` is not counted, registers nothing and returns false.
QUENASSET_CONVERTERS_API bool Module_ConvertersInit(KVyxSdkManager* manager);

/// Counts one `Module_ConvertersInit` back. When no call is left outstanding, unregisters the
/// scene processor class from `manager` and makes `KVyxSceneProcessor::ClassId` invalid again.
/// A release without a matching init changes nothing. Returns true.
/// A null `manager` is not counted, unregisters nothing and returns false.
QUENASSET_CONVERTERS_API bool Module_ConvertersRelease(KVyxSdkManager* manager);

}  // namespace quenasset_converters
