// SPDX-License-Identifier: Apache-2.0
#include "asset_materialisation/AssetMaterializer.h"

#include "assets/AssetTypes.h"
#include "assets/IAssetInstance.h"
#include "assets/IProperty.h"
#include "assets/IPropertyIterator.h"
#include "assets/IValue.h"
#include "module_support/AssetReferences.h"
#include "module_support/CheckedView.h"
#include "platform/UTF8String.h"
#include "vyx/EVyxType.h"
#include "vyx/KString.h"
#include "vyx/KVyxColor.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxURI.h"
#include "vyx/vyxVectorTemplate.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <typeinfo>
#include <utility>

namespace quenasset_converters {

namespace {

using morvane::platform::assets::IBinaryValue;
using morvane::platform::assets::IBooleanValue;
using morvane::platform::assets::IColorValue;
using morvane::platform::assets::IIntegerValue;
using morvane::platform::assets::IProperty;
using morvane::platform::assets::IPropertyIterator;
using morvane::platform::assets::IScalarValue;
using morvane::platform::assets::IStringValue;
using morvane::platform::assets::IUriValue;
using morvane::platform::assets::IValue;
using morvane::platform::core::string::UTF8String;
namespace ValueKind = morvane::platform::assets::ValueKind;
namespace PropertyFlag = morvane::platform::assets::PropertyFlag;

/// Length units of the asset library and the SDK's names for them.
// clang-format off
constexpr std::pair<std::int32_t, const char*> kDistanceUnits[] = {
    {0x2001, "m"},
    {0x2009, "km"},
    {0x200c, "dm"},
    {0x200d, "cm"},
    {0x200e, "mm"},
    {0x2016, "inch"},
    {0x2017, "ft"},
    {0x201d, "yd"},
    {0x2021, "mile"},
};
// clang-format on

constexpr const char* kConnectionEnabledName = "connectionEnabled";

/// Creates the scene property `name` of `dataType` on `object` (an existing one of that name and
/// type is reused, as the SDK decides).
KVyxProperty CreateProperty(KVyxObject* object, const KVyxDataType& dataType,
                            const UTF8String& name) {
    return KVyxProperty::Create(object, dataType, name.value(), "", true, nullptr);
}

/// Creates the scene property and stores `value`, laid out as `type`.
template <typename T>
KVyxProperty CreateWithValue(KVyxObject* object, const KVyxDataType& dataType,
                             const UTF8String& name, const T& value, EVyxType type) {
    KVyxProperty property = CreateProperty(object, dataType, name);
    property.Set(&value, type, true);
    return property;
}

bool IsList(std::uint32_t flags) { return (flags & PropertyFlag::List) != 0; }

KString ToKString(const UTF8String& text) { return KString(text.string()); }

/// Element `index` of a string or URI value, read into a text the thread keeps from one read to
/// the next (emptied first, so that a value that gives nothing reads as the empty text).
template <typename Value>
const UTF8String& ReadElement(const Value& value, int index) {
    thread_local UTF8String element;
    element = "";
    value.get(element, index);
    return element;
}

KVyxProperty TransferBinary(KVyxObject* object, const UTF8String& name, const IBinaryValue& value) {
    const std::size_t size = value.getSize(0);
    const void* data = value.getData(0);
    // A block the SDK's blob cannot hold is not cut short: it is left empty.
    const vyxBlob blob(data,
                       size <= static_cast<std::size_t>(INT_MAX) ? static_cast<int>(size) : 0);
    return CreateWithValue(object, DTBlob, name, blob, eVyxBlob);
}

KVyxProperty TransferString(KVyxObject* object, const UTF8String& name, const IStringValue& value,
                            std::uint32_t flags) {
    if (IsList(flags)) {
        vyxStringList list;
        const int count = value.getCount();
        for (int index = 0; index < count; ++index)
            list.Add(ToKString(ReadElement(value, index)));
        return CreateWithValue(object, DTStringList, name, list, eVyxStringList);
    }
    // The property keeps a copy of the text: the thread's one text keeps its room.
    thread_local KString text;
    const UTF8String& element = ReadElement(value, 0);
    text.Assign(element.value(), element.string().size());
    return CreateWithValue(object, DTString, name, text, eVyxString);
}

KVyxProperty TransferUri(KVyxObject* object, const UTF8String& name, const IUriValue& value) {
    // The property keeps a copy of the list: the thread's one list, and its texts, keep their
    // room from one property to the next.
    thread_local vyxURI uri;
    const int count = value.getCount();
    uri.Resize(count);
    for (int index = 0; index < count; ++index) {
        const UTF8String& element = ReadElement(value, index);
        uri.SetURI(index, element.value(), element.string().size());
    }
    return CreateWithValue(object, DTXRefUri, name, uri, eVyxURI);
}

KVyxProperty TransferBoolean(KVyxObject* object, const UTF8String& name,
                             const IBooleanValue& value) {
    const bool element = value.get(0);
    return CreateWithValue(object, DTBool, name, element, eVyxBool);
}

/// Integers and enumerations: a list with the list bit, otherwise element 0 as `singleType`.
KVyxProperty TransferInteger(KVyxObject* object, const UTF8String& name, const IIntegerValue& value,
                             std::uint32_t flags, const KVyxDataType& singleType) {
    if (IsList(flags)) {
        vyxIntegerList list;
        const int count = value.getCount();
        for (int index = 0; index < count; ++index)
            list.Add(value.get(index));
        return CreateWithValue(object, DTIntegerList, name, list, eVyxIntegerList);
    }
    const std::int32_t element = value.get(0);
    return CreateWithValue(object, singleType, name, element, eVyxInt);
}

KVyxProperty TransferScalar(KVyxObject* object, const UTF8String& name, const IScalarValue& value,
                            std::uint32_t flags) {
    if (IsList(flags)) {
        vyxScalarList list;
        const int count = value.getCount();
        for (int index = 0; index < count; ++index)
            list.Add(value.get(index));
        return CreateWithValue(object, DTScalarList, name, list, eVyxScalarList);
    }

    const std::int32_t unit = value.getUnit();
    if (unit != 0) {
        const char* unitName = GetDistanceUnitName(unit);
        if ((flags & PropertyFlag::Distance) != 0 && unitName != nullptr) {
            const vyxDistance distance(value.get(0), unitName);
            return CreateWithValue(object, DTDistance, name, distance, eVyxDistance);
        }
        // Not a distance: the unit code travels as the second component.
        const vyxDouble2 withUnit(value.get(0), static_cast<double>(unit));
        return CreateWithValue(object, DTDouble2, name, withUnit, eVyxDouble2);
    }

    switch (value.getCount()) {
        case 3: {
            const vyxDouble3 vector(value.get(0), value.get(1), value.get(2));
            return CreateWithValue(object, DTDouble3, name, vector, eVyxDouble3);
        }
        case 4: {
            const vyxVectorTemplate4<double> vector(value.get(0), value.get(1), value.get(2),
                                                    value.get(3));
            return CreateWithValue(object, DTDouble4, name, vector, eVyxDouble4);
        }
        case 16: {
            vyxVectorTemplate4<vyxVectorTemplate4<double>> matrix;
            for (int index = 0; index < 16; ++index)
                matrix[index / 4][index % 4] = value.get(index);
            return CreateWithValue(object, DTDouble44, name, matrix, eVyxDouble4x4);
        }
        default: {
            const double element = value.get(0);
            return CreateWithValue(object, DTDouble, name, element, eVyxDouble);
        }
    }
}

KVyxProperty TransferColor(KVyxObject* object, const UTF8String& name, const IColorValue& value,
                           std::uint32_t flags) {
    if (IsList(flags)) {
        vyxColor4List list;
        const int count = value.getCount();
        for (int index = 0; index < count; ++index) {
            double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
            value.get(red, green, blue, alpha, index);
            list.Add(vyxVectorTemplate4<double>(red, green, blue, alpha));
        }
        return CreateWithValue(object, DTColor4List, name, list, eVyxColor4List);
    }
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
    value.get(red, green, blue, alpha, 0);
    return CreateWithValue(object, DTColor4, name, KVyxColor(red, green, blue, alpha), eVyxDouble4);
}

/// Creates the scene property for one asset property of a known kind and stores its value (a
/// reference property carries no value). Nothing, creating nothing, when the value is missing or
/// lacks the typed view of its kind: the property is then left out.
std::optional<KVyxProperty> ConvertValue(KVyxObject* object, const UTF8String& name, int kind,
                                         const IValue* value, std::uint32_t flags) {
    if (ValueKind::IsReference(kind))
        return CreateProperty(object, DTReference, name);
    switch (kind) {
        case ValueKind::Binary:
            if (const auto* typed = detail::CheckedView<const IBinaryValue>(value))
                return TransferBinary(object, name, *typed);
            break;
        case ValueKind::String:
        case ValueKind::Text:
        case ValueKind::Identifier:
            if (const auto* typed = detail::CheckedView<const IStringValue>(value))
                return TransferString(object, name, *typed, flags);
            break;
        case ValueKind::Uri:
            if (const auto* typed = detail::CheckedView<const IUriValue>(value))
                return TransferUri(object, name, *typed);
            break;
        case ValueKind::Boolean:
            if (const auto* typed = detail::CheckedView<const IBooleanValue>(value))
                return TransferBoolean(object, name, *typed);
            break;
        case ValueKind::Integer:
            if (const auto* typed = detail::CheckedView<const IIntegerValue>(value))
                return TransferInteger(object, name, *typed, flags, DTInteger);
            break;
        case ValueKind::Enumeration:
            if (const auto* typed = detail::CheckedView<const IIntegerValue>(value))
                return TransferInteger(object, name, *typed, flags, DTEnum);
            break;
        case ValueKind::Scalar:
            if (const auto* typed = detail::CheckedView<const IScalarValue>(value))
                return TransferScalar(object, name, *typed, flags);
            break;
        case ValueKind::Color:
            if (const auto* typed = detail::CheckedView<const IColorValue>(value))
                return TransferColor(object, name, *typed, flags);
            break;
        default:
            break;
    }
    return std::nullopt;
}

/// Gives a property iterator back to its instance when the scope ends, also on an exception.
class IteratorReference {
public:
    IteratorReference(const IAssetInstance& instance, IPropertyIterator* iterator)
        : m_instance(instance), m_iterator(iterator) {}
    IteratorReference(const IteratorReference&) = delete;
    IteratorReference& operator=(const IteratorReference&) = delete;
    ~IteratorReference() {
        if (m_iterator)
            m_instance.releasePropertyIterator(m_iterator);
    }
    IPropertyIterator* get() const { return m_iterator; }

private:
    const IAssetInstance& m_instance;
    IPropertyIterator* m_iterator;
};

/// One asset instance whose scene object is being filled: how far its property walk has got.
struct TransferFrame {
    TransferFrame(IAssetInstance& source, KVyxObject& target, bool marks)
        : instance(source),
          object(target),
          marksAssetType(marks),
          iterator(source, source.createPropertyIterator(0)) {}
    TransferFrame(const TransferFrame&) = delete;
    TransferFrame& operator=(const TransferFrame&) = delete;

