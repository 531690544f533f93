// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Holders that give asset-library references back on every way out of a scope, an exception
/// passing through included. Module-internal and header-only; every subsystem may use them, as
/// they depend on the asset-library interfaces alone.

#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetLibrary.h"

namespace quenasset_converters {

/// Owns one reference on a counted asset-library object (an instance or a definition) and gives
/// it back with the object's own `release()` exactly once: on `reset`, on assignment of another
/// holder, or when destroyed. Move-only. Holding null is allowed and gives nothing back.
template <typename Referenced>
class AssetReference {
public:
    /// Holds nothing.
    AssetReference() = default;
    /// Takes over the reference on `referenced` (one the library handed out); null holds nothing.
    explicit AssetReference(Referenced* referenced) noexcept : mReferenced(referenced) {}
    AssetReference(const AssetReference&) = delete;
    AssetReference& operator=(const AssetReference&) = delete;
    AssetReference(AssetReference&& other) noexcept : mReferenced(other.detach()) {}
    /// Gives back the reference held so far, then takes over the one of `other`.
    AssetReference& operator=(AssetReference&& other) noexcept {
        if (this != &other)
            reset(other.detach());
        return *this;
    }
    ~AssetReference() { reset(); }

    /// The object (borrowed), or null.
    Referenced* get() const noexcept { return mReferenced; }
    Referenced* operator->() const noexcept { return mReferenced; }
    Referenced& operator*() const noexcept { return *mReferenced; }
    /// True while a reference is held.
    explicit operator bool() const noexcept { return mReferenced != nullptr; }

    /// Gives back the reference held (nothing when empty), then holds `referenced` (null holds
    /// nothing).
    void reset(Referenced* referenced = nullptr) {
        Referenced* previous = mReferenced;
        mReferenced = referenced;
        if (previous != nullptr)
            previous->release();
    }
    /// Hands the reference over to the caller, who gives it back; afterwards holds nothing.
    Referenced* detach() noexcept {
        Referenced* referenced = mReferenced;
        mReferenced = nullptr;
        return referenced;
    }

private:
    Referenced* mReferenced = nullptr;
};

/// One reference on an asset instance.
using InstanceReference = AssetReference<morvane::platform::assets::IAssetInstance>;
/// One reference on an asset definition.
using DefinitionReference = AssetReference<const morvane::platform::assets::IAssetDefinition>;

/// Holds a definition list that `library` handed out and gives it back to that library
/// (`releaseDefinitions`) exactly once: on `reset`, or when destroyed. Holding null is allowed
/// and gives nothing back.
class DefinitionListReference {
public:
    /// Takes over `list` (null holds nothing), to be given back to `library`.
    DefinitionListReference(const morvane::platform::assets::IAssetLibrary& library,
                            morvane::platform::assets::IAssetDefinitionList* list) noexcept
        : mLibrary(library), mList(list) {}
    DefinitionListReference(const DefinitionListReference&) = delete;
    DefinitionListReference& operator=(const DefinitionListReference&) = delete;
    ~DefinitionListReference() { reset(); }

    /// The list (borrowed), or null.
    morvane::platform::assets::IAssetDefinitionList* get() const noexcept { return mList; }
    /// True when no list is held or the list held found no definition.
    bool empty() const { return mList == nullptr || mList->isEmpty(); }

    /// Gives back the list held (nothing when empty), then holds `list` (null holds nothing).
    void reset(morvane::platform::assets::IAssetDefinitionList* list = nullptr) {
        morvane::platform::assets::IAssetDefinitionList* previous = mList;
        mList = list;
        if (previous != nullptr)
            mLibrary.releaseDefinitions(previous);
    }

private:
    const morvane::platform::assets::IAssetLibrary& mLibrary;
    morvane::platform::assets::IAssetDefinitionList* mList;
};

}  // namespace quenasset_converters
