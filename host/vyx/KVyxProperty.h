// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/HostExport.h"
#include "vyx/EVyxType.h"
#include "vyx/KString.h"
#include "vyx/KVyxCriteria.h"
#include "vyx/KVyxDataType.h"
#include "vyx/kVyxClassId.h"

class vyxURI;

class KVyxObject;

namespace vyx_detail {
struct ObjectAnchor;
struct Access;
}  // namespace vyx_detail

/// A property name (or "|"-joined path) prepared once for lookups on many objects: its length
/// and lookup hash are taken when it is made, not at every lookup, and it remembers where the
/// last case-sensitive lookup found it, counted from its parent and from the end of its table,
/// which objects of one kind mostly have alike (a remembered place is checked before it is
/// used, so any object may be asked). Refers to
/// `name`, which must outlive it; a null name finds nothing. May be shared by threads.
class QUENASSET_HOST_API KVyxPropertyName {
public:
    explicit KVyxPropertyName(const char* name) noexcept;
    KVyxPropertyName(const KVyxPropertyName& other) noexcept;
    KVyxPropertyName& operator=(const KVyxPropertyName&) = delete;
    const char* GetName() const { return mName; }

private:
    friend class KVyxObject;
    friend class KVyxProperty;
    friend struct vyx_detail::Access;
    /// Most parts a path is prepared with; a longer one is looked up as text.
    static constexpr int kMostParts = 4;
    const char* mName;
    std::size_t mLength = 0;
    unsigned int mHash = 0;
    bool mHasBar = false;
    /// The parts of a "|"-joined path (0 when it has more than `kMostParts`): where each ends
    /// and its lookup hash.
    int mParts = 0;
    std::size_t mPartEnd[kMostParts] = {};
    unsigned int mPartHash[kMostParts] = {};
    /// Where the last case-sensitive find was: slots past its parent, and slots before the end
    /// of its table (0: none yet).
    mutable std::atomic<int> mPastParent{0};
    mutable std::atomic<int> mBeforeEnd{0};
    /// Where each part of a path was found last, in slots past its parent (0: not yet).
    mutable std::atomic<int> mPartPastParent[kMostParts] = {};
};

/// Connection type; the SDK knows one kind of connection, and every caller passes 0.
using kVyxConnectionType = int;

/// Flag bits of a property (`ModifyFlag`, `GetFlag`). The SDK stores them and gives them back;
/// they do not change how values are read or written.
struct KVyxPropertyFlags {
    enum : unsigned int {
        eNone = 0,
        eAnimatable = 0x1,
        eUserDefined = 0x2,
        eHidden = 0x4,
        eNotSavable = 0x8,
        eReadOnly = 0x10,
        eHasText = 0x2000,   ///< the property comes with a descriptive text
        eInternal = 0x4000   ///< the property is bookkeeping of the application, not content
    };
};

/// What a walk over every property of a scene reads of each one, handed out together by
/// `KVyxProperty::GetFacts`: each member is what the named call on the same handle gives.
struct KVyxPropertyFacts {
    /// The own name without a copy (`GetNameView`), valid as long as that view.
    std::string_view name;
    /// No parent property (`GetParent` is invalid): the hierarchical name is the own name.
    bool topLevel = false;
    /// `GetPropertyDataType`.
    KVyxDataType dataType;
    /// `GetFlags` and `GetCorvelPropFlags`.
    unsigned int flags = 0;
    unsigned int assetFlags = 0;
    /// `GetArraySize` and `IsVariableArray`.
    int arraySize = 0;
    bool variableArray = false;
    /// A child was created below the property at some time (it may be gone since); without it
    /// `Find` finds no child.
    bool mayHaveChildren = false;
    /// `HasConnections`.
    bool hasConnections = false;
    /// The value where the property keeps it, in the layout of `dataType.GetType()` (see
    /// `EVyxType`): what `Get` with that type copies out. Null for a property that holds no value
    /// (compound, reference). Valid until the property's value or its object's properties change.
    const void* value = nullptr;
};

