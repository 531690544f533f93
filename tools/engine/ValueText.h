// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Values of scene properties as compact JSON text, for reports and graphs.

#include <string>
#include <string_view>

#include "vyx/EVyxType.h"

class KVyxProperty;
struct KVyxPropertyFacts;

namespace quenasset_tool {

/// The value of `property` (a property or an array item) as compact JSON text, read with the
/// value type code of its data type:
/// - integer codes, enumerations and time: an integer; bool: `true` or `false`;
/// - float and double: the shortest number that reads back the same, or "NaN", "Infinity",
///   "-Infinity" as strings;
/// - vectors (13, 14, 15) and the 4x4 matrix (16): an array of numbers;
/// - string: a JSON string; a byte that is not part of valid UTF-8 is written as the escape
///   `\u00XX` of its value;
/// - URI, string, colour, scalar and integer lists: arrays;
/// - distance: `{"value": v, "unit": "u"}`; blob: `{"bytes": n, "hex": "..."}` (the hex of at most
///   the first 32 bytes, followed by the FNV-1a hash of all of them when longer).
/// An array property gives `{"value": v, "items": [...]}`.
/// Returns the empty text for a property that holds no value (compound, reference, root), an
/// invalid handle, or a value that cannot be read.
std::string PropertyValueJson(const KVyxProperty& property);

/// Appends the text `PropertyValueJson` gives for `property` to `out`.
void AppendPropertyValueJson(std::string& out, const KVyxProperty& property);
/// The same for a valid property that is not a root, of the value type `type` (its data type's).
void AppendPropertyValueJson(std::string& out, const KVyxProperty& property, EVyxType type);

/// The same, with the facts of `property` (a valid property that is not a root) already read by
/// `KVyxProperty::GetFacts`: its value is read in place.
void AppendPropertyValueJson(std::string& out, const KVyxProperty& property,
                             const KVyxPropertyFacts& facts);

/// Appends `text` to `out` as a JSON string literal (quotes included).
void AppendJsonString(std::string& out, std::string_view text);

/// Appends `value` to `out` as the shortest decimal that reads back as the same double; NaN and
/// the infinities as the strings "NaN", "Infinity", "-Infinity".
void AppendJsonDouble(std::string& out, double value);

}  // namespace quenasset_tool
