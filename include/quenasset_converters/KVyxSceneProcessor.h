// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/UTF8String.h"
#include "quenasset_converters/Export.h"
#include "vyx/KString.h"
#include "vyx/KVyxCriteria.h"
#include "vyx/KVyxObject.h"
#include "vyx/kVyxClassId.h"

class KVyxScene;
class KVyxSdkManager;

namespace morvane::platform::assets {
class IAssetLibrary;
}

namespace quenasset_converters {

/// The scene processor: an SDK object class, registered with a manager under the class name
/// "KVYXSceneProcessor" by `Module_ConvertersInit`, that replaces the legacy generation-1 library
/// materials, textures and other library objects of a scene with generation-2 objects made from
/// an asset library.
///
/// Use: `Module_ConvertersInit(manager)`; create a processor (`Create`, or the manager's own
/// creation by `ClassId` or by name); `SetAssetLibrary`; `Process` once or more; `Destroy`;
/// finally `Module_ConvertersRelease(manager)`.
///
/// The processor borrows its manager and its asset library; it owns nothing that needs freeing.
///
/// Ownership: a processor belongs to the SDK manager that made it, like every SDK object. The
/// pointers `Create`, `CreateForClone`, `SdkManagerCreate` and `TypedClone` return stay valid
/// until the processor is destroyed, by `Destroy` or by the manager when the manager itself is
/// destroyed; calling `Destroy` is optional, and a processor must not be used once its manager
/// is gone. The scene and the asset library are borrowed for the length of each call; the
/// library's address is kept until it is replaced (it must outlive the processor's use of it).
///
/// Exceptions: the processor reports no failure by throwing. Exceptions raised by the scene SDK
/// or the asset library (such as `std::bad_alloc`) pass through, with every temporary released
/// on the way out; calls marked `noexcept` raise none.
///
/// Threads: the module starts no threads and takes no locks. Objects are created from the
/// thread that registered the class, never at the same time as `Module_ConvertersInit` or
/// `Module_ConvertersRelease`; a processor is used by one thread at a time, and since the scene
/// SDK is single-threaded, no other thread works on the same manager's objects meanwhile.
class QUENASSET_CONVERTERS_API KVyxSceneProcessor : public KVyxObject {
public:
    /// The id under which the manager knows the class while it is registered; the invalid id
    /// while it is not.
    static kVyxClassId ClassId;

    /// Returns `ClassId`.
    kVyxClassId GetClassId() const override;

    /// A new processor named `name`, made by `manager` (`CreateClass` with `ClassId`). Null when
    /// `manager` is null or the class is not registered with it.
    static KVyxSceneProcessor* Create(KVyxSdkManager* manager, const char* name);
    /// A new processor made by `container`'s manager and connected to `container` as one of its
    /// source objects. Null when `container` is null or the class is not registered with its
    /// manager (nothing is connected then).
    static KVyxSceneProcessor* Create(KVyxObject* container, const char* name);
    /// A new processor made by `manager` from `from` (`CreateClassFrom` with `ClassId`): the
    /// object-level properties of `from` are copied; the asset library and the flags start as
    /// for a fresh processor. Null when `manager` is null or the class is not registered.
    static KVyxSceneProcessor* CreateForClone(KVyxSdkManager* manager, const char* name,
                                              const KVyxSceneProcessor* from);
    /// The creation callback registered with the manager: builds a processor for `manager`
    /// named `name`, with no asset library and both flags false, and runs its `Construct(from)`
    /// (`from` null for a fresh object, the original for a clone). Null for a null `manager`.
    /// Throws `std::bad_alloc` when memory runs out.
    static KVyxSceneProcessor* SdkManagerCreate(KVyxSdkManager* manager, const char* name,
                                                KVyxSceneProcessor* from);

    /// A clone of this processor (`Clone(container, cloneType)`). Null when cloning fails or the
    /// clone is not a scene processor; such a clone is destroyed first, so nothing is left over.
    KVyxSceneProcessor* TypedClone(KVyxObject* container, KVyxObject::ECloneType cloneType) const;

    /// A copy of `other`: the base object's copy (name and properties, no connections, not owned
    /// by the manager), the manager, the asset library and both flags.
    KVyxSceneProcessor(const KVyxSceneProcessor& other);
    KVyxSceneProcessor& operator=(const KVyxSceneProcessor&) = delete;
    ~KVyxSceneProcessor() override;

