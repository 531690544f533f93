// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstring>

#include "platform/HostExport.h"
#include "vyx/EVyxType.h"

/// The data type of a property: a value type code (`GetType`) and a name. Several data types may
/// share a code (`DTDouble3` and `DTColor3` both hold three doubles, code 14); two data types are
/// equal when code and name are equal. The `DT...` constants below are the SDK's data types; a
/// property created with a data type that is not one of them keeps its code and name.
class KVyxDataType {
public:
    /// The invalid data type (code 0, no name).
    constexpr KVyxDataType() = default;
    /// A data type with the given code and name (null is taken as "").
    constexpr KVyxDataType(EVyxType type, const char* name) : mType(type), mName(name ? name : "") {}

    /// Value type code.
    constexpr EVyxType GetType() const { return mType; }
    /// Name, never null.
    constexpr const char* GetName() const { return mName; }
    /// True unless this is the default-constructed invalid data type.
    bool IsValid() const { return mName[0] != '\0'; }

    bool operator==(const KVyxDataType& other) const {
        return mType == other.mType &&
               (mName == other.mName || std::strcmp(mName, other.mName) == 0);
    }
    bool operator!=(const KVyxDataType& other) const { return !(*this == other); }

    /// The SDK data type with this name ("Double", "Color4", ...), or the invalid data type.
    static QUENASSET_HOST_API KVyxDataType FromName(const char* name);

private:
    EVyxType mType = eVyxUndefined;
    const char* mName = "";
};

/// A property that only groups children; it holds no value.
inline constexpr KVyxDataType DTCompound{eVyxUndefined, "Compound"};
inline constexpr KVyxDataType DTBool{eVyxBool, "Bool"};
inline constexpr KVyxDataType DTInteger{eVyxInt, "Integer"};
inline constexpr KVyxDataType DTLongLong{eVyxLongLong, "LongLong"};
inline constexpr KVyxDataType DTFloat{eVyxFloat, "Float"};
inline constexpr KVyxDataType DTDouble{eVyxDouble, "Double"};
inline constexpr KVyxDataType DTDouble2{eVyxDouble2, "Double2"};
inline constexpr KVyxDataType DTDouble3{eVyxDouble3, "Double3"};
inline constexpr KVyxDataType DTColor3{eVyxDouble3, "Color3"};
inline constexpr KVyxDataType DTVector3D{eVyxDouble3, "Vector3D"};
inline constexpr KVyxDataType DTDouble4{eVyxDouble4, "Double4"};
inline constexpr KVyxDataType DTColor4{eVyxDouble4, "Color4"};
inline constexpr KVyxDataType DTVector4D{eVyxDouble4, "Vector4D"};
inline constexpr KVyxDataType DTDouble44{eVyxDouble4x4, "Double44"};
inline constexpr KVyxDataType DTEnum{eVyxEnum, "Enum"};
inline constexpr KVyxDataType DTString{eVyxString, "String"};
inline constexpr KVyxDataType DTTime{eVyxTime, "Time"};
/// A property that carries connections only; it holds no value.
inline constexpr KVyxDataType DTReference{eVyxReference, "Reference"};
inline constexpr KVyxDataType DTBlob{eVyxBlob, "Blob"};
inline constexpr KVyxDataType DTDistance{eVyxDistance, "Distance"};
inline constexpr KVyxDataType DTXRefUri{eVyxURI, "XRefUrl"};
inline constexpr KVyxDataType DTUrl{eVyxURI, "Url"};
inline constexpr KVyxDataType DTStringList{eVyxStringList, "StringList"};
inline constexpr KVyxDataType DTColor4List{eVyxColor4List, "Color4List"};
inline constexpr KVyxDataType DTScalarList{eVyxScalarList, "ScalarList"};
inline constexpr KVyxDataType DTIntegerList{eVyxIntegerList, "IntegerList"};
