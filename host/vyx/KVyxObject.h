// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <vector>

#include "platform/HostExport.h"
#include "vyx/KString.h"
#include "vyx/KVyxCriteria.h"
#include "vyx/KVyxPlug.h"
#include "vyx/KVyxProperty.h"
#include "vyx/ObjectName.h"
#include "vyx/kVyxClassId.h"

class KVyxSdkManager;
class KVyxDocument;
class KVyxScene;
class KVyxImplementation;
class KVyxImplementationFilter;

namespace vyx_detail {
struct ObjectData;
struct Factory;
}  // namespace vyx_detail

/// Declares the class identity and the creation functions of an SDK class. The class's
/// constructor stays protected; objects are made through the manager.
#define KVYX_DECLARE_CLASS(ClassName)                                                         \
public:                                                                                       \
    /** Class id of ClassName; valid from program start. */                                  \
    static const kVyxClassId ClassId;                                                         \
    kVyxClassId GetClassId() const override { return ClassId; }                              \
    /** A new object made by `manager` (null for a null manager). */                        \
    static ClassName* Create(KVyxSdkManager* manager, const char* name);                      \
    /** A new object made by `container`'s manager and connected to `container` as one of    \
        its source objects (null for a null container). */                                    \
    static ClassName* Create(KVyxObject* container, const char* name);                        \
                                                                                              \
private:                                                                                      \
    friend struct vyx_detail::Factory;

/// A scene object: a name, properties under a root property, connections to other objects and
/// properties, an optional reference to another object and implementations.
///
/// Objects are made by a `KVyxSdkManager` (`CreateClass`, the classes' `Create`, `Clone`), which
/// owns them, keeps their addresses stable and frees them on `Destroy` or when it is destroyed
/// itself. Construction is two-phase: the C++ constructor, then `Construct(from)`, which makes the
/// class's own properties and, for a clone, copies `from`'s properties.
///
/// Object-level connections are those of `RootProperty`: `a->ConnectSrcObject(b)` makes `b` a
/// source object of `a` and `a` a destination object of `b`. A document holds the objects that
/// are its source objects; an object's document is its first destination that is a document.
class QUENASSET_HOST_API KVyxObject : public KVyxPlug {
    KVYX_DECLARE_CLASS(KVyxObject)

public:
    /// How `Clone` treats what the object is connected to.
    enum ECloneType : int {
        /// Properties are copied; the source objects (object- and property-level) are cloned as
        /// well, recursively, and connected to the clone in the same places.
        eDeepClone = 0,
        /// Properties are copied; the clone refers to the original (`GetReferenceTo`) and is
        /// connected to the original's own source objects (shared, not cloned).
        eReferenceClone = 1
    };

    ~KVyxObject() override;

    /// Objects of every class live in the objects' own memory, where addresses follow the order
    /// of creation (a freed place is taken again by the next object of its size), whatever else
    /// the process allocates.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    /// A new object of the same class (run-time class included) made by the same manager, with
    /// the same name and a copy of every property value, flag and array item, then connections
    /// as `cloneType` says. Destination connections are not copied. When `container` is not
    /// null the clone (and every object a deep clone makes) becomes a source object of it.
    /// Returns null when the class is no longer registered, the object has no manager or
    /// `cloneType` is unknown.
    virtual KVyxObject* Clone(KVyxObject* container = nullptr,
                              ECloneType cloneType = eDeepClone) const;

    /// The manager that made the object (null once that manager is gone).
    virtual KVyxSdkManager* GetVyxSdkManager() const;
    /// Name of the object's class: the run-time class when it has one.
    virtual const char* GetTypeName() const;

    /// The object's name; valid until the name changes or the object is destroyed. Never null.
    const char* GetName() const;
    /// Replaces the name (null gives "").
    void SetName(const char* name);

    /// The document holding the object (its first destination object that is a document), or
    /// null.
    KVyxDocument* GetDocument() const;
    /// The scene holding the object: the nearest document up the chain that is a scene, or null.
    KVyxScene* GetScene() const;

    /// The object this one refers to (for example the library object a scene object was made
    /// from), or null. Cleared when that object is destroyed.
    KVyxObject* GetReferenceTo() const;
    /// Makes the object refer to `target` (null clears the reference). False for the object
    /// itself or a target of another manager.
    bool SetReferenceTo(KVyxObject* target);
    /// Number of objects that refer to this one.
    int GetReferencedByCount() const;
    /// Object `index` among those that refer to this one, or null.
    KVyxObject* GetReferencedBy(int index) const;

    // ---- properties -------------------------------------------------------------------------

    /// The property standing for the object: object-level connections, parent of the top-level
    /// properties. Always valid while the object lives.
    KVyxProperty RootProperty;

