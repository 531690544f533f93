// SPDX-License-Identifier: Apache-2.0
#pragma once

// Private to the file writers: the forms of `ValueCodec.h` (values, data types, flags, property
// names) recorded straight onto a `JsonTape`, in the same texts.

#include <string>
#include <vector>

#include "io/detail/JsonTape.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxProperty.h"

namespace quenasset::io::detail {

/// As `EncodeValue`.
void WriteValue(const KVyxProperty& property, const KVyxDataType& type, JsonTape& tape);
/// The same on one line.
void WriteValue(const KVyxProperty& property, const KVyxDataType& type, JsonTape::Line& line);
/// The texts of the data types met so far, so that each is spelled once per file.
class DataTypeSpellings {
public:
    struct Spelling {
        const char* name;
        EVyxType code;
        bool withCode;     ///< "typeCode" follows
        std::string text;  ///< the JSON string of the name
    };
    /// The spelling of `type`, or null when it has none (a name that is not UTF-8 text).
    const Spelling* Of(const KVyxDataType& type);

private:
    std::vector<Spelling> mSpellings;
};

/// As `WriteDataType`: the members "type" (and "typeCode") of the open object.
void WriteDataTypeMembers(const KVyxDataType& type, JsonTape& tape,
                          DataTypeSpellings& spellings);
/// As `EncodeFlags`.
void WriteFlags(unsigned int flags, JsonTape& tape);
void WriteFlags(unsigned int flags, JsonTape::Line& line);
/// As `EncodePath(PropertyPath(property))`.
void WritePropertyName(const KVyxProperty& property, JsonTape& tape);

}  // namespace quenasset::io::detail
