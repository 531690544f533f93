// SPDX-License-Identifier: Apache-2.0
// The in-memory asset library as the module sees it: a library document with definitions and
// instances that are scene objects, lookups that hand out lists, instance copies, the path
// resolver of the library's root folder and the translation hook.

#include "support/AssetLibraryFixture.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetProperty.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetLibraryManager.h"
#include "assets/IPathResolver.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"
#include "platform/WideString.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxSdkManager.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace morvane::platform::assets;
using morvane::platform::core::string::UTF8String;
using morvane::platform::core::string::WideString;

// The names of the definitions a list hands out, each given back at once.
std::vector<std::string> Drain(IAssetDefinitionList* list)
{
    // Reads a list to its end and leaves the list itself to the caller, who still has to pass it
    // to `releaseDefinitions`. Nothing rewinds it, so draining moves the list for good.
    std::vector<std::string> names;
    while (list->hasNext()) {
        IAssetDefinition* definition = list->next();
        UTF8String name;
        // The name has to be copied before `release`, as the definition is not to be used after
        // its reference is given back.
        definition->getName(name);
        names.push_back(name.string());
        definition->release();
    }
    // Asking past the end must give null and not fail, so a caller may also loop on `next` alone.
    EXPECT_EQ(list->next(), nullptr);
    return names;
}

// Sets up a small library for the lookups: a chain of three schemas, of which only the root names
// its asset type, a separate schema for lights, and four definitions, two of them with the same
// name.
class AssetLibraryLookupTest : public quenasset_test_support::AssetLibraryTest {
protected:
    void SetUp() override
    {
        // Has to come first: the builder used on the next line belongs to the base fixture.
        AssetLibraryTest::SetUp();
        material = builder->AddSchema("MaterialSchema", "materialappearance");
        // A parent is passed by pointer, so each schema must exist before the ones derived from
        // it.
        paint = builder->AddSchema("MetallicPaintSchema", "", material);
        carPaint = builder->AddSchema("CarPaintSchema", "", paint);
        light = builder->AddSchema("LightSchema", "lightappearance");
        // The tests reach these by position through `definitionAt`: 0 and 2 are the two called
        // "Generic", 1 is "MetallicPaint" and 3 is the light. A definition inserted between them
        // would shift those indices.
        builder->AddDefinition("Generic", material);
        builder->AddDefinition("MetallicPaint", carPaint);
        builder->AddDefinition("Generic", paint);
        builder->AddDefinition("GenericPhotometricLight", light);
    }

    // Set in `SetUp` and not released here; the schemas belong to the library side.
    const AssetSchema* material = nullptr;
    const AssetSchema* paint = nullptr;
    const AssetSchema* carPaint = nullptr;
    const AssetSchema* light = nullptr;
};

TEST_F(AssetLibraryLookupTest, FindsDefinitionsByExactNameAndByAssetType)
{
    // Names need not be unique: a lookup returns both definitions called "Generic", though their
    // schemas differ.
    IAssetDefinitionList* generic = library->findDefinitions(UTF8String("Generic"));
    EXPECT_FALSE(generic->isEmpty());
    EXPECT_EQ(Drain(generic), (std::vector<std::string>{"Generic", "Generic"}));
    EXPECT_FALSE(generic->isEmpty()) << "still the list of a lookup that found something";
    library->releaseDefinitions(generic);

    // Near misses in case and trailing space, and the empty name. A lookup that finds nothing
    // still returns a list, which has to be released like any other.
    for (const char* miss : {"generic", "GENERIC", "Generic ", ""}) {
        IAssetDefinitionList* none = library->findDefinitions(UTF8String(miss));
        ASSERT_NE(none, nullptr) << miss;
        EXPECT_TRUE(none->isEmpty()) << miss;
        EXPECT_FALSE(none->hasNext());
        EXPECT_EQ(none->next(), nullptr);
        library->releaseDefinitions(none);
    }

    // Schemas made without an asset type take their parent's.
    IAssetDefinitionList* materials = library->findDefinitionsOfType(UTF8String("materialappearance"));
    // In the order they were added. "MetallicPaint" gets its type over two steps, from
    // CarPaintSchema by way of MetallicPaintSchema to MaterialSchema.
    EXPECT_EQ(Drain(materials), (std::vector<std::string>{"Generic", "MetallicPaint", "Generic"}));
    library->releaseDefinitions(materials);
    IAssetDefinitionList* lights = library->findDefinitionsOfType(UTF8String("lightappearance"));
    EXPECT_EQ(Drain(lights), (std::vector<std::string>{"GenericPhotometricLight"}));
    library->releaseDefinitions(lights);
    library->releaseDefinitions(nullptr); // nothing to give back
}

