// SPDX-License-Identifier: Apache-2.0
#include "assets/AssetProperty.h"

#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetObject.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"
#include "platform/WideString.h"
#include "vyx/KString.h"
#include "vyx/KVyxColor.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxURI.h"
#include "vyx/vyxVectorTemplate.h"

#include <climits>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace morvane::platform::assets {

namespace {

// The scene child that records switched-off connections.
constexpr const char* kConnectionEnabledName = "connectionEnabled";

// The list flag chooses the column. Kinds with the same type in both, such as Binary, Uri and
// Boolean, store the same way with or without the flag. An Enumeration list shares DTIntegerList
// with Integer, which is why one class can serve both kinds.
struct KindDataTypes {
    int kind;
    KVyxDataType single;
    KVyxDataType list;
};

// Scene data type of each kind, without and with the list flag. Scalars without the list flag
// depend on their count and are taken from the next table.
constexpr KindDataTypes kKindDataTypes[] = {
    {ValueKind::Binary, DTBlob, DTBlob},
    {ValueKind::String, DTString, DTStringList},
    {ValueKind::Text, DTString, DTStringList},
    {ValueKind::Uri, DTXRefUri, DTXRefUri},
    {ValueKind::Boolean, DTBool, DTBool},
    {ValueKind::Integer, DTInteger, DTIntegerList},
    {ValueKind::Scalar, KVyxDataType(), DTScalarList},
    {ValueKind::Color, DTColor4, DTColor4List},
    {ValueKind::Reference, DTReference, DTReference},
    {ValueKind::Enumeration, DTEnum, DTIntegerList},
    {ValueKind::Identifier, DTString, DTStringList},
    {ValueKind::AssetReference, DTReference, DTReference},
};

// Used in both directions: SceneDataTypeOf goes from count to type when a property is made,
// ScalarCount from type back to count when a property object is built on it.
struct ScalarShape {
    int count;
    KVyxDataType dataType;
};

// Scalars without the list flag: one double, a vector or a 4x4 matrix.
constexpr ScalarShape kScalarShapes[] = {
    {1, DTDouble}, {2, DTDouble2}, {3, DTDouble3}, {4, DTDouble4}, {16, DTDouble44},
};

// The code tells the scene how many doubles lie in the caller's buffer, so it must be derived from
// the same count that bounds the index. A count of 3 gives eVyxDouble3; counts without a case here
// are treated as a single double.
EVyxType ScalarCode(int count)
{
    switch (count) {
    case 2:
        return eVyxDouble2;
    case 3:
        return eVyxDouble3;
    case 4:
        return eVyxDouble4;
    case 16:
        return eVyxDouble4x4;
    default:
        return eVyxDouble;
    }
}

// The constructor derives m_list from this answer and not from the flag word, so a Uri or Binary
// property made with the list flag still counts as a non-list. A list type added to the kind table
// needs a case here too.
bool IsListType(const KVyxDataType& dataType)
{
    // Each list type has a value code of its own: the name is compared only on a code match.
    switch (dataType.GetType()) {
    case eVyxIntegerList:
        return dataType == DTIntegerList;
    case eVyxScalarList:
        return dataType == DTScalarList;
    case eVyxColor4List:
        return dataType == DTColor4List;
    case eVyxStringList:
        return dataType == DTStringList;
    default:
        return false;
    }
}

// Types outside the table, lists and non-scalars among them, give 1. DTDouble44 gives 16, the
// largest count, which is also the size of the buffers in ScalarProperty.
int ScalarCount(const KVyxDataType& dataType)
{
    for (const ScalarShape& shape : kScalarShapes) {
        if (shape.dataType.GetType() == dataType.GetType() && shape.dataType == dataType)
            return shape.count;
    }
    return 1;
}

template <typename T>
T Read(const KVyxProperty& scene, EVyxType code)
{
    // The result of Get is dropped here. Since the value starts out value-initialised, a Get that
    // writes nothing yields false, zero or an empty list; callers that must tell failure from such
    // a value check the scene property or call Get themselves.
    T value{};
    scene.Get(&value, code);
    return value;
}

// Replaces element `index` of a list, or appends when `index` equals the count.
template <typename List, typename Item>
bool PutListItem(List& list, int index, const Item& item)
{
    // With three elements, index 3 appends and index 1 replaces; an index outside both cases is
    // left to SetAt, whose answer is passed on. Callers work on a local list and write it back
    // only on true, so a refusal leaves the scene value as it was.
    if (index == list.GetCount()) {
        list.Add(item);
        return true;
    }
    return list.SetAt(index, item);
}

// Shrinking takes elements off the end, so those that remain keep their indices: going from 5 to 3
// removes index 4, then 3. The count must not be negative, because the first loop would then never
// end; the callers refuse such counts beforehand.
template <typename List>
void ResizeList(List& list, int count)
{
    while (list.GetCount() > count)
        list.RemoveAt(list.GetCount() - 1);
    // GetAt may return a reference, and decay turns that into the plain element type, so that a
    // neutral element can be constructed and appended.
    while (list.GetCount() < count)
        list.Add(typename std::decay<decltype(list.GetAt(0))>::type());
}

// ---- the typed properties ---------------------------------------------------------------------

// ---- the value views ---------------------------------------------------------------------------
//
// Each typed property hands out its value as an object of its own whose class has one base, the
// value interface: a checked cast of a value (`dynamic_cast<IScalarValue*>`) then needs no search
// through several bases. A view forwards to the property that owns it.

template <typename Owner>
class BooleanView final : public IBooleanValue {
public:
    // The owner passes itself while it is still being constructed, so the constructor may only
    // bind the reference and must not call the owner. The view is a member of that owner and lives
    // no longer than it does.
    explicit BooleanView(Owner& owner) : m_owner(owner) {}
    int getCount() const override { return m_owner.getCount(); }
    bool get(int index) const override { return m_owner.get(index); }
    bool set(bool value, int index) override { return m_owner.set(value, index); }

private:
    Owner& m_owner;
};

template <typename Owner>
class IntegerView final : public IIntegerValue {
public:
    explicit IntegerView(Owner& owner) : m_owner(owner) {}
    int getCount() const override { return m_owner.getCount(); }
    std::int32_t get(int index) const override { return m_owner.get(index); }
    bool set(std::int32_t value, int index) override { return m_owner.set(value, index); }

private:
    Owner& m_owner;
};

template <typename Owner>
class ScalarView final : public IScalarValue {
public:
    explicit ScalarView(Owner& owner) : m_owner(owner) {}
    int getCount() const override { return m_owner.getCount(); }
    double get(int index) const override { return m_owner.get(index); }
    bool set(double value, int index) override { return m_owner.set(value, index); }
    // The unit belongs to the whole property, not to an element, so it takes no index.
    std::int32_t getUnit() const override { return m_owner.getUnit(); }

private:
    Owner& m_owner;
};

template <typename Owner>
class ColorView final : public IColorValue {
public:
    explicit ColorView(Owner& owner) : m_owner(owner) {}
    int getCount() const override { return m_owner.getCount(); }
    bool get(double& red, double& green, double& blue, double& alpha, int index) const override
    {
        return m_owner.get(red, green, blue, alpha, index);
    }
    bool set(double red, double green, double blue, double alpha, int index) override
    {
        return m_owner.set(red, green, blue, alpha, index);
    }

private:
    Owner& m_owner;
};

template <typename Owner>
class StringView final : public IStringValue {
public:
    explicit StringView(Owner& owner) : m_owner(owner) {}
    int getCount() const override { return m_owner.getCount(); }
    bool get(UTF8String& text, int index) const override { return m_owner.get(text, index); }
    bool set(const UTF8String& text, int index) override { return m_owner.set(text, index); }

private:
    Owner& m_owner;
};

template <typename Owner>
class UriView final : public IUriValue {
public:
    explicit UriView(Owner& owner) : m_owner(owner) {}
    int getCount() const override { return m_owner.getCount(); }
    bool get(UTF8String& uri, int index) const override { return m_owner.get(uri, index); }
    bool get(WideString& uri, int index) const override { return m_owner.get(uri, index); }
    bool set(const UTF8String& uri, int index) override { return m_owner.set(uri, index); }
    bool set(const WideString& uri, int index) override { return m_owner.set(uri, index); }

private:
    Owner& m_owner;
};

template <typename Owner>
class BinaryView final : public IBinaryValue {
public:
    explicit BinaryView(Owner& owner) : m_owner(owner) {}
    int getCount() const override { return m_owner.getCount(); }
    std::size_t getSize(int index) const override { return m_owner.getSize(index); }
    const void* getData(int index) const override { return m_owner.getData(index); }
    bool set(const void* data, std::size_t size, int index) override
    {
        return m_owner.set(data, size, index);
    }

private:
    Owner& m_owner;
};

// Its base is the plain value interface, so a checked cast to one of the typed value interfaces
// gives null for a reference property.
template <typename Owner>
class ReferenceView final : public IValue {
public:
    explicit ReferenceView(Owner& owner) : m_owner(owner) {}
    int getCount() const override { return m_owner.getCount(); }

private:
    Owner& m_owner;
};

class BooleanProperty final : public AssetProperty {
public:
    using AssetProperty::AssetProperty;
    // The count follows the scene property: once that is no longer valid the value reports no
    // elements.
    int getCount() const { return m_scene.IsValid() ? 1 : 0; }
    bool get(int index) const
    {
        // False stands for a stored false as well as for an index other than 0, so a caller that
        // must tell them apart compares the index with getCount first.
        return index == 0 && Read<bool>(m_scene, eVyxBool);
    }
    bool set(bool value, int index)
    {
        return index == 0 && m_scene.Set(&value, eVyxBool, true);
    }
    bool resize(int) override { return false; }

protected:
    IValue* valueView() override { return &m_view; }

private:
    BooleanView<BooleanProperty> m_view{*this};
};

// Serves both Integer and Enumeration. A single enumeration is stored as DTEnum but read and
// written through the integer code, and an enumeration list is a plain integer list.
class IntegerProperty final : public AssetProperty {
public:
    using AssetProperty::AssetProperty;
    int getCount() const
    {
        if (m_list)
            return Read<vyxIntegerList>(m_scene, eVyxIntegerList).GetCount();
        return m_scene.IsValid() ? 1 : 0;
    }
    std::int32_t get(int index) const
    {
        if (m_list)
            return Read<vyxIntegerList>(m_scene, eVyxIntegerList).GetAt(index);
        return index == 0 ? Read<int>(m_scene, eVyxInt) : 0;
    }
    bool set(std::int32_t value, int index)
    {
        if (!m_list)
            return index == 0 && m_scene.Set(&value, eVyxInt, true);
        // A list is changed by reading it whole, editing the local one and writing it whole. The
        // conditions run from left to right, so an invalid scene property or a refused index stops
        // before the write.
        vyxIntegerList list = Read<vyxIntegerList>(m_scene, eVyxIntegerList);
        return m_scene.IsValid() && PutListItem(list, index, static_cast<int>(value)) &&
               m_scene.Set(&list, eVyxIntegerList, true);
    }
    bool resize(int count) override
    {
        // Single values have a fixed size. The check for a negative count is also what keeps
        // ResizeList from looping for ever.
        if (!m_list || count < 0)
            return false;
        vyxIntegerList list = Read<vyxIntegerList>(m_scene, eVyxIntegerList);
        ResizeList(list, count);
        return m_scene.Set(&list, eVyxIntegerList, true);
    }

protected:
    IValue* valueView() override { return &m_view; }

private:
    IntegerView<IntegerProperty> m_view{*this};

};

// Holds one of three forms: a list, one double, or a fixed group of 2, 3, 4 or 16 doubles. The
// form is settled when the object is built, through m_list and m_count, and the methods below
// branch on those two.
class ScalarProperty final : public AssetProperty {
public:
    using AssetProperty::AssetProperty;
    int getCount() const
    {
        if (m_list)
            return Read<vyxScalarList>(m_scene, eVyxScalarList).GetCount();
        // A fixed group counts its doubles, so a property of type DTDouble3 reports 3 although the
        // scene stores a single value.
        return m_scene.IsValid() ? m_count : 0;
    }
    double get(int index) const
    {
        if (m_list)
            return Read<vyxScalarList>(m_scene, eVyxScalarList).GetAt(index);
        // This range check also protects the buffer access below, since m_count is at most 16.
        if (index < 0 || index >= m_count)
            return 0.0;
        if (m_count == 1)
            return Read<double>(m_scene, eVyxDouble);
        double elements[16] = {};
        // The scene hands out a group only as a whole. For m_count 3 and index 2, the code
        // eVyxDouble3 fills the first three places and the last of them is returned.
        m_scene.Get(elements, ScalarCode(m_count));
        return elements[index];
    }
    bool set(double value, int index)
    {
        if (m_list) {
            vyxScalarList list = Read<vyxScalarList>(m_scene, eVyxScalarList);
            return m_scene.IsValid() && PutListItem(list, index, value) &&
                   m_scene.Set(&list, eVyxScalarList, true);
        }
        if (index < 0 || index >= m_count)
            return false;
        // A single double is written whole: there are no other elements to keep.
        if (m_count == 1)
            return m_scene.Set(&value, eVyxDouble, true);
        double elements[16] = {};
        // Set writes the whole group, so the other elements have to be read first. Setting index 1
        // of (1, 2, 3) to 9 writes (1, 9, 3). If the read fails nothing is written, as the zeros
        // in the buffer would replace the stored elements.
        if (!m_scene.Get(elements, ScalarCode(m_count)))
            return false;
        elements[index] = value;
        return m_scene.Set(elements, ScalarCode(m_count), true);
    }
    std::int32_t getUnit() const { return m_unit; }
    bool resize(int count) override
    {
        if (!m_list || count < 0)
            return false;
        vyxScalarList list = Read<vyxScalarList>(m_scene, eVyxScalarList);
        ResizeList(list, count);
        return m_scene.Set(&list, eVyxScalarList, true);
    }

protected:
    IValue* valueView() override { return &m_view; }

private:
    ScalarView<ScalarProperty> m_view{*this};

};

class ColorProperty final : public AssetProperty {
public:
    using AssetProperty::AssetProperty;
    // A colour is one element, whatever its four channels: a single colour counts 1, not 4.
    int getCount() const
    {
        if (m_list)
            return Read<vyxColor4List>(m_scene, eVyxColor4List).GetCount();
        return m_scene.IsValid() ? 1 : 0;
    }
    bool get(double& red, double& green, double& blue, double& alpha, int index) const
    {
        vyxDouble4 color;
        // The four outputs are assigned in every case, also when no colour was found, so a caller
        // must go by the returned value and not by the channels.
        bool found = false;
        if (m_list) {
            const vyxColor4List list = Read<vyxColor4List>(m_scene, eVyxColor4List);
            found = index >= 0 && index < list.GetCount();
            if (found)
                color = list.GetAt(index);
        } else if (index == 0) {
            // A single colour is read through the code for four doubles, the same one set uses to
            // write it. Another index reads nothing.
            found = m_scene.Get(&color, eVyxDouble4);
        }
        red = color[0];
        green = color[1];
        blue = color[2];
        alpha = color[3];
        return found;
    }
    bool set(double red, double green, double blue, double alpha, int index)
    {
        const vyxDouble4 color(red, green, blue, alpha);
        if (!m_list)
            return index == 0 && m_scene.Set(&color, eVyxDouble4, true);
        vyxColor4List list = Read<vyxColor4List>(m_scene, eVyxColor4List);
        return m_scene.IsValid() && PutListItem(list, index, color) &&
               m_scene.Set(&list, eVyxColor4List, true);
    }
    bool resize(int count) override
    {
        if (!m_list || count < 0)
            return false;
        vyxColor4List list = Read<vyxColor4List>(m_scene, eVyxColor4List);
        ResizeList(list, count);
        return m_scene.Set(&list, eVyxColor4List, true);
    }

protected:
    IValue* valueView() override { return &m_view; }

private:
    ColorView<ColorProperty> m_view{*this};

};

// Serves String, Text and Identifier, which share their scene types; the kind makes no difference
// to how the value is read or written here.
class StringProperty final : public AssetProperty {
public:
    using AssetProperty::AssetProperty;
    int getCount() const
    {
        if (m_list)
            return Read<vyxStringList>(m_scene, eVyxStringList).GetCount();
        return m_scene.IsValid() ? 1 : 0;
    }
    bool get(UTF8String& text, int index) const
    {
        if (m_list) {
            const vyxStringList list = Read<vyxStringList>(m_scene, eVyxStringList);
            text = list.GetAt(index).String();
            return index >= 0 && index < list.GetCount();
        }
        // For an index other than 0 the scene is not asked, and the text receives the string as it
        // was constructed; the returned value tells this from a stored empty text.
        KString value;
        const bool found = index == 0 && m_scene.Get(&value, eVyxString);
        text = value.String();
        return found;
    }
    bool set(const UTF8String& text, int index)
    {
        const KString value(text.string());
        if (!m_list)
            return index == 0 && m_scene.Set(&value, eVyxString, true);
        vyxStringList list = Read<vyxStringList>(m_scene, eVyxStringList);
        return m_scene.IsValid() && PutListItem(list, index, value) &&
               m_scene.Set(&list, eVyxStringList, true);
    }
    bool resize(int count) override
    {
        if (!m_list || count < 0)
            return false;
        vyxStringList list = Read<vyxStringList>(m_scene, eVyxStringList);
        ResizeList(list, count);
        return m_scene.Set(&list, eVyxStringList, true);
    }

protected:
    IValue* valueView() override { return &m_view; }

private:
    StringView<StringProperty> m_view{*this};

};

// One scene type holds one or many URIs, so the methods never look at m_list, and setting index 1
// or resizing works without the list flag.
class UriProperty final : public AssetProperty {
public:
    using AssetProperty::AssetProperty;
    int getCount() const
    {
        if (const vyxURI* stored = m_scene.GetURIValue()) return stored->GetCount();
        // When the scene property has no stored URI value to point at, the value is read through
        // the typed Get into a temporary instead.
        return Read<vyxURI>(m_scene, eVyxURI).GetCount();
    }
    bool get(UTF8String& uri, int index) const
    {
        // A stored URI list is read where it lies.
        if (const vyxURI* stored = m_scene.GetURIValue()) {
            // Copied straight into `uri`, whose room is reused: no text in between.
            const KString* text = stored->GetURIText(index);
            if (text != nullptr)
                uri = text->String();
            else
                uri = "";
            return text != nullptr;
        }
        const vyxURI uris = Read<vyxURI>(m_scene, eVyxURI);
        uri = uris.GetURI(index).String();
        return index >= 0 && index < uris.GetCount();
    }
    // Goes through the UTF-8 form, so both overloads agree on which index exists and on the text.
    // The output is assigned even when nothing is found.
    bool get(WideString& uri, int index) const
    {
        UTF8String text;
        const bool found = get(text, index);
        uri = WideString(text);
        return found;
    }
    bool set(const UTF8String& uri, int index)
    {
        const vyxURI uris = Read<vyxURI>(m_scene, eVyxURI);
        if (!m_scene.IsValid() || index < 0 || index > uris.GetCount())
            return false;
        // A new list is built with one entry exchanged. For the URIs a and b, index 0 gives (new,
        // b), index 2 gives (a, b, new), and index 3 was refused above.
        vyxURI changed;
        for (int i = 0; i < uris.GetCount(); ++i)
            changed.AddURI(i == index ? KString(uri.string()) : uris.GetURI(i));
        // The appending case: with the index equal to the count, the loop copied the old entries
        // without meeting it.
        if (index == uris.GetCount())
            changed.AddURI(KString(uri.string()));
        return m_scene.Set(&changed, eVyxURI, true);
    }
    bool set(const WideString& uri, int index) { return set(uri.toUTF8String(), index); }
    // Rebuilds the value from the first entries, so a smaller count cuts off the end and a count
    // of 0 stores a list without entries. Unlike the other kinds, this needs no list flag.
    bool resize(int count) override
    {
        if (count < 0 || !m_scene.IsValid())
            return false;
        const vyxURI uris = Read<vyxURI>(m_scene, eVyxURI);
        vyxURI changed;
        for (int i = 0; i < count; ++i)
            changed.AddURI(uris.GetURI(i));
        return m_scene.Set(&changed, eVyxURI, true);
    }

protected:
    IValue* valueView() override { return &m_view; }

private:
    UriView<UriProperty> m_view{*this};
};

// Reading takes two calls, getSize and getData, and each reads the value from the scene anew. A
// change of the value between them can make the size and the bytes disagree.
class BinaryProperty final : public AssetProperty {
public:
    using AssetProperty::AssetProperty;
    int getCount() const { return m_scene.IsValid() ? 1 : 0; }
    std::size_t getSize(int index) const
    {
        return index == 0 ? static_cast<std::size_t>(Read<vyxBlob>(m_scene, eVyxBlob).Size()) : 0;
    }
    const void* getData(int index) const
    {
        // The bytes handed out stay valid until the next getData or a change of the value.
        if (index != 0)
            return nullptr;
        const AssetObject* owner = this->owner();
        // The blob read here is a temporary, so the owner takes it over and keeps it alive for the
        // caller. An empty value gives null, just as a missing owner or a wrong index does.
        return owner != nullptr ? owner->keepBytes(*this, Read<vyxBlob>(m_scene, eVyxBlob)) : nullptr;
    }
    bool set(const void* data, std::size_t size, int index)
    {
        // Null data is accepted with size 0, which stores an empty value. The upper limit is there
        // because the blob takes its size as an int, and the conversion below would otherwise
        // change a larger one.
        if (index != 0 || (data == nullptr && size != 0) || size > static_cast<std::size_t>(INT_MAX))
            return false;
        const vyxBlob blob(data, static_cast<int>(size));
        return m_scene.Set(&blob, eVyxBlob, true);
    }
    bool resize(int) override { return false; }

protected:
    IValue* valueView() override { return &m_view; }

private:
    BinaryView<BinaryProperty> m_view{*this};
};

// Reference kinds carry connections only: a value without elements.
class ReferenceProperty final : public AssetProperty {
public:
    using AssetProperty::AssetProperty;
    // Stays 0 even while instances are connected; those are counted by getConnectedInstanceCount.
    int getCount() const { return 0; }
    bool resize(int) override { return false; }

protected:
    IValue* valueView() override { return &m_view; }

private:
    ReferenceView<ReferenceProperty> m_view{*this};
};

} // namespace

