// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationSteps.h"

#include "assets/IAssetDefinition.h"
#include "module_support/CheckedView.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetLibraryManager.h"
#include "assets/IPathResolver.h"
#include "assets/IProperty.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace quenasset_converters {
namespace detail {

namespace assets = morvane::platform::assets;
using morvane::platform::core::string::UTF8String;

namespace {

/// The source property `name` (read side), or null.
const assets::IProperty* SourceProperty(const IAssetInstance& source, const char* name) {
    return source.getProperty(LookupName(name));
}

/// The Generic property `name` (write side) when it exists with value kind `kind`, or null.
assets::IProperty* GenericPropertyOfKind(IAssetInstance& generic, const char* name, int kind) {
    assets::IProperty* property = generic.getProperty(LookupName(name));
    if (property == nullptr || property->getType() != kind) return nullptr;
    return property;
}

/// The typed view `Value` of `property`'s value (read side), or null (also for a null property).
template <typename Value>
const Value* ValueOf(const assets::IProperty* property) {
    if (property == nullptr) return nullptr;
    return CheckedView<const Value>(property->getValue());
}

/// The typed view `Value` of the source property `name`'s value, or null.
template <typename Value>
const Value* SourceValue(const IAssetInstance& source, const char* name) {
    return ValueOf<Value>(SourceProperty(source, name));
}

/// `ReadColor` of a source property already looked up (null: none).
Color ReadColorOf(const assets::IProperty* property) {
    Color color;
    if (const auto* value = ValueOf<assets::IColorValue>(property)) {
        value->get(color.red, color.green, color.blue, color.alpha, 0);
    }
    return color;
}

/// `TakeTexture` of a source property already looked up (null: none).
TakenTexture TakeTextureOf(const assets::IProperty* property) {
    TakenTexture taken;
    if (property != nullptr) {
        taken.texture = InstanceRef(property->getConnectedInstance(0));
        taken.enabled = property->isConnectionEnabled();
    }
    return taken;
}

/// The typed view `Value` of the write-side value of `property`, or null.
template <typename Value>
Value* WritableValue(assets::IProperty& property) {
    return CheckedView<Value>(property.getValue());
}

/// The names of the colour-by-object flags.
constexpr const char* kColorByObjectSuffix = "color_by_object";
constexpr const char* kGenericColorByObject = "color_by_object";
/// The image of a bitmap texture.
constexpr const char* kBitmapImageProperty = "unifiedbitmap_Bitmap";
/// The diffuse colour or texture of the Generic schema.
constexpr const char* kGenericDiffuse = "generic_diffuse";

/// The slot of a text's address in a table of 2^`bits` slots.
std::size_t SlotOf(const char* text, int bits) {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
    return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

template <typename Entry, int Bits>
Entry* MakeThreadTable(Entry*& table);

/// This thread's table of 2^`Bits` `Entry`s, made when the thread first asks and destroyed when
/// it ends. The table is reached through a plain per-thread pointer, which asks for no set-up
/// check on every call.
template <typename Entry, int Bits>
Entry* ThreadTable() {
    thread_local Entry* table = nullptr;
    if (table != nullptr) return table;
    return MakeThreadTable<Entry, Bits>(table);
}

/// Makes this thread's table for `ThreadTable` once (`table` is its per-thread pointer).
template <typename Entry, int Bits>
[[gnu::noinline]] Entry* MakeThreadTable(Entry*& table) {
    struct Owner {
        std::unique_ptr<Entry[]> entries;
        Entry** reference = nullptr;
        ~Owner() {
            if (reference != nullptr) *reference = nullptr;
        }
    };
    thread_local Owner owner;
    owner.entries.reset(new Entry[std::size_t{1} << Bits]);
    owner.reference = &table;
    table = owner.entries.get();
    return table;
}

/// A text made for a name, by the name's address (`LookupName`).
struct Entry {
    const char* key = nullptr;
    // The bytes of `text` (they stay in place until `text` is assigned again).
    const char* bytes = "";
    UTF8String text;
};
/// Room for the names of every schema's steps (some hundreds) with few sharing a slot.
constexpr int kNameBits = 12;

/// Makes `entry` hold a copy of `name` (kept apart from `LookupName`, which seldom needs it).
[[gnu::noinline]] const UTF8String& Remember(Entry& entry, const char* name) {
    entry.text = name;
    entry.bytes = entry.text.value();
    entry.key = name;
    return entry.text;
}

/// "<prefix>_color_by_object" made for a prefix, by the prefix's address.
struct Built {
    const char* prefix = nullptr;
    std::string prefixBytes;
    UTF8String name;
};
/// Room for the prefixes of every schema with few sharing a slot.
constexpr int kPrefixBits = 8;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared functions
// ---------------------------------------------------------------------------------------------

const UTF8String& LookupName(const char* name) {
    // The steps name their properties with constant texts, each read many times per translation:
    // the text last made for a name's address is handed out again while it still holds the same
    // bytes (a changed or unseen name is copied as before).
    if (name == nullptr) {
        static const UTF8String empty;
        return empty;
    }
    Entry& entry = ThreadTable<Entry, kNameBits>()[SlotOf(name, kNameBits)];
    if (entry.key == name && std::strcmp(entry.bytes, name) == 0) return entry.text;
    return Remember(entry, name);
}

IAssetInstance* CreateSchemaInstance(const IAssetLibrary& library, const char* schemaName) {
    // The list and the definition are given back on every path, an exception from the library
    // included.
    const DefinitionListReference definitions(library,
                                              library.findDefinitions(UTF8String(schemaName)));
    // A missing list is an empty one; only the first definition of the name is tried.
    if (definitions.empty()) return nullptr;
    const DefinitionReference definition(definitions.get()->next());
    if (!definition) return nullptr;
    return library.createInstance(definition.get());
}

InstanceRef CreateGenericInstance(const IAssetLibrary& library) {
    return InstanceRef(CreateSchemaInstance(library, "Generic"));
}

void CopyColorByObject(const char* prefix, const IAssetInstance& source, IAssetInstance& generic) {
    // "<prefix>_color_by_object", built once per prefix (the schemas' prefixes are constant
    // texts) in texts kept per thread, and built again when the prefix's bytes changed.
    const char* const prefixText = prefix != nullptr ? prefix : "";
    Built& entry = ThreadTable<Built, kPrefixBits>()[SlotOf(prefixText, kPrefixBits)];
    if (entry.prefix != prefixText || std::strcmp(entry.prefixBytes.c_str(), prefixText) != 0) {
        entry.prefix = prefixText;
        entry.prefixBytes = prefixText;
        entry.name = prefixText;
        entry.name.concat("_");
        entry.name.concat(kColorByObjectSuffix);
    }
    const UTF8String& sourceName = entry.name;

    const assets::IProperty* sourceProperty = source.getProperty(sourceName);
    if (sourceProperty == nullptr) return;
    const assets::IValue* sourceValue = sourceProperty->getValue();
    if (sourceValue == nullptr) return;

    // Both sides are read through the read-side operations; the library lets that value be set.
    const IAssetInstance& genericView = generic;
    const assets::IProperty* genericProperty =
        genericView.getProperty(LookupName(kGenericColorByObject));
    if (genericProperty == nullptr) return;
    assets::IValue* genericValue = genericProperty->getValue();
    if (genericValue == nullptr) return;

    // The source flag is read as a boolean whatever its kind: an integer flag is true when it is
    // not 0, and a value of any other view reads as false.
    bool flag = false;
    if (const auto* boolean = CheckedView<const assets::IBooleanValue>(sourceValue)) {
        flag = boolean->get(0);
    } else if (const auto* integer = CheckedView<const assets::IIntegerValue>(sourceValue)) {
        flag = integer->get(0) != 0;
    }

    switch (genericProperty->getType()) {
    case assets::ValueKind::Boolean:
        if (auto* target = CheckedView<assets::IBooleanValue>(genericValue)) target->set(flag, 0);
        break;
    case assets::ValueKind::Integer:
        if (auto* target = CheckedView<assets::IIntegerValue>(genericValue)) {
            target->set(flag ? 1 : 0, 0);
        }
        break;
    default:
        break;
    }
}

bool ResolveUriProperty(const IAssetInstance& source, const char* propertyName, WideString& path) {
    const assets::IProperty* property = SourceProperty(source, propertyName);
    if (property == nullptr || property->getType() != assets::ValueKind::Uri) return false;

    WideString uri;
    if (const auto* value = CheckedView<const assets::IUriValue>(property->getValue())) {
        value->get(uri, 0);
    }
    assets::IAssetLibraryManager* manager = assets::GetIAssetLibraryManager();
    if (manager == nullptr) return false;
    assets::IPathResolver* resolver = manager->getPathResolver();
    if (resolver == nullptr) return false;
    return resolver->resolve(uri, path);
}

IAssetInstance* CreateBitmapTexture(const IAssetLibrary& library, WideString path) {
    IAssetInstance* bitmap = CreateSchemaInstance(library, "UnifiedBitmap");
    if (bitmap == nullptr) return nullptr;
    if (assets::IProperty* image = bitmap->getProperty(LookupName(kBitmapImageProperty))) {
        if (auto* value = CheckedView<assets::IUriValue>(image->getValue())) value->set(path, 0);
    }
    return bitmap;
}

// ---------------------------------------------------------------------------------------------
// Reading the source
// ---------------------------------------------------------------------------------------------

bool HasPropertyOfKind(const IAssetInstance& source, const char* name, int kind) {
    const assets::IProperty* property = SourceProperty(source, name);
    return property != nullptr && property->getType() == kind;
}

std::int32_t ReadInteger(const IAssetInstance& source, const char* name) {
    const auto* value = SourceValue<assets::IIntegerValue>(source, name);
    return value != nullptr ? value->get(0) : 0;
}

double ReadScalarUnnarrowed(const IAssetInstance& source, const char* name) {
    const auto* value = SourceValue<assets::IScalarValue>(source, name);
    return value != nullptr ? value->get(0) : 0.0;
}

float ReadScalar(const IAssetInstance& source, const char* name) {
    return static_cast<float>(ReadScalarUnnarrowed(source, name));
}

bool ReadBoolean(const IAssetInstance& source, const char* name) {
    const auto* value = SourceValue<assets::IBooleanValue>(source, name);
    return value != nullptr && value->get(0);
}

Color ReadColor(const IAssetInstance& source, const char* name) {
    return ReadColorOf(SourceProperty(source, name));
}

float ReadGuardedScalar(const IAssetInstance& source, const char* name) {
    const assets::IProperty* property = SourceProperty(source, name);
    if (property == nullptr || property->getType() != assets::ValueKind::Scalar) return 0.0f;
    const auto* value = ValueOf<assets::IScalarValue>(property);
    return value != nullptr ? static_cast<float>(value->get(0)) : 0.0f;
}

bool ReadGuardedBoolean(const IAssetInstance& source, const char* name) {
    const assets::IProperty* property = SourceProperty(source, name);
    if (property == nullptr || property->getType() != assets::ValueKind::Boolean) return false;
    const auto* value = ValueOf<assets::IBooleanValue>(property);
    return value != nullptr && value->get(0);
}

TakenTexture TakeTexture(const IAssetInstance& source, const char* name) {
    return TakeTextureOf(SourceProperty(source, name));
}

// ---------------------------------------------------------------------------------------------
// Writing the Generic instance
// ---------------------------------------------------------------------------------------------

void SetScalar(IAssetInstance& generic, const char* name, double value) {
    if (auto* property = GenericPropertyOfKind(generic, name, assets::ValueKind::Scalar)) {
        if (auto* target = WritableValue<assets::IScalarValue>(*property)) target->set(value, 0);
    }
}

void SetInteger(IAssetInstance& generic, const char* name, std::int32_t value) {
    if (auto* property = GenericPropertyOfKind(generic, name, assets::ValueKind::Integer)) {
        if (auto* target = WritableValue<assets::IIntegerValue>(*property)) target->set(value, 0);
    }
}

void SetBoolean(IAssetInstance& generic, const char* name, bool value) {
    if (auto* property = GenericPropertyOfKind(generic, name, assets::ValueKind::Boolean)) {
        if (auto* target = WritableValue<assets::IBooleanValue>(*property)) target->set(value, 0);
    }
}

void SetColor(IAssetInstance& generic, const char* name, const Color& color) {
    if (auto* property = GenericPropertyOfKind(generic, name, assets::ValueKind::Color)) {
        if (auto* target = WritableValue<assets::IColorValue>(*property)) {
            target->set(color.red, color.green, color.blue, color.alpha, 0);
        }
    }
}

void ConnectCopy(IAssetInstance& generic, const char* name, const IAssetInstance* texture,
                 bool enabled) {
    assets::IProperty* property = generic.getProperty(LookupName(name));
    if (property == nullptr || texture == nullptr) return;
    // Only the copy is connected; the property keeps its own reference on it.
    InstanceRef copy(texture->clone());
    if (!copy) return;
    property->connect(copy.get());
    property->setConnectionEnabled(enabled);
    copy.reset();
}

void ConnectTexture(IAssetInstance& generic, const char* name, IAssetInstance* texture,
                    bool enabled) {
    if (texture == nullptr) return;
    assets::IProperty* property = generic.getProperty(LookupName(name));
    if (property == nullptr) return;
    property->connect(texture);
    property->setConnectionEnabled(enabled);
}

ColorOrTextureState TakeColorOrTexture(const IAssetInstance& source, const char* sourceName) {
    ColorOrTextureState state;
    // One lookup serves the texture, the kind test and the colour.
    const assets::IProperty* property = SourceProperty(source, sourceName);
    state.taken = TakeTextureOf(property);
    if ((!state.taken.texture || !state.taken.enabled) && property != nullptr &&
        property->getType() == assets::ValueKind::Color) {
        state.color = ReadColorOf(property);
        state.colorRead = true;
    }
    return state;
}

void WriteColorOrTexture(IAssetInstance& generic, ColorOrTextureState& state) {
    if (state.taken.texture) {
        ConnectCopy(generic, kGenericDiffuse, state.taken.texture.get(), state.taken.enabled);
        state.taken.texture.reset();
    } else if (state.colorRead) {
        SetColor(generic, kGenericDiffuse, state.color);
    }
}

void ColorOrTexture(const IAssetInstance& source, IAssetInstance& generic, const char* sourceName) {
    ColorOrTextureState state = TakeColorOrTexture(source, sourceName);
    WriteColorOrTexture(generic, state);
}

}  // namespace detail
}  // namespace quenasset_converters
