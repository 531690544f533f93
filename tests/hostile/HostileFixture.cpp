// SPDX-License-Identifier: Apache-2.0
#include "HostileFixture.h"

#include "assets/IAssetInstance.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxLibrary.h"

#include <vector>

namespace hostile_test {

// SetPath creates the compound before the two properties nested in it, with `|` separating the
// levels of each path. The compound itself is given a plain 0; its children hold the light's data.
void MakePhotometric(KVyxObject* light) {
    SetPath(light, "Dunmo|TPointParameters", DTCompound, 0);
    SetPath(light, "Dunmo|TPointParameters|intensity", DTDouble, 1500.0);
    SetPath(light, "Dunmo|TPointParameters|on", DTBool, true);
}

// The manager comes first because everything after it is created from it. A failed ASSERT_ returns
// from here with the later members still null; googletest then skips the test body but still runs
// TearDown.
void HostileTest::SetUp() {
    manager.reset(KVyxSdkManager::Create());
    ASSERT_TRUE(quenasset_converters::Module_ConvertersInit(manager.get()));
    processor = quenasset_converters::KVyxSceneProcessor::Create(manager.get(), "processor");
    ASSERT_NE(processor, nullptr);
    library = assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "Assets");
    ASSERT_NE(library, nullptr);
    builder = std::make_unique<assets::AssetLibraryBuilder>(*library);
    processor->SetAssetLibrary(library);
    // The hook is set on the library manager behind a free function, not on anything this fixture
    // owns, so TearDown has to clear it or it would outlast the test.
    assets::GetIAssetLibraryManager()->setTranslationHook(
        &quenasset_converters::TranslateToGenericBySchema);

    genericSchema = builder->AddSchema("Generic", "materialappearance");
    textureSchema = builder->AddSchema("UnifiedBitmap", "texture");
    const assets::AssetSchema* light = builder->AddSchema("LightSchema", "lightappearance");
    const assets::AssetSchema* environment = builder->AddSchema("EnvironmentSchema", "environment");

    assets::AssetDefinition* generic = builder->AddDefinition("Generic", genericSchema);
    builder->AddColor(*generic, "generic_diffuse", 0.5, 0.5, 0.5);
    builder->AddScalar(*generic, "generic_glossiness", 0.25);
    builder->AddReference(*generic, "generic_bump_map");
    builder->AddImplementation(*generic, "Generic implementation", "MDL");

    assets::AssetDefinition* bitmap = builder->AddDefinition("UnifiedBitmap", textureSchema);
    builder->AddUri(*bitmap, "unifiedbitmap_Bitmap", {"textures/default.png"});

    assets::AssetDefinition* photometric = builder->AddDefinition("GenericPhotometricLight", light);
    // The default is 0.0 and ReadDouble falls back to -1.0, so a test that reads 1500.0 here knows
    // that the value from MakePhotometric was carried over by the conversion.
    builder->AddScalar(*photometric, "intensityValue", 0.0);
    builder->AddBoolean(*photometric, "on", false);
    builder->AddInteger(*photometric, "distribution", 0);
    builder->AddImplementation(*photometric, "Photometric implementation", "MDL");

    assets::AssetDefinition* portal = builder->AddDefinition("DaylightPortal", light);
    builder->AddBoolean(*portal, "on", false);
    builder->AddScalar(*portal, "multiplier", 1.0);
    builder->AddImplementation(*portal, "Portal implementation", "MDL");

    assets::AssetDefinition* sunAndSky = builder->AddDefinition("SunAndSky", environment);
    builder->AddScalar(*sunAndSky, "sun_intensity", 1.0);
    builder->AddImplementation(*sunAndSky, "Sun and sky implementation", "MDL");
}

// The order matters: the builder refers to a library that lives in the manager, so it goes first,
// and the module is released while the manager it was registered with still exists.
void HostileTest::TearDown() {
    // Checked while the libraries live, so that outstanding references are named.
    quenasset_test_support::ExpectLedgerBalanced();
    assets::GetIAssetLibraryManager()->setTranslationHook(nullptr);
    quenasset_converters::Module_ConvertersRelease(manager.get());
    builder.reset();
    manager.reset();
    // Destroying the libraries must not find references still out either.
    quenasset_test_support::ExpectLedgerBalanced();
}

// With a null scene the last stage still does its full work, because it goes by the manager's
// documents and not by the scene.
void HostileTest::ConvertEverything(KVyxScene* scene) {
    processor->Process(scene, true, true);
    const quenasset_converters::KVyxDunmoConverter converter(*manager);
    converter.Convert(scene, nullptr);

    // The libraries are gathered before the first is translated, so a document added or removed by
    // a translation cannot shift the indexes of this loop.
    std::vector<const assets::AssetLibrary*> libraries;
    const int documents = manager->GetDocumentCount();
    for (int index = 0; index < documents; ++index) {
        if (const auto* found =
                dynamic_cast<const assets::AssetLibrary*>(manager->GetDocument(index)))
            libraries.push_back(found);
    }
    for (const assets::AssetLibrary* each : libraries)
        TranslateEveryDefinition(*each);
}

void HostileTest::TranslateEveryDefinition(const assets::AssetLibrary& source) {
    quenasset_converters::GenericMaterialTranslator translator(*manager, source);
    const int count = source.definitionCount();
    for (int index = 0; index < count; ++index) {
        assets::IAssetInstance* instance = source.createInstance(source.definitionAt(index));
        if (instance == nullptr)
            continue;
        // The translation may return null. Otherwise the result is a reference separate from the
        // source instance's, and both must be released for the ledger check in TearDown to pass.
        if (assets::IAssetInstance* generic = translator.TranslateMaterial(*instance))
            generic->release();
        instance->release();
    }
}

}  // namespace hostile_test