// Looks the kind up first, then the shape if it is a scalar without the list flag. Such a scalar
// of count 3 gives DTDouble3 and of count 5 gives a default-constructed type, meaning that no type
// fits; with the list flag, either count gives DTScalarList.
KVyxDataType SceneDataTypeOf(int kind, std::uint32_t flags, int count)
{
    const bool list = (flags & PropertyFlag::List) != 0;
    for (const KindDataTypes& row : kKindDataTypes) {
        if (row.kind != kind)
            continue;
        if (list || kind != ValueKind::Scalar)
            return list ? row.list : row.single;
        for (const ScalarShape& shape : kScalarShapes) {
            if (shape.count == count)
                return shape.dataType;
        }
        return KVyxDataType();
    }
    return KVyxDataType();
}

namespace {

// Constructs in memory the caller owns, so the result must not be deleted: its destructor has to
// be called directly, and the memory goes with the slot. A typed property that outgrows
// PropertySlot stops the build here.
template <typename Typed, typename... Arguments>
AssetProperty* Place(void* slot, const Arguments&... arguments)
{
    static_assert(sizeof(Typed) <= sizeof(PropertySlot) && alignof(Typed) <= alignof(PropertySlot),
                  "every typed property fits a property slot");
    return new (slot) Typed(arguments...);
}

// Builds in `where` the typed property of `kind` from `arguments` (those of one of
// `AssetProperty`'s constructors); null for a kind outside 1 to 12.
template <typename... Arguments>
AssetProperty* PlaceOfKind(void* where, int kind, const Arguments&... arguments)
{
    // This grouping must agree with the kind table. A class reads its value with fixed codes, so a
    // kind sent to a class that does not suit its scene type would read the wrong form.
    switch (kind) {
    case ValueKind::Binary:
        return Place<BinaryProperty>(where, arguments...);
    case ValueKind::String:
    case ValueKind::Text:
    case ValueKind::Identifier:
        return Place<StringProperty>(where, arguments...);
    case ValueKind::Uri:
        return Place<UriProperty>(where, arguments...);
    case ValueKind::Boolean:
        return Place<BooleanProperty>(where, arguments...);
    case ValueKind::Integer:
    case ValueKind::Enumeration:
        return Place<IntegerProperty>(where, arguments...);
    case ValueKind::Scalar:
        return Place<ScalarProperty>(where, arguments...);
    case ValueKind::Color:
        return Place<ColorProperty>(where, arguments...);
    case ValueKind::Reference:
    case ValueKind::AssetReference:
        return Place<ReferenceProperty>(where, arguments...);
    default:
        return nullptr;
    }
}

} // namespace

