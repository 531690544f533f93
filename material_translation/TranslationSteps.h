// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The vocabulary in which every translation function of the schema table is written: the shared
/// functions (making an instance of a schema, carrying the colour-by-object flag, resolving an
/// image URI, making a bitmap texture) and the small steps that read the source instance and
/// write the new "Generic" instance.
///
/// Module-internal: nothing here is exported from the shared library.
///
/// Conventions of every step:
/// - "source" is the instance being translated (read through the read-side `getProperty`),
///   "generic" the new instance (written through the write-side `getProperty`).
/// - Reads never test for presence: a missing property or a value of another typed view reads as
///   zero (integer 0, scalar 0.0, false, colour (0, 0, 0, 0)) and a missing texture as none.
/// - Every scalar read is narrowed to single precision (`ReadScalar` returns `float`); every
///   value is widened to double when written (`SetScalar` takes `double`), so a product such as
///   `SetScalar(generic, name, a * 0.65)` with a `float a` is formed from the widened single and
///   the double multiplier.
/// - A write whose Generic property is missing or of another value kind than the step needs does
///   nothing; the translation goes on.
/// - Texture references are held in `InstanceRef`, which gives its reference back exactly once:
///   explicitly with `reset()` at the step that the translation names, or on the way out.

#include "assets/IAssetInstance.h"
#include "assets/IAssetLibrary.h"
#include "module_support/AssetReferences.h"
#include "platform/UTF8String.h"
#include "platform/WideString.h"

#include <cstddef>
#include <cstdint>

