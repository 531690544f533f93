// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The value of an asset property and its typed views. A value is borrowed from its property
/// (`IProperty::getValue`) and lives as long as the instance or definition that owns the property.
/// Reach the typed view of a kind with a checked cast, e.g. `dynamic_cast<IScalarValue*>(value)`.
///
/// Elements are numbered from 0. A value without the list flag holds exactly one element (a
/// reference value holds none); a list value holds any number. Reading an element the value does
/// not have gives the neutral value (false, 0, 0.0, an empty string, no bytes) and false where a
/// call reports success. `set(..., index)` replaces the element at `index`; on a list value an
/// index equal to the count appends. Any other index changes nothing and returns false.

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

#include <cstddef>
#include <cstdint>

namespace morvane::platform::assets {

/// Base of every value: the element count.
class QUENASSET_HOST_API IValue {
public:
    /// Number of elements the value holds (0 for a reference value or an empty list).
    virtual int getCount() const = 0;

protected:
    virtual ~IValue() = default;
};

/// Value of a boolean property (kind 5).
class QUENASSET_HOST_API IBooleanValue : public IValue {
public:
    /// Element `index`; false when there is no such element.
    virtual bool get(int index) const = 0;
    /// Stores `value` as element `index`; false (and no change) for an index out of range.
    virtual bool set(bool value, int index) = 0;
};

/// Value of an integer or enumeration property (kinds 6 and 10).
class QUENASSET_HOST_API IIntegerValue : public IValue {
public:
    /// Element `index`; 0 when there is no such element.
    virtual std::int32_t get(int index) const = 0;
    /// Stores `value` as element `index`; false (and no change) for an index out of range.
    virtual bool set(std::int32_t value, int index) = 0;
};

/// Value of a scalar property (kind 7): one double, a vector (2, 3 or 4 elements), a 4x4 matrix
/// (16 elements, row by row) or, with the list flag, a list of doubles; with a unit code.
class QUENASSET_HOST_API IScalarValue : public IValue {
public:
    /// Element `index`; 0.0 when there is no such element.
    virtual double get(int index) const = 0;
    /// Stores `value` as element `index`; false (and no change) for an index out of range.
    virtual bool set(double value, int index) = 0;
    /// The unit code of the value (0 when it has none; 0x2001 metre, 0x200d centimetre, ...).
    virtual std::int32_t getUnit() const = 0;
};

/// Value of a colour property (kind 8): each element is four doubles, red, green, blue, alpha.
class QUENASSET_HOST_API IColorValue : public IValue {
public:
    /// Writes element `index` into the four outputs and returns true; without such an element
    /// writes 0.0 into all four and returns false.
    virtual bool get(double& red, double& green, double& blue, double& alpha, int index) const = 0;
    /// Stores the colour as element `index`; false (and no change) for an index out of range.
    virtual bool set(double red, double green, double blue, double alpha, int index) = 0;
};

/// Value of a string property (kinds 2, 3 and 11).
class QUENASSET_HOST_API IStringValue : public IValue {
public:
    /// Writes element `index` into `text` and returns true; without such an element makes
    /// `text` empty and returns false.
    virtual bool get(UTF8String& text, int index) const = 0;
    /// Stores `text` as element `index`; false (and no change) for an index out of range.
    virtual bool set(const UTF8String& text, int index) = 0;
};

/// Value of a URI property (kind 4): a list of URI texts, whatever the list flag says.
class QUENASSET_HOST_API IUriValue : public IValue {
public:
    /// Writes URI `index` into `uri` and returns true; without such an element makes `uri`
    /// empty and returns false.
    virtual bool get(UTF8String& uri, int index) const = 0;
    /// The wide form of `get`.
    virtual bool get(WideString& uri, int index) const = 0;
    /// Stores `uri` as URI `index`; an index equal to the count appends. False (and no change)
    /// for any other index.
    virtual bool set(const UTF8String& uri, int index) = 0;
    /// The wide form of `set`.
    virtual bool set(const WideString& uri, int index) = 0;
};

/// Value of a binary property (kind 1): at most one element, a block of bytes.
class QUENASSET_HOST_API IBinaryValue : public IValue {
public:
    /// Byte count of element `index`; 0 when there is no such element.
    virtual std::size_t getSize(int index) const = 0;
    /// The bytes of element `index` (valid until the value is next changed); null when there
    /// is no such element or it is empty.
    virtual const void* getData(int index) const = 0;
    /// Stores a copy of `size` bytes at `data` as element `index` (0 only). A null `data` with a
    /// non-zero size changes nothing and returns false.
    virtual bool set(const void* data, std::size_t size, int index) = 0;
};

} // namespace morvane::platform::assets
