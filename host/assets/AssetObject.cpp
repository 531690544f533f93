// SPDX-License-Identifier: Apache-2.0
#include "assets/AssetObject.h"

#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "platform/PrefetchMemory.h"
#include "vyx/vyxBlob.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace morvane::platform::assets {

namespace {

// The key of the name index: the `length` bytes of `name` mixed eight at a time (the length
// mixed in first tells names apart whose last words overlap alike).
std::uint32_t NameHash(const char* name, std::size_t length)
{
    constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCDULL;
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(length);
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name + i, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    if (i < length && length >= 8) {
        // The last eight bytes, overlapping words already mixed.
        std::memcpy(&tail, name + length - 8, 8);
    } else {
        for (std::size_t shift = 0; i < length; ++i, shift += 8)
            tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << shift;
    }
    hash = (hash ^ tail) * kMultiplier;
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash);
}

// Whether the `length` bytes at `a` and at `b` are the same: eight at a time (the last eight
// overlapping those before), without a call for the short names properties bear.
bool SameBytes(const char* a, const char* b, std::size_t length)
{
    if (length < 8)
        return std::memcmp(a, b, length) == 0;
    std::uint64_t x;
    std::uint64_t y;
    for (std::size_t i = 0; i + 8 < length; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    std::memcpy(&x, a + length - 8, 8);
    std::memcpy(&y, b + length - 8, 8);
    return x == y;
}

// The `count` property slots at the start of `storage`.
PropertySlot* SlotsAt(unsigned char* storage, std::size_t count)
{
    static_assert(sizeof(PropertySlot) % alignof(AssetProperty*) == 0,
                  "what follows the slots is aligned for pointers");
    PropertySlot* slots = reinterpret_cast<PropertySlot*>(storage);
    for (std::size_t i = 0; i < count; ++i)
        new (slots + i) PropertySlot;
    return slots;
}

// Objects with up to this many asset properties are searched through their hashes alone.
constexpr std::size_t kLinearSearch = 64;

} // namespace

/// Open addressing over name hashes: each used entry holds a hash and the place (plus one) of
/// the property bearing that name. Each place keeps what a copy's property object is made from
/// (the names are the kept texts, so a match is confirmed without reading the object itself).
struct SharedNameIndex {
    struct Entry {
        std::uint32_t hash;
        std::uint32_t place; // 0: unused
    };
    struct Place {
        // A scene property in that place (on whichever object: only the place counts).
        KVyxProperty scene;
        AssetProperty::Shape shape;
    };
    // The places names were last found in, by the address of the text asked with: callers ask
    // for the same few names with the same texts over and over, on every object sharing the
    // index. An entry is only a hint: it counts when the place's name still equals the text.
    struct Found {
        const char* text = nullptr;
        std::uint32_t place = 0;
    };
    static constexpr int kFoundBits = 7;
    static std::size_t FoundSlot(const char* text)
    {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
        return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> (64 - kFoundBits));
    }
    std::size_t count = 0;
    std::size_t mask = 0;
    std::unique_ptr<Entry[]> entries;
    std::unique_ptr<Place[]> places;
    // The library is used from one thread at a time, and so is every index of its objects.
    mutable Found found[std::size_t{1} << kFoundBits];
};

AssetObject::AssetObject(KVyxSdkManager& manager, const char* name, AssetLibrary* library,
                         const AssetSchema* schema)
    : KVyxObject(manager, name), m_library(library), m_schema(schema)
{
}

AssetObject::~AssetObject()
{
    for (std::size_t i = 0; i < m_properties.size(); ++i) {
        if (AssetProperty* property = m_properties.property(i))
            property->~AssetProperty();
    }
}

void AssetObject::PropertyList::reserve(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    static_assert(alignof(AssetProperty*) >= alignof(std::uint32_t),
                  "the hashes after the pointers are aligned");
    const std::size_t pointerBytes = capacity * sizeof(AssetProperty*);
    std::unique_ptr<unsigned char[]> block(
        new unsigned char[pointerBytes + capacity * sizeof(std::uint32_t)]);
    if (m_size != 0) {
        std::memcpy(block.get(), m_data, m_size * sizeof(AssetProperty*));
        std::memcpy(block.get() + pointerBytes, hashes(), m_size * sizeof(std::uint32_t));
    }
    m_block = std::move(block);
    m_data = m_block.get();
    m_capacity = capacity;
}

