// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/HostExport.h"
#include "vyx/EVyxType.h"
#include "vyx/KString.h"
#include "vyx/vyxTypeTraits.h"

class KVyxLayerContainer;
class KVyxSurfaceMaterial;

/// An untyped view of a layer element's array (its direct array or its index array).
class QUENASSET_HOST_API KVyxLayerElementArray {
public:
    virtual ~KVyxLayerElementArray() = default;

    /// Number of items.
    virtual int GetCount() const = 0;
    /// Resizes to `count` items (new ones default-valued: 0 or null); a negative count gives 0.
    virtual void SetCount(int count) = 0;
    /// Removes every item.
    virtual void Clear() = 0;
    /// Writes item `index` from `value` whose layout is given by `valueType` (converted as
    /// `KVyxProperty::Set` converts; pointer arrays take code 20 with the address of a pointer).
    /// False outside the array, for a null `value` or a type that does not convert.
    virtual bool SetAt(int index, const void* value, EVyxType valueType) = 0;
    /// Same, with the type code as a plain number.
    bool SetAt(int index, const void* value, int valueType) {
        return SetAt(index, value, static_cast<EVyxType>(valueType));
    }
    /// Reads item `index` into `value` (layout `valueType`); false outside the array or on a
    /// type mismatch.
    virtual bool GetAt(int index, void* value, EVyxType valueType) const = 0;
    bool GetAt(int index, void* value, int valueType) const {
        return GetAt(index, value, static_cast<EVyxType>(valueType));
    }
};

/// A typed layer element array.
template <typename T>
class KVyxLayerElementArrayTemplate : public KVyxLayerElementArray {
public:
    int GetCount() const override { return static_cast<int>(mItems.size()); }
    void SetCount(int count) override { mItems.resize(count > 0 ? static_cast<size_t>(count) : 0); }
    void Clear() override { mItems.clear(); }
    bool SetAt(int index, const void* value, EVyxType valueType) override {
        if (index < 0 || index >= GetCount() || value == nullptr) return false;
        if constexpr (std::is_pointer<T>::value) {
            if (valueType != eVyxReference) return false;
            std::memcpy(&mItems[static_cast<size_t>(index)], value, sizeof(T));
            return true;
        } else {
            return vyxConvertValue(valueType, value, vyxTypeOf<T>::value,
                                   &mItems[static_cast<size_t>(index)]);
        }
    }
    bool GetAt(int index, void* value, EVyxType valueType) const override {
        if (index < 0 || index >= GetCount() || value == nullptr) return false;
        if constexpr (std::is_pointer<T>::value) {
            if (valueType != eVyxReference) return false;
            std::memcpy(value, &mItems[static_cast<size_t>(index)], sizeof(T));
            return true;
        } else {
            return vyxConvertValue(vyxTypeOf<T>::value, &mItems[static_cast<size_t>(index)],
                                   valueType, value);
        }
    }
    using KVyxLayerElementArray::GetAt;
    using KVyxLayerElementArray::SetAt;

    /// Item `index`, or a default value outside the array.
    T GetAt(int index) const {
        return index >= 0 && index < GetCount() ? mItems[static_cast<size_t>(index)] : T();
    }
    /// Writes item `index`; false outside the array.
    bool SetAt(int index, const T& value) {
        if (index < 0 || index >= GetCount()) return false;
        mItems[static_cast<size_t>(index)] = value;
        return true;
    }
    /// Appends an item; returns its index.
    int Add(const T& value) {
        mItems.push_back(value);
        return GetCount() - 1;
    }

private:
    std::vector<T> mItems;
};

/// A per-layer set of values of a mesh (materials, normals, ...): how values map onto the
/// geometry, how they are referenced, a direct array and an index array.
class QUENASSET_HOST_API KVyxLayerElement {
public:
    /// How the values map onto the geometry.
    enum EMappingMode : int {
        eNone = 0,
        eByControlPoint = 1,
        eByPolygonVertex = 2,
        eByPolygon = 3,
        eByEdge = 4,
        eAllSame = 5  ///< one value for the whole geometry
    };
    /// How the values are referenced.
    enum EReferenceMode : int {
        eDirect = 0,        ///< the direct array holds one value per mapped element
        eIndex = 1,         ///< the index array alone
        eIndexToDirect = 2  ///< the index array points into the direct array (or the node's list)
    };

    virtual ~KVyxLayerElement() = default;
    KVyxLayerElement(const KVyxLayerElement&) = delete;
    KVyxLayerElement& operator=(const KVyxLayerElement&) = delete;

    EMappingMode GetMappingMode() const { return mMappingMode; }
    void SetMappingMode(EMappingMode mode) { mMappingMode = mode; }
    EReferenceMode GetReferenceMode() const { return mReferenceMode; }
    void SetReferenceMode(EReferenceMode mode) { mReferenceMode = mode; }
    /// Name given at creation.
    const char* GetName() const { return mName.Buffer(); }
    void SetName(const char* name) { mName = KString(name); }
    /// The layer container that owns the element (null once it is gone).
    KVyxLayerContainer* GetOwner() const { return mOwner; }

protected:
    KVyxLayerElement(KVyxLayerContainer* owner, const char* name) : mOwner(owner), mName(name) {}

private:
    friend class KVyxLayerContainer;
    KVyxLayerContainer* mOwner;
    KString mName;
    EMappingMode mMappingMode = eNone;
    EReferenceMode mReferenceMode = eDirect;
};

/// A layer element whose direct array holds values of type `T`.
template <typename T>
class KVyxLayerElementTemplate : public KVyxLayerElement {
public:
    /// The direct array.
    KVyxLayerElementArrayTemplate<T>& GetDirectArray() { return mDirect; }
    const KVyxLayerElementArrayTemplate<T>& GetDirectArray() const { return mDirect; }
    /// The index array (32-bit integers).
    KVyxLayerElementArrayTemplate<int>& GetIndexArray() { return mIndex; }
    const KVyxLayerElementArrayTemplate<int>& GetIndexArray() const { return mIndex; }
    /// Empties both arrays (modes stay as they are).
    void Clear() {
        mDirect.Clear();
        mIndex.Clear();
    }

protected:
    KVyxLayerElementTemplate(KVyxLayerContainer* owner, const char* name)
        : KVyxLayerElement(owner, name) {}

private:
    KVyxLayerElementArrayTemplate<T> mDirect;
    KVyxLayerElementArrayTemplate<int> mIndex;
};

/// The material element of a layer: with reference mode eIndexToDirect its index array points
/// into the node's material list (`KVyxNode::GetMaterial`); its direct array is not used.
class QUENASSET_HOST_API KVyxLayerElementMaterial
    : public KVyxLayerElementTemplate<KVyxSurfaceMaterial*> {
public:
    /// A new element owned by `owner` (freed with it), not yet installed on any layer (see
    /// `KVyxLayer::SetMaterials`). Null for a null owner. `name` null gives "".
    static KVyxLayerElementMaterial* Create(KVyxLayerContainer* owner, const char* name);

private:
    KVyxLayerElementMaterial(KVyxLayerContainer* owner, const char* name)
        : KVyxLayerElementTemplate<KVyxSurfaceMaterial*>(owner, name) {}
};