TEST_F(AssetLibraryLookupTest, SchemaChainAndDefinitionOfAnInstance)
{
    IAssetDefinitionList* list = library->findDefinitions(UTF8String("MetallicPaint"));
    // Comes with a reference, which is given back at the end of the test, after the instance made
    // from it.
    IAssetDefinition* definition = list->next();
    IAssetInstance* instance = library->createInstance(definition);
    ASSERT_NE(instance, nullptr);

    std::vector<std::string> chain;
    // Walks from the most derived schema to the root, whose parent is null. Schemas are not
    // released, unlike the definition that `getDefinition` returns below.
    for (IAssetSchema* schema = instance->getSchema(); schema != nullptr; schema = schema->getParent()) {
        UTF8String name;
        schema->getName(name);
        chain.push_back(name.string());
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"CarPaintSchema", "MetallicPaintSchema", "MaterialSchema"}));
    UTF8String type;
    instance->getSchema()->getAssetType(type);
    EXPECT_EQ(type, UTF8String("materialappearance"));

    // The instance returns the very definition it was made from, and adds a reference that the
    // caller must give back.
    IAssetDefinition* own = instance->getDefinition();
    EXPECT_EQ(own, definition);
    own->release();
    EXPECT_EQ(library->createInstance(nullptr), nullptr);

    instance->release();
    definition->release();
    library->releaseDefinitions(list);
}

TEST_F(AssetLibraryLookupTest, LibraryDefinitionsAndInstancesAreSceneObjectsOfTheDocument)
{
    // The library is one of the manager's documents, a KVyxLibrary, and an IAssetLibrary.
    bool listed = false;
    for (int i = 0; i < manager->GetSrcObjectCount(); ++i) {
        KVyxDocument* document = manager->GetSrcObject(i);
        // The document and the asset interface are separate bases of one object, so the cast goes
        // across from one to the other. It must end at the same interface address that the library
        // pointer converts to.
        if (document != nullptr && document->Is(KVyxLibrary::ClassId) &&
            dynamic_cast<IAssetLibrary*>(document) == static_cast<IAssetLibrary*>(library))
            listed = true;
    }
    EXPECT_TRUE(listed);
    IAssetLibrary* asLibrary = library;
    EXPECT_EQ(dynamic_cast<KVyxLibrary*>(asLibrary), static_cast<KVyxLibrary*>(library));

    AssetDefinition* lamp = library->definitionAt(3);
    const IAssetDefinition* asDefinition = lamp;
    const KVyxObject* definitionObject = dynamic_cast<const KVyxObject*>(asDefinition);
    ASSERT_NE(definitionObject, nullptr);
    EXPECT_STREQ(definitionObject->GetName(), "GenericPhotometricLight");
    EXPECT_EQ(definitionObject->GetDocument(), static_cast<KVyxDocument*>(library));
    // Casting to the scene object and back must return the pointer it started from.
    EXPECT_EQ(dynamic_cast<const IAssetDefinition*>(definitionObject), asDefinition);

    IAssetInstance* instance = lamp->createInstance();
    KVyxObject* instanceObject = dynamic_cast<KVyxObject*>(instance);
    ASSERT_NE(instanceObject, nullptr);
    EXPECT_EQ(dynamic_cast<IAssetInstance*>(instanceObject), instance);
    EXPECT_STREQ(instanceObject->GetName(), "GenericPhotometricLight");
    EXPECT_EQ(instanceObject->GetDocument(), static_cast<KVyxDocument*>(library));
    // The cast tells the two apart: a definition is a scene object too, but it must not pass for
    // an instance.
    EXPECT_EQ(dynamic_cast<IAssetInstance*>(static_cast<KVyxObject*>(lamp)), nullptr);
    instance->release();
}