void AssetObject::PropertyList::reset()
{
    m_block.reset();
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void AssetObject::addChunk(std::size_t size)
{
    if (m_firstBlock == nullptr) {
        m_firstBlock.reset(new unsigned char[size * sizeof(PropertySlot)]);
        m_lastChunk = SlotsAt(m_firstBlock.get(), size);
    } else {
        m_laterChunks.reserve(m_laterChunks.size() + 1);
        m_laterChunks.emplace_back(new PropertySlot[size]);
        m_lastChunk = m_laterChunks.back().get();
    }
    m_lastChunkSize = size;
    m_lastChunkUsed = 0;
}

AssetProperty* AssetObject::adopt(const KVyxProperty& scene, int kind, std::int32_t unit,
                                  std::uint32_t hash, const std::string* name,
                                  std::size_t expected)
{
    // Room first, so that nothing below can fail once the property is built; the vectors still
    // grow geometrically.
    if (m_properties.size() == m_properties.capacity()) {
        m_properties.reserve(std::max<std::size_t>(
            std::max<std::size_t>(8, expected), m_properties.capacity() * 2));
    }
    if (m_lastChunkUsed == m_lastChunkSize)
        addChunk(std::max<std::size_t>(std::max<std::size_t>(expected, 4), m_properties.size()));
    AssetProperty* property =
        AssetProperty::Construct(m_lastChunk[m_lastChunkUsed], scene, kind, unit, name);
    if (property == nullptr)
        return nullptr;
    ++m_lastChunkUsed;
    m_properties.push(property, hash);
    return property;
}

const void* AssetObject::keepBytes(const AssetProperty& property, vyxBlob bytes) const
{
    for (auto& view : m_byteViews) {
        if (view.first == &property) {
            *view.second = std::move(bytes);
            return view.second->Access();
        }
    }
    m_byteViews.emplace_back(&property, std::make_unique<vyxBlob>(std::move(bytes)));
    return m_byteViews.back().second->Access();
}

void AssetObject::prefetchProperties() const
{
    using morvane::platform::PrefetchMemory;
    // A search by name reads the hashes, or (with a shared name index) the property pointers.
    if (m_sharedIndex != nullptr)
        PrefetchMemory(m_properties.pointerData(), m_properties.size() * sizeof(AssetProperty*));
    else
        PrefetchMemory(m_properties.hashes(), m_properties.size() * sizeof(std::uint32_t));
    // The property objects of an object copied whole (an instance) lie in one chunk.
    if (m_lastChunk != nullptr)
        PrefetchMemory(m_lastChunk, m_lastChunkUsed * sizeof(PropertySlot));
    KVyxProperty::PrefetchTable(this);
}

// The searches by name make most property objects of copies: this copy of `materialise` is
// built into them.
[[gnu::always_inline]] inline AssetProperty* AssetObject::materialiseHere(std::size_t index) const
{
    if (AssetProperty* property = m_properties.property(index))
        return property;
    const SharedNameIndex::Place& place = m_sharedIndex->places[index];
    AssetProperty* property = AssetProperty::ConstructOfShape(m_copySlots[index], place.shape);
    if (property != nullptr)
        GetPropertyInPlaceOf(place.scene, property->m_scene);
    m_properties.set(index, property);
    return property;
}

AssetProperty* AssetObject::makeInPlace(std::size_t index) const
{
    return materialiseHere(index);
}

KVyxProperty AssetObject::scenePropertyAt(std::size_t index) const
{
    if (const AssetProperty* property = m_properties.property(index))
        return property->sceneProperty();
    KVyxProperty scene;
    GetPropertyInPlaceOf(m_sharedIndex->places[index].scene, scene);
    return scene;
}

int AssetObject::srcObjectCountAt(std::size_t index) const
{
    if (const AssetProperty* property = m_properties.property(index))
        return property->sceneProperty().GetSrcObjectCount();
    return GetSrcObjectCountInPlaceOf(m_sharedIndex->places[index].scene);
}

std::shared_ptr<const SharedNameIndex> AssetObject::sharedNameIndex() const
{
    const std::size_t count = m_properties.size();
    if (m_sharedIndex != nullptr && m_sharedIndex->count == count)
        return m_sharedIndex;
    auto index = std::make_shared<SharedNameIndex>();
    std::size_t capacity = 8;
    while (capacity < 2 * count)
        capacity *= 2;
    index->count = count;
    index->mask = capacity - 1;
    index->entries.reset(new SharedNameIndex::Entry[capacity]());
    index->places.reset(new SharedNameIndex::Place[count > 0 ? count : 1]);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t hash = m_properties.hash(i);
        std::size_t entry = hash & index->mask;
        while (index->entries[entry].place != 0)
            entry = (entry + 1) & index->mask;
        index->entries[entry] = {hash, static_cast<std::uint32_t>(i + 1)};
        // A property not made yet is described by the index it was copied with.
        if (const AssetProperty* property = m_properties.property(i))
            index->places[i] = {property->sceneProperty(), property->shape()};
        else
            index->places[i] = m_sharedIndex->places[i];
    }
    m_sharedIndex = index;
    return index;
}

