// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the scene file writer and its tests.

#include <string>

#include "io/IoResult.h"

class KVyxSdkManager;

namespace quenasset::io::detail {

/// As `SaveSceneToText`, with each object's entry built as a tree of values and pretty-printed:
/// the writer `SaveSceneToText` must match byte for byte.
IoResult SaveSceneToTextAsTree(const KVyxSdkManager* manager, std::string& text);

}  // namespace quenasset::io::detail
