// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

class KVyxSdkManager;

namespace morvane::platform::assets {
class AssetLibrary;
}  // namespace morvane::platform::assets

namespace quenasset::io {

/// Compares the scene contents of two managers, object by object, without going through files:
/// the documents that are not asset libraries (in manager order) and every object they reach
/// through connections, references and scene root nodes, matched in the order they are reached.
/// For each pair it compares class, name, reference, referrers in order, every property (name,
/// data type, value, label, flags, asset flags, array items) in creation order, the four
/// connection lists of the object and of each property in order, scene root nodes, layers and
/// layer elements, and binding-table entries. Asset-library objects are matched by library name
/// and position among the library's members, and not looked into.
///
/// Returns an empty string when the two are the same, otherwise a description of the first
/// difference found. Floating-point values compare bit for bit, except that every NaN equals
/// every other NaN. A null manager compares equal only to another null manager.
std::string CompareScenes(const KVyxSdkManager* first, const KVyxSdkManager* second);

/// Compares two in-memory asset libraries the same way: name, root folder and schemas (names,
/// asset types, parents), then the library document and every object it reaches (definitions,
/// instances, implementations, binding tables) with, for definitions and instances, their
/// definition names, schemas and the definitions instances were made from, and for each asset
/// property its kind, unit code, texts and connection switch. Retired instances are left out.
/// Returns an empty string when they are the same, otherwise the first difference.
std::string CompareLibraries(const morvane::platform::assets::AssetLibrary* first,
                             const morvane::platform::assets::AssetLibrary* second);

}  // namespace quenasset::io