TEST_F(AssetLibraryLookupTest, DefinitionPropertiesAndImplementationsCanBeWalkedOnTheSceneSide)
{
    AssetDefinition* lamp = library->definitionAt(3);
    builder->AddScalar(*lamp, "intensity", 1500.0);
    builder->AddColor(*lamp, "filter_color", 1, 1, 1);
    KVyxProperty::Create(lamp, DTString, "webFile", "", true); // a scene property only
    KVyxImplementation* implementation = builder->AddImplementation(*lamp, "light_mi", "MI", "mental ray");
    ASSERT_NE(implementation, nullptr);

    std::vector<std::string> names;
    // The scene walk shows all three properties in the order they were made, while the asset side
    // counts only the two that the builder added.
    for (KVyxProperty p = lamp->GetFirstProperty(); p.IsValid(); p = lamp->GetNextProperty(p))
        names.push_back(p.GetName().String());
    EXPECT_EQ(names, (std::vector<std::string>{"intensity", "filter_color", "webFile"}));
    EXPECT_EQ(lamp->propertyCount(), 2) << "the scene-only property is no asset property";
    ASSERT_EQ(lamp->GetImplementationCount(), 1);
    EXPECT_EQ(lamp->GetImplementation(0), implementation);
    EXPECT_EQ(implementation->GetDocument(), static_cast<KVyxDocument*>(library));

    // An instance carries the same defaults on both views.
    IAssetInstance* instance = lamp->createInstance();
    const auto* intensity =
        dynamic_cast<const IScalarValue*>(instance->getProperty(UTF8String("intensity"))->getValue());
    EXPECT_EQ(intensity->get(0), 1500.0);
    // The instance also gets the property that exists on the scene side only, but the asset lookup
    // on the next line must not find it.
    EXPECT_TRUE(dynamic_cast<KVyxObject*>(instance)->FindProperty("webFile").IsValid());
    EXPECT_EQ(instance->getProperty(UTF8String("webFile")), nullptr);
    instance->release();
}

TEST_F(AssetLibraryLookupTest, ListsAndInstancesOutliveADefinitionDestroyedOnTheSceneSide)
{
    // Taken while both "Generic" definitions exist, so one of its entries is about to disappear
    // under it.
    IAssetDefinitionList* list = library->findDefinitions(UTF8String("Generic"));
    AssetDefinition* first = library->definitionAt(0);
    IAssetInstance* instance = first->createInstance();
    IAssetDefinition* held = instance->getDefinition();
    ASSERT_EQ(held, static_cast<IAssetDefinition*>(first));
    // Given back before the definition is destroyed; a reference still out would be recorded as a
    // problem, as happens with the instance at the end of this test.
    held->release();

    first->Destroy(); // the host destroys the definition's scene object
    EXPECT_TRUE(quenasset_test_support::TakeLedgerProblems().empty()) << "no reference was out";
    EXPECT_EQ(library->definitionCount(), 3);
    EXPECT_FALSE(list->isEmpty());
    EXPECT_EQ(Drain(list), (std::vector<std::string>{"Generic"})) << "the destroyed one is skipped";
    library->releaseDefinitions(list);
    // The instance lives on without its definition, so callers of `getDefinition` must be ready
    // for null.
    EXPECT_EQ(instance->getDefinition(), nullptr);
    IAssetDefinitionList* materials = library->findDefinitionsOfType(UTF8String("materialappearance"));
    EXPECT_EQ(Drain(materials), (std::vector<std::string>{"MetallicPaint", "Generic"}));
    library->releaseDefinitions(materials);

    // An instance destroyed on the scene side while a reference is out is recorded.
    dynamic_cast<KVyxObject*>(instance)->Destroy();
    // The one reference is that of `createInstance`, which was deliberately not released.
    EXPECT_THAT(quenasset_test_support::TakeLedgerProblems(),
                ::testing::ElementsAre(::testing::HasSubstr("destroyed with 1 reference(s) out")));
}

