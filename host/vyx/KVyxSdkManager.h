// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "platform/HostExport.h"
#include "vyx/KVyxCriteria.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxPlug.h"
#include "vyx/kVyxClassId.h"

class KVyxDocument;

namespace vyx_detail {
struct ManagerData;
}

/// Creation callback of a class: builds one object of the class for `manager`, named `name`, and
/// runs its `Construct(from)` (`from` is null for a fresh object, the original for a clone). The
/// two texts are passed through from `CreateClass` unchanged (the SDK gives them no meaning).
/// The object must be allocated with `new`; the manager takes ownership of what it returns.
using kVyxPlugConstructor = KVyxPlug* (*)(KVyxSdkManager& manager, const char* name,
                                          const KVyxPlug* from, const char* vyxType,
                                          const char* vyxSubType);

/// The scene SDK's manager: class registry, owner of every object it makes, and the list of
/// documents.
///
/// Every built-in class is registered by name when the manager is created ("KVyxObject",
/// "KVyxNode", "KVyxTexture", "KVyxSurfacePhong", "KVyxImageProcessSimpleToneMapper",
/// "RPCGeometry", ...). Objects made by the manager live at stable addresses until they are
/// destroyed (`Destroy`) or the manager is destroyed.
class QUENASSET_HOST_API KVyxSdkManager {
public:
    KVyxSdkManager(const KVyxSdkManager&) = delete;
    KVyxSdkManager& operator=(const KVyxSdkManager&) = delete;

    /// A new manager with the built-in classes registered.
    static KVyxSdkManager* Create();
    /// Destroys every object the manager owns (documents first, with their objects), detaches
    /// the objects it does not own, and frees the manager.
    void Destroy();

    // ---- class registry ---------------------------------------------------------------------

    /// Registers the class `name` below `parent` with the creation callback `constructor`; the
    /// two texts are stored and passed to the callback. Returns a fresh valid id, or an invalid
    /// one when the name is null, empty or already registered with this manager, the parent is
    /// invalid, the callback is null, or the process holds 65536 class records already.
    kVyxClassId Internal_RegisterVyxClass(const char* name, const kVyxClassId& parent,
                                          kVyxPlugConstructor constructor,
                                          const char* vyxType = nullptr,
                                          const char* vyxSubType = nullptr);
    /// Same, with a class's own creation function of the form
    /// `T* Create(KVyxSdkManager* manager, const char* name, From* from)` (`From` is the class, or
    /// a base of it; `from` is null for a fresh object and the original for a clone).
    template <typename T, typename From>
    kVyxClassId Internal_RegisterVyxClass(const char* name, const kVyxClassId& parent,
                                          T* (*create)(KVyxSdkManager*, const char*, From*),
                                          const char* vyxType = nullptr,
                                          const char* vyxSubType = nullptr) {
        static_assert(std::is_base_of<KVyxPlug, T>::value, "the callback must make a KVyxPlug");
        if (create == nullptr) return kVyxClassId();
        using Plain = typename std::remove_const<From>::type;
        return RegisterClassWithFactory(
            name, parent,
            [create](KVyxSdkManager& manager, const char* objectName, const KVyxPlug* from,
                     const char*, const char*) -> KVyxPlug* {
                const Plain* typedFrom = dynamic_cast<const Plain*>(from);
                return create(&manager, objectName, const_cast<Plain*>(typedFrom));
            },
            vyxType, vyxSubType);
    }
    /// Withdraws a class registered with this manager: `FindClass` no longer finds its name and
    /// `CreateClass` with its id gives null; existing objects of the class stay as they are. The
    /// id is never handed out again: it keeps its name and parent, and objects of the class keep
    /// their class, but it creates nothing even when the name is registered anew. False for
    /// built-in classes, unknown or already withdrawn ids.
    bool Internal_UnregisterVyxClass(const kVyxClassId& classId);
    /// Withdraws the class name `name` from this manager alone, built-in classes included, as for
    /// a host that lacks the plug-in registering that class: `FindClass(name)` then gives an
    /// invalid id, and the name may be registered again with `Internal_RegisterVyxClass`. Ids and
    /// objects made before are not affected, nor are other managers. False for a null name or a
    /// name the manager has no class of.
    bool Internal_WithdrawClassName(const char* name);
    /// Id of the class registered under `name` (exact bytes), or an invalid id when none is.
    kVyxClassId FindClass(const char* name) const;
    /// Number of class records the process holds, built-in classes and withdrawn registrations
    /// included. A withdrawn registration's record is taken again by the next registration of the
    /// same name below the same parent (under a new id), so a host that registers and withdraws a
    /// class again and again, with one manager or a fresh one each time, does not make it grow.
    static int GetClassRecordCount();