namespace quenasset_converters {
namespace detail {

using morvane::platform::assets::IAssetInstance;
using morvane::platform::assets::IAssetLibrary;
using morvane::platform::core::string::WideString;

/// An owned reference on an asset instance (see `AssetReference`): given back exactly once, on
/// `reset()`, on assignment of another reference, or when destroyed.
using InstanceRef = InstanceReference;

/// A colour as the asset library holds it: four doubles, red, green, blue, alpha.
struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
};

/// What `TakeTexture` found on a source property: the first connected instance (a new
/// reference, or none) and whether the property's connection is enabled.
struct TakenTexture {
    InstanceRef texture;
    bool enabled = false;
};

// ---------------------------------------------------------------------------------------------
// Shared functions
// ---------------------------------------------------------------------------------------------

/// `name` (null: the empty name) as the library's property lookups take it. The texts are kept
/// per thread, one per name address, and handed out again while they hold the same bytes, so that
/// a lookup of a name seen before copies nothing; a text is valid until the next call on the same
/// thread, which makes it fit for one lookup at a time.
const morvane::platform::core::string::UTF8String& LookupName(const char* name);

/// A new instance of the first definition named `schemaName` in `library` (a new reference the
/// caller gives back), or null when the library has no such definition, its first definition is
/// null or `createInstance` fails. Only the first definition of that name is tried; the
/// definition and the definition list are given back on every path. A null `schemaName` looks
/// up the empty name.
IAssetInstance* CreateSchemaInstance(const IAssetLibrary& library, const char* schemaName);

/// The frame of every translation function: a new "Generic" instance of `library`, held, or an
/// empty holder when the library cannot make one (the translation then returns null at once).
InstanceRef CreateGenericInstance(const IAssetLibrary& library);

/// Carries the source's flag `<prefix>_color_by_object` onto "color_by_object" of `generic`
/// (true as 1, false as 0), when the Generic property is of kind 5 (boolean) or 6 (integer).
/// Writes nothing when either property or value is missing or the Generic property has another
/// kind. The source property's kind is not tested. A null `prefix` is the empty prefix.
void CopyColorByObject(const char* prefix, const IAssetInstance& source, IAssetInstance& generic);

/// Resolves the first URI held by the source property `propertyName` to a file path, through the
/// library manager's path resolver, which fills `path`. Returns false, leaving `path` as it was,
/// when the property is missing or is not of kind 4 (URI), and the resolver's own result
/// otherwise (a URI that cannot be resolved, or that would leave the library folder, gives false).
bool ResolveUriProperty(const IAssetInstance& source, const char* propertyName, WideString& path);

/// A new "UnifiedBitmap" instance of `library` whose "unifiedbitmap_Bitmap" shows the image at
/// `path` (a new reference the caller gives back), or null when the library has no
/// "UnifiedBitmap" definition. When the new instance lacks "unifiedbitmap_Bitmap", it is returned
/// with its defaults.
IAssetInstance* CreateBitmapTexture(const IAssetLibrary& library, WideString path);

// ---------------------------------------------------------------------------------------------
// Reading the source
// ---------------------------------------------------------------------------------------------

/// True when the source has the property `name` and its value kind (`IProperty::getType`) is
/// `kind`.
bool HasPropertyOfKind(const IAssetInstance& source, const char* name, int kind);

/// Element 0 of the integer or enumeration property `name`, as a 32-bit signed integer; 0 when
/// the property is missing or holds no integer value.
std::int32_t ReadInteger(const IAssetInstance& source, const char* name);

/// Element 0 of the scalar property `name`, narrowed to single precision; 0.0 when the property
/// is missing or holds no scalar value.
float ReadScalar(const IAssetInstance& source, const char* name);

/// Element 0 of the scalar property `name` in full double precision, for the one value that is
/// narrowed only after arithmetic (e.g. `float(1.0 - ReadScalarUnnarrowed(...))`); 0.0 when the
/// property is missing or holds no scalar value.
double ReadScalarUnnarrowed(const IAssetInstance& source, const char* name);

/// Element 0 of the boolean property `name`; false when the property is missing or holds no
/// boolean value.
bool ReadBoolean(const IAssetInstance& source, const char* name);

/// Element 0 of the colour property `name`, alpha included; (0, 0, 0, 0) when the property is
/// missing or holds no colour value. No kind test.
Color ReadColor(const IAssetInstance& source, const char* name);

/// Element 0 of the source property `name`, narrowed to single precision, when the source holds
/// it with kind 7 (scalar); 0.0 when it is missing, of another kind or holds no scalar value.
/// The same as `HasPropertyOfKind(source, name, 7) ? ReadScalar(source, name) : 0.0f`, with one
/// lookup.
float ReadGuardedScalar(const IAssetInstance& source, const char* name);

/// Element 0 of the source property `name` when the source holds it with kind 5 (boolean); false
/// otherwise. The same as `HasPropertyOfKind(source, name, 5) && ReadBoolean(source, name)`.
bool ReadGuardedBoolean(const IAssetInstance& source, const char* name);

/// The texture connected to the source property `name` (its connected instance 0, a new
/// reference, or none) and the property's `isConnectionEnabled`, asked whether or not a texture
/// is connected. A missing property gives no texture and false.
TakenTexture TakeTexture(const IAssetInstance& source, const char* name);

// ---------------------------------------------------------------------------------------------
// Writing the Generic instance
// ---------------------------------------------------------------------------------------------

/// Sets element 0 of the Generic property `name` to `value` when it exists with kind 7 (scalar).
void SetScalar(IAssetInstance& generic, const char* name, double value);

/// Sets element 0 of the Generic property `name` to `value` when it exists with kind 6 (integer).
void SetInteger(IAssetInstance& generic, const char* name, std::int32_t value);

/// Sets element 0 of the Generic property `name` to `value` when it exists with kind 5 (boolean).
void SetBoolean(IAssetInstance& generic, const char* name, bool value);

/// Sets element 0 of the Generic property `name` to `color` when it exists with kind 8 (colour).
void SetColor(IAssetInstance& generic, const char* name, const Color& color);

/// Connects a copy (`clone`) of `texture` to the Generic property `name` and sets the property's
/// connection switch to `enabled`; the copy's own reference is given back right after `connect`,
/// so only the property keeps one. No kind test. Does nothing when the property is missing (no
/// copy is made), when `texture` is null, or when no copy can be made. The caller keeps, and
/// later gives back, its reference on `texture`.
void ConnectCopy(IAssetInstance& generic, const char* name, const IAssetInstance* texture,
                 bool enabled);

/// Connects `texture` itself (no copy) to the Generic property `name` and sets the property's
/// connection switch to `enabled`; for a texture the translation made itself (a new bitmap).
/// The property takes its own reference; the caller still gives its reference back. Does nothing
/// when the property is missing or `texture` is null.
void ConnectTexture(IAssetInstance& generic, const char* name, IAssetInstance* texture,
                    bool enabled);

/// The state of the diffuse colour-or-texture pattern between its two halves.
struct ColorOrTextureState {
    /// The texture connected to the source property and its connection switch.
    TakenTexture taken;
    /// The colour read, when `colorRead`.
    Color color;
    /// True when the colour was read: no enabled texture and a source property of kind 8.
    bool colorRead = false;
};

/// First half of the diffuse pattern: takes the texture of the source property `sourceName`;
/// when there is none or it is disabled and the property is a colour (kind 8), reads the colour.
ColorOrTextureState TakeColorOrTexture(const IAssetInstance& source, const char* sourceName);

/// Second half of the diffuse pattern on "generic_diffuse": connects a copy of the texture with
/// its switch when there is one (the colour, even if read, is then not written), otherwise writes
/// the colour when one was read, alpha included. Gives the texture back; `state` then holds none.
void WriteColorOrTexture(IAssetInstance& generic, ColorOrTextureState& state);

/// Both halves of the diffuse pattern at once.
void ColorOrTexture(const IAssetInstance& source, IAssetInstance& generic, const char* sourceName);

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

/// The first row of `rows` for which `matches(row)` is true, or `other` (the table's "other" row)
/// when none is. Translation tables are arrays of plain rows next to the step that reads them.
template <typename Row, std::size_t Count, typename Match>
const Row& FindRow(const Row (&rows)[Count], const Row& other, Match matches) {
    for (const Row& row : rows) {
        if (matches(row)) return row;
    }
    return other;
}

}  // namespace detail
}  // namespace quenasset_converters