/// A handle on one property of an object: a value of a data type, a name, a parent (for the
/// hierarchical name, parts joined by "|"), flags and connections. Copying a handle is cheap;
/// handles of the same property compare equal.
///
/// A handle is invalid when it was default-constructed, when a lookup found nothing, or when the
/// property's object has been destroyed. Every operation on an invalid handle does nothing and
/// returns false, 0, null, an empty string or an invalid handle; nothing ever crashes.
///
/// Each object has a root property (`KVyxObject::RootProperty`) standing for the object itself:
/// it holds no value and carries the object-level connections. Its children are the object's
/// top-level properties.
///
/// Connections: `ConnectSrcObject(o)` on property `p` makes `o` a source object of `p` and `p` a
/// destination property of `o`; disconnecting undoes both sides. Connections keep their order
/// (new ones are appended), a pair is connected at most once, and every count and index access
/// is O(1) amortised or O(log n).
class QUENASSET_HOST_API KVyxProperty {
public:
    /// An invalid handle.
    KVyxProperty() : mAnchor(nullptr), mSlot(-1), mItem(-1) {}
    KVyxProperty(const KVyxProperty& other);
    /// Takes over `other`'s place; `other` is left invalid.
    KVyxProperty(KVyxProperty&& other) noexcept
        : mAnchor(other.mAnchor), mSlot(other.mSlot), mItem(other.mItem) {
        other.mAnchor = nullptr;
        other.mSlot = -1;
        other.mItem = -1;
    }
    KVyxProperty& operator=(const KVyxProperty& other);
    KVyxProperty& operator=(KVyxProperty&& other) noexcept;
    ~KVyxProperty();

    // ---- creation ---------------------------------------------------------------------------

    /// Creates the top-level property `name` of `dataType` on `object` with its data type's
    /// default value (0, false, empty, black).
    /// - `label`: a display text kept with the property (null or "" for none).
    /// - `checkForDup`: true looks for an existing property of that name first (case-sensitive)
    ///   and returns it when its data type equals `dataType` (setting `*wasFound` to true), or an
    ///   invalid handle when the data type differs. false skips the search, but an existing name is
    ///   still refused (invalid handle): one parent never holds two properties of one name.
    /// - `wasFound`: when not null, receives whether an existing property was returned.
    /// Returns an invalid handle for a null object, a null or empty name, or an invalid data type.
    static KVyxProperty Create(KVyxObject* object, const KVyxDataType& dataType, const char* name,
                               const char* label = "", bool checkForDup = true,
                               bool* wasFound = nullptr);
    /// Creates `name` as a child of `parent` (any property, or an object's root property for a
    /// top-level one); arguments as above. Invalid for an invalid parent.
    static KVyxProperty Create(const KVyxProperty& parent, const KVyxDataType& dataType,
                               const char* name, const char* label = "", bool checkForDup = true,
                               bool* wasFound = nullptr);
    /// Creates on `object` a copy of `from` (of any object): the same hierarchical name (missing
    /// parents are created with their data types and values as on `from`'s side), data type,
    /// label, value, flags and array items; connections are not copied. With `checkForDup` an
    /// existing property of that hierarchical name and data type is returned unchanged. Invalid
    /// for a null object, an invalid or root `from`, or a clash of data types.
    static KVyxProperty Create(KVyxObject* object, const KVyxProperty& from,
                               bool checkForDup = true);
    /// As above, with `from`'s name (not its hierarchy) created under `parent`.
    static KVyxProperty Create(const KVyxProperty& parent, const KVyxProperty& from,
                               bool checkForDup = true);
    /// Creates on `object` a copy of every property of `from`, in `from`'s order: the same as
    /// `Create(object, property, true)` for each property of `from` in turn (a property whose
    /// hierarchical name `object` has already is left as it is, and `from`'s children of it go
    /// below it), made in one run. Does nothing for a null object or `from` itself.
    static void CreateCopies(KVyxObject* object, const KVyxObject& from);

    /// Asks the processor to start bringing the property table of `object` (names, flags and
    /// values held in place of its first properties, and its name index) into its caches, for a
    /// caller about to read many of its properties: the reads then do not wait on memory one
    /// after another. Reads and changes nothing; does nothing for a null object.
    static void PrefetchTable(const KVyxObject* object);

    /// Destroys the property, its children and array items, and all their connections. Other
    /// handles on them become invalid. Returns false for an invalid handle or a root property.
    bool Destroy();

    // ---- identity ---------------------------------------------------------------------------

