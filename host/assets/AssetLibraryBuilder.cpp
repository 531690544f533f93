// SPDX-License-Identifier: Apache-2.0
#include "assets/AssetLibraryBuilder.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetProperty.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxSdkManager.h"

#include <climits>

namespace morvane::platform::assets {

namespace {

// The typed calls below share one pattern: AddProperty creates the property, this helper fetches
// its value as the interface wanted, and the values are written through it. The result is null for
// a null property, and also when the value does not implement `Value`, because dynamic_cast on a
// pointer then yields null. Callers can therefore pass AddProperty's result straight in and skip
// the write on null.
template <typename Value>
Value* ValueOf(AssetProperty* property)
{
    return property != nullptr ? dynamic_cast<Value*>(property->getValue()) : nullptr;
}

} // namespace

// Creation goes through the manager because the library's constructor and destructor are private
// and the manager is its friend.
AssetLibrary* AssetLibraryBuilder::CreateLibrary(KVyxSdkManager* manager, const char* name,
                                                 const char* rootFolder)
{
    if (manager == nullptr)
        return nullptr;
    // Null strings become empty ones first; constructing a std::string from a null pointer is
    // undefined.
    return manager->CreateObject<AssetLibrary>(name != nullptr ? name : "",
                                               std::string(rootFolder != nullptr ? rootFolder : ""));
}

// Compares library identity by pointer, so a second library with the same name still counts as
// foreign.
bool AssetLibraryBuilder::mine(const AssetObject& target) const
{
    return target.library() == m_library;
}

// Makes no check here: the library itself refuses an empty name or a parent it does not own and
// answers null.
const AssetSchema* AssetLibraryBuilder::AddSchema(const char* name, const char* assetType,
                                                  const AssetSchema* parent)
{
    return m_library->addSchema(name, assetType, parent);
}

AssetDefinition* AssetLibraryBuilder::AddDefinition(const char* name, const AssetSchema* schema)
{
    return m_library->addDefinition(name, schema);
}

// The definition's own schema is passed along with it, so the caller cannot pair a definition with
// another schema.
AssetInstance* AssetLibraryBuilder::CreateInstance(const AssetDefinition& definition)
{
    if (!mine(definition))
        return nullptr;
    return m_library->makeInstance(&definition, definition.schema());
}

KVyxImplementation* AssetLibraryBuilder::AddImplementation(AssetDefinition& definition,
                                                           const char* name, const char* language,
                                                           const char* renderApi)
{
    // Checked before anything is created, so a foreign definition leaves no unattached
    // implementation behind in this library.
    if (!mine(definition))
        return nullptr;
    KVyxImplementation* implementation = KVyxImplementation::Create(m_library, name);
    if (implementation == nullptr)
        return nullptr;
    // Language and render API are set before the implementation is attached, so the definition
    // receives it already described.
    implementation->SetLanguage(language);
    implementation->SetRenderAPI(renderApi);
    definition.AddImplementation(implementation);
    return implementation;
}

// Every typed Add call ends up here, so this ownership test covers them all and they need not
// repeat it. Calls that leave out `count` rely on its default of one element.
AssetProperty* AssetLibraryBuilder::AddProperty(AssetObject& target, const char* name, int kind,
                                                std::uint32_t flags, int count, std::int32_t unit)
{
    if (!mine(target))
        return nullptr;
    return target.addProperty(name, kind, flags, count, unit);
}

// When AddProperty refuses the request, `property` is null, the write is skipped and the null is
// returned to the caller. The other typed calls report failure the same way.
AssetProperty* AssetLibraryBuilder::AddBoolean(AssetObject& target, const char* name, bool value,
                                               std::uint32_t flags)
{
    AssetProperty* property = AddProperty(target, name, ValueKind::Boolean, flags);
    if (IBooleanValue* typed = ValueOf<IBooleanValue>(property))
        typed->set(value, 0);
    return property;
}

AssetProperty* AssetLibraryBuilder::AddInteger(AssetObject& target, const char* name,
                                               std::int32_t value, std::uint32_t flags)
{
    // The list bit is cleared because exactly one value is written at index 0; the other flag bits
    // pass through unchanged.
    AssetProperty* property =
        AddProperty(target, name, ValueKind::Integer, flags & ~PropertyFlag::List);
    if (IIntegerValue* typed = ValueOf<IIntegerValue>(property))
        typed->set(value, 0);
    return property;
}

// Enumerations are written through the same IIntegerValue interface as integers; only the kind
// given to AddProperty tells them apart.
AssetProperty* AssetLibraryBuilder::AddEnumeration(AssetObject& target, const char* name,
                                                   std::int32_t value, std::uint32_t flags)
{
    AssetProperty* property =
        AddProperty(target, name, ValueKind::Enumeration, flags & ~PropertyFlag::List);
    if (IIntegerValue* typed = ValueOf<IIntegerValue>(property))
        typed->set(value, 0);
    return property;
}

AssetProperty* AssetLibraryBuilder::AddIntegerList(AssetObject& target, const char* name,
                                                   const std::vector<std::int32_t>& values,
                                                   int kind, std::uint32_t flags)
{
    // Rejected before AddProperty runs, so a wrong kind adds nothing to the target.
    if (kind != ValueKind::Integer && kind != ValueKind::Enumeration)
        return nullptr;
    AssetProperty* property = AddProperty(target, name, kind, flags | PropertyFlag::List,
                                          static_cast<int>(values.size()));
    // The property was created with one element per value, so each index written exists: {4, 7, 9}
    // gives a count of 3 and writes at 0, 1 and 2. An empty vector asks for a count of 0 and
    // writes nothing.
    if (IIntegerValue* typed = ValueOf<IIntegerValue>(property)) {
        for (std::size_t i = 0; i < values.size(); ++i)
            typed->set(values[i], static_cast<int>(i));
    }
    return property;
}

AssetProperty* AssetLibraryBuilder::AddScalar(AssetObject& target, const char* name, double value,
                                              std::int32_t unit, std::uint32_t flags)
{
    // A single value is the one-element case of AddScalars, so both share one path for unit and
    // flags.
    return AddScalars(target, name, {value}, unit, flags);
}

AssetProperty* AssetLibraryBuilder::AddScalars(AssetObject& target, const char* name,
                                               const std::vector<double>& values,
                                               std::int32_t unit, std::uint32_t flags)
{
    // The flags go through untouched, since the list bit decides how the count is judged: three
    // doubles without it are one three-part value, with it a list of three. A count that does not
    // fit comes back as null, and nothing is written.
    AssetProperty* property = AddProperty(target, name, ValueKind::Scalar, flags,
                                          static_cast<int>(values.size()), unit);
    if (IScalarValue* typed = ValueOf<IScalarValue>(property)) {
        for (std::size_t i = 0; i < values.size(); ++i)
            typed->set(values[i], static_cast<int>(i));
    }
    return property;
}

AssetProperty* AssetLibraryBuilder::AddColor(AssetObject& target, const char* name, double red,
                                             double green, double blue, double alpha,
                                             std::uint32_t flags)
{
    AssetProperty* property =
        AddProperty(target, name, ValueKind::Color, flags & ~PropertyFlag::List);
    if (IColorValue* typed = ValueOf<IColorValue>(property))
        typed->set(red, green, blue, alpha, 0);
    return property;
}

AssetProperty* AssetLibraryBuilder::AddColorList(AssetObject& target, const char* name,
                                                 const std::vector<std::array<double, 4>>& colors,
                                                 std::uint32_t flags)
{
    AssetProperty* property = AddProperty(target, name, ValueKind::Color, flags | PropertyFlag::List,
                                          static_cast<int>(colors.size()));
    // The index counts colours, not channels: two colours mean a count of 2 and two writes of four
    // channels each, at 0 and 1.
    if (IColorValue* typed = ValueOf<IColorValue>(property)) {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const std::array<double, 4>& c = colors[i];
            typed->set(c[0], c[1], c[2], c[3], static_cast<int>(i));
        }
    }
    return property;
}