// Equal texts give the same address, and that address stays valid as the pool grows, because an
// unordered_set does not move its elements when it rehashes.
const std::string* InternPropertyName(const char* name, std::size_t length)
{
    // The texts are never destroyed while the process runs, so the views keyed on them stay valid;
    // the set is reached only when a property is made from its name, never by a copy.
    struct Pool {
        std::mutex mutex;
        std::unordered_set<std::string> texts;
    };
    static Pool pool;
    // Held through both the search and the insertion, so two threads that bring the same new name
    // end up with one text.
    const std::lock_guard<std::mutex> lock(pool.mutex);
    // For a text already in the pool, emplace adds nothing and returns the existing element. A
    // null name becomes the empty text, whatever length came with it.
    return &*pool.texts.emplace(name != nullptr ? name : "", name != nullptr ? length : 0).first;
}

AssetProperty* AssetProperty::Construct(PropertySlot& slot, const KVyxProperty& scene, int kind,
                                        std::int32_t unit, const std::string* name)
{
    // A caller that already has the pooled name passes it and avoids the lock and the search. A
    // pointer passed here is kept as it is, so it must stay valid as long as the property object.
    if (name == nullptr) {
        const std::string_view own = scene.GetNameView();
        if (!own.empty()) {
            name = InternPropertyName(own.data(), own.size());
        } else {
            // An item of a list has no name of its own to view: it is made from the list's.
            const KString sceneName = scene.GetName();
            name = InternPropertyName(sceneName.Buffer(), sceneName.String().size());
        }
    }
    // Only scalars carry a unit.
    return PlaceOfKind(slot.bytes, kind, scene, kind, kind == ValueKind::Scalar ? unit : 0, name);
}

