// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "assets/AssetDefinition.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "support/AssetLedger.h"
#include "tests/app_conversion/AppConversionTestSupport.h"
#include "tests/app_conversion/LightDefinitions.h"
#include "vyx/KVyxImplementation.h"

namespace app_conversion_test {

/// A scene and an asset library of its manager, with helpers that add the light and environment
/// definitions the light conversion looks for. Every test ends by checking that each asset
/// library reference handed out during it was given back.
class LightLibraryTest : public SceneTest {
protected:
    using AssetDefinition = morvane::platform::assets::AssetDefinition;
    using AssetLibrary = morvane::platform::assets::AssetLibrary;
    using AssetLibraryBuilder = morvane::platform::assets::AssetLibraryBuilder;
    using AssetSchema = morvane::platform::assets::AssetSchema;

    // Checked while the libraries still live, so that outstanding references are named.
    void TearDown() override { quenasset_test_support::ExpectLedgerBalanced(); }

    /// A new asset library document of the manager.
    AssetLibrary* NewLibrary(const char* name) {
        return AssetLibraryBuilder::CreateLibrary(manager.get(), name);
    }

    /// A definition `name` of a schema of `assetType` with `properties` and one implementation
    /// named after the definition.
    template <std::size_t N>
    AssetDefinition* AddDefinition(AssetLibrary& library, const char* name, const char* assetType,
                                   const DefinitionProperty (&properties)[N]) {
        AssetLibraryBuilder builder(library);
        const AssetSchema* schema = library.findSchema(assetType);
        if (schema == nullptr)
            schema = builder.AddSchema(assetType, assetType);
        AssetDefinition* definition = builder.AddDefinition(name, schema);
        AddProperties(definition, properties);
        builder.AddImplementation(*definition, (std::string(name) + " implementation").c_str(),
                                  "MDL", "");
        return definition;
    }

    /// The library every light story uses: the three definitions the conversion looks for.
    AssetLibrary* NewLightLibrary() {
        AssetLibrary* library = NewLibrary("Lights");
        AddDefinition(*library, "GenericPhotometricLight", "lightappearance",
                      kGenericPhotometricLightProperties);
        AddDefinition(*library, "DaylightPortal", "lightappearance", kDaylightPortalProperties);
        AddDefinition(*library, "SunAndSky", "environment", kSunAndSkyProperties);
        return library;
    }
};

}  // namespace app_conversion_test
