// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/TranslatedLibrary.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetProperty.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"

namespace quenasset_tool {

namespace {

namespace assets = morvane::platform::assets;

// Copies one asset property of `source` onto `target` through the builder.
void CopyProperty(assets::AssetLibraryBuilder& builder, const assets::AssetInstance& source,
                  const assets::AssetProperty& property, assets::AssetDefinition& target) {
    // The name is fetched into a local string because the builder call below takes it as a plain
    // character pointer, which stays valid while this local lives.
    assets::UTF8String name;
    property.getName(name);
    const int count = property.getValue()->getCount();
    assets::AssetProperty* copy = builder.AddProperty(target, name.value(), property.getType(),
                                                      property.getFlags(), count, property.unit());
    // A property the builder refuses is skipped by itself: the caller goes on with the next one
    // and still replaces the definition.
    if (copy == nullptr)
        return;
    KVyxProperty destination = copy->sceneProperty();
    destination.CopyValue(property.sceneProperty());
    assets::UTF8String text;
    property.getText(text, assets::UTF8String(""));
    if (!text.isEmpty())
        copy->setText(std::string(), text.string());
    for (const auto& [selector, selectorText] : source.selectorTexts(property)) {
        copy->setText(selector, selectorText);
    }
    copy->setConnectionEnabled(property.isConnectionEnabled());
    for (int i = 0; i < property.getConnectedInstanceCount(); ++i) {
        assets::IAssetInstance* connected = property.getConnectedInstance(i);
        // Connections that are not concrete asset instances are left out of the copy, as
        // addConnection is given an AssetInstance.
        if (auto* instance = dynamic_cast<assets::AssetInstance*>(connected)) {
            copy->addConnection(instance);
        }
        // Each connected instance is released once, whether or not it was connected to the copy,
        // and after its last use here.
        if (connected != nullptr)
            connected->release();
    }
}

}  // namespace

bool ReplaceWithTranslation(assets::AssetLibrary& library, assets::AssetDefinition& original,
                            const assets::AssetInstance& translated) {
    // These checks come before the builder exists, so a refusal leaves the library as it was.
    if (original.library() != &library || translated.library() != &library ||
        translated.schema() == nullptr) {
        return false;
    }
    assets::AssetLibraryBuilder builder(library);
    // The new definition is added while the original still stands under the same name; if this
    // fails, the original is kept.
    assets::AssetDefinition* definition =
        builder.AddDefinition(original.name().c_str(), translated.schema());
    if (definition == nullptr)
        return false;
    for (int i = 0; i < translated.propertyCount(); ++i) {
        if (const assets::AssetProperty* property = translated.propertyAt(i)) {
            CopyProperty(builder, translated, *property, *definition);
        }
    }
    // Destroying comes last, once the original's name has been read and the copy is filled.
    original.Destroy(false, false);
    return true;
}

}  // namespace quenasset_tool