    /// A new object of `classId` named `name`, made by the class's creation callback and owned by
    /// the manager. Null when the id is invalid, not registered with this manager, withdrawn, or
    /// the callback gives null or something that is not a `KVyxObject` of this manager (which is
    /// then freed). Exceptions of the callback pass through. The two texts go to the callback.
    KVyxObject* CreateClass(const kVyxClassId& classId, const char* name,
                            const char* vyxType = nullptr, const char* vyxSubType = nullptr);
    /// As above, and the new object becomes a source object of `container` (so it joins the
    /// container's document). A null container creates nothing and gives null.
    KVyxObject* CreateClass(KVyxObject* container, const kVyxClassId& classId, const char* name,
                            const char* vyxType = nullptr, const char* vyxSubType = nullptr);
    /// As `CreateClass`, passing `from` to the callback (its `Construct` copies `from`'s
    /// properties). `from` may be null.
    KVyxObject* CreateClassFrom(const kVyxClassId& classId, const char* name,
                                const KVyxObject* from, const char* vyxType = nullptr,
                                const char* vyxSubType = nullptr);

    /// Makes an object of a C++ class defined outside the SDK (which needs a constructor
    /// `T(KVyxSdkManager&, const char* name, Args...)` reachable from the manager, e.g. public or
    /// with `friend class KVyxSdkManager`), runs `Construct(nullptr)` and takes ownership.
    /// If construction throws, the object is freed and the exception passes on.
    template <typename T, typename... Args>
    T* CreateObject(const char* name, Args&&... args) {
        static_assert(std::is_base_of<KVyxObject, T>::value, "T must derive from KVyxObject");
        T* object = new T(*this, name, std::forward<Args>(args)...);
        FinishCreation(object);
        return object;
    }
    /// Takes ownership of `object`, allocated with `new` and built for this manager and not yet
    /// owned; the manager will free it on `Destroy`. Returns `object`, or null (ownership stays
    /// with the caller) for null, an object of another manager or one already owned.
    KVyxObject* AdoptObject(KVyxObject* object);
    /// True when the manager owns `object`.
    bool IsOwned(const KVyxObject* object) const;
    /// Number of live objects of the manager (owned or not).
    int GetObjectCount() const;

    // ---- documents --------------------------------------------------------------------------

    /// Number of documents (scenes, libraries, ...) of the manager, in creation order.
    int GetDocumentCount() const;
    /// Document `index`, or null.
    KVyxDocument* GetDocument(int index) const;
    /// Same as `GetDocumentCount`: the documents are the manager's source objects.
    int GetSrcObjectCount() const { return GetDocumentCount(); }
    /// Number of documents selected by `criteria`.
    int GetSrcObjectCount(const KVyxCriteria& criteria) const;
    /// Number of documents of `classId` or a class derived from it.
    int GetSrcObjectCount(const kVyxClassId& classId) const;
    /// Same as `GetDocument`.
    KVyxDocument* GetSrcObject(int index = 0) const { return GetDocument(index); }
    /// Document `index` among those selected by `criteria`, or null.
    KVyxDocument* GetSrcObject(const KVyxCriteria& criteria, int index = 0) const;
    /// Document `index` among those of `classId`, or null.
    KVyxDocument* GetSrcObject(const kVyxClassId& classId, int index = 0) const;

private:
    friend class KVyxObject;
    friend class KVyxDocument;
    friend struct vyx_detail::Access;
    using Factory = std::function<KVyxPlug*(KVyxSdkManager&, const char*, const KVyxPlug*,
                                            const char*, const char*)>;

    KVyxSdkManager();
    ~KVyxSdkManager();
    kVyxClassId RegisterClassWithFactory(const char* name, const kVyxClassId& parent,
                                         Factory factory, const char* vyxType,
                                         const char* vyxSubType);
    void FinishCreation(KVyxObject* object);

    vyx_detail::ManagerData* mData;
};

/// Deleter for `std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>`.
struct KVyxSdkManagerDeleter {
    void operator()(KVyxSdkManager* manager) const {
        if (manager) manager->Destroy();
    }
};