    /// Top-level property `name`. `caseSensitive` true compares bytes exactly; false ignores ASCII
    /// case (the earliest created match wins). The name is taken literally ("|" is an ordinary
    /// byte here). Invalid handle when absent or for a null name.
    KVyxProperty FindProperty(const char* name, bool caseSensitive = true) const;
    /// Property by its hierarchical name, parts joined by "|" ("Dunmo|TPointParameters|on"); at
    /// each level a child whose own name is the whole remaining text is preferred, so names that
    /// contain "|" are found too. `caseSensitive` as for `FindProperty`.
    KVyxProperty FindPropertyHierarchical(const char* name, bool caseSensitive = true) const;
    /// `FindProperty` and `FindPropertyHierarchical` of a name prepared once.
    KVyxProperty FindProperty(const KVyxPropertyName& name, bool caseSensitive = true) const;
    KVyxProperty FindPropertyHierarchical(const KVyxPropertyName& name,
                                          bool caseSensitive = true) const;
    /// True when one of the object's property names holds "|" itself. When false, a hierarchical
    /// name is found level by level, one part per level: `FindPropertyHierarchical("a|b|c")` is
    /// `FindPropertyHierarchical("a|b").Find("c")`.
    bool HasPropertyNamesWithBar() const;
    /// The first property in creation order (children always come after their parent); invalid
    /// when there is none.
    KVyxProperty GetFirstProperty() const;
    /// The property created after `property` (array items are not visited); invalid at the end or
    /// when `property` is not one of this object's.
    KVyxProperty GetNextProperty(const KVyxProperty& property) const;
    /// Number of properties (all levels, root excluded).
    int GetPropertyCount() const;

    // ---- every property at once --------------------------------------------------------------

    /// Appends to `properties` a handle on each property, in the order `GetFirstProperty` and
    /// `GetNextProperty` visit them, in one pass over the object's table.
    void AppendProperties(std::vector<KVyxProperty>& properties) const;

    /// Counter increased by every property creation and every value write that changes a value.
    unsigned long long GetUpdateId() const;
    /// Destroys every property of the object (values, array items, labels and connections; the
    /// root property and the object-level connections stay) and gives back the memory of their
    /// names and indexes. Handles on the destroyed properties become invalid; properties made
    /// afterwards get new slots.
    void DestroyProperties();
    /// Gives the object, which has never had a property, a copy of every property of `source`
    /// (values, flags, labels, array items; no connections) in one go: each copy takes the place
    /// its original holds on `source`, so both objects list their properties in the same order.
    /// False, changing nothing, when the object has or had properties of its own, or when
    /// `source` destroyed some of its own (then copy property by property).
    bool CopyPropertyTableFrom(const KVyxObject& source);
    /// Sets `copy` to the property of this object in the place `property` (a property of any
    /// object) holds on its own object: after `CopyPropertyTableFrom`, the copy of `property`.
    /// False, leaving `copy` as it was, when this object has no property there or `property`
    /// is an array item or a root.
    bool GetPropertyInPlaceOf(const KVyxProperty& property, KVyxProperty& copy) const;
    /// Number of source objects of this object's property in the place `property` (a property
    /// of any object) holds on its own object, as `GetPropertyInPlaceOf` finds it; 0 when this
    /// object has no property there or `property` is an array item or a root. Makes no handle.
    int GetSrcObjectCountInPlaceOf(const KVyxProperty& property) const;
    /// False when none of the object's properties (the root aside) is connected to anything;
    /// true when some may be (one whose connections were all removed may still count).
    bool MayHaveConnectedProperties() const;
    /// How many of the object's properties (the root aside) may be connected to something: none
    /// past that many is (one whose connections were all removed may still count).
    int CountMaybeConnectedProperties() const;
    /// True while no property of the object was ever destroyed (one by one or with
    /// `DestroyProperties`): every handle made on one of its properties still designates it.
    bool HasLostNoProperty() const;

    // ---- implementations --------------------------------------------------------------------

    /// Attaches `implementation` (it becomes a source object of this object). False for null
    /// or when it already is attached.
    bool AddImplementation(KVyxImplementation* implementation);
    /// Detaches `implementation`; false when it was not attached.
    bool RemoveImplementation(KVyxImplementation* implementation);
    /// Number of implementations, only those `filter` accepts when it is not null.
    int GetImplementationCount(const KVyxImplementationFilter* filter = nullptr) const;
    /// Implementation `index` (among those `filter` accepts), or null.
    KVyxImplementation* GetImplementation(int index,
                                          const KVyxImplementationFilter* filter = nullptr) const;

    // ---- object-level connections (those of RootProperty) -----------------------------------