// Makes the counterpart of a property for another object: kind, unit, name and shape come from the
// original, the scene property from the new owner. Null means that the kind is unknown or the
// owner has no scene property in that place, and the slot then holds no object.
AssetProperty* AssetProperty::ConstructCopy(PropertySlot& slot, const AssetObject& owner,
                                            const AssetProperty& original)
{
    // The address is passed, not the object, to choose the constructor that takes a pointer. The
    // new object thus gets a view bound to itself; copying the original as a whole would copy a
    // view that still refers to the original.
    AssetProperty* property = PlaceOfKind(slot.bytes, original.m_kind, &original);
    if (property != nullptr && !owner.GetPropertyInPlaceOf(original.m_scene, property->m_scene)) {
        // The object was placed in the slot, so its destructor is called by hand; the memory stays
        // with the caller.
        property->~AssetProperty();
        return nullptr;
    }
    return property;
}

// The only constructor that inspects the scene property. The other two take over the shape found
// here or kept by the caller, which spares copies the comparisons of data types.
AssetProperty::AssetProperty(const KVyxProperty& scene, int kind, std::int32_t unit,
                             const std::string* name)
    : m_scene(scene), m_name(name), m_unit(unit), m_kind(static_cast<std::uint8_t>(kind)),
      m_list(0), m_count(1)
{
    // The stored type decides the shape: DTDouble4 gives m_list 0 and m_count 4, while
    // DTScalarList gives m_list 1 and a count of 1 that the list branches do not use.
    const KVyxDataType dataType = scene.GetPropertyDataType();
    m_list = IsListType(dataType);
    m_count = static_cast<std::uint8_t>(ScalarCount(dataType));
}