AssetProperty* AssetObject::findAssetProperty(const char* name, std::size_t length) const
{
    // The place the text was last found in, told by its length and bytes without a pass to find
    // the length; anything else is searched as a name of unknown length.
    if (m_sharedIndex != nullptr && name != nullptr && length != 0 && *name != '\0') {
        const SharedNameIndex& index = *m_sharedIndex;
        const SharedNameIndex::Found& found = index.found[SharedNameIndex::FoundSlot(name)];
        if (found.text == name && found.place < index.count) {
            const std::string& text = *index.places[found.place].shape.name;
            if (text.size() == length && SameBytes(text.data(), name, length)) {
                AssetProperty* property = materialiseHere(found.place);
                if (allLive() || property->sceneProperty().IsValid())
                    return property;
            }
        }
    }
    return findAssetProperty(name);
}

AssetProperty* AssetObject::findAssetProperty(const char* name) const
{
    if (name == nullptr || *name == '\0')
        return nullptr;

    // The place the text was last found in, when it still bears that name and its property
    // lives: no other live property bears the name. Otherwise the search below.
    if (m_sharedIndex != nullptr) {
        const SharedNameIndex& index = *m_sharedIndex;
        const SharedNameIndex::Found& found = index.found[SharedNameIndex::FoundSlot(name)];
        if (found.text == name && found.place < index.count &&
            std::strcmp(index.places[found.place].shape.name->c_str(), name) == 0) {
            AssetProperty* property = materialiseHere(found.place);
            if (allLive() || property->sceneProperty().IsValid())
                return property;
        }
    }

    // A property whose name hashes alike and whose scene property bears the name.
    const std::size_t length = std::strlen(name);
    const std::uint32_t hash = NameHash(name, length);
    if (m_sharedIndex != nullptr) {
        // A place may hold a property whose scene property is gone, and the name may then have
        // been given to a later one: the search goes on past it.
        const SharedNameIndex& index = *m_sharedIndex;
        SharedNameIndex::Found& found = index.found[SharedNameIndex::FoundSlot(name)];
        for (std::size_t entry = hash & index.mask; index.entries[entry].place != 0;
             entry = (entry + 1) & index.mask) {
            if (index.entries[entry].hash != hash)
                continue;
            const std::size_t place = index.entries[entry].place - 1;
            const std::string& text = *index.places[place].shape.name;
            if (text.size() != length || !SameBytes(text.data(), name, length))
                continue;
            AssetProperty* property = materialiseHere(place);
            if (allLive() || property->sceneProperty().IsValid()) {
                found = {name, static_cast<std::uint32_t>(place)};
                return property;
            }
        }
        for (std::size_t i = index.count; i < m_properties.size(); ++i) {
            if (m_properties.hash(i) == hash &&
                m_properties.property(i)->sceneProperty().HasName(name, length))
                return m_properties.property(i);
        }
        return nullptr;
    }
    if (m_properties.size() <= kLinearSearch) {
        const std::uint32_t* hashes = m_properties.hashes();
        const std::size_t count = m_properties.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (hashes[i] == hash && m_properties.property(i)->sceneProperty().HasName(name, length))
                return m_properties.property(i);
        }
        return nullptr;
    }

    // Sort the tail into the index once it is long enough to make the scan below costly.
    const std::size_t tail = m_properties.size() - m_indexedCount;
    if (tail > 16 + m_indexedCount / 4) {
        for (std::size_t i = m_indexedCount; i < m_properties.size(); ++i)
            m_nameIndex.emplace_back(m_properties.hash(i), static_cast<std::uint32_t>(i));
        std::sort(m_nameIndex.begin(), m_nameIndex.end());
        m_indexedCount = m_properties.size();
    }

    auto range = std::equal_range(
        m_nameIndex.begin(), m_nameIndex.end(), std::make_pair(hash, std::uint32_t(0)),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        AssetProperty* property = m_properties.property(it->second);
        if (property->sceneProperty().HasName(name, length))
            return property;
    }
    for (std::size_t i = m_indexedCount; i < m_properties.size(); ++i) {
        if (m_properties.hash(i) == hash &&
            m_properties.property(i)->sceneProperty().HasName(name, length))
            return m_properties.property(i);
    }
    return nullptr;
}

