// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/IAssetLibrary.h"
#include "assets/ReferenceLedger.h"
#include "platform/HostExport.h"
#include "vyx/KVyxLibrary.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KVyxSdkManager;

namespace morvane::platform::assets {

class AssetDefinition;
class AssetInstance;
class AssetObject;
class AssetSchema;
class DefinitionList;
class PropertyIterator;

/// An in-memory asset library: a `KVyxLibrary` document of its SDK manager that owns schemas,
/// definitions and instances (the last two are its member objects). Made with
/// `AssetLibraryBuilder::CreateLibrary`; destroyed with the document (`Destroy`, or with its
/// manager), which destroys its definitions and instances.
///
/// While it lives the library registers its root folder with the manager's path resolver and
/// takes part in the reference ledger's audits. When it is destroyed with references still
/// handed out, each is recorded as a ledger problem.
///
/// A library is used from one thread at a time (the host's); only the ledger takes a lock.
class QUENASSET_HOST_API AssetLibrary final : public KVyxLibrary,
                                              public IAssetLibrary,
                                              public LedgerParticipant {
public:
    IAssetDefinitionList* findDefinitions(const UTF8String& name) const override;
    IAssetDefinitionList* findDefinitionsOfType(const UTF8String& assetType) const override;
    void releaseDefinitions(IAssetDefinitionList* list) const override;
    IAssetInstance* createInstance(const IAssetDefinition* definition) const override;

    void reportOutstanding(std::vector<std::string>& lines) const override;

    /// The folder the library's files lie in (empty when it has none).
    const std::string& rootFolder() const { return m_rootFolder; }

    /// Number of schemas.
    int schemaCount() const { return static_cast<int>(m_schemas.size()); }
    /// Schema `index` in creation order, or null.
    const AssetSchema* schemaAt(int index) const;
    /// The first schema named `name` (exact bytes), or null.
    const AssetSchema* findSchema(const char* name) const;

    /// Number of definitions.
    int definitionCount() const { return static_cast<int>(m_definitions.size()); }
    /// Definition `index` in creation order, or null (no reference is taken).
    AssetDefinition* definitionAt(int index) const;

    /// Number of instances made so far and not destroyed, retired ones included.
    int instanceCount() const { return static_cast<int>(m_instances.size()); }
    /// Instance `index` in creation order, or null (no reference is taken).
    AssetInstance* instanceAt(int index) const;

    /// Adds a schema (see `AssetSchema`). Null for a null or empty name, or a parent of another
    /// library.
    const AssetSchema* addSchema(const char* name, const char* assetType,
                                 const AssetSchema* parent);
    /// Adds a definition named `name` of `schema` (null allowed) as a member of the library. Null
    /// for a null or empty name, a schema of another library, or a library being destroyed.
    AssetDefinition* addDefinition(const char* name, const AssetSchema* schema);
    /// A new instance with `definition`'s properties (the definition may be null: then the
    /// instance starts without properties, of `schema`). A new reference; null for a definition
    /// or schema of another library, or a library being destroyed.
    AssetInstance* makeInstance(const AssetDefinition* definition, const AssetSchema* schema) const;
    /// A new instance that copies `source`'s schema, definition and properties; a new reference.
    AssetInstance* cloneInstance(const AssetInstance& source) const;

    /// Gives back one reference on `instance` (a release, or a connection dropped). At zero the
    /// instance is retired; below zero the release is recorded as a ledger problem and ignored.
    void dropReference(const AssetInstance& instance) const;
    /// Gives back one reference on `definition`; a release too many is recorded.
    void dropReference(const AssetDefinition& definition) const;
    /// A new property iterator over `instance`, registered as handed out.
    IPropertyIterator* openIterator(const AssetInstance& instance, int filter) const;
    /// Gives back an iterator made for `instance`; an unknown one is recorded.
    void closeIterator(const AssetInstance& instance, IPropertyIterator* iterator) const;
    /// Records a ledger problem, prefixed with the library's name.
    void recordProblem(const std::string& what) const;

    /// Number of definition lists and property iterators handed out and not given back.
    int outstandingListCount() const { return static_cast<int>(m_lists.size()); }
    int outstandingIteratorCount() const { return static_cast<int>(m_iterators.size()); }

private:
    friend class ::KVyxSdkManager;
    friend class AssetDefinition;
    friend class AssetInstance;

    AssetLibrary(KVyxSdkManager& manager, const char* name, std::string rootFolder);
    ~AssetLibrary() override;
    void Destruct(bool recursive, bool dependents) override;

    IAssetDefinitionList* makeList(const std::vector<AssetDefinition*>* definitions) const;
    void retire(const AssetInstance& instance) const;
    void forget(const AssetDefinition& definition);
    void forget(const AssetInstance& instance);
    bool owns(const AssetSchema* schema) const;

    std::string m_rootFolder;
    std::vector<std::unique_ptr<AssetSchema>> m_schemas;
    std::vector<AssetDefinition*> m_definitions;
    std::unordered_map<std::string, std::vector<AssetDefinition*>> m_byName;
    std::unordered_map<std::string, std::vector<AssetDefinition*>> m_byType;
    mutable std::vector<AssetInstance*> m_instances;
    using ListTable =
        std::unordered_map<const IAssetDefinitionList*, std::unique_ptr<DefinitionList>>;
    mutable ListTable m_lists;
    // Lists given back, kept (with their table entries) for the next lookups.
    static constexpr std::size_t kSpareLists = 8;
    mutable std::vector<ListTable::node_type> m_spareLists;
    using IteratorTable =
        std::unordered_map<const IPropertyIterator*, std::unique_ptr<PropertyIterator>>;
    mutable IteratorTable m_iterators;
    // Iterators given back, kept (with their table entries) for the next walks.
    static constexpr std::size_t kSpareIterators = 8;
    mutable std::vector<IteratorTable::node_type> m_spareIterators;
    mutable std::vector<const AssetInstance*> m_retiring;
    // The instances the connections of the instance being retired held (kept for the next one:
    // retiring never nests, the loop in `dropReference` takes one at a time).
    mutable std::vector<const AssetInstance*> m_released;
    mutable bool m_draining = false;
    bool m_tearingDown = false;
    // Blocks of property objects given back by retired instances copied whole, each with its size
    // in bytes, kept for the next instances of the same size.
    static constexpr std::size_t kSparePropertyBlocks = 8;
    mutable std::vector<std::pair<std::size_t, std::unique_ptr<unsigned char[]>>>
        m_sparePropertyBlocks;

public:
    /// A block of `bytes` bytes for an instance's property objects: one given back before when
    /// there is one of that size, else a new one.
    std::unique_ptr<unsigned char[]> takePropertyBlock(std::size_t bytes) const;
    /// Keeps `block` (of `bytes` bytes, holding no live object) for `takePropertyBlock`.
    void keepPropertyBlock(std::unique_ptr<unsigned char[]> block, std::size_t bytes) const;
};

} // namespace morvane::platform::assets