// Differs from ConstructCopy in needing no original property object, just its shape, and in
// returning the new object whether or not the owner's lookup succeeds.
AssetProperty* AssetProperty::ConstructInPlaceOf(PropertySlot& slot, const AssetObject& owner,
                                                 const KVyxProperty& placeOf, const Shape& shape)
{
    AssetProperty* property = ConstructOfShape(slot, shape);
    if (property != nullptr)
        owner.GetPropertyInPlaceOf(placeOf, property->m_scene);
    return property;
}

// The result is not attached to a scene property yet; whoever calls this has to fill in m_scene
// before the value is used.
AssetProperty* AssetProperty::ConstructOfShape(PropertySlot& slot, const Shape& shape)
{
    return PlaceOfKind(slot.bytes, shape.kind, shape);
}

AssetProperty::AssetProperty(const Shape& shape)
    : m_name(shape.name), m_unit(shape.unit), m_kind(shape.kind), m_list(shape.list),
      m_count(shape.count)
{
}

// Leaves m_scene default-constructed on purpose: taking the original's would tie the copy to the
// other object's value.
AssetProperty::AssetProperty(const AssetProperty* like)
    : m_name(like->m_name), m_unit(like->m_unit), m_kind(like->m_kind), m_list(like->m_list), m_count(like->m_count)
{
}