AssetProperty* AssetObject::addProperty(const char* name, int kind, std::uint32_t flags, int count,
                                        std::int32_t unit)
{
    if (name == nullptr || *name == '\0' || isSealed() || count < 0)
        return nullptr;
    if (FindProperty(name, true).IsValid())
        return nullptr;
    const KVyxDataType dataType = SceneDataTypeOf(kind, flags, count);
    if (!dataType.IsValid())
        return nullptr;
    KVyxProperty scene = KVyxProperty::Create(this, dataType, name, "", false);
    if (!scene.IsValid())
        return nullptr;
    scene.SetCorvelPropFlags(flags);
    const std::size_t length = std::strlen(name);
    AssetProperty* property = adopt(scene, kind, kind == ValueKind::Scalar ? unit : 0,
                                    NameHash(name, length), InternPropertyName(name, length));
    if (property == nullptr) {
        scene.Destroy();
        return nullptr;
    }
    const bool list = (flags & PropertyFlag::List) != 0;
    if ((list && kind != ValueKind::Binary && kind != ValueKind::Boolean &&
         !ValueKind::IsReference(kind)) ||
        kind == ValueKind::Uri)
        property->resize(count);
    return property;
}

const std::string* AssetObject::selectorText(const AssetProperty& property,
                                             const std::string& selector) const
{
    for (const SelectorText& entry : m_selectorTexts) {
        if (entry.property == &property && entry.selector == selector)
            return &entry.text;
    }
    return nullptr;
}

std::vector<std::pair<std::string, std::string>> AssetObject::selectorTexts(
    const AssetProperty& property) const
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const SelectorText& entry : m_selectorTexts) {
        if (entry.property == &property)
            texts.emplace_back(entry.selector, entry.text);
    }
    return texts;
}

void AssetObject::setSelectorText(const AssetProperty& property, const std::string& selector,
                                  const std::string& text)
{
    if (selector.empty())
        return;
    auto it = std::find_if(m_selectorTexts.begin(), m_selectorTexts.end(),
                           [&](const SelectorText& entry) {
                               return entry.property == &property && entry.selector == selector;
                           });
    if (text.empty()) {
        if (it != m_selectorTexts.end())
            m_selectorTexts.erase(it);
    } else if (it != m_selectorTexts.end()) {
        it->text = text;
    } else {
        m_selectorTexts.push_back({&property, selector, text});
    }
}