AssetProperty* AssetLibraryBuilder::AddString(AssetObject& target, const char* name,
                                              const char* text, int kind, std::uint32_t flags)
{
    // Several kinds are strings, so the caller's choice is tested before a property is created.
    if (!ValueKind::IsString(kind))
        return nullptr;
    AssetProperty* property = AddProperty(target, name, kind, flags & ~PropertyFlag::List);
    if (IStringValue* typed = ValueOf<IStringValue>(property))
        typed->set(UTF8String(text), 0);
    return property;
}

AssetProperty* AssetLibraryBuilder::AddStringList(AssetObject& target, const char* name,
                                                  const std::vector<std::string>& texts, int kind,
                                                  std::uint32_t flags)
{
    if (!ValueKind::IsString(kind))
        return nullptr;
    AssetProperty* property =
        AddProperty(target, name, kind, flags | PropertyFlag::List, static_cast<int>(texts.size()));
    if (IStringValue* typed = ValueOf<IStringValue>(property)) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            typed->set(UTF8String(texts[i]), static_cast<int>(i));
    }
    return property;
}

AssetProperty* AssetLibraryBuilder::AddUri(AssetObject& target, const char* name,
                                           const std::vector<std::string>& uris,
                                           std::uint32_t flags)
{
    // Unlike the list calls, this one does not add the list flag; the caller's flags decide, while
    // the count always follows the number of URIs.
    AssetProperty* property =
        AddProperty(target, name, ValueKind::Uri, flags, static_cast<int>(uris.size()));
    if (IUriValue* typed = ValueOf<IUriValue>(property)) {
        for (std::size_t i = 0; i < uris.size(); ++i)
            typed->set(UTF8String(uris[i]), static_cast<int>(i));
    }
    return property;
}