    /// True when the handle designates an existing property (or array item).
    bool IsValid() const;
    /// True for the root property of an object.
    bool IsRoot() const;
    /// The object owning the property, or null.
    KVyxObject* GetVyxObject() const;
    /// Own name ("" for a root property; "name[i]" for array item i).
    KString GetName() const;
    /// The own name of a property, without a copy: the bytes as the object keeps them, valid
    /// until the object gets another property or loses this one. Empty for a root property, an
    /// array item and an invalid handle.
    std::string_view GetNameView() const;
    /// True when the handle designates a property (not a root or an array item) whose own name
    /// is `name`, byte for byte; false for a null `name` or an invalid handle. Makes no copy of
    /// the name.
    bool HasName(const char* name) const;
    /// As `HasName(name)` for a name of `length` bytes known to the caller (`name` need not be
    /// zero-terminated; it is read no further than `length` bytes).
    bool HasName(const char* name, std::size_t length) const;
    /// Names from the top-level property down to this one, joined by "|".
    KString GetHierarchicalName() const;
    /// As `GetHierarchicalName()`, written into `name` (which keeps the room it already has, so
    /// a caller reading many names in turn into one string makes no copy of each).
    void GetHierarchicalName(KString& name) const;
    /// Label given at creation or by `SetLabel`.
    KString GetLabel() const;
    /// The label without a copy: the text as the object keeps it, or null when the property has
    /// no label (or the handle is invalid). Valid until the label changes or the property goes.
    const std::string* GetLabelText() const;
    /// Replaces the label; false for an invalid handle.
    bool SetLabel(const char* label);
    /// Data type; invalid (`KVyxDataType()`) for an invalid handle, `DTCompound` for a root.
    KVyxDataType GetPropertyDataType() const;
    /// The parent property; invalid for a top-level property, a root, or an invalid handle.
    KVyxProperty GetParent() const;
    /// Child `name` of this property (exact bytes when `caseSensitive`, otherwise ASCII case is
    /// ignored and the earliest created match wins). Invalid when absent.
    KVyxProperty Find(const char* name, bool caseSensitive = true) const;
    /// `Find` of a name prepared once.
    KVyxProperty Find(const KVyxPropertyName& name, bool caseSensitive = true) const;
    /// Descendant by a "|"-joined path below this property; see `KVyxObject::FindPropertyHierarchical`.
    KVyxProperty FindHierarchical(const char* path, bool caseSensitive = true) const;

    // ---- values -----------------------------------------------------------------------------

    /// Reads the value into `value` (layout given by `type`, see `EVyxType`). Numeric codes
    /// (1-7, 9 bool, 10, 11, 12, 17 enum, 19, and 22 distance by its value) convert among
    /// themselves; 13, 14 and 15 convert among each other (missing components read as 0, extra
    /// ones are dropped); 18 string and 24 URI convert into each other; everything else must
    /// match exactly. Returns false, leaving `value` unchanged, on a mismatch, a null `value`,
    /// a value-less property (compound, reference, root) or an invalid handle.
    bool Get(void* value, EVyxType type) const;
    /// Same, with the type code as a plain number.
    bool Get(void* value, int type) const { return Get(value, static_cast<EVyxType>(type)); }
    /// The URI list a property of type 24 (URI) holds, without a copy; null for any other type
    /// or an invalid handle. Valid until the value is written or the property goes.
    const vyxURI* GetURIValue() const;
    /// Writes the value from `value` (layout given by `type`), converting as `Get` does; writing
    /// fewer vector components than the property holds keeps the remaining ones. With
    /// `checkForValueEquality` an equal value is not written again (the object's update id stays
    /// unchanged). Returns true when the property holds the value afterwards; false on a mismatch,
    /// a null `value` or an invalid handle (nothing is changed then).
    bool Set(const void* value, EVyxType type, bool checkForValueEquality = true);
    /// Same, with the type code as a plain number.
    bool Set(const void* value, int type, bool checkForValueEquality = true) {
        return Set(value, static_cast<EVyxType>(type), checkForValueEquality);
    }
    /// True when both handles are valid and hold equal values: `other`'s value is converted to
    /// this property's type as `Get` would; two value-less properties of one data type are equal.
    /// False when the value cannot be converted.
    bool CompareValue(const KVyxProperty& other) const;
    /// Copies `other`'s value into this property, converting as `Set` does. False (nothing
    /// changed) when either handle is invalid or the value cannot be converted.
    bool CopyValue(const KVyxProperty& other);

    // ---- flags ------------------------------------------------------------------------------