void AssetObject::copyPropertiesFrom(const AssetObject& source)
{
    // An object that has never had a property takes the source's whole scene table at once,
    // each property in the place it holds there.
    if (CopyPropertyTableFrom(source)) {
        adoptCopiedTable(source);
        return;
    }

    // Otherwise the scene view property by property, in creation order (parents before their
    // children). Each copy is remembered with its original, so that the asset view below finds
    // it without a lookup by name when it follows the same order (as it does for properties made
    // by `addProperty`).
    std::vector<std::pair<KVyxProperty, KVyxProperty>> copies;
    copies.reserve(source.m_properties.size());
    for (KVyxProperty from = source.GetFirstProperty(); from.IsValid();
         from = source.GetNextProperty(from)) {
        KVyxProperty copy = KVyxProperty::Create(this, from, true);
        if (copy.IsValid() && !from.GetParent().IsValid())
            copies.emplace_back(from, std::move(copy));
    }

    // Then the asset view over the copied scene properties, with the shared connections.
    m_properties.reserve(m_properties.size() + source.m_properties.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index < source.m_properties.size(); ++index) {
        const AssetProperty* from = source.materialise(index);
        const KVyxProperty& fromScene = from->sceneProperty();
        if (!fromScene.IsValid())
            continue;
        // Scene-side properties without an asset view may lie in between: look a few ahead.
        KVyxProperty scene;
        for (std::size_t ahead = next; ahead < copies.size() && ahead < next + 4; ++ahead) {
            if (copies[ahead].first == fromScene) {
                scene = copies[ahead].second;
                next = ahead + 1;
                break;
            }
        }
        if (!scene.IsValid())
            scene = FindProperty(fromScene.GetName().Buffer(), true);
        if (!scene.IsValid())
            continue;
        AssetProperty* property = adopt(scene, from->getType(), from->unit(),
                                        source.m_properties.hash(index), from->internedName(),
                                        source.m_properties.size());
        if (property != nullptr)
            copyExtrasOf(source, *from, *property, true);
    }
}

void AssetObject::adoptCopiedTable(const AssetObject& source)
{
    const std::size_t count = source.m_properties.size();
    if (count == 0)
        return;
    if (m_firstBlock != nullptr || m_properties.capacity() != 0) {
        adoptCopiedTableNow(source);
        return;
    }

    // One block for all the property objects and the list of them. Each property object is made
    // in its place when first asked for, from what the source's name index keeps of it: the
    // scene table is a copy of the source's, every property in the same place.
    const std::shared_ptr<const SharedNameIndex> index = source.sharedNameIndex();
    const std::size_t slotBytes = count * sizeof(PropertySlot);
    const std::size_t blockBytes = slotBytes + PropertyList::bytesFor(count);
    if (m_library != nullptr) {
        m_firstBlock = m_library->takePropertyBlock(blockBytes);
        m_firstBlockBytes = blockBytes;
    } else {
        m_firstBlock.reset(new unsigned char[blockBytes]);
    }
    m_copySlots = SlotsAt(m_firstBlock.get(), count);
    m_lastChunk = m_copySlots;
    m_lastChunkSize = count;
    m_lastChunkUsed = count;
    m_properties.useStorage(m_firstBlock.get() + slotBytes, count);
    for (std::size_t i = 0; i < count; ++i)
        m_properties.push(nullptr, source.m_properties.hash(i));
    m_sharedIndex = index;

    // Texts of other selectors and connections are taken now, for the properties that have
    // some (connections only where the source may have any).
    // The walk ends once every property that may be connected is found, when no text is left
    // to look for.
    int connectedLeft = source.CountMaybeConnectedProperties();
    const bool withTexts = !source.m_selectorTexts.empty();
    if (connectedLeft > 0 || withTexts) {
        for (std::size_t i = 0; i < count && (connectedLeft > 0 || withTexts); ++i) {
            const AssetProperty* from = source.m_properties.property(i);
            const bool texts =
                withTexts && from != nullptr &&
                std::any_of(source.m_selectorTexts.begin(), source.m_selectorTexts.end(),
                            [from](const SelectorText& entry) { return entry.property == from; });
            const bool connected = connectedLeft > 0 && source.srcObjectCountAt(i) > 0;
            if (connected)
                --connectedLeft;
            if (texts || connected)
                copyExtrasOf(source, *source.materialise(i), *materialise(i), connected);
        }
    }
    // The table has no dead place: every asset property's scene property lives. And every scene
    // property is the top-level one of a distinct asset property: none has a child.
    m_allLiveAt = GetUpdateId();
    if (GetPropertyCount() == static_cast<int>(count))
        m_childlessAt = GetUpdateId();
}