    int GetSrcObjectCount() const;
    int GetSrcObjectCount(const KVyxCriteria& criteria) const;
    int GetSrcObjectCount(const kVyxClassId& classId) const;
    KVyxObject* GetSrcObject(int index = 0) const;
    KVyxObject* GetSrcObject(const KVyxCriteria& criteria, int index = 0) const;
    KVyxObject* GetSrcObject(const kVyxClassId& classId, int index = 0) const;
    KVyxObject* FindSrcObject(const char* name, int startIndex = 0) const;
    KVyxObject* FindSrcObject(const KVyxCriteria& criteria, const char* name,
                              int startIndex = 0) const;
    /// `object` becomes a source object of this one and this one a destination of `object`.
    bool ConnectSrcObject(KVyxObject* object, kVyxConnectionType type = 0);
    bool IsConnectedSrcObject(const KVyxObject* object) const;
    bool DisconnectSrcObject(KVyxObject* object);
    bool DisconnectAllSrcObject();
    bool DisconnectAllSrcObject(const KVyxCriteria& criteria);

    int GetDstObjectCount() const;
    int GetDstObjectCount(const KVyxCriteria& criteria) const;
    int GetDstObjectCount(const kVyxClassId& classId) const;
    KVyxObject* GetDstObject(int index = 0) const;
    KVyxObject* GetDstObject(const KVyxCriteria& criteria, int index = 0) const;
    KVyxObject* GetDstObject(const kVyxClassId& classId, int index = 0) const;
    KVyxObject* FindDstObject(const char* name, int startIndex = 0) const;
    KVyxObject* FindDstObject(const KVyxCriteria& criteria, const char* name,
                              int startIndex = 0) const;
    /// `object` becomes a destination object of this one.
    bool ConnectDstObject(KVyxObject* object, kVyxConnectionType type = 0);
    bool IsConnectedDstObject(const KVyxObject* object) const;
    bool DisconnectDstObject(KVyxObject* object);
    bool DisconnectAllDstObject();
    bool DisconnectAllDstObject(const KVyxCriteria& criteria);

    /// Properties connected to the object itself as its sources.
    int GetSrcPropertyCount() const;
    KVyxProperty GetSrcProperty(int index = 0) const;
    bool ConnectSrcProperty(const KVyxProperty& property);
    bool IsConnectedSrcProperty(const KVyxProperty& property) const;
    bool DisconnectSrcProperty(const KVyxProperty& property);
    /// Properties the object is connected to as a source object (for example the material
    /// property a texture feeds).
    int GetDstPropertyCount() const;
    KVyxProperty GetDstProperty(int index = 0) const;
    bool ConnectDstProperty(const KVyxProperty& property);
    bool IsConnectedDstProperty(const KVyxProperty& property) const;
    bool DisconnectDstProperty(const KVyxProperty& property);

    template <typename T>
    int GetSrcObjectCount() const {
        return GetSrcObjectCount(T::ClassId);
    }
    template <typename T>
    T* GetSrcObject(int index = 0) const {
        return static_cast<T*>(GetSrcObject(T::ClassId, index));
    }
    template <typename T>
    int GetDstObjectCount() const {
        return GetDstObjectCount(T::ClassId);
    }
    template <typename T>
    T* GetDstObject(int index = 0) const {
        return static_cast<T*>(GetDstObject(T::ClassId, index));
    }

protected:
    /// Builds an object of `manager` named `name` (null gives ""). The manager does not own it
    /// until it adopts it (objects made through the manager are adopted at once).
    KVyxObject(KVyxSdkManager& manager, const char* name);
    /// Same manager, name and properties (values, flags, array items) as `other`; no connections
    /// and no reference. The copy is not owned by the manager.
    KVyxObject(const KVyxObject& other);
    KVyxObject& operator=(const KVyxObject&) = delete;

    /// Second construction phase: `ConstructProperties(from == null)`, then, when `from` is not
    /// null, a copy of `from`'s properties (values, flags, labels, array items).
    virtual void Construct(const KVyxObject* from);
    /// Creates the class's own properties; overrides call their base first.
    virtual void ConstructProperties(bool forceSet);
    /// Removes every connection of the object and its properties, its reference and every
    /// reference to it (destroying the referrers instead when `dependents` is true, and the
    /// orphaned sources when `recursive` is true).
    void Destruct(bool recursive, bool dependents) override;

private:
    friend class KVyxSdkManager;
    friend struct vyx_detail::Access;
    void ReleaseStorage() override;

    /// Bytes kept inside every object for its properties' and connections' bookkeeping, so that
    /// reaching them costs no trip to another block of memory.
    static constexpr std::size_t kDataBytes = 320;

    KVyxSdkManager* mManager;
    vyx_detail::ObjectAnchor* mAnchor;
    vyx_detail::ObjectData* mData;  // built in mDataStorage
    vyx_detail::ObjectName mName;
    KVyxObject* mPrevObject = nullptr;
    KVyxObject* mNextObject = nullptr;
    bool mOwnedByManager = false;
    alignas(8) unsigned char mDataStorage[kDataBytes];
};