AssetProperty::~AssetProperty() = default;

// The cast is unchecked and rests on the rule below. Callers test the result for null before using
// it.
AssetObject* AssetProperty::owner() const
{
    // Property objects are made only for scene properties of asset objects.
    return static_cast<AssetObject*>(m_scene.GetVyxObject());
}

// The pooled name outlives the scene property, so validity has to be tested here and cannot be
// told from m_name.
void AssetProperty::getName(UTF8String& name) const
{
    // A property whose scene property was destroyed has no name.
    if (m_scene.IsValid())
        name = *m_name;
    else
        name = "";
}

std::uint32_t AssetProperty::getFlags() const { return m_scene.GetCorvelPropFlags(); }

// A text kept for the selector wins; otherwise the label answers. With the label "Width" and a
// text "Breite" kept for the selector "de", asking for "de" gives "Breite" and asking for "fr"
// gives "Width".
void AssetProperty::getText(UTF8String& text, const UTF8String& selector) const
{
    if (!selector.isEmpty()) {
        const AssetObject* owner = this->owner();
        if (const std::string* own =
                owner != nullptr ? owner->selectorText(*this, selector.string()) : nullptr) {
            text = *own;
            return;
        }
    }
    if (const std::string* label = m_scene.GetLabelText()) {
        text = *label;
    } else if (!text.isEmpty()) {
        // Reached only when there is no label and the caller's text still holds something, which
        // must not be mistaken for an answer.
        static const std::string none;
        text = none;
    }
}

