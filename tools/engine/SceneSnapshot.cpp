// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/SceneSnapshot.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "assets/IAssetLibrary.h"
#include "tools/engine/ValueText.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset_tool {

const std::string* StringPool::Intern(std::string_view text) {
    const auto found = mIndex.find(text);
    if (found != mIndex.end())
        return found->second;
    const std::string& stored = mTexts.emplace_back(text);
    mIndex.emplace(std::string_view(stored), &stored);
    return &stored;
}

std::string_view StringPool::Keep(std::string_view text) {
    constexpr std::size_t kBlock = 64 * 1024;
    if (text.empty())
        return {};
    if (text.size() > kBlock / 8) {
        // A long text has a block of its own, and the current block stays in use.
        mBlocks.emplace_back(new char[text.size()]);
        std::memcpy(mBlocks.back().get(), text.data(), text.size());
        return std::string_view(mBlocks.back().get(), text.size());
    }
    if (mLeft < text.size()) {
        mBlocks.emplace_back(new char[kBlock]);
        mFree = mBlocks.back().get();
        mLeft = kBlock;
    }
    std::memcpy(mFree, text.data(), text.size());
    const std::string_view kept(mFree, text.size());
    mFree += text.size();
    mLeft -= text.size();
    return kept;
}

EndpointRun EndpointStore::Keep(const std::vector<Endpoint>& endpoints) {
    constexpr std::size_t kBlock = 4096;
    if (endpoints.empty())
        return EndpointRun();
    // The run and the endpoint before it that holds its length.
    const std::size_t needed = endpoints.size() + 1;
    Endpoint* at = nullptr;
    if (needed > kBlock / 8) {
        // A long run has a block of its own, and the current block stays in use.
        mBlocks.emplace_back(new Endpoint[needed]);
        at = mBlocks.back().get();
    } else {
        if (mLeft < needed) {
            mBlocks.emplace_back(new Endpoint[kBlock]);
            mFree = mBlocks.back().get();
            mLeft = kBlock;
        }
        at = mFree;
        mFree += needed;
        mLeft -= needed;
    }
    at[0] = Endpoint{static_cast<std::uint32_t>(endpoints.size()), nullptr};
    std::copy(endpoints.begin(), endpoints.end(), at + 1);
    return EndpointRun(at + 1);
}

namespace {

using morvane::platform::assets::IAssetLibrary;

bool IsAssetLibrary(const KVyxObject* object) {
    return dynamic_cast<const IAssetLibrary*>(object) != nullptr;
}

// Walks the scene documents breadth first, recording every object once.
class SnapshotBuilder {
public:
    SnapshotBuilder(std::vector<ObjectSnapshot>& objects,
                    std::unordered_map<const KVyxObject*, std::uint32_t>& index, StringPool& pool,
                    EndpointStore& sources)
        : mObjects(objects), mIndex(index), mPool(pool), mSources(sources) {}

    void Run(const KVyxSdkManager& manager) {
        // At most every object of the manager is met: room for them all is made once.
        const auto most = static_cast<std::size_t>(std::max(manager.GetObjectCount(), 0));
        mObjects.reserve(most);
        mIndex.reserve(most);
        const int documentCount = manager.GetDocumentCount();
        for (int i = 0; i < documentCount; ++i) {
            const KVyxDocument* document = manager.GetDocument(i);
            if (document != nullptr && !IsAssetLibrary(document)) {
                Meet(document);
            }
        }
        while (!mPending.empty()) {
            const std::uint32_t index = mPending.front();
            mPending.pop_front();
            Fill(index);
        }
    }

private:
    // The index of `object`, recording it (and queueing it for its details) when first met.
    std::uint32_t Meet(const KVyxObject* object) {
        const auto found = mIndex.find(object);
        if (found != mIndex.end()) {
            return found->second;
        }
        const auto index = static_cast<std::uint32_t>(mObjects.size());
        mIndex.emplace(object, index);
        ObjectSnapshot record;
        record.handle = object->RootProperty;
        record.object = object;
        record.name = object->GetName();
        record.className = ClassName(object->GetTypeName());
        record.isDocument = object->Is(KVyxDocument::ClassId);
        const KVyxDocument* document = object->GetDocument();
        const bool library = IsAssetLibrary(object);
        record.external = library || (document != nullptr && IsLibraryDocument(document));
        if (library) {
            record.library = object->GetName();
        } else if (record.external) {
            record.library = document->GetName();
        }
        mObjects.push_back(std::move(record));
        mPending.push_back(index);
        return index;
    }

