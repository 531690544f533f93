// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KString.h"

/// A length with its unit name (type code 22), for example 2.5 "cm". The unit is kept as text
/// ("m", "cm", "inch", ...); the SDK does not convert between units. Read or written with a
/// numeric type code, a distance gives or takes its value alone.
class QUENASSET_HOST_API vyxDistance {
public:
    /// 0 with no unit.
    vyxDistance() = default;
    /// `value` in `unit` (null gives no unit).
    vyxDistance(double value, const char* unit) : mValue(value), mUnit(unit) {}

    double value() const { return mValue; }
    const KString& unitName() const { return mUnit; }
    void SetValue(double value) { mValue = value; }
    void SetUnitName(const char* unit) { mUnit = KString(unit); }

    bool operator==(const vyxDistance& o) const { return mValue == o.mValue && mUnit == o.mUnit; }
    bool operator!=(const vyxDistance& o) const { return !(*this == o); }

private:
    double mValue = 0.0;
    KString mUnit;
};