    // Destroy() stands beside the SDK's Destroy(bool, bool), which stays reachable through the
    // base classes; the hiding is intended.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#endif
    /// Destroys the processor: the SDK's `Destroy(false, false)`.
    void Destroy();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

    /// Sets the asset library from which replacements are taken (borrowed: never released or
    /// reference-counted by the processor). Null is allowed; `Process` then does nothing and
    /// returns false. Replaces any earlier library without releasing it.
    void SetAssetLibrary(const morvane::platform::assets::IAssetLibrary* library) noexcept;

    /// Replaces the legacy library objects of `scene` with objects made from the asset library.
    /// - `scene`: the scene to convert.
    /// - `includeStandardMaterials`: also replace the scene's own Phong and Lambert materials,
    ///   looked up by their own names and falling back to the asset "Generic"; they take over
    ///   only their diffuse colour and their name.
    /// - `attachToScene`: first connect the processor to the scene as one of its source objects.
    /// Returns false when nothing could be done: null scene, no asset library, or no referenced
    /// document named "QUENLibrary". Returns true when the scene was processed, and also when
    /// that document is the base asset library "assetlibrary_base.quenlib" (nothing replaced).
    /// True does not mean that any single object was replaced.
    bool Process(KVyxScene* scene, bool includeStandardMaterials, bool attachToScene);

    /// The asset library set by `SetAssetLibrary`, or null.
    const morvane::platform::assets::IAssetLibrary* GetAssetLibrary() const noexcept;
    /// True once a `Process` call has connected the processor to its scene.
    bool IsAttachedToScene() const noexcept;
    /// The `includeStandardMaterials` flag of the latest `Process` call that got as far as
    /// replacing (false before any).
    bool GetIncludeStandardMaterials() const noexcept;

protected:
    /// Builds a processor of `manager` named `name`, with no asset library and both flags false.
    KVyxSceneProcessor(KVyxSdkManager& manager, const char* name);
    /// Passes both flags on to the base; the processor holds nothing of its own to release.
    void Destruct(bool recursive, bool dependents) override;

private:
    /// Lets the module's unit tests drive the private steps one at a time.
    friend class SceneProcessorTestAccess;

    /// The criteria selecting legacy library objects: environments, lights, procedural
    /// geometry, surface materials, textures, swatch scenes and scene effects. The caller owns
    /// the criteria's query and releases it with `KVyxQuery::Unref`.
    KVyxCriteria GetCorvel1MaterialsFilter();
    /// Replaces `object` by a new object made from the asset found under `name` (the object's
    /// own name when `name` is empty), then destroys `object`. Does nothing for a null object,
    /// without an asset library, or when no asset is found or made.
    void ReplaceWithCorvel2Materials(KVyxObject* object,
                                     const morvane::platform::core::string::UTF8String& name);
    /// Gives `newObject` the name and property values of `legacyObject`, renaming legacy texture
    /// properties (`texturePrefix`: "", "bitmap", "bumpmap", "colormap", "decalbumpmap" or
    /// "decalmap") and legacy metallic-paint properties (`isMetallicPaint`), and re-attaches the
    /// objects connected to the legacy properties. Does nothing when either object is null.
    void CopyProperties(KVyxObject* newObject, KVyxObject* legacyObject, KString texturePrefix,
                        bool isMetallicPaint);
    /// Moves every object- and property-level connection of `legacyObject` to `newObject`,
    /// rebinds it on the nodes that use it and hands a replaced light to its node. Does nothing
    /// when either object is null.
    void CopyConnections(KVyxObject* newObject, KVyxObject* legacyObject);
    /// Puts `newObject` in `legacyObject`'s place among `node`'s materials and resets the
    /// material layer element of the node's geometry. Does nothing when any argument is null or
    /// `node` is not a node.
    void BindMaterialToNode(KVyxObject* newObject, KVyxObject* node, KVyxObject* legacyObject);

    KVyxSdkManager* sdkManager;
    const morvane::platform::assets::IAssetLibrary* assetLibrary;
    bool attachedToScene;
    bool includeStandardMaterials;
};

}  // namespace quenasset_converters
