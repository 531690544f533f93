// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Asset materialisation: turns an asset instance, with every asset connected to its properties,
/// into scene objects carrying one typed dynamic property per asset property.
/// Module-internal.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

class KVyxObject;
class KVyxSdkManager;

namespace morvane::platform::assets {
class IAssetInstance;
}  // namespace morvane::platform::assets

namespace quenasset_converters {

using morvane::platform::assets::IAssetInstance;

/// The scene SDK's unit name for the asset length unit `unitCode` ("m" for 0x2001, "km",
/// "dm", "cm", "mm", "inch", "ft", "yd", "mile"), or null for any code that is not one of these
/// nine length units. The text is a process-wide constant.
const char* GetDistanceUnitName(std::int32_t unitCode);

/// Makes scene objects from asset instances for one top-level materialisation.
///
/// The instance cache guarantees that, within one `AssetMaterializer`, every asset instance
/// yields at most one scene object: an asset connected to several properties becomes one shared
/// object, and a cycle of connections ends at the object still being filled. The cache is keyed
/// by the instance's address and holds no reference on it; the asset library keeps a connected
/// instance alive (its referring property holds a reference of its own) and never reuses the
/// memory of a retired instance, so an address stays unique for the life of the cache.
///
/// Use one `AssetMaterializer` per top-level `CreateSceneObject` call and discard it afterwards.
/// Not to be shared between threads.
class AssetMaterializer {
public:
    /// An empty instance cache.
    AssetMaterializer() = default;
    AssetMaterializer(const AssetMaterializer&) = delete;
    AssetMaterializer& operator=(const AssetMaterializer&) = delete;
    /// Drops the cache; the objects made stay with their SDK manager.
    ~AssetMaterializer() = default;

    /// The scene object for `instance`: made now, or the one (possibly null) made for it earlier
    /// by this materializer, returned without asking the asset library or the SDK again.
    ///
    /// A new object is of the SDK class that the instance's asset type names ("KVyxObject" for
    /// an unknown or empty type), is named after the instance's definition, and already carries
    /// the properties and connections made by `TransferProperties`; an "RPCGeometry" object also
    /// carries the string property "assettype". The object belongs to `manager`; `instance` stays
    /// the caller's (no reference is taken on it).
    ///
    /// Returns null, caching nothing, when `instance` or `manager` is null or the manager does
    /// not know the class (a later call tries again). Returns null, and caches the null, when the
    /// manager creates no `KVyxObject`.
    KVyxObject* CreateSceneObject(IAssetInstance* instance, KVyxSdkManager* manager);

    /// Gives `object` one dynamic property per property of `instance`, in the instance's order:
    /// the SDK data type chosen from the value kind, the flag word and (for scalars) the element
    /// count and unit; the value; the asset flag word; SDK flag 0x2000 for a labelled property
    /// with a text; a "connectionEnabled" = false child when connections are switched off; and,
    /// as source objects, the scene objects made (with this materializer) for every asset
    /// connected to the property. Properties of an unknown kind (outside 1 to 12), or whose value
    /// lacks the typed view of its kind, are left out.
    ///
    /// Does nothing when `instance` or `object` is null.
    void TransferProperties(IAssetInstance* instance, KVyxObject* object, KVyxSdkManager* manager);

private:
    /// Steps before the transfer: the object cached for `instance`, or a new object (null when
    /// creation failed), remembered. `made` tells whether the object is new and so still to be
    /// filled; `marksAssetType` whether it gets the "assettype" property once filled. Null,
    /// caching nothing, for a null manager or a class the manager does not know.
    KVyxObject* FindOrMakeObject(IAssetInstance& instance, KVyxSdkManager* manager, bool& made,
                                 bool& marksAssetType);

    /// Fills `object` from `instance` and, depth first in property and connection order, every
    /// new object made for a connected asset (each marked with "assettype" when its type asks for
    /// it, as `CreateSceneObject` does). The walk keeps its path in a list of its own rather than
    /// on the call stack, so a chain of connected assets of any length is materialised.
    void Materialise(IAssetInstance& instance, KVyxObject& object, KVyxSdkManager* manager);

    /// Marks an "RPCGeometry" object with its asset type, as the application reading it expects.
    static void AddAssetTypeProperty(KVyxObject& object);

    /// Scene object made for each asset instance met so far (null when creation failed). A
    /// materialisation meets a handful of instances: the first few are kept in place, in the
    /// order met, and only a larger graph of connected assets spills into a hash map.
    class InstanceCache {
    public:
        /// The entry for `instance`, or null when it was not met yet.
        KVyxObject* const* Find(const IAssetInstance* instance) const;
        /// Remembers `object` for `instance` (not met yet).
        void Add(const IAssetInstance* instance, KVyxObject* object);

    private:
        static constexpr std::size_t kInPlace = 8;
        std::pair<const IAssetInstance*, KVyxObject*> m_inPlace[kInPlace] = {};
        std::size_t m_inPlaceCount = 0;
        std::unordered_map<const IAssetInstance*, KVyxObject*> m_more;
    };
    InstanceCache m_instanceCache;
};

}  // namespace quenasset_converters
