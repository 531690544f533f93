// SPDX-License-Identifier: Apache-2.0
#pragma once

// Hand-written asset-library objects for the cases an in-memory library cannot express: kinds
// outside 1 to 12, values without the view of their kind, call counting and failures thrown from
// inside the library. Each counts the calls that the materializer makes on it.

#include "assets/IAssetDefinition.h"
#include "assets/IAssetInstance.h"
#include "assets/IAssetSchema.h"
#include "assets/IProperty.h"
#include "assets/IPropertyIterator.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace scripted {

using morvane::platform::assets::IAssetDefinition;
using morvane::platform::assets::IAssetInstance;
using morvane::platform::assets::IAssetSchema;
using morvane::platform::assets::IProperty;
using morvane::platform::assets::IPropertyIterator;
using morvane::platform::assets::IScalarValue;
using morvane::platform::assets::IStringValue;
using morvane::platform::assets::IValue;
using morvane::platform::core::string::UTF8String;

/// Thrown by scripted objects told to fail.
struct LibraryFailure : std::runtime_error {
    LibraryFailure() : std::runtime_error("scripted asset-library failure") {}
};

class Schema final : public IAssetSchema {
public:
    explicit Schema(std::string assetType) : m_assetType(std::move(assetType)) {}
    void getName(UTF8String& name) const override { name = "ScriptedSchema"; }
    IAssetSchema* getParent() const override { return nullptr; }
    void getAssetType(UTF8String& assetType) const override {
        if (failing)
            throw LibraryFailure();
        assetType = m_assetType;
    }
    bool failing = false;

private:
    std::string m_assetType;
};

class Definition final : public IAssetDefinition {
public:
    explicit Definition(std::string name) : m_name(std::move(name)) {}
    void getName(UTF8String& name) const override { name = m_name; }
    IAssetInstance* createInstance() const override { return nullptr; }
    void release() const override { ++releases; }
    mutable int handedOut = 0;
    mutable int releases = 0;

private:
    std::string m_name;
};

class StringValue : public IStringValue {
public:
    explicit StringValue(std::string text) : m_text(std::move(text)) {}
    int getCount() const override { return 1; }
    bool get(UTF8String& text, int index) const override {
        text = index == 0 ? UTF8String(m_text) : UTF8String();
        return index == 0;
    }
    bool set(const UTF8String&, int) override { return false; }

private:
    std::string m_text;
};

/// A value that has no typed view at all.
class BareValue final : public IValue {
public:
    int getCount() const override { return 1; }
};

class Property final : public IProperty {
public:
    Property(std::string name, int kind, IValue* value)
        : m_name(std::move(name)), m_kind(kind), m_value(value) {}
    void getName(UTF8String& name) const override { name = m_name; }
    int getType() const override { return m_kind; }
    std::uint32_t getFlags() const override { return flags; }
    IValue* getValue() override { return m_value; }
    IValue* getValue() const override { return m_value; }
    void getText(UTF8String& text, const UTF8String&) const override { text = UTF8String(); }
    bool isConnectionEnabled() const override { return true; }
    void setConnectionEnabled(bool) override {}
    int getConnectedInstanceCount() const override { return static_cast<int>(connected.size()); }
    /// Hands out connected instance `index` (a null entry stays null), taking a reference on it.
    IAssetInstance* getConnectedInstance(int index) const override;
    bool connect(IAssetInstance*) override { return false; }

    std::uint32_t flags = 0;
    std::vector<IAssetInstance*> connected;

private:
    std::string m_name;
    int m_kind;
    IValue* m_value;
};

class Iterator final : public IPropertyIterator {
public:
    explicit Iterator(const std::vector<Property*>& properties) : m_properties(properties) {}
    bool isValid() const override { return m_index < m_properties.size(); }
    const IProperty* current() const override {
        return isValid() ? m_properties[m_index] : nullptr;
    }
    void next() override {
        if (isValid())
            ++m_index;
    }

private:
    const std::vector<Property*>& m_properties;
    std::size_t m_index = 0;
};

/// An instance with a schema and a definition of the test's choosing (either may be null) and
/// the scripted properties in `properties`. Counts every call the materializer makes on it.
class Instance final : public IAssetInstance {
public:
    Instance(Schema* schema, Definition* definition) : m_schema(schema), m_definition(definition) {}
    ~Instance() override { delete m_openIterator; }

    IProperty* getProperty(const UTF8String&) override { return nullptr; }
    const IProperty* getProperty(const UTF8String&) const override { return nullptr; }
    IPropertyIterator* createPropertyIterator(int filter) const override {
        ++calls;
        ++iteratorsOpened;
        lastFilter = filter;
        delete m_openIterator;
        m_openIterator = new Iterator(properties);
        return m_openIterator;
    }
    void releasePropertyIterator(IPropertyIterator* iterator) const override {
        if (iterator == m_openIterator && iterator != nullptr)
            ++iteratorsReleased;
    }
    IAssetDefinition* getDefinition() const override {
        ++calls;
        if (m_definition)
            ++m_definition->handedOut;
        return m_definition;
    }
    IAssetSchema* getSchema() const override {
        ++calls;
        return m_schema;
    }
    IAssetInstance* clone() const override { return nullptr; }
    void addRef() const override { ++references; }
    void release() const override { --references; }
    IAssetInstance* translateToGeneric() const override { return nullptr; }

    std::vector<Property*> properties;
    /// Every call of the materialisation steps (schema, definition, iterator).
    mutable int calls = 0;
    mutable int iteratorsOpened = 0;
    mutable int iteratorsReleased = 0;
    mutable int lastFilter = -1;
    /// References handed out and not given back.
    mutable int references = 0;

private:
    Schema* m_schema;
    Definition* m_definition;
    mutable Iterator* m_openIterator = nullptr;
};

inline IAssetInstance* Property::getConnectedInstance(int index) const {
    if (index < 0 || index >= static_cast<int>(connected.size()))
        return nullptr;
    IAssetInstance* instance = connected[static_cast<std::size_t>(index)];
    if (instance)
        instance->addRef();
    return instance;
}

}  // namespace scripted