TEST_F(AssetLibraryLookupTest, CloneCopiesValuesAndSharesConnectedInstances)
{
    AssetDefinition* generic = library->definitionAt(0);
    AssetProperty* diffuse = builder->AddColor(*generic, "generic_diffuse", 0.2, 0.3, 0.4, 1.0);
    builder->AddScalar(*generic, "generic_glossiness", 0.5, 0x2001, PropertyFlag::Distance)
        ->setText("de", "Glanz");
    // Connected to the definition's property, so each instance made from it and each copy of those
    // refers to this same texture.
    AssetInstance* texture = builder->ConnectNewInstance(*diffuse, *generic);
    ASSERT_NE(texture, nullptr);

    IAssetInstance* source = generic->createInstance();
    // This and the value below are changed on the instance, not the definition. The copy must show
    // the present state, glossiness 0.8 with the connection off, and not the default of 0.5.
    source->getProperty(UTF8String("generic_diffuse"))->setConnectionEnabled(false);
    dynamic_cast<IScalarValue*>(source->getProperty(UTF8String("generic_glossiness"))->getValue())
        ->set(0.8, 0);
    IAssetInstance* copy = source->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);

    IProperty* gloss = copy->getProperty(UTF8String("generic_glossiness"));
    auto* glossValue = dynamic_cast<IScalarValue*>(gloss->getValue());
    EXPECT_EQ(glossValue->get(0), 0.8);
    EXPECT_EQ(glossValue->getUnit(), 0x2001);
    EXPECT_EQ(gloss->getFlags(), PropertyFlag::Distance);
    UTF8String text;
    gloss->getText(text, UTF8String("de"));
    EXPECT_EQ(text, UTF8String("Glanz"));
    // No text for the selector and no label: the text given in is emptied.
    gloss->getText(text, UTF8String("fr"));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(copy->getProperty(UTF8String("generic_diffuse"))->isConnectionEnabled());
    EXPECT_EQ(copy->getSchema(), source->getSchema());
    IAssetDefinition* definition = copy->getDefinition();
    EXPECT_EQ(definition, static_cast<IAssetDefinition*>(generic));
    definition->release();

    // The copy is a value of its own; the connected texture is shared, with its own reference.
    glossValue->set(0.1, 0);
    EXPECT_EQ(dynamic_cast<const IScalarValue*>(
                  source->getProperty(UTF8String("generic_glossiness"))->getValue())->get(0),
              0.8);
    IAssetInstance* shared = copy->getProperty(UTF8String("generic_diffuse"))->getConnectedInstance(0);
    EXPECT_EQ(shared, static_cast<IAssetInstance*>(texture));
    // Must come before the count below, which would otherwise be 4.
    shared->release();
    EXPECT_EQ(texture->referenceCount(), 3) << "the definition, the source and the copy";

    // Drops the source's last reference, which retires it. The next line still calls the retired
    // object, and it has to answer with null.
    source->release();
    EXPECT_EQ(source->clone(), nullptr) << "a retired instance makes no copies";
    copy->release();
    // Source and copy gave back their references with their own release; what remains is the
    // definition's.
    EXPECT_EQ(texture->referenceCount(), 1);
}

TEST_F(AssetLibraryLookupTest, InstancesOfADefinitionThatLostASceneProperty)
{
    // The definition's table has a hole: its instances are made property by property.
    AssetDefinition* generic = library->definitionAt(0);
    builder->AddInteger(*generic, "generic_samples", 8);
    builder->AddScalar(*generic, "generic_glossiness", 0.5);
    AssetProperty* bump = builder->AddColor(*generic, "generic_bump_map", 0.1, 0.2, 0.3, 1.0);
    // A scene object that is no asset, connected on the scene side, to see what the asset view
    // makes of it.
    KVyxObject* plain = KVyxObject::Create(manager, "plain");
    ASSERT_TRUE(KVyxProperty(bump->sceneProperty()).ConnectSrcObject(plain, 0));
    // Destroys the first of the three properties, so the hole lies in front of the two that must
    // still reach the instance.
    ASSERT_TRUE(generic->FindProperty("generic_samples").Destroy());

    IAssetInstance* instance = generic->createInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getProperty(UTF8String("generic_samples")), nullptr);
    EXPECT_EQ(dynamic_cast<const IScalarValue*>(
                  instance->getProperty(UTF8String("generic_glossiness"))->getValue())->get(0),
              0.5);
    const IProperty* copiedBump = instance->getProperty(UTF8String("generic_bump_map"));
    ASSERT_NE(copiedBump, nullptr);
    // The count includes the plain object, but asking for it as an instance gives null. Code that
    // walks the connections by count therefore has to check each result.
    EXPECT_EQ(copiedBump->getConnectedInstanceCount(), 1) << "the plain object, shared";
    EXPECT_EQ(copiedBump->getConnectedInstance(0), nullptr);
    instance->release();
}