    IAssetInstance& instance;
    KVyxObject& object;
    /// The object gets the "assettype" property once filled.
    bool marksAssetType;
    IteratorReference iterator;
    /// The iterator's current property has been handled (the next round advances it).
    bool started = false;
    /// The asset property being handled and its working property (none when it was left out).
    const IProperty* assetProperty = nullptr;
    std::optional<KVyxProperty> working;
    /// Its connected assets: how many, and the index of the next one.
    int connectedCount = 0;
    int nextConnected = 0;
    /// The connected asset whose new object is being filled one level down, and that object,
    /// connected to the working property once it is complete.
    InstanceReference pending;
    KVyxObject* pendingObject = nullptr;
};

/// Steps a to h for the iterator's current property of `frame`: the working property with its
/// value, flags, text flag and "connectionEnabled" child, and the count of connected assets.
/// A property of an unknown kind, or whose value lacks its typed view, has no working property
/// and no connected assets are materialised for it.
void BeginProperty(TransferFrame& frame) {
    frame.working.reset();
    frame.connectedCount = 0;
    frame.nextConnected = 0;
    const IProperty* assetProperty = frame.iterator.get()->current();
    frame.assetProperty = assetProperty;
    if (assetProperty == nullptr)
        return;

    // The name is needed only while the working property is made: one text per thread keeps
    // its room from one property to the next.
    thread_local UTF8String name;
    name = "";
    assetProperty->getName(name);
    const IValue* value = assetProperty->getValue();
    const int kind = assetProperty->getType();
    if (!ValueKind::IsKnown(kind))
        return;

    const std::uint32_t flags = assetProperty->getFlags();
    frame.working = ConvertValue(&frame.object, name, kind, value, flags);
    if (!frame.working)
        return;
    // The working property; the SDK may have refused it (an invalid handle), and then the
    // steps below change nothing on the object.
    KVyxProperty& property = *frame.working;

    property.SetCorvelPropFlags(flags);

    thread_local UTF8String text;
    text = "";
    assetProperty->getText(text, UTF8String());
    if ((flags & PropertyFlag::Labelled) != 0 && !text.isEmpty())
        property.ModifyFlag(KVyxPropertyFlags::eHasText, true);

    if (!assetProperty->isConnectionEnabled()) {
        KVyxProperty enabled =
            KVyxProperty::Create(property, DTBool, kConnectionEnabledName, "", true, nullptr);
        const bool off = false;
        enabled.Set(&off, eVyxBool, true);
    }

    frame.connectedCount = assetProperty->getConnectedInstanceCount();
}

/// The path of frames a walk uses: the thread's own one, reused, or one of the walk's own when
/// a walk is already running on the thread. Whatever the walk leaves on it is dropped when the
/// lease ends, also on an exception.
class PathLease {
public:
    PathLease() {
        if (!tPathInUse) {
            tPathInUse = true;
            m_path = &tPath;
        } else {
            m_own.emplace();
            m_path = &*m_own;
        }
    }
    PathLease(const PathLease&) = delete;
    PathLease& operator=(const PathLease&) = delete;
    ~PathLease() {
        if (m_own)
            return;
        tPath.clear();
        tPathInUse = false;
    }
    std::deque<TransferFrame>& path() { return *m_path; }

private:
    static thread_local std::deque<TransferFrame> tPath;
    static thread_local bool tPathInUse;
    std::deque<TransferFrame>* m_path = nullptr;
    std::optional<std::deque<TransferFrame>> m_own;
};

thread_local std::deque<TransferFrame> PathLease::tPath;
thread_local bool PathLease::tPathInUse = false;

}  // namespace

const char* GetDistanceUnitName(std::int32_t unitCode) {
    static const std::map<std::int32_t, const char*> table(std::begin(kDistanceUnits),
                                                           std::end(kDistanceUnits));
    const auto found = table.find(unitCode);
    return found != table.end() ? found->second : nullptr;
}

void AssetMaterializer::TransferProperties(IAssetInstance* instance, KVyxObject* object,
                                           KVyxSdkManager* manager) {
    if (instance == nullptr || object == nullptr)
        return;
    Materialise(*instance, *object, manager);
}

void AssetMaterializer::Materialise(IAssetInstance& instance, KVyxObject& object,
                                    KVyxSdkManager* manager) {
    // The path from `instance` down to the connected asset being filled. Frames are added and
    // removed at the back only, so a frame stays where it is while frames below it come and go.
    // The thread's walks take turns with one path, keeping its room from one walk to the next.
    PathLease lease;
    std::deque<TransferFrame>& path = lease.path();
    path.emplace_back(instance, object, false);

    while (!path.empty()) {
        TransferFrame& frame = path.back();

        // The connected asset filled one level down is complete: connect its object.
        if (frame.pendingObject != nullptr) {
            frame.working->ConnectSrcObject(frame.pendingObject, 0);
            frame.pendingObject = nullptr;
            frame.pending.reset();
        }

        // The next connected asset whose object is new, handling the others on the way.
        TransferFrame* below = nullptr;
        while (below == nullptr) {
            if (frame.working && frame.nextConnected < frame.connectedCount) {
                InstanceReference connected;
                connected.reset(frame.assetProperty->getConnectedInstance(frame.nextConnected++));
                if (connected.get() == nullptr)
                    continue;
                bool made = false;
                bool marksAssetType = false;
                KVyxObject* source =
                    FindOrMakeObject(*connected.get(), manager, made, marksAssetType);
                if (made) {
                    // The reference now lives in the frame until the object is complete.
                    frame.pending.reset(connected.detach());
                    frame.pendingObject = source;
                    below = &path.emplace_back(*frame.pending.get(), *source, marksAssetType);
                    break;
                }
                if (source != nullptr)
                    frame.working->ConnectSrcObject(source, 0);
                continue;
            }

            // The next property of the instance.
            IPropertyIterator* iterator = frame.iterator.get();
            if (iterator == nullptr)
                break;
            if (frame.started)
                iterator->next();
            frame.started = true;
            if (!iterator->isValid())
                break;
            BeginProperty(frame);
        }
        if (below != nullptr)
            continue;

        // Every property is done: give the iterator back, then mark the asset type.
        KVyxObject& filled = frame.object;
        const bool marksAssetType = frame.marksAssetType;
        path.pop_back();
        if (marksAssetType)
            AddAssetTypeProperty(filled);
    }
}

}  // namespace quenasset_converters