AssetProperty* AssetLibraryBuilder::AddBinary(AssetObject& target, const char* name,
                                              const void* data, std::size_t size,
                                              std::uint32_t flags)
{
    // A null pointer is accepted only with size 0, which makes an empty binary; null with size 4
    // is refused. Sizes above INT_MAX are refused too, and both tests come before the property is
    // created.
    if ((data == nullptr && size != 0) || size > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    AssetProperty* property = AddProperty(target, name, ValueKind::Binary, flags);
    if (IBinaryValue* typed = ValueOf<IBinaryValue>(property))
        typed->set(data, size, 0);
    return property;
}

AssetProperty* AssetLibraryBuilder::AddReference(AssetObject& target, const char* name, int kind,
                                                 std::uint32_t flags)
{
    if (!ValueKind::IsReference(kind))
        return nullptr;
    // The count is 0 because a reference has no value elements; its content is added later through
    // Connect or ConnectNewInstance.
    return AddProperty(target, name, kind, flags, 0);
}

bool AssetLibraryBuilder::Connect(AssetProperty& property, AssetInstance& instance)
{
    // The owner is tested for null before it is dereferenced. Only the property's side is checked
    // here; whether the instance can be connected is decided by addConnection, whose answer is
    // returned.
    if (property.owner() == nullptr || !mine(*property.owner()))
        return false;
    return property.addConnection(&instance);
}

AssetInstance* AssetLibraryBuilder::ConnectNewInstance(AssetProperty& property,
                                                       const AssetDefinition& definition)
{
    // Tested before the instance is made, so a property of another library costs no instance.
    if (property.owner() == nullptr || !mine(*property.owner()))
        return nullptr;
    AssetInstance* instance = CreateInstance(definition);
    if (instance == nullptr)
        return nullptr;
    // Must come before the release: the new instance starts with the caller's single reference,
    // and giving that back first would drop the count to zero and retire it. With this order the
    // count goes from 1 to 2 and back to 1. If connecting fails, the release takes it to zero, the
    // instance is retired, and null is returned instead of the pointer.
    const bool connected = property.addConnection(instance);
    instance->release(); // the property's reference is now the only one
    return connected ? instance : nullptr;
}

} // namespace morvane::platform::assets
