// SPDX-License-Identifier: Apache-2.0
#pragma once

/// An asset instance that stands for a real one and records the name of every property looked
/// up on it: shows which source properties a translation reads, and which it leaves alone.

#include "assets/IAssetInstance.h"
#include "platform/UTF8String.h"

#include <string>
#include <vector>

namespace translation_test {

namespace assets = morvane::platform::assets;
using morvane::platform::core::string::UTF8String;

/// Passes every call on to the instance it stands for; records the property lookups.
class RecordingInstance final : public assets::IAssetInstance {
public:
    /// Stands for `real`, which must outlive it.
    explicit RecordingInstance(assets::IAssetInstance& real) : m_real(real) {}

    assets::IProperty* getProperty(const UTF8String& name) override {
        lookedUp.push_back(name.value());
        return m_real.getProperty(name);
    }
    const assets::IProperty* getProperty(const UTF8String& name) const override {
        lookedUp.push_back(name.value());
        return static_cast<const assets::IAssetInstance&>(m_real).getProperty(name);
    }
    assets::IPropertyIterator* createPropertyIterator(int filter) const override {
        return m_real.createPropertyIterator(filter);
    }
    void releasePropertyIterator(assets::IPropertyIterator* iterator) const override {
        m_real.releasePropertyIterator(iterator);
    }
    assets::IAssetDefinition* getDefinition() const override { return m_real.getDefinition(); }
    assets::IAssetSchema* getSchema() const override { return m_real.getSchema(); }
    assets::IAssetInstance* clone() const override { return m_real.clone(); }
    void addRef() const override { m_real.addRef(); }
    void release() const override { m_real.release(); }
    assets::IAssetInstance* translateToGeneric() const override {
        return m_real.translateToGeneric();
    }

    /// True when the property `name` was looked up at least once.
    bool Read(const std::string& name) const {
        for (const std::string& looked : lookedUp) {
            if (looked == name)
                return true;
        }
        return false;
    }

    /// The names looked up, in order.
    mutable std::vector<std::string> lookedUp;

private:
    assets::IAssetInstance& m_real;
};

}  // namespace translation_test