// Changes the unit code alone; the stored numbers are not converted. The code lives in the
// property object, not in the scene property.
bool AssetProperty::setUnit(std::int32_t unit)
{
    if (m_kind != ValueKind::Scalar)
        return false;
    m_unit = unit;
    return true;
}

// The empty selector stands for the scene label, the text that getText falls back on, so changing
// it shows for selectors without a text of their own. Without an owner, a text for another
// selector is not kept.
void AssetProperty::setText(const std::string& selector, const std::string& text)
{
    if (selector.empty())
        m_scene.SetLabel(text.c_str());
    else if (AssetObject* owner = this->owner())
        owner->setSelectorText(*this, selector, text);
}

// A missing child means enabled, and so does a child whose value cannot be read, since the result
// starts as true.
bool AssetProperty::isConnectionEnabled() const
{
    // Connections are switched off by a child: an object known to have none needs no lookup.
    if (const AssetObject* owner = this->owner(); owner != nullptr && owner->knownChildless())
        return true;
    const KVyxProperty child = m_scene.Find(kConnectionEnabledName);
    bool enabled = true;
    if (child.IsValid())
        child.Get(&enabled, eVyxBool);
    return enabled;
}

// Enabled is stored as the absence of the child, so switching back on destroys it and does not
// write true.
void AssetProperty::setConnectionEnabled(bool enabled)
{
    KVyxProperty child = m_scene.Find(kConnectionEnabledName);
    if (enabled) {
        if (child.IsValid())
            child.Destroy();
        return;
    }
    // An existing child is reused, so switching off twice does not add a second one. Its value is
    // written below in either case, because a child that was already there may hold true.
    if (!child.IsValid())
        child = KVyxProperty::Create(m_scene, DTBool, kConnectionEnabledName, "", true);
    const bool off = false;
    child.Set(&off, eVyxBool, true);
}