TEST_F(AssetLibraryLookupTest, TranslateToGenericAsksTheHookOfTheLibraryManager)
{
    // Hides the fixture's own `manager` within this test. Each call returns the same object, so a
    // hook set here would outlast the test; it is cleared at the start and again at the end.
    IAssetLibraryManager* manager = GetIAssetLibraryManager();
    ASSERT_EQ(manager, GetIAssetLibraryManager());
    manager->setTranslationHook(nullptr);
    IAssetInstance* paintInstance = library->definitionAt(1)->createInstance();
    EXPECT_EQ(paintInstance->translateToGeneric(), nullptr) << "no hook installed";

    const IAssetInstance* seenInstance = nullptr;
    const IAssetLibrary* seenLibrary = nullptr;
    // The lambda refers to local variables, so it must be removed before the test ends.
    manager->setTranslationHook(
        [&](const IAssetInstance& instance, const IAssetLibrary& owner) -> IAssetInstance* {
            seenInstance = &instance;
            seenLibrary = &owner;
            IAssetDefinitionList* list = owner.findDefinitions(UTF8String("Generic"));
            // The first match is definition 0, built on MaterialSchema, which the schema check
            // below relies on. The definition and the list are given back inside the hook, and the
            // new instance goes out with its reference.
            IAssetDefinition* generic = list->next();
            IAssetInstance* made = owner.createInstance(generic);
            generic->release();
            owner.releaseDefinitions(list);
            return made;
        });
    EXPECT_TRUE(manager->hasTranslationHook());
    IAssetInstance* translated = paintInstance->translateToGeneric();
    ASSERT_NE(translated, nullptr);
    // The hook must be given the instance that was asked and the library that owns it, not copies
    // of them.
    EXPECT_EQ(seenInstance, paintInstance);
    EXPECT_EQ(seenLibrary, static_cast<const IAssetLibrary*>(library));
    UTF8String schemaName;
    translated->getSchema()->getName(schemaName);
    EXPECT_EQ(schemaName, UTF8String("MaterialSchema"));

    manager->setTranslationHook(nullptr);
    EXPECT_FALSE(manager->hasTranslationHook());
    EXPECT_EQ(paintInstance->translateToGeneric(), nullptr);
    translated->release();
    paintInstance->release();
}

// Works without the fixture, because it has to destroy the manager halfway and look at the
// resolver afterwards.
TEST(AssetLibraryResolver, ResolvesAgainstTheLibraryRootWhileTheLibraryLives)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "quenasset_library_root";
    KVyxSdkManager* manager = KVyxSdkManager::Create();
    AssetLibraryBuilder::CreateLibrary(manager, "Rooted", root.string().c_str());
    // Comes from the library manager and not from the library, which is why it can still be called
    // once the library is gone.
    IPathResolver* resolver = GetIAssetLibraryManager()->getPathResolver();

    WideString path;
    // The test never creates this file, so resolving must not depend on its being on disk.
    ASSERT_TRUE(resolver->resolve(WideString("1/Mats/broom_straight.png"), path));
    EXPECT_EQ(path, WideString((root / "1/Mats/broom_straight.png").string()));
    WideString untouched(L"kept");
    EXPECT_FALSE(resolver->resolve(WideString("../../etc/passwd"), untouched));
    // Starts inside the root but goes one step down and two up, ending beside it. Looking only at
    // the start of the path would let this through, so the path has to be judged as a whole.
    EXPECT_FALSE(resolver->resolve(WideString("1/../../outside.png"), untouched));
    EXPECT_FALSE(resolver->resolve(WideString("/etc/passwd"), untouched));
    // A refused path must leave the output as it was.
    EXPECT_EQ(untouched, WideString(L"kept"));

    manager->Destroy();
    EXPECT_FALSE(resolver->resolve(WideString("1/Mats/broom_straight.png"), untouched))
        << "the root left with its library";
    // Called by hand since no fixture does it here, and after `Destroy`, so that the library's own
    // objects are gone when the references are counted.
    quenasset_test_support::ExpectLedgerBalanced();
}

} // namespace
