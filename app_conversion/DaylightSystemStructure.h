// SPDX-License-Identifier: Apache-2.0
#pragma once

class KVyxObject;

namespace quenasset_converters {

/// The nodes of a daylight system that has the removable structure: the system node with
/// exactly one child, that child without an attribute or with a null attribute, and below it
/// exactly two children that are both lights. Destruction order: first light, second light,
/// middle node, system node. The same node may appear twice in a malformed graph.
struct DaylightSystemNodes {
    KVyxObject* firstLight = nullptr;
    KVyxObject* secondLight = nullptr;
    KVyxObject* middle = nullptr;
    KVyxObject* system = nullptr;
};

/// True, with `nodes` filled, when `object` is a node with the removable daylight system
/// structure; false for null and any other structure.
bool FindRemovableDaylightSystem(KVyxObject* object, DaylightSystemNodes& nodes);

}  // namespace quenasset_converters
