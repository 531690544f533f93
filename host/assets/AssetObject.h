// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "assets/AssetProperty.h"
#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class vyxBlob;

namespace morvane::platform::assets {

class AssetLibrary;
class AssetSchema;
struct SharedNameIndex;

/// What asset definitions and asset instances have in common: a scene object of a library
/// document that carries asset properties. Every asset property is a top-level scene property of
/// the object (see `AssetProperty`); scene properties made on the scene side alone are not asset
/// properties.
class QUENASSET_HOST_API AssetObject : public KVyxObject {
public:
    /// The library the object belongs to (null once that library is being destroyed).
    AssetLibrary* library() const { return m_library; }
    /// The object's schema, or null.
    const AssetSchema* schema() const { return m_schema; }

    /// Number of asset properties.
    int propertyCount() const { return static_cast<int>(m_properties.size()); }
    /// Asset property `index` in creation order, or null.
    AssetProperty* propertyAt(int index) const
    {
        if (index < 0 || index >= propertyCount())
            return nullptr;
        return materialise(static_cast<std::size_t>(index));
    }
    /// The asset property named `name` (exact bytes), or null.
    AssetProperty* findAssetProperty(const char* name) const;
    /// The same, for a caller that knows `length`, the number of bytes of `name` before its
    /// first zero byte or more (the text of a string that holds it): the length saves a pass
    /// over the name when it was found in the same place before.
    AssetProperty* findAssetProperty(const char* name, std::size_t length) const;

    /// Adds the asset property `name` of `kind` with the flag word `flags`, holding `count`
    /// neutral elements (the count matters for lists and for scalars without the list flag, see
    /// `SceneDataTypeOf`) and, for a scalar, the unit code `unit`. Null, changing nothing, for a
    /// null or empty name, a name the object already has a scene property of, a kind outside 1 to
    /// 12, a count the kind cannot hold, or a retired instance.
    AssetProperty* addProperty(const char* name, int kind, std::uint32_t flags, int count,
                               std::int32_t unit = 0);

    /// The text that `property` keeps for a non-empty `selector`, or null.
    const std::string* selectorText(const AssetProperty& property,
                                    const std::string& selector) const;
    /// Sets (non-empty `text`) or removes the text of a non-empty `selector` for `property`.
    void setSelectorText(const AssetProperty& property, const std::string& selector,
                         const std::string& text);
    /// The texts `property` keeps for non-empty selectors, as (selector, text) pairs in the
    /// order they were first set; empty when it keeps none.
    std::vector<std::pair<std::string, std::string>> selectorTexts(
        const AssetProperty& property) const;
    /// Keeps `bytes` as the bytes `property` handed out last (replacing what it handed out
    /// before) and returns them; null when they are empty.
    const void* keepBytes(const AssetProperty& property, vyxBlob bytes) const;

protected:
    AssetObject(KVyxSdkManager& manager, const char* name, AssetLibrary* library,
                const AssetSchema* schema);
    ~AssetObject() override;

    /// Copies every scene property of `source` (values, labels, flags, array items) and its
    /// asset properties (kinds, units, texts) onto this object, which has none yet; connected
    /// instances are shared, each taking a reference of this object's own.
    void copyPropertiesFrom(const AssetObject& source);
    /// Disconnects every asset instance connected to an asset property and gives back the
    /// references the connections held. The instances are appended to `released` instead of
    /// being given back when `released` is not null.
    void dropConnections(std::vector<const AssetInstance*>* released);
    /// Forgets the library (it is being destroyed and no longer takes notices).
    void detachFromLibrary() { m_library = nullptr; }
    /// Destroys every asset property and scene property of the object and gives their memory
    /// back (a retired instance keeps only its identity); connections must be dropped first.
    void releaseContents();

    /// Asks the processor to start bringing the object's property storage (the asset view's
    /// name hashes and property objects, and the scene view's property table) into its caches,
    /// for a caller about to read many of its properties by name; reads and changes nothing.
    void prefetchProperties() const;

    /// True when new asset properties and connections are refused (a retired instance).
    virtual bool isSealed() const { return false; }

    /// True while none of the object's scene properties is known to have a child: that was
    /// established when the object was last filled and no property was made since.
    bool knownChildless() const { return m_childlessAt == GetUpdateId(); }

private:
    friend class AssetLibrary;
    friend class AssetProperty;

    struct SelectorText {
        const AssetProperty* property;
        std::string selector;
        std::string text;
    };

    /// Adds the property object for `scene`, whose name hashes to `hash` (`NameHash`) and is kept
    /// as `name` (`InternPropertyName`), to the
    /// asset view; null for a kind outside 1 to 12. `expected` is how many properties the object
    /// is about to get in all (a hint for its storage).
    AssetProperty* adopt(const KVyxProperty& scene, int kind, std::int32_t unit,
                         std::uint32_t hash, const std::string* name, std::size_t expected = 0);
    /// The name index over this object's asset properties as they are now, built when they have
    /// changed since it was last asked for; copies made whole share it.
    std::shared_ptr<const SharedNameIndex> sharedNameIndex() const;
    /// The asset view of `source` over this object's scene table, a copy in place of
    /// `source`'s (`KVyxObject::CopyPropertyTableFrom`); the object has no asset property yet.
    void adoptCopiedTable(const AssetObject& source);
    /// As `adoptCopiedTable`, each property object made at once (for an object that had some
    /// storage for them already).
    void adoptCopiedTableNow(const AssetObject& source);
    /// Gives `property`, the copy of `source`'s `from`, the texts of `from`'s other selectors
    /// and, when `connections`, what `from`'s scene property is connected to.
    void copyExtrasOf(const AssetObject& source, const AssetProperty& from,
                      AssetProperty& property, bool connections);

