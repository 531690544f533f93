// SPDX-License-Identifier: Apache-2.0
#pragma once

/// An RGBA colour of four doubles, red to alpha; the same layout as four doubles, so it can be
/// passed to `KVyxProperty::Get`/`Set` with type code 15.
struct KVyxColor {
    double mRed = 0.0;
    double mGreen = 0.0;
    double mBlue = 0.0;
    double mAlpha = 1.0;

    /// Opaque black.
    KVyxColor() = default;
    /// The given components; alpha defaults to 1.
    KVyxColor(double red, double green, double blue, double alpha = 1.0)
        : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}

    /// Replaces all four components.
    void Set(double red, double green, double blue, double alpha = 1.0) {
        mRed = red;
        mGreen = green;
        mBlue = blue;
        mAlpha = alpha;
    }
    bool operator==(const KVyxColor& o) const {
        return mRed == o.mRed && mGreen == o.mGreen && mBlue == o.mBlue && mAlpha == o.mAlpha;
    }
    bool operator!=(const KVyxColor& o) const { return !(*this == o); }
};

static_assert(sizeof(KVyxColor) == 4 * sizeof(double), "KVyxColor layout");