    // The pooled name of a class: the name of the class of the last object met is kept by
    // address (class names do not move while the snapshot is taken).
    const std::string* ClassName(const char* name) {
        if (name != mLastClassText || mLastClassName == nullptr) {
            mLastClassText = name;
            mLastClassName = mPool.Intern(name);
        }
        return mLastClassName;
    }

    // Whether `document` is an asset library, asked once per document.
    bool IsLibraryDocument(const KVyxDocument* document) {
        if (document == mLastDocument)
            return mLastIsLibrary;
        mLastDocument = document;
        mLastIsLibrary = IsAssetLibrary(document);
        return mLastIsLibrary;
    }

    Endpoint EndpointOf(const KVyxProperty& property) {
        Endpoint end;
        end.object = Meet(property.GetVyxObject());
        if (!property.IsRoot()) {
            end.property = mPool.Intern(property.GetHierarchicalName().String());
        }
        return end;
    }

    // Records the sources of `plug` (an object's root property or one of its properties) into
    // `sources`, and meets the objects at the other end of every connection.
    void Connections(const KVyxProperty& plug, std::vector<Endpoint>& sources) {
        if (!plug.HasConnections())
            return;
        const int srcObjects = plug.GetSrcObjectCount();
        for (int i = 0; i < srcObjects; ++i) {
            if (const KVyxObject* source = plug.GetSrcObject(i)) {
                sources.push_back(Endpoint{Meet(source), nullptr});
            }
        }
        const int srcProperties = plug.GetSrcPropertyCount();
        for (int i = 0; i < srcProperties; ++i) {
            const KVyxProperty source = plug.GetSrcProperty(i);
            if (source.IsValid() && source.GetVyxObject() != nullptr) {
                sources.push_back(EndpointOf(source));
            }
        }
        const int dstObjects = plug.GetDstObjectCount();
        for (int i = 0; i < dstObjects; ++i) {
            if (const KVyxObject* destination = plug.GetDstObject(i)) {
                Meet(destination);
            }
        }
        const int dstProperties = plug.GetDstPropertyCount();
        for (int i = 0; i < dstProperties; ++i) {
            const KVyxProperty destination = plug.GetDstProperty(i);
            if (const KVyxObject* owner = destination.GetVyxObject()) {
                Meet(owner);
            }
        }
    }

    // The pooled name of a data type: the few names the types have are looked up by address
    // once each (they do not change while the snapshot is taken).
    const std::string* TypeName(const char* name) {
        // A small cache by address in front of the table.
        auto& cached = mTypeCache[(reinterpret_cast<std::uintptr_t>(name) >> 3) % kTypeCache];
        if (cached.first == name)
            return cached.second;
        const auto found = mTypeNames.find(name);
        const std::string* pooled = nullptr;
        if (found != mTypeNames.end()) {
            pooled = found->second;
        } else {
            pooled = mPool.Intern(name);
            mTypeNames.emplace(name, pooled);
        }
        cached = {name, pooled};
        return pooled;
    }

    // The pooled hierarchical name of `property` (whose facts are `facts`), the one at `place`
    // of its object. `known` holds, by place, the names of the top-level properties met on the
    // last object of the class: objects of one class mostly have the same properties in the same
    // order, and a top-level property's hierarchical name is its own name, which is compared in
    // place.
    const std::string* PropertyName(const KVyxProperty& property, const KVyxPropertyFacts& facts,
                                    std::vector<const std::string*>& known, std::size_t place) {
        if (facts.topLevel && place < known.size() && known[place] != nullptr &&
            facts.name == *known[place]) {
            return known[place];
        }
        const std::string* name = facts.topLevel
                                      ? mPool.Intern(facts.name)
                                      : mPool.Intern(property.GetHierarchicalName().String());
        if (place >= known.size())
            known.resize(place + 1, nullptr);
        known[place] = facts.topLevel ? name : nullptr;
        return name;
    }

