// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Fixed-size tuples of the scene SDK. Default construction gives all components zero (a
/// default-constructed `T`). `operator[]` takes an index below the tuple size. The double forms
/// have exactly the layout of 2, 3 or 4 consecutive doubles, so they can be passed to
/// `KVyxProperty::Get`/`Set` with the type codes 13, 14 and 15, and `vyxDouble44` with 16.

/// Two components.
template <typename T>
struct vyxVectorTemplate2 {
    T mData[2];

    vyxVectorTemplate2() : mData{T(), T()} {}
    vyxVectorTemplate2(const T& v0, const T& v1) : mData{v0, v1} {}
    T& operator[](int index) { return mData[index]; }
    const T& operator[](int index) const { return mData[index]; }
    bool operator==(const vyxVectorTemplate2& o) const {
        return mData[0] == o.mData[0] && mData[1] == o.mData[1];
    }
    bool operator!=(const vyxVectorTemplate2& o) const { return !(*this == o); }
};

/// Three components.
template <typename T>
struct vyxVectorTemplate3 {
    T mData[3];

    vyxVectorTemplate3() : mData{T(), T(), T()} {}
    vyxVectorTemplate3(const T& v0, const T& v1, const T& v2) : mData{v0, v1, v2} {}
    T& operator[](int index) { return mData[index]; }
    const T& operator[](int index) const { return mData[index]; }
    bool operator==(const vyxVectorTemplate3& o) const {
        return mData[0] == o.mData[0] && mData[1] == o.mData[1] && mData[2] == o.mData[2];
    }
    bool operator!=(const vyxVectorTemplate3& o) const { return !(*this == o); }
};

/// Four components; `vyxVectorTemplate4<vyxVectorTemplate4<double>>` is a 4x4 matrix made of
/// four rows.
template <typename T>
struct vyxVectorTemplate4 {
    T mData[4];

    vyxVectorTemplate4() : mData{T(), T(), T(), T()} {}
    vyxVectorTemplate4(const T& v0, const T& v1, const T& v2, const T& v3)
        : mData{v0, v1, v2, v3} {}
    T& operator[](int index) { return mData[index]; }
    const T& operator[](int index) const { return mData[index]; }
    bool operator==(const vyxVectorTemplate4& o) const {
        return mData[0] == o.mData[0] && mData[1] == o.mData[1] && mData[2] == o.mData[2] &&
               mData[3] == o.mData[3];
    }
    bool operator!=(const vyxVectorTemplate4& o) const { return !(*this == o); }
};

/// Value of type code 13.
using vyxDouble2 = vyxVectorTemplate2<double>;
/// Value of type code 14.
using vyxDouble3 = vyxVectorTemplate3<double>;
/// Value of type code 15.
using vyxDouble4 = vyxVectorTemplate4<double>;
/// Value of type code 16 (four rows of four doubles).
using vyxDouble44 = vyxVectorTemplate4<vyxVectorTemplate4<double>>;

static_assert(sizeof(vyxDouble2) == 2 * sizeof(double), "vyxDouble2 layout");
static_assert(sizeof(vyxDouble3) == 3 * sizeof(double), "vyxDouble3 layout");
static_assert(sizeof(vyxDouble4) == 4 * sizeof(double), "vyxDouble4 layout");
static_assert(sizeof(vyxDouble44) == 16 * sizeof(double), "vyxDouble44 layout");
