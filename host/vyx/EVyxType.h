// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Value type codes of the scene SDK. `KVyxProperty::Get` and `KVyxProperty::Set` name the layout
/// of the value they read or write with one of these codes; the numbers are stable and may be
/// passed as plain integers.
///
/// Layout of the value behind the `void*` of `Get`/`Set` for each code:
/// 1 `signed char`, 2 `unsigned char`, 3 `short`, 4 `unsigned short`, 5 `unsigned int`,
/// 6 `long long`, 7 `unsigned long long`, 9 one-byte `bool`, 10 32-bit `int`, 11 `float`,
/// 12 `double`, 13 two doubles (`vyxDouble2`), 14 three doubles (`vyxDouble3`, `KVyxVector3`),
/// 15 four doubles (`vyxDouble4`, `KVyxColor`, `KVyxVector4`), 16 sixteen doubles, row by row
/// (`vyxDouble44`), 17 32-bit `int` (enumeration value), 18 `KString`, 19 `long long` (time
/// ticks), 21 `vyxBlob`, 22 `vyxDistance`, 24 `vyxURI`, 25 `vyxStringList`, 27 `vyxColor4List`,
/// 28 `vyxScalarList`, 29 `vyxIntegerList`. Codes 0, 8, 20, 23 and 26 carry no readable value.
enum EVyxType : int {
    eVyxUndefined = 0,
    eVyxChar = 1,
    eVyxUChar = 2,
    eVyxShort = 3,
    eVyxUShort = 4,
    eVyxUInt = 5,
    eVyxLongLong = 6,
    eVyxULongLong = 7,
    eVyxHalfFloat = 8,
    eVyxBool = 9,
    eVyxInt = 10,
    eVyxFloat = 11,
    eVyxDouble = 12,
    eVyxDouble2 = 13,
    eVyxDouble3 = 14,
    eVyxDouble4 = 15,
    eVyxDouble4x4 = 16,
    eVyxEnum = 17,
    eVyxString = 18,
    eVyxTime = 19,
    eVyxReference = 20,
    eVyxBlob = 21,
    eVyxDistance = 22,
    eVyxDateTime = 23,
    eVyxURI = 24,
    eVyxStringList = 25,
    eVyxColor4List = 27,
    eVyxScalarList = 28,
    eVyxIntegerList = 29,
    eVyxTypeCount = 30
};