    void Fill(std::uint32_t index) {
        const KVyxObject* object = mObjects[index].object;
        if (mObjects[index].external) {
            return;
        }
        // Gathered apart: meeting objects grows `mObjects`, so no reference into it is kept.
        std::int64_t document = -1;
        if (const KVyxDocument* holder = object->GetDocument()) {
            document = Meet(holder);
        }
        std::int64_t reference = -1;
        if (const KVyxObject* target = object->GetReferenceTo()) {
            reference = Meet(target);
        }
        const int referrers = object->GetReferencedByCount();
        for (int i = 0; i < referrers; ++i) {
            if (const KVyxObject* referrer = object->GetReferencedBy(i)) {
                Meet(referrer);
            }
        }
        std::vector<Endpoint> sources;
        Connections(object->RootProperty, sources);

        std::vector<PropertySnapshot> properties;
        properties.reserve(static_cast<std::size_t>(object->GetPropertyCount()));
        std::vector<const std::string*>& known = mNamesByClass[mObjects[index].className];
        KVyxPropertyFacts facts;
        for (KVyxProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property)) {
            PropertySnapshot entry;
            // Everything read of a property but its connections, in one call.
            property.GetFacts(facts);
            entry.name = PropertyName(property, facts, known, properties.size());
            entry.type = TypeName(facts.dataType.GetName());
            mValue.clear();
            AppendPropertyValueJson(mValue, property, facts);
            entry.value = mPool.Keep(mValue);
            entry.flags = facts.flags;
            entry.assetFlags = facts.assetFlags;
            if (facts.hasConnections) {
                mPropertySources.clear();
                Connections(property, mPropertySources);
                entry.sources = mSources.Keep(mPropertySources);
            }
            properties.push_back(std::move(entry));
        }

        ObjectSnapshot& record = mObjects[index];
        record.document = document;
        record.reference = reference;
        record.sources = std::move(sources);
        record.properties = std::move(properties);
    }

    std::vector<ObjectSnapshot>& mObjects;
    std::unordered_map<const KVyxObject*, std::uint32_t>& mIndex;
    StringPool& mPool;
    EndpointStore& mSources;
    // The sources of the property being recorded, before the store keeps them.
    std::vector<Endpoint> mPropertySources;
    std::deque<std::uint32_t> mPending;
    const char* mLastClassText = nullptr;
    const std::string* mLastClassName = nullptr;
    const KVyxDocument* mLastDocument = nullptr;
    bool mLastIsLibrary = false;
    // The value text of the property being recorded, before the pool keeps it.
    std::string mValue;
    std::unordered_map<const char*, const std::string*> mTypeNames;
    static constexpr std::size_t kTypeCache = 16;
    std::pair<const char*, const std::string*> mTypeCache[kTypeCache] = {};
    // Per class name: the names of top-level properties by place (see `PropertyName`).
    std::unordered_map<const std::string*, std::vector<const std::string*>> mNamesByClass;
};

}  // namespace

SceneSnapshot SceneSnapshot::Take(
    const KVyxSdkManager* manager, std::shared_ptr<StringPool> pool,
    const quenasset::io::FileIds* fileIds) {
    SceneSnapshot snapshot;
    snapshot.mPool = pool ? std::move(pool) : std::make_shared<StringPool>();
    snapshot.mSources = std::make_shared<EndpointStore>();
    if (manager != nullptr) {
        SnapshotBuilder builder(snapshot.objects, snapshot.mIndex, *snapshot.mPool,
                                *snapshot.mSources);
        builder.Run(*manager);
    }
    if (fileIds != nullptr) {
        for (ObjectSnapshot& object : snapshot.objects) {
            const auto found = fileIds->find(object.object);
            if (found != fileIds->end())
                object.fileId = found->second;
        }
    }
    return snapshot;
}

std::int64_t SceneSnapshot::IndexOf(const KVyxObject* object) const {
    const auto found = mIndex.find(object);
    return found == mIndex.end() ? -1 : static_cast<std::int64_t>(found->second);
}

}  // namespace quenasset_tool
