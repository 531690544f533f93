// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetTypes.h"
#include "platform/HostExport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KVyxImplementation;
class KVyxSdkManager;

namespace morvane::platform::assets {

class AssetDefinition;
class AssetInstance;
class AssetLibrary;
class AssetObject;
class AssetProperty;
class AssetSchema;

/// Makes in-memory asset libraries in code: the library, its schemas, definitions with their
/// asset properties, scene-side implementations, and instances. The library file reader builds
/// through the same calls.
///
/// Every property call takes the definition or instance that receives the property (it must
/// belong to the builder's library) and returns the new `AssetProperty`, or null when the target
/// is of another library, already has a scene property of that name, or the values do not fit the
/// kind; nothing is changed then. Values can be changed afterwards through the property's typed
/// value (`getValue`), its unit (`setUnit`), its texts (`setText`) and its connections.
class QUENASSET_HOST_API AssetLibraryBuilder {
public:
    /// A new, empty asset library document named `name`, made by and registered with
    /// `manager`, whose files lie in `rootFolder` (empty or null: none; a relative folder is taken
    /// against the current directory). Null for a null manager.
    static AssetLibrary* CreateLibrary(KVyxSdkManager* manager, const char* name,
                                       const char* rootFolder = "");

    /// A builder adding to `library`.
    explicit AssetLibraryBuilder(AssetLibrary& library) : m_library(&library) {}
    /// The library being built.
    AssetLibrary& library() const { return *m_library; }

    /// A schema named `name` of `assetType` extending `parent` (null: a root schema; an empty
    /// type takes the parent's). Null for an empty name or a parent of another library.
    const AssetSchema* AddSchema(const char* name, const char* assetType = "",
                                 const AssetSchema* parent = nullptr);
    /// A definition named `name` of `schema` (null allowed). Null for an empty name or a schema
    /// of another library.
    AssetDefinition* AddDefinition(const char* name, const AssetSchema* schema);
    /// A new instance of `definition` (a new reference the caller gives back with `release`).
    /// Null for a definition of another library.
    AssetInstance* CreateInstance(const AssetDefinition& definition);
    /// A new implementation named `name` for `language` and `renderApi`, member of the library
    /// document and attached to `definition`. Null for a definition of another library.
    KVyxImplementation* AddImplementation(AssetDefinition& definition, const char* name,
                                          const char* language = "", const char* renderApi = "");

    /// A property of any kind with `count` neutral elements (see `AssetObject::addProperty`),
    /// to be filled through its typed value. What a file reader uses.
    AssetProperty* AddProperty(AssetObject& target, const char* name, int kind,
                               std::uint32_t flags = 0, int count = 1, std::int32_t unit = 0);

    /// A boolean property (kind 5).
    AssetProperty* AddBoolean(AssetObject& target, const char* name, bool value,
                              std::uint32_t flags = 0);
    /// An integer property (kind 6).
    AssetProperty* AddInteger(AssetObject& target, const char* name, std::int32_t value,
                              std::uint32_t flags = 0);
    /// An enumeration property (kind 10).
    AssetProperty* AddEnumeration(AssetObject& target, const char* name, std::int32_t value,
                                  std::uint32_t flags = 0);
    /// A list of integers (kind 6, or 10 for enumerations); the list flag is added to `flags`.
    AssetProperty* AddIntegerList(AssetObject& target, const char* name,
                                  const std::vector<std::int32_t>& values,
                                  int kind = ValueKind::Integer, std::uint32_t flags = 0);
    /// A scalar property (kind 7) holding one double with the unit code `unit`.
    AssetProperty* AddScalar(AssetObject& target, const char* name, double value,
                             std::int32_t unit = 0, std::uint32_t flags = 0);
    /// A scalar property holding several doubles: with the list flag in `flags` any number,
    /// otherwise 1, 2, 3, 4 or 16 (a 4x4 matrix, row by row).
    AssetProperty* AddScalars(AssetObject& target, const char* name,
                              const std::vector<double>& values, std::int32_t unit = 0,
                              std::uint32_t flags = 0);
    /// A colour property (kind 8).
    AssetProperty* AddColor(AssetObject& target, const char* name, double red, double green,
                            double blue, double alpha = 1.0, std::uint32_t flags = 0);
    /// A list of colours (kind 8, red to alpha each); the list flag is added to `flags`.
    AssetProperty* AddColorList(AssetObject& target, const char* name,
                                const std::vector<std::array<double, 4>>& colors,
                                std::uint32_t flags = 0);
    /// A string property of `kind` (2, 3 or 11).
    AssetProperty* AddString(AssetObject& target, const char* name, const char* text,
                             int kind = ValueKind::String, std::uint32_t flags = 0);
    /// A list of strings of `kind` (2, 3 or 11); the list flag is added to `flags`.
    AssetProperty* AddStringList(AssetObject& target, const char* name,
                                 const std::vector<std::string>& texts,
                                 int kind = ValueKind::String, std::uint32_t flags = 0);
    /// A URI property (kind 4) holding `uris` in order.
    AssetProperty* AddUri(AssetObject& target, const char* name,
                          const std::vector<std::string>& uris, std::uint32_t flags = 0);
    /// A binary property (kind 1) holding a copy of `size` bytes at `data`.
    AssetProperty* AddBinary(AssetObject& target, const char* name, const void* data,
                             std::size_t size, std::uint32_t flags = 0);
    /// A reference property of `kind` (9 or 12): no value, connections only.
    AssetProperty* AddReference(AssetObject& target, const char* name,
                                int kind = ValueKind::Reference, std::uint32_t flags = 0);

    /// Connects `instance` to `property` after what is connected already; the property takes a
    /// reference of its own. False for an instance of another library or one already connected.
    bool Connect(AssetProperty& property, AssetInstance& instance);
    /// Makes a new instance of `definition` and connects it to `property`, which then holds the
    /// only reference. Returns the instance (borrowed), or null when nothing was connected.
    AssetInstance* ConnectNewInstance(AssetProperty& property, const AssetDefinition& definition);

private:
    bool mine(const AssetObject& target) const;

    AssetLibrary* m_library;
};

} // namespace morvane::platform::assets
