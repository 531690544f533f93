// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vyx/EVyxType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/vyxVectorTemplate.h"

namespace quenasset_converters {
namespace {

/// The type code under which a value of `T` is read or written.
template <typename T>
struct PropertyTypeCode;
template <>
struct PropertyTypeCode<bool> {
    static constexpr EVyxType value = eVyxBool;
};
template <>
struct PropertyTypeCode<int> {
    static constexpr EVyxType value = eVyxInt;
};
template <>
struct PropertyTypeCode<double> {
    static constexpr EVyxType value = eVyxDouble;
};
template <>
struct PropertyTypeCode<vyxVectorTemplate3<double>> {
    static constexpr EVyxType value = eVyxDouble3;
};
template <>
struct PropertyTypeCode<vyxVectorTemplate4<double>> {
    static constexpr EVyxType value = eVyxDouble4;
};

/// Moves one property value from an object of the modelling application onto a converted
/// object: reads it as `Src`, converts it with `ConvertValue` and writes it as `Dst`.
/// A converter is made as a local right before use; it holds nothing but its one virtual
/// operation.
template <typename Src, typename Dst>
class PropertyConverter {
public:
    /// Type code of the value read from the source property.
    static constexpr EVyxType SourceTypeCode = PropertyTypeCode<Src>::value;
    /// Type code of the value written to the destination property.
    static constexpr EVyxType DestinationTypeCode = PropertyTypeCode<Dst>::value;

    /// Writes `destination` from `source`: a plain copy.
    virtual void ConvertValue(const Src& source, Dst& destination) { destination = source; }

    /// Looks up `sourceName` on `source` and `destinationName` on `destination` (hierarchical
    /// names, case-sensitive), reads the source value, converts it and writes it. Nothing is
    /// written when either object or either property is missing or the read fails; no property
    /// is ever created.
    /// Either name as text, or prepared once (`KVyxPropertyName`).
    template <typename SourceName, typename DestinationName>
    void TransferPropertyValue(KVyxObject* source, KVyxObject* destination,
                               const SourceName& sourceName,
                               const DestinationName& destinationName) {
        if (source == nullptr || destination == nullptr)
            return;
        const KVyxProperty sourceProperty = source->FindPropertyHierarchical(sourceName, true);
        TransferPropertyValue(sourceProperty, destination, destinationName);
    }

    /// The same with the source property already looked up (not valid when it is missing).
    /// `DestinationName`: the name as text, or prepared once (`KVyxPropertyName`).
    template <typename DestinationName>
    void TransferPropertyValue(const KVyxProperty& sourceProperty, KVyxObject* destination,
                               const DestinationName& destinationName) {
        if (destination == nullptr)
            return;
        // A missing source or destination property is not read or written: `Get` and `Set`
        // refuse an invalid handle.
        Src sourceValue{};
        if (!sourceProperty.Get(&sourceValue, SourceTypeCode))
            return;
        KVyxProperty destinationProperty =
            destination->FindPropertyHierarchical(destinationName, true);
        // Vectors start as zeros; scalars are always overwritten by ConvertValue.
        Dst destinationValue{};
        ConvertValue(sourceValue, destinationValue);
        destinationProperty.Set(&destinationValue, DestinationTypeCode, true);
    }
};

/// Four-component colours onto three-component colours: the fourth component is dropped.
template <>
inline void PropertyConverter<vyxVectorTemplate4<double>, vyxVectorTemplate3<double>>::ConvertValue(
    const vyxVectorTemplate4<double>& source, vyxVectorTemplate3<double>& destination) {
    destination[0] = source[0];
    destination[1] = source[1];
    destination[2] = source[2];
}

/// Percentages onto fractions: the value divided by 100.
class PropertyConverter_DivideBy100 : public PropertyConverter<double, double> {
public:
    void ConvertValue(const double& source, double& destination) override {
        destination = source / 100.0;
    }
};

using BoolPropertyConverter = PropertyConverter<bool, bool>;
using IntPropertyConverter = PropertyConverter<int, int>;
using DoublePropertyConverter = PropertyConverter<double, double>;
using ColorToColor3PropertyConverter =
    PropertyConverter<vyxVectorTemplate4<double>, vyxVectorTemplate3<double>>;
using Color4PropertyConverter =
    PropertyConverter<vyxVectorTemplate4<double>, vyxVectorTemplate4<double>>;

}  // namespace
}  // namespace quenasset_converters
