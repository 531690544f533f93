// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Shared vocabulary of the asset-library interfaces: string aliases, value kinds, property flag
/// bits and forward declarations.

#include <cstdint>

namespace morvane::platform::core::string {
class UTF8String;
class WideString;
} // namespace morvane::platform::core::string

namespace morvane::platform::assets {

/// The platform string types as the asset-library interfaces use them.
using UTF8String = core::string::UTF8String;
using WideString = core::string::WideString;

class IAssetLibraryManager;
class IPathResolver;
class IAssetLibrary;
class IAssetDefinitionList;
class IAssetDefinition;
class IAssetInstance;
class IAssetSchema;
class IPropertyIterator;
class IProperty;
class IValue;
class IBooleanValue;
class IIntegerValue;
class IScalarValue;
class IColorValue;
class IStringValue;
class IUriValue;
class IBinaryValue;

/// Value kinds, the codes that `IProperty::getType` returns. The comment of each names the typed
/// value interface that `IProperty::getValue` can be cast to.
namespace ValueKind {
/// Raw bytes; `IBinaryValue`.
constexpr int Binary = 1;
/// Plain string; `IStringValue`.
constexpr int String = 2;
/// Display text (a string); `IStringValue`.
constexpr int Text = 3;
/// List of URIs (file or asset references); `IUriValue`.
constexpr int Uri = 4;
/// Boolean; `IBooleanValue`.
constexpr int Boolean = 5;
/// 32-bit signed integer; `IIntegerValue`.
constexpr int Integer = 6;
/// Double-precision scalar, vector or matrix, with a unit code; `IScalarValue`.
constexpr int Scalar = 7;
/// Colour, four doubles red, green, blue, alpha; `IColorValue`.
constexpr int Color = 8;
/// Reference to connected assets; the value is a bare `IValue` with no elements.
constexpr int Reference = 9;
/// Enumeration (a 32-bit signed integer choice); `IIntegerValue`.
constexpr int Enumeration = 10;
/// Identifier (a string); `IStringValue`.
constexpr int Identifier = 11;
/// Reference to connected assets held by the instance; a bare `IValue` with no elements.
constexpr int AssetReference = 12;

/// True for the three string kinds (2, 3 and 11).
constexpr bool IsString(int kind) { return kind == String || kind == Text || kind == Identifier; }
/// True for the two reference kinds (9 and 12).
constexpr bool IsReference(int kind) { return kind == Reference || kind == AssetReference; }
/// True for every kind from 1 to 12.
constexpr bool IsKnown(int kind) { return kind >= Binary && kind <= AssetReference; }
} // namespace ValueKind

/// Bits of the flag word that `IProperty::getFlags` returns. Other bits are carried unchanged.
namespace PropertyFlag {
/// The property's text (`IProperty::getText`) is a label to be shown with it.
constexpr std::uint32_t Labelled = 0x1;
/// The value is a list: it holds any number of elements (0 included).
constexpr std::uint32_t List = 0x4;
/// A scalar whose unit code (`IScalarValue::getUnit`) is a length unit is a distance.
constexpr std::uint32_t Distance = 0x400;
} // namespace PropertyFlag

} // namespace morvane::platform::assets