    AssetLibrary* m_library;
    const AssetSchema* m_schema;
    // The update id (`GetUpdateId`) at which the object was seen to have no scene property with
    // a child; every property made later changes the id. No id is ever all ones.
    unsigned long long m_childlessAt = ~0ULL;
    // The update id at which every asset property's scene property was seen alive; destroying
    // one changes the id.
    unsigned long long m_allLiveAt = ~0ULL;
    // Whether every asset property's scene property is still alive: seen so once, and no scene
    // property destroyed since (value writes change the update id, not this).
    bool allLive() const
    {
        return m_allLiveAt == GetUpdateId() || (m_allLiveAt != ~0ULL && HasLostNoProperty());
    }
    /// The property objects in creation order with the hash of each one's name (`NameHash`),
    /// in one block: the pointers, then the hashes side by side (a search by name reads the
    /// hashes alone).
    class PropertyList {
    public:
        std::size_t size() const { return m_size; }
        std::size_t capacity() const { return m_capacity; }
        /// Null for a property of a copy not made yet (`AssetObject::materialise`).
        AssetProperty* property(std::size_t index) const { return pointers()[index]; }
        void set(std::size_t index, AssetProperty* property) { pointers()[index] = property; }
        std::uint32_t hash(std::size_t index) const { return hashes()[index]; }
        AssetProperty* const* pointerData() const { return pointers(); }
        const std::uint32_t* hashes() const
        {
            return reinterpret_cast<const std::uint32_t*>(m_data +
                                                          m_capacity * sizeof(AssetProperty*));
        }
        /// Room for `capacity` entries in all (never less than there are).
        void reserve(std::size_t capacity);
        /// Appends an entry; there must be room for it.
        void push(AssetProperty* property, std::uint32_t hash)
        {
            pointers()[m_size] = property;
            mutableHashes()[m_size] = hash;
            ++m_size;
        }
        /// Forgets every entry and gives the block back.
        void reset();
        /// Bytes that `capacity` entries take.
        static std::size_t bytesFor(std::size_t capacity)
        {
            return capacity * (sizeof(AssetProperty*) + sizeof(std::uint32_t));
        }
        /// Keeps the entries in `storage` (`bytesFor(capacity)` bytes, aligned for pointers, that
        /// outlive the list or its next `reserve`); the list has none yet.
        void useStorage(unsigned char* storage, std::size_t capacity)
        {
            m_block.reset();
            m_data = storage;
            m_capacity = capacity;
        }

    private:
        AssetProperty** pointers() const { return reinterpret_cast<AssetProperty**>(m_data); }
        std::uint32_t* mutableHashes()
        {
            return reinterpret_cast<std::uint32_t*>(m_data +
                                                    m_capacity * sizeof(AssetProperty*));
        }

        // m_capacity pointers, then m_capacity hashes.
        std::unique_ptr<unsigned char[]> m_block;
        // The entries: m_block, or room in a block of the owner's (`useStorage`).
        unsigned char* m_data = nullptr;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };

    /// Room for `size` more property objects, in a new chunk that becomes the last one.
    void addChunk(std::size_t size);
    /// The property object in place `index` (below `m_properties.size()`), made first when it
    /// is one of a copy not made yet.
    AssetProperty* materialise(std::size_t index) const
    {
        AssetProperty* property = m_properties.property(index);
        return property != nullptr ? property : makeInPlace(index);
    }
    /// Makes the property object of a copy in place `index`.
    AssetProperty* makeInPlace(std::size_t index) const;
    /// `materialise` for the searches by name (AssetObject.cpp alone).
    AssetProperty* materialiseHere(std::size_t index) const;
    /// The scene property of the property in place `index`, without making its object; invalid
    /// when it is gone.
    KVyxProperty scenePropertyAt(std::size_t index) const;
    /// The number of source objects of `scenePropertyAt(index)`, without making a handle on it
    /// or the property object.
    int srcObjectCountAt(std::size_t index) const;

    // Where the property objects live, in chunks that never move: the first sized for the
    // properties expected, each later one as large as all before it.
    // The first chunk lies at the start of m_firstBlock; an object copied whole keeps the list
    // of its properties (m_properties) in the same block, after the chunk.
    std::unique_ptr<unsigned char[]> m_firstBlock;
    // The size of m_firstBlock when it came from the library (an object copied whole), else 0.
    std::size_t m_firstBlockBytes = 0;
    std::vector<std::unique_ptr<PropertySlot[]>> m_laterChunks;
    PropertySlot* m_lastChunk = nullptr;
    std::size_t m_lastChunkSize = 0;
    std::size_t m_lastChunkUsed = 0;
    // The asset properties in creation order. In an object copied whole the property objects are
    // made when first asked for: until then a place holds null, its object is to be made in
    // m_copySlots at the same place from what m_sharedIndex keeps of it.
    mutable PropertyList m_properties;
    PropertySlot* m_copySlots = nullptr;
    // Name hash and property index, sorted, for the first m_indexedCount properties of an object
    // with many; the later ones are searched one by one until the tail is long enough to be
    // sorted in. Small objects are searched through the hashes of m_properties alone.
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> m_nameIndex;
    mutable std::size_t m_indexedCount = 0;
    // A hash table over the names of the first properties (as many as it covers), shared by the
    // object it was built for and every copy of it made whole: their first properties bear the
    // same names in the same places. The properties after those are searched one by one.
    mutable std::shared_ptr<const SharedNameIndex> m_sharedIndex;
    std::vector<SelectorText> m_selectorTexts;
    mutable std::vector<std::pair<const AssetProperty*, std::unique_ptr<vyxBlob>>> m_byteViews;
};

} // namespace morvane::platform::assets
