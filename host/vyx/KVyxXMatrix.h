// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxVector4.h"

/// An affine 4x4 transform of doubles in row-vector form: a point p is transformed as p * M;
/// rows 0 to 2 hold the scaled rotation axes and row 3 the translation. Default construction
/// gives the identity.
class QUENASSET_HOST_API KVyxXMatrix {
public:
    /// The identity.
    KVyxXMatrix();

    /// Resets the matrix to the identity.
    void SetIdentity();
    /// Sets the rotation part from Euler angles in degrees (components 0, 1, 2 of `rotation`
    /// about x, y and z, applied in that order; component 3 is ignored). The translation row and
    /// the scale (length of each axis row) are kept.
    void SetR(const KVyxVector4& rotation);
    /// Sets the translation row from components 0 to 2 (row 3 becomes (x, y, z, 1)).
    void SetT(const KVyxVector4& translation);
    /// Euler angles in degrees (x, y, z, 0) of the rotation part, for an unscaled or uniformly
    /// scaled matrix.
    KVyxVector4 GetR() const;
    /// Translation (x, y, z, 1).
    KVyxVector4 GetT() const;

    /// Row `index` (0 to 3); an index outside 0..3 gives (0, 0, 0, 0).
    KVyxVector4 GetRow(int index) const;
    /// Replaces row `index`; an index outside 0..3 changes nothing.
    void SetRow(int index, const KVyxVector4& row);
    /// Element at `row`, `column`; 0 outside the matrix.
    double Get(int row, int column) const;
    /// Sets one element; outside the matrix nothing happens.
    void Set(int row, int column, double value);
    /// Matrix product (this * other, row-vector form: this is applied first).
    KVyxXMatrix operator*(const KVyxXMatrix& other) const;

    bool operator==(const KVyxXMatrix& other) const;
    bool operator!=(const KVyxXMatrix& other) const { return !(*this == other); }

private:
    double mData[4][4];
};