    /// Sets (`value` true) or clears the bits of `flag`; false for an invalid handle.
    bool ModifyFlag(unsigned int flag, bool value);
    /// True when all bits of `flag` are set.
    bool GetFlag(unsigned int flag) const;
    /// The whole flag word (0 for an invalid handle).
    unsigned int GetFlags() const;
    /// Stores the asset-library flag word of the property, unchanged; false for an invalid handle.
    bool SetCorvelPropFlags(unsigned int flags);
    /// The stored asset-library flag word (0 when never set or invalid).
    unsigned int GetCorvelPropFlags() const;

    // ---- arrays -----------------------------------------------------------------------------

    /// Makes the property an array of `size` items of its data type (new items hold the default
    /// value, existing ones keep theirs; 0 removes every item). `variableArray` is recorded
    /// (`IsVariableArray`). False for an invalid handle, an array item, a root or a negative size.
    bool SetArraySize(int size, bool variableArray);
    /// Number of array items (0 for a plain property).
    int GetArraySize() const;
    /// Whether the last `SetArraySize` asked for a variable array.
    bool IsVariableArray() const;
    /// Handle on item `index`; it reads and writes like a property of the same data type and has
    /// no connections. Invalid outside 0..size-1.
    KVyxProperty GetArrayItem(int index) const;

    // ---- batches ----------------------------------------------------------------------------

    /// Opens a batch of create-or-find calls on the object (called on its root property). Lookups
    /// are always hashed, so the pair only counts nesting; unbalanced ends are ignored.
    void BeginCreateOrFindProperty();
    /// Closes a batch opened by `BeginCreateOrFindProperty`.
    void EndCreateOrFindProperty();

    // ---- facts, in one call -----------------------------------------------------------------

    /// Fills `facts` with the name, data type, flags, array size, connection and value facts of
    /// this property at once (see `KVyxPropertyFacts`), for a walk over every property of a scene
    /// that would otherwise ask for each in a call of its own. Returns false, with `facts` reset,
    /// for an invalid handle, a root property or an array item.
    bool GetFacts(KVyxPropertyFacts& facts) const;

    // ---- connections to objects -------------------------------------------------------------

    /// True when the property has any connection: a source or destination object or property.
    /// One check in place of the four counts, for walks over every property of a scene.
    bool HasConnections() const;


    /// Number of source objects.
    int GetSrcObjectCount() const;
    /// Number of source objects selected by `criteria` (cached: walking all of them by index
    /// does not rescan the list).
    int GetSrcObjectCount(const KVyxCriteria& criteria) const;
    /// Number of source objects of `classId` or a class derived from it.
    int GetSrcObjectCount(const kVyxClassId& classId) const;
    /// Source object at `index` in connection order, or null outside 0..count-1.
    KVyxObject* GetSrcObject(int index = 0) const;
    /// Source object at `index` among those selected by `criteria`, or null.
    KVyxObject* GetSrcObject(const KVyxCriteria& criteria, int index = 0) const;
    /// Source object at `index` among those of `classId`, or null.
    KVyxObject* GetSrcObject(const kVyxClassId& classId, int index = 0) const;
    /// First source object at or after `startIndex` whose name equals `name` exactly, or null.
    KVyxObject* FindSrcObject(const char* name, int startIndex = 0) const;
    /// As above among the source objects selected by `criteria` (indices count those only).
    KVyxObject* FindSrcObject(const KVyxCriteria& criteria, const char* name,
                              int startIndex = 0) const;
    /// Makes `object` a source object of this property (appended at the end). True when the two
    /// are connected afterwards (also when they already were; no second connection is made).
    /// False for null, an invalid handle, an array item, or `object`'s own root.
    bool ConnectSrcObject(KVyxObject* object, kVyxConnectionType type = 0);
    /// True when `object` is a source object of this property.
    bool IsConnectedSrcObject(const KVyxObject* object) const;
    /// Removes the connection with `object` on both sides; false when there was none.
    bool DisconnectSrcObject(KVyxObject* object);
    /// Removes every source object; false when there was none.
    bool DisconnectAllSrcObject();
    /// Removes every source object selected by `criteria`; false when there was none.
    bool DisconnectAllSrcObject(const KVyxCriteria& criteria);

