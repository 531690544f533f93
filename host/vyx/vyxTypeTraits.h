// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/EVyxType.h"
#include "vyx/KString.h"
#include "vyx/KVyxColor.h"
#include "vyx/KVyxVector4.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxURI.h"
#include "vyx/vyxVectorTemplate.h"

/// Converts a value between two type codes with the rules of `KVyxProperty::Get`: numeric codes
/// among themselves, 13/14/15 among each other (missing components of `to` are left as they are),
/// 18 and 24 into each other, equal codes by copy. Returns false (and leaves `to` unchanged) for
/// other pairs, null pointers or codes that carry no value.
QUENASSET_HOST_API bool vyxConvertValue(EVyxType fromType, const void* from, EVyxType toType,
                                        void* to);
/// True for the codes that carry a value `Get`/`Set` can read or write.
QUENASSET_HOST_API bool vyxIsValueType(EVyxType type);

/// The type code whose layout is `T`; `value` is eVyxUndefined for other types.
template <typename T>
struct vyxTypeOf {
    static constexpr EVyxType value = eVyxUndefined;
};
template <> struct vyxTypeOf<bool> { static constexpr EVyxType value = eVyxBool; };
template <> struct vyxTypeOf<int> { static constexpr EVyxType value = eVyxInt; };
template <> struct vyxTypeOf<unsigned int> { static constexpr EVyxType value = eVyxUInt; };
template <> struct vyxTypeOf<long long> { static constexpr EVyxType value = eVyxLongLong; };
template <> struct vyxTypeOf<float> { static constexpr EVyxType value = eVyxFloat; };
template <> struct vyxTypeOf<double> { static constexpr EVyxType value = eVyxDouble; };
template <> struct vyxTypeOf<vyxDouble2> { static constexpr EVyxType value = eVyxDouble2; };
template <> struct vyxTypeOf<vyxDouble3> { static constexpr EVyxType value = eVyxDouble3; };
template <> struct vyxTypeOf<KVyxVector3> { static constexpr EVyxType value = eVyxDouble3; };
template <> struct vyxTypeOf<vyxDouble4> { static constexpr EVyxType value = eVyxDouble4; };
template <> struct vyxTypeOf<KVyxVector4> { static constexpr EVyxType value = eVyxDouble4; };
template <> struct vyxTypeOf<KVyxColor> { static constexpr EVyxType value = eVyxDouble4; };
template <> struct vyxTypeOf<vyxDouble44> { static constexpr EVyxType value = eVyxDouble4x4; };
template <> struct vyxTypeOf<KString> { static constexpr EVyxType value = eVyxString; };
template <> struct vyxTypeOf<vyxBlob> { static constexpr EVyxType value = eVyxBlob; };
template <> struct vyxTypeOf<vyxDistance> { static constexpr EVyxType value = eVyxDistance; };
template <> struct vyxTypeOf<vyxURI> { static constexpr EVyxType value = eVyxURI; };
template <> struct vyxTypeOf<vyxStringList> { static constexpr EVyxType value = eVyxStringList; };
template <> struct vyxTypeOf<vyxColor4List> { static constexpr EVyxType value = eVyxColor4List; };
template <> struct vyxTypeOf<vyxScalarList> { static constexpr EVyxType value = eVyxScalarList; };
template <> struct vyxTypeOf<vyxIntegerList> { static constexpr EVyxType value = eVyxIntegerList; };
