#include "assets/AssetObject.h"

#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "vyx/vyxBlob.h"

#include <algorithm>
#include <cstring>

namespace morvane::platform::assets {

namespace {

// FNV-1a over the name bytes: the key of the name index.
std::uint32_t NameHash(const char* name)
{
    std::uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

AssetObject::AssetObject(KVyxSdkManager& manager, const char* name, AssetLibrary* library,
                         const AssetSchema* schema)
    : KVyxObject(manager, name), m_library(library), m_schema(schema)
{
}

AssetObject::~AssetObject()
{
    for (AssetProperty* property : m_properties)
        property->~AssetProperty();
}

AssetProperty* AssetObject::adopt(const KVyxProperty& scene, int kind, std::int32_t unit)
{
    m_properties.reserve(m_properties.size() + 1);
    m_slots.emplace_back();
    AssetProperty* property = AssetProperty::Construct(m_slots.back(), scene, kind, unit);
    if (property == nullptr) {
        m_slots.pop_back();
        return nullptr;
    }
    m_properties.push_back(property);
    return property;
}

const void* AssetObject::keepBytes(const AssetProperty& property, vyxBlob bytes) const
{
    for (auto& view : m_byteViews) {
        if (view.first == &property) {
            *view.second = std::move(bytes);
            return view.second->Access();
        }
    }
    m_byteViews.emplace_back(&property, std::make_unique<vyxBlob>(std::move(bytes)));
    return m_byteViews.back().second->Access();
}

AssetProperty* AssetObject::propertyAt(int index) const
{
    if (index < 0 || index >= propertyCount())
        return nullptr;
    return m_properties[static_cast<std::size_t>(index)];
}

AssetProperty* AssetObject::findAssetProperty(const char* name) const
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    const KVyxProperty scene = FindProperty(name, true);
    if (!scene.IsValid())
        return nullptr;

    // Sort the tail into the index once it is long enough to make the scan below costly.
    const std::size_t tail = m_properties.size() - m_indexedCount;
    if (tail > 16 + m_indexedCount / 4) {
        for (std::size_t i = m_indexedCount; i < m_properties.size(); ++i) {
            const KString own = m_properties[i]->sceneProperty().GetName();
            m_nameIndex.emplace_back(NameHash(own.Buffer()), static_cast<std::uint32_t>(i));
        }
        std::sort(m_nameIndex.begin(), m_nameIndex.end());
        m_indexedCount = m_properties.size();
    }

    const std::uint32_t hash = NameHash(name);
    auto range = std::equal_range(
        m_nameIndex.begin(), m_nameIndex.end(), std::make_pair(hash, std::uint32_t(0)),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        AssetProperty* property = m_properties[it->second];
        if (property->sceneProperty() == scene)
            return property;
    }
    for (std::size_t i = m_indexedCount; i < m_properties.size(); ++i) {
        if (m_properties[i]->sceneProperty() == scene)
            return m_properties[i];
    }
    return nullptr;
}

AssetProperty* AssetObject::addProperty(const char* name, int kind, std::uint32_t flags, int count,
                                        std::int32_t unit)
{
    if (name == nullptr || *name == '\0' || isSealed() || count < 0)
        return nullptr;
    if (FindProperty(name, true).IsValid())
        return nullptr;
    const KVyxDataType dataType = SceneDataTypeOf(kind, flags, count);
    if (!dataType.IsValid())
        return nullptr;
    KVyxProperty scene = KVyxProperty::Create(this, dataType, name, "", false);
    if (!scene.IsValid())
        return nullptr;
    scene.SetCorvelPropFlags(flags);
    AssetProperty* property = adopt(scene, kind, kind == ValueKind::Scalar ? unit : 0);
    if (property == nullptr) {
        scene.Destroy();
        return nullptr;
    }
    const bool list = (flags & PropertyFlag::List) != 0;
    if ((list && kind != ValueKind::Binary && kind != ValueKind::Boolean &&
         !ValueKind::IsReference(kind)) ||
        kind == ValueKind::Uri)
        property->resize(count);
    return property;
}

const std::string* AssetObject::selectorText(const AssetProperty& property,
                                             const std::string& selector) const
{
    for (const SelectorText& entry : m_selectorTexts) {
        if (entry.property == &property && entry.selector == selector)
            return &entry.text;
    }
    return nullptr;
}

std::vector<std::pair<std::string, std::string>> AssetObject::selectorTexts(
    const AssetProperty& property) const
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const SelectorText& entry : m_selectorTexts) {
        if (entry.property == &property)
            texts.emplace_back(entry.selector, entry.text);
    }
    return texts;
}

void AssetObject::setSelectorText(const AssetProperty& property, const std::string& selector,
                                  const std::string& text)
{
    if (selector.empty())
        return;
    auto it = std::find_if(m_selectorTexts.begin(), m_selectorTexts.end(),
                           [&](const SelectorText& entry) {
                               return entry.property == &property && entry.selector == selector;
                           });
    if (text.empty()) {
        if (it != m_selectorTexts.end())
            m_selectorTexts.erase(it);
    } else if (it != m_selectorTexts.end()) {
        it->text = text;
    } else {
        m_selectorTexts.push_back({&property, selector, text});
    }
}

void AssetObject::copyPropertiesFrom(const AssetObject& source)
{
    // The scene view first: every property in creation order, parents before their children.
    for (KVyxProperty from = source.GetFirstProperty(); from.IsValid();
         from = source.GetNextProperty(from))
        KVyxProperty::Create(this, from, true);

    // Then the asset view over the copied scene properties, with the shared connections.
    for (const AssetProperty* from : source.m_properties) {
        const KVyxProperty& fromScene = from->sceneProperty();
        if (!fromScene.IsValid())
            continue;
        const KVyxProperty scene = FindProperty(fromScene.GetName().Buffer(), true);
        if (!scene.IsValid())
            continue;
        AssetProperty* property = adopt(scene, from->getType(), from->unit());
        if (property == nullptr)
            continue;
        for (const SelectorText& entry : source.m_selectorTexts) {
            if (entry.property == from)
                m_selectorTexts.push_back({property, entry.selector, entry.text});
        }
        const int connections = fromScene.GetSrcObjectCount();
        for (int i = 0; i < connections; ++i) {
            KVyxObject* connected = fromScene.GetSrcObject(i);
            if (AssetInstance* instance = dynamic_cast<AssetInstance*>(connected))
                property->addConnection(instance);
            else if (connected != nullptr)
                KVyxProperty(scene).ConnectSrcObject(connected, 0);
        }
    }
}

void AssetObject::dropConnections(std::vector<const AssetInstance*>* released)
{
    std::vector<const AssetInstance*> instances;
    for (const AssetProperty* property : m_properties) {
        KVyxProperty scene = property->sceneProperty();
        const int count = scene.GetSrcObjectCount();
        if (count == 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (const AssetInstance* instance =
                    dynamic_cast<const AssetInstance*>(scene.GetSrcObject(i)))
                instances.push_back(instance);
        }
        scene.DisconnectAllSrcObject();
    }
    if (released != nullptr) {
        released->insert(released->end(), instances.begin(), instances.end());
        return;
    }
    if (m_library != nullptr) {
        for (const AssetInstance* instance : instances)
            m_library->dropReference(*instance);
    }
}

} // namespace morvane::platform::assets
