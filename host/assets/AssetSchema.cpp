// SPDX-License-Identifier: Apache-2.0
#include "assets/AssetSchema.h"

#include "platform/UTF8String.h"

namespace morvane::platform::assets {

// Answers name, type and ancestry queries from values fixed at construction; the parent is held as
// a bare pointer, so it must outlive this schema.
AssetSchema::AssetSchema(std::string name, std::string assetType, const AssetSchema* parent)
    : m_name(std::move(name)), m_assetType(std::move(assetType)), m_parent(parent)
{
    // Looking one level up is enough, because the parent filled in its own empty type the same way
    // when it was made.
    if (m_assetType.empty() && m_parent != nullptr)
        m_assetType = m_parent->m_assetType;
}

void AssetSchema::getName(UTF8String& name) const { name = m_name; }

IAssetSchema* AssetSchema::getParent() const
{
    // Schemas never change once made, so handing out the parent as mutable changes nothing.
    return const_cast<AssetSchema*>(m_parent);
}

void AssetSchema::getAssetType(UTF8String& assetType) const { assetType = m_assetType; }

bool AssetSchema::extends(const std::string& name) const
{
    // Starts at this schema, so its own name matches too; the root's null parent ends the walk.
    for (const AssetSchema* schema = this; schema != nullptr; schema = schema->m_parent) {
        if (schema->m_name == name)
            return true;
    }
    return false;
}

} // namespace morvane::platform::assets