// Counts connected source objects of whatever type, in the same numbering getConnectedInstance
// uses. A caller that loops up to this count must therefore expect null for some indices.
int AssetProperty::getConnectedInstanceCount() const { return m_scene.GetSrcObjectCount(); }

IAssetInstance* AssetProperty::getConnectedInstance(int index) const
{
    AssetInstance* instance = AsAssetInstance(m_scene.GetSrcObject(index));
    if (instance == nullptr || instance->isRetired())
        return nullptr;
    // This reference is for the caller, who has to give it back. It is separate from the one the
    // connection holds.
    ++instance->m_references;
    return instance;
}

// Replaces what was connected before. A null instance just disconnects and still returns true; a
// refused one leaves the old connections untouched, as the checks come before the first change.
bool AssetProperty::connect(IAssetInstance* instance)
{
    AssetObject* owner = this->owner();
    // Nothing can be connected to a scene property that is gone.
    if (owner == nullptr || owner->isSealed() || !m_scene.IsValid())
        return false;
    AssetInstance* target = nullptr;
    if (instance != nullptr) {
        target = AsAssetInstance(instance);
        if (target == nullptr || target->isRetired() || target->library() != owner->library())
            return false;
        // This matters when the same instance is connected again: with the old connection holding
        // its last reference, the count goes 1, 2, 1 and does not touch 0.
        ++target->m_references; // the connection's own reference, taken before any is dropped
    }

    // The old instances are noted first, because they can no longer be listed through the scene
    // property once it is disconnected.
    std::vector<const AssetInstance*> dropped;
    const int count = m_scene.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        // Source objects that are not asset instances are disconnected as well, but hold no
        // reference to give back.
        if (const AssetInstance* old = AsAssetInstance(static_cast<const KVyxObject*>(m_scene.GetSrcObject(i))))
            dropped.push_back(old);
    }
    m_scene.DisconnectAllSrcObject();
    if (target != nullptr)
        m_scene.ConnectSrcObject(target, 0);

    // References are given back last, when the new connection is in place, so whatever the library
    // does on a last reference finds the property in its final state. An object detached from its
    // library skips this step.
    if (AssetLibrary* library = owner->library()) {
        for (const AssetInstance* old : dropped)
            library->dropReference(*old);
    }
    return true;
}

// Adds to the existing connections where connect replaces them. An instance already connected is
// refused, which keeps it at one connection and one reference per property.
bool AssetProperty::addConnection(AssetInstance* instance)
{
    const AssetObject* owner = this->owner();
    if (instance == nullptr || owner == nullptr || instance->isRetired() || owner->isSealed() ||
        instance->library() != owner->library() ||
        m_scene.IsConnectedSrcObject(instance))
        return false;
    // The reference is counted after the connection has succeeded, so a failure leaves nothing to
    // undo.
    if (!m_scene.ConnectSrcObject(instance, 0))
        return false;
    ++instance->m_references;
    return true;
}

} // namespace morvane::platform::assets
