// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file readers and writers: the JSON forms of data types, values, flags and
// property names, shared by scene and asset-library files.

#include <string>
#include <vector>

#include "io/detail/Json.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxProperty.h"

namespace quenasset::io::detail {

/// Writes `"type"` (and `"typeCode"` for a data type that is not one of the SDK's) into `entry`.
void WriteDataType(const KVyxDataType& type, Json& entry);
/// The data type named by `type` (and `typeCode`, may be null). Fails for an unknown name
/// without a code. `customNames` keeps the names of data types of their own (their count is
/// capped so that no file can fill the SDK's table).
KVyxDataType ReadDataType(JsonPath& path, const Json& type, const Json* typeCode,
                          std::vector<std::string>& customNames);

/// True when properties of `type` hold a value that files carry.
bool HoldsValue(const KVyxDataType& type);

/// The JSON form of the value of `property` (a property or an array item) of data type `type`.
Json EncodeValue(const KVyxProperty& property, const KVyxDataType& type);
/// Reads `value` in the form of `type` and writes it into `property`; fails when it does not
/// fit.
void DecodeValue(JsonPath& path, const Json& value, KVyxProperty& property,
                 const KVyxDataType& type);
/// Writes the value of the plain entry `item` (at `path`) into `property` of data type `code`
/// as `DecodeValue` writes the same value given as JSON, for the values most entries hold (a
/// number or a boolean into a `Double`, `Float`, `Integer` or `Bool`). False, having done
/// nothing, for any other value or data type and for a value `DecodeValue` refuses: that one
/// then reads it, and says why. Fails (at the entry's "value") when the property refuses it.
bool DecodePlainScalar(JsonPath& path, const PlainItem& item, KVyxProperty& property,
                       EVyxType code);
/// Writes the default value of `type` into `property`.
void ResetValue(KVyxProperty& property, const KVyxDataType& type);

/// The JSON form of an SDK flag word (names, and one number for the other bits).
/// A flag bit of the SDK and its name in files.
struct FlagName {
    unsigned int bit;
    const char* name;
};

/// The SDK's flag bits and their names in files, in the order files list them.
inline constexpr FlagName kFlagNames[] = {
    {KVyxPropertyFlags::eAnimatable, "Animatable"},
    {KVyxPropertyFlags::eUserDefined, "UserDefined"},
    {KVyxPropertyFlags::eHidden, "Hidden"},
    {KVyxPropertyFlags::eNotSavable, "NotSavable"},
    {KVyxPropertyFlags::eReadOnly, "ReadOnly"},
    {KVyxPropertyFlags::eHasText, "HasText"},
    {KVyxPropertyFlags::eInternal, "Internal"},
};

Json EncodeFlags(unsigned int flags);
/// A flag word given as an integer or a list of names and integers.
unsigned int DecodeFlags(JsonPath& path, const Json& value);

/// The names from the top-level property down to `property`.
std::vector<std::string> PropertyPath(const KVyxProperty& property);
/// A hierarchical name as JSON: "a|b" when no name holds "|", otherwise ["a", "b|c"].
Json EncodePath(const std::vector<std::string>& parts);
/// The names of a hierarchical name given as a string ("|"-separated) or an array of names.
std::vector<std::string> DecodePath(JsonPath& path, const Json& value);
/// The property of `object` at `parts` (exact names), or an invalid handle.
KVyxProperty FindByPath(const KVyxObject* object, const std::vector<std::string>& parts);
/// "a|b" for messages.
std::string JoinPath(const std::vector<std::string>& parts);

/// A floating-point number as JSON: a number, or "NaN", "Infinity", "-Infinity".
Json EncodeDouble(double value);
Json EncodeFloat(float value);
/// A number (or one of the three texts) as a double; `what` names it in messages.
double DecodeDouble(const JsonPath& path, const Json& value, const std::string& what);

}  // namespace quenasset::io::detail
