// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "quenasset_converters/Export.h"

class KVyxSdkManager;

namespace quenasset_converters {

/// Registration rule. One SDK manager holds the scene processor class at a time: the first
/// `Module_ConvertersInit` registers the class with its manager, later calls with that manager
/// are counted, and the class stays registered until as many `Module_ConvertersRelease` calls
/// with that manager have matched them. A host with several managers is told by the result: a
/// call with any other manager returns false and changes nothing. Init and release come from
/// one thread, never at the same time as each other or as creating a processor, and the module
/// is released (the count back at zero) before the manager it is registered with is destroyed.
/// Neither function throws unless the manager's own registry does (`std::bad_alloc` when memory
/// runs out). Nothing a call hands out needs freeing: the processors made through the class
/// belong to the manager.

/// Makes the scene processor class known to `manager` under the class name
/// "KVYXSceneProcessor" and sets `KVyxSceneProcessor::ClassId`, or counts one more call with the
/// manager that already holds it. True when `manager` holds the class after the call. False,
/// with nothing counted or changed, for a null `manager`, for a manager other than the one the
/// class is registered with, and for a first call whose registration the manager refuses (the
/// class name already taken in it).
QUENASSET_CONVERTERS_API bool Module_ConvertersInit(KVyxSdkManager* manager);

/// Counts one `Module_ConvertersInit` back. When no call is left outstanding, unregisters the
/// scene processor class from `manager` and makes `KVyxSceneProcessor::ClassId` invalid again.
/// A release without an outstanding init changes nothing and returns true. False, with nothing
/// counted or changed, for a null `manager` and for a manager other than the one the class is
/// registered with.
QUENASSET_CONVERTERS_API bool Module_ConvertersRelease(KVyxSdkManager* manager);

}  // namespace quenasset_converters
