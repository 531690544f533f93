#pragma once

// Private to the file writers: the forms of `ValueCodec.h` (values, data types, flags, property
// names) recorded straight onto a `JsonTape`, in the same texts.

#include "io/detail/JsonTape.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxProperty.h"

namespace quenasset::io::detail {

/// As `EncodeValue`.
void WriteValue(const KVyxProperty& property, const KVyxDataType& type, JsonTape& tape);
/// As `WriteDataType`: the members "type" (and "typeCode") of the open object.
void WriteDataTypeMembers(const KVyxDataType& type, JsonTape& tape);
/// As `EncodeFlags`.
void WriteFlags(unsigned int flags, JsonTape& tape);
/// As `EncodePath(PropertyPath(property))`.
void WritePropertyName(const KVyxProperty& property, JsonTape& tape);

}  // namespace quenasset::io::detail