    /// Number of destination objects.
    int GetDstObjectCount() const;
    int GetDstObjectCount(const KVyxCriteria& criteria) const;
    int GetDstObjectCount(const kVyxClassId& classId) const;
    /// Destination object at `index`, or null.
    KVyxObject* GetDstObject(int index = 0) const;
    KVyxObject* GetDstObject(const KVyxCriteria& criteria, int index = 0) const;
    KVyxObject* GetDstObject(const kVyxClassId& classId, int index = 0) const;
    KVyxObject* FindDstObject(const char* name, int startIndex = 0) const;
    KVyxObject* FindDstObject(const KVyxCriteria& criteria, const char* name,
                              int startIndex = 0) const;
    /// Makes this property a source of `object` (its root): `object` becomes a destination
    /// object of this property. Results as for `ConnectSrcObject`.
    bool ConnectDstObject(KVyxObject* object, kVyxConnectionType type = 0);
    bool IsConnectedDstObject(const KVyxObject* object) const;
    bool DisconnectDstObject(KVyxObject* object);
    bool DisconnectAllDstObject();
    bool DisconnectAllDstObject(const KVyxCriteria& criteria);

    // ---- connections to properties ----------------------------------------------------------

    /// Number of source properties (properties of other objects, or of this one, connected as
    /// sources; root properties count as objects, not here).
    int GetSrcPropertyCount() const;
    /// Source property at `index`, or an invalid handle.
    KVyxProperty GetSrcProperty(int index = 0) const;
    /// Makes `property` a source of this one; results as for `ConnectSrcObject` (false for an
    /// invalid or root `property`, or for the property itself).
    bool ConnectSrcProperty(const KVyxProperty& property);
    bool IsConnectedSrcProperty(const KVyxProperty& property) const;
    bool DisconnectSrcProperty(const KVyxProperty& property);

    int GetDstPropertyCount() const;
    KVyxProperty GetDstProperty(int index = 0) const;
    bool ConnectDstProperty(const KVyxProperty& property);
    bool IsConnectedDstProperty(const KVyxProperty& property) const;
    bool DisconnectDstProperty(const KVyxProperty& property);

    // ---- connection order -------------------------------------------------------------------

    /// Puts the source objects in the order of `order`, which must list every source object of
    /// this property exactly once and nothing else (a file reader restores the order it saved).
    /// The other side of each connection keeps its place. Returns false, changing nothing,
    /// when `order` is not such a list, for an invalid handle or for an array item.
    bool SetSrcObjectOrder(const std::vector<KVyxObject*>& order);
    /// Same for the source properties.
    bool SetSrcPropertyOrder(const std::vector<KVyxProperty>& order);
    /// Same for the destination objects.
    bool SetDstObjectOrder(const std::vector<KVyxObject*>& order);
    /// Same for the destination properties.
    bool SetDstPropertyOrder(const std::vector<KVyxProperty>& order);

    // ---- typed helpers ----------------------------------------------------------------------

    /// Number of source objects of class `T` (or derived).
    template <typename T>
    int GetSrcObjectCount() const {
        return GetSrcObjectCount(T::ClassId);
    }
    /// Source object `index` among those of class `T`, or null.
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

    // ---- what a file reader keeps ------------------------------------------------------------

    /// True when the property has no label text (or an empty one), no flags, no asset flags and
    /// no array items nor a variable array: the answers of `GetLabelText`, `GetFlags`,
    /// `GetCorvelPropFlags`, `GetArraySize` and `IsVariableArray` for a property fresh from
    /// `Create`, given in one look at its record. True for an invalid handle.
    bool HasNoLabelFlagsOrArray() const;
    /// Whether `GetParent()` would give a valid handle (a property below another, or an array
    /// item), told without making one.
    bool HasParentProperty() const;
    /// What a reader matching a listed entry with an object's property asks of it, in one look
    /// at its record: the own name (`GetNameView`), whether it is below no other property
    /// (`!HasParentProperty()`), its data type (`GetPropertyDataType`) and
    /// `HasNoLabelFlagsOrArray()`. False, with the answers left alone, for an invalid handle, a
    /// root property or an array item.
    bool GetListedFacts(std::string_view& name, bool& topLevel, KVyxDataType& dataType,
                        bool& noLabelFlagsOrArray) const;

    /// Same property (or both invalid).
    bool operator==(const KVyxProperty& other) const;
    bool operator!=(const KVyxProperty& other) const { return !(*this == other); }

private:
    friend struct vyx_detail::Access;
    KVyxProperty(vyx_detail::ObjectAnchor* anchor, int slot, int item);
    /// `Create` below slot `parent` (live) of `object` (not null).
    static KVyxProperty CreateChild(KVyxObject* object, int parent, const KVyxDataType& dataType,
                                    const char* name, const char* label, bool checkForDup,
                                    bool* wasFound);

    vyx_detail::ObjectAnchor* mAnchor;
    int mSlot;
    int mItem;
};
