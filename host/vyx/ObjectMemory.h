// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Where scene objects live. Every `KVyxObject` (subclasses included) is allocated from an
/// address range the scene SDK reserves for objects, not from the general heap, so that objects
/// get rising addresses in the order they were made whatever else the process allocated and
/// whatever objects it made and destroyed before. A heap profiler that counts operator new
/// therefore does not see objects; it can be told of them here.

#include <cstddef>

#include "platform/HostExport.h"

namespace vyx_memory {

/// Called with the bytes of each object block the range hands out (positive), sizes rounded as
/// the range keeps them, and with the bytes it gives back to the system (negative). A freed
/// block is not handed out again, so its memory counts until every block of its stretch of the
/// range is freed too, or every object is. Blocks served by the general heap (very large
/// objects, or once the range is full) are not reported: operator new saw them already.
/// Called on the thread that makes or destroys the object, never concurrently with itself.
using ObjectBlockObserver = void (*)(std::ptrdiff_t bytes);

/// Installs `observer` (null: none). Meant to be set once, before the first object is made.
QUENASSET_HOST_API void SetObjectBlockObserver(ObjectBlockObserver observer) noexcept;

}  // namespace vyx_memory