void AssetObject::adoptCopiedTableNow(const AssetObject& source)
{
    const std::size_t count = source.m_properties.size();
    m_properties.reserve(m_properties.size() + count);
    addChunk(count);
    const bool mayBeConnected = source.MayHaveConnectedProperties();
    for (std::size_t index = 0; index < count; ++index) {
        const AssetProperty& from = *source.materialise(index);
        // Null for a property whose scene property is gone: its place holds nothing.
        AssetProperty* property =
            AssetProperty::ConstructCopy(m_lastChunk[m_lastChunkUsed], *this, from);
        if (property == nullptr)
            continue;
        ++m_lastChunkUsed;
        m_properties.push(property, source.m_properties.hash(index));
        if (mayBeConnected || !source.m_selectorTexts.empty())
            copyExtrasOf(source, from, *property, mayBeConnected);
    }
}

void AssetObject::copyExtrasOf(const AssetObject& source, const AssetProperty& from,
                               AssetProperty& property, bool connections)
{
    for (const SelectorText& entry : source.m_selectorTexts) {
        if (entry.property == &from)
            m_selectorTexts.push_back({&property, entry.selector, entry.text});
    }
    if (!connections)
        return;
    const KVyxProperty& fromScene = from.sceneProperty();
    const int count = fromScene.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        KVyxObject* connected = fromScene.GetSrcObject(i);
        if (AssetInstance* instance = AsAssetInstance(connected))
            property.addConnection(instance);
        else if (connected != nullptr)
            KVyxProperty(property.sceneProperty()).ConnectSrcObject(connected, 0);
    }
}

void AssetObject::releaseContents()
{
    for (std::size_t i = 0; i < m_properties.size(); ++i) {
        if (AssetProperty* property = m_properties.property(i))
            property->~AssetProperty();
    }
    m_properties.reset();
    m_copySlots = nullptr;
    m_childlessAt = ~0ULL;
    m_allLiveAt = ~0ULL;
    // A block that came from the library goes back to it for the next instance.
    if (m_firstBlockBytes != 0 && m_library != nullptr)
        m_library->keepPropertyBlock(std::move(m_firstBlock), m_firstBlockBytes);
    m_firstBlock.reset();
    m_firstBlockBytes = 0;
    std::vector<std::unique_ptr<PropertySlot[]>>().swap(m_laterChunks);
    m_lastChunk = nullptr;
    m_lastChunkSize = 0;
    m_lastChunkUsed = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(m_nameIndex);
    m_indexedCount = 0;
    m_sharedIndex.reset();
    std::vector<SelectorText>().swap(m_selectorTexts);
    m_byteViews.clear();
    m_byteViews.shrink_to_fit();
    DestroyProperties();
}

void AssetObject::dropConnections(std::vector<const AssetInstance*>* released)
{
    if (!MayHaveConnectedProperties())
        return;
    // The instances go straight to the caller's list when there is one.
    std::vector<const AssetInstance*> own;
    std::vector<const AssetInstance*>& instances = released != nullptr ? *released : own;
    // No property past as many as may be connected holds a connection (taken before any is cut).
    int connectedLeft = CountMaybeConnectedProperties();
    for (std::size_t p = 0; p < m_properties.size() && connectedLeft > 0; ++p) {
        // Most properties have no connection: they are told without a handle on them.
        const int count = srcObjectCountAt(p);
        if (count == 0)
            continue;
        --connectedLeft;
        KVyxProperty scene = scenePropertyAt(p);
        for (int i = 0; i < count; ++i) {
            if (const AssetInstance* instance =
                    AsAssetInstance(static_cast<const KVyxObject*>(scene.GetSrcObject(i))))
                instances.push_back(instance);
        }
        scene.DisconnectAllSrcObject();
    }
    if (released != nullptr)
        return;
    if (m_library != nullptr) {
        for (const AssetInstance* instance : instances)
            m_library->dropReference(*instance);
    }
}

} // namespace morvane::platform::assets
