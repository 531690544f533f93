#pragma once

#include <string>

class KVyxSdkManager;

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

}  // namespace quenasset::io
