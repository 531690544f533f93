// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vyx/vyxVectorTemplate.h"

/// Three doubles (x, y, z); layout of type code 14.
class KVyxVector3 : public vyxVectorTemplate3<double> {
public:
    /// (0, 0, 0).
    KVyxVector3() = default;
    KVyxVector3(double x, double y, double z) : vyxVectorTemplate3<double>(x, y, z) {}
};

/// Four doubles (x, y, z, w); layout of type code 15. Converts to `vyxVectorTemplate4<double>`
/// as its base, so matrix rows can build a `vyxDouble44`.
class KVyxVector4 : public vyxVectorTemplate4<double> {
public:
    /// (0, 0, 0, 0).
    KVyxVector4() = default;
    KVyxVector4(double x, double y, double z, double w = 0.0)
        : vyxVectorTemplate4<double>(x, y, z, w) {}
    /// Copies the four components of a plain tuple.
    KVyxVector4(const vyxVectorTemplate4<double>& v) : vyxVectorTemplate4<double>(v) {}  // NOLINT
};

static_assert(sizeof(KVyxVector4) == 4 * sizeof(double), "KVyxVector4 layout");
static_assert(sizeof(KVyxVector3) == 3 * sizeof(double), "KVyxVector3 layout");
