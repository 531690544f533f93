// SPDX-License-Identifier: Apache-2.0
// Scene objects made from asset instances: the SDK class chosen by asset type, the name, the
// instance cache (shared connected assets, cycles, repeated calls) and the "assettype" marker of
// rich photographic content geometry.

#include "MaterializerFixture.h"
#include "ScriptedAssets.h"

#include "assets/AssetTypes.h"
#include "vyx/KString.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxProperty.h"

#include <gtest/gtest.h>

#include <string>

namespace materializer_test {
namespace {

using morvane::platform::assets::ValueKind::Reference;

// Checks how AssetMaterializer turns an asset instance, and the assets connected to its
// properties, into scene objects. The tests build instances through the fixture's library builder
// or, where calls must be counted or the library must throw, from scripted objects on the stack.
// The fixture's materialise uses a new materializer and so an empty cache for each call; tests of
// what is remembered keep one materializer across several calls. Object counts taken from the
// manager before and after a call tell a shared object from a duplicate and show that a failure
// leaves nothing behind.
struct AssetTypeRow {
    const char* assetType;
    const char* className;
};

// Every row of the asset type table, and types that must fall back to a plain object.
constexpr AssetTypeRow kAssetTypeRows[] = {
    {"texture", "KVyxTexture"},         {"materialappearance", "KVyxSurfaceMaterial"},
    {"lightappearance", "KVyxLight"},   {"proceduralgeometry", "KVyxProceduralGeometry"},
    {"sceneeffect", "KVyxSceneEffect"}, {"swatchscene", "KVyxSwatchScene"},
    {"environment", "KVyxEnvironment"}, {"RPCGeometry", "RPCGeometry"},
    {"physicalmaterial", "KVyxObject"}, {"", "KVyxObject"},
    {"Texture", "KVyxObject"},          {"rpcgeometry", "KVyxObject"},
    {"volume", "KVyxObject"},
};

TEST_F(MaterializerTest, AssetTypeChoosesTheClassAndTheDefinitionNamesTheObject) {
    // Matching is exact and case sensitive: "RPCGeometry" gets its own class, while "rpcgeometry"
    // and "Texture" end as KVyxObject.
    for (const AssetTypeRow& row : kAssetTypeRows) {
        SCOPED_TRACE(std::string("asset type '") + row.assetType + "'");
        const std::string name = std::string("Asset of ") + row.assetType;
        KVyxObject* object = materialise(instance(name.c_str(), row.assetType));
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetTypeName(), row.className);
        EXPECT_EQ(object->GetVyxSdkManager(), manager());
        // The name comes from the definition; the schema made by the fixture is called
        // differently, for example "textureSchema".
        EXPECT_STREQ(object->GetName(), name.c_str());
    }
}

TEST_F(MaterializerTest, RpcGeometryIsMarkedWithItsAssetTypeAfterItsProperties) {
    AssetDefinition* geometry = definition("Tree", "RPCGeometry");
    builder().AddScalar(*geometry, "height", 7.5);
    builder().AddString(*geometry, "species", "oak");

    KVyxObject* object = materialise(instanceOf(*geometry));
    ASSERT_NE(object, nullptr);

    const std::vector<std::string> names = PropertyNames(*object);
    // Stands for height, species and the marker. It is a lower bound because the class may bring
    // properties of its own, and it must be an ASSERT since back() on an empty vector is
    // undefined.
    ASSERT_GE(names.size(), 3u);
    // Names are listed in creation order, so the last place means that the marker was made after
    // the transferred properties.
    EXPECT_EQ(names.back(), "assettype");
    const KVyxProperty marker = object->FindProperty("assettype");
    EXPECT_EQ(marker.GetPropertyDataType(), DTString);
    KString value;
    EXPECT_TRUE(marker.Get(&value, eVyxString));
    EXPECT_STREQ(value.Buffer(), "RPCGeometry");
    EXPECT_TRUE(marker.GetFlag(KVyxPropertyFlags::eInternal));
    EXPECT_TRUE(object->FindProperty("height").IsValid());
}

TEST_F(MaterializerTest, OnlyRpcGeometryGetsTheAssetTypeMarker) {
    // "rpcgeometry" is in the list because the marker, like the class, depends on the exact
    // spelling.
    for (const char* assetType : {"texture", "physicalmaterial", "rpcgeometry", ""}) {
        SCOPED_TRACE(assetType);
        KVyxObject* object = materialise(instance("Plain", assetType));
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->FindProperty("assettype").IsValid());
    }
}

TEST_F(MaterializerTest, SameInstanceTwiceGivesTheSameObjectWithoutAskingAgain) {
    scripted::Schema schema("texture");
    scripted::Definition definition("Checker");
    scripted::Instance texture(&schema, &definition);

    AssetMaterializer materializer;
    KVyxObject* first = materializer.CreateSceneObject(&texture, manager());
    ASSERT_NE(first, nullptr);
    // The scripted instance counts requests for its schema, definition and property iterator. A
    // repeated call has to be answered from the cache without making any of them.
    const int callsAfterFirst = texture.calls;
    const int objectsAfterFirst = manager()->GetObjectCount();

    EXPECT_EQ(materializer.CreateSceneObject(&texture, manager()), first);
    EXPECT_EQ(texture.calls, callsAfterFirst);
    EXPECT_EQ(manager()->GetObjectCount(), objectsAfterFirst);

    // The definition was handed out once and given back once; no reference is kept.
    EXPECT_EQ(definition.handedOut, 1);
    EXPECT_EQ(definition.releases, 1);
    // With no reference held, the cache does not keep the instance alive; a caller that goes on
    // using the materializer has to.
    EXPECT_EQ(texture.references, 0);
}

TEST_F(MaterializerTest, EachMaterializerMakesItsOwnObject) {
    AssetInstance* texture = instance("Checker", "texture");
    AssetMaterializer first;
    AssetMaterializer second;
    KVyxObject* a = first.CreateSceneObject(texture, manager());
    KVyxObject* b = second.CreateSceneObject(texture, manager());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The cache belongs to the materializer, not to the manager, so two materializers sharing one
    // manager still make two objects.
    EXPECT_NE(a, b);
}

TEST_F(MaterializerTest, TextureFeedingTwoPropertiesBecomesOneSharedObject) {
    AssetDefinition* material = definition("Brick", "materialappearance");
    builder().AddColor(*material, "diffuse", 0.5, 0.2, 0.1);
    builder().AddReference(*material, "bump");
    AssetInstance* brick = instanceOf(*material);
    AssetInstance* texture = instance("Brick bitmap", "texture");
    // The colour property has a value of its own and still accepts a connected asset, just as the
    // pure reference property does.
    ASSERT_TRUE(builder().Connect(*brick->findAssetProperty("diffuse"), *texture));
    ASSERT_TRUE(builder().Connect(*brick->findAssetProperty("bump"), *texture));

    const int objectsBefore = manager()->GetObjectCount();
    KVyxObject* object = materialise(brick);
    ASSERT_NE(object, nullptr);
    // One material and one texture. Without sharing, the texture would be made once per property
    // and the count would rise by 3.
    EXPECT_EQ(manager()->GetObjectCount(), objectsBefore + 2);

    const KVyxProperty diffuseProperty = object->FindProperty("diffuse");
    const KVyxProperty bumpProperty = object->FindProperty("bump");
    // These stop the test before GetSrcObject(0) is used on a property without a connection.
    ASSERT_EQ(diffuseProperty.GetSrcObjectCount(), 1);
    ASSERT_EQ(bumpProperty.GetSrcObjectCount(), 1);
    KVyxObject* shared = diffuseProperty.GetSrcObject(0);
    EXPECT_EQ(bumpProperty.GetSrcObject(0), shared);
    EXPECT_STREQ(shared->GetTypeName(), "KVyxTexture");
    EXPECT_STREQ(shared->GetName(), "Brick bitmap");
}

// More connected assets than the cache keeps in place: each still becomes one object, shared by
// every property it feeds, the last ones met included.
TEST_F(MaterializerTest, ManyConnectedTexturesEachBecomeOneSharedObject) {
    // Must stay above the number of entries the cache holds in place, or the test no longer covers
    // its growth.
    constexpr int kTextures = 20;
    AssetDefinition* material = definition("Mosaic", "materialappearance");
    for (int index = 0; index < kTextures; ++index) {
        builder().AddReference(*material, ("first" + std::to_string(index)).c_str());
        builder().AddReference(*material, ("again" + std::to_string(index)).c_str());
    }
    // The instance is made after all 40 reference properties have been added to the definition,
    // and the connections are then set on the instance.
    AssetInstance* mosaic = instanceOf(*material);
    for (int index = 0; index < kTextures; ++index) {
        AssetInstance* texture = instance(("Tile " + std::to_string(index)).c_str(), "texture");
        for (const char* prefix : {"first", "again"}) {
            ASSERT_TRUE(builder().Connect(
                *mosaic->findAssetProperty((prefix + std::to_string(index)).c_str()), *texture));
        }
    }

    const int objectsBefore = manager()->GetObjectCount();
    KVyxObject* object = materialise(mosaic);
    ASSERT_NE(object, nullptr);
    // 1 material and 20 textures make 21 new objects; one object per reference would make 41.
    EXPECT_EQ(manager()->GetObjectCount(), objectsBefore + 1 + kTextures);
    for (int index = 0; index < kTextures; ++index) {
        const std::string suffix = std::to_string(index);
        const KVyxProperty first = object->FindProperty(("first" + suffix).c_str());
        const KVyxProperty again = object->FindProperty(("again" + suffix).c_str());
        ASSERT_EQ(first.GetSrcObjectCount(), 1) << index;
        ASSERT_EQ(again.GetSrcObjectCount(), 1) << index;
        EXPECT_EQ(first.GetSrcObject(0), again.GetSrcObject(0)) << index;
        // Equal pointers alone would also pass if the cache returned one tile's object for every
        // texture; the name shows that it is the right one.
        EXPECT_EQ(first.GetSrcObject(0)->GetName(), "Tile " + suffix);
    }
}

TEST_F(MaterializerTest, CycleOfConnectionsEndsAtTheObjectBeingFilled) {
    AssetDefinition* material = definition("Mirror", "materialappearance");
    builder().AddReference(*material, "reflection");
    AssetDefinition* probe = definition("Probe", "texture");
    builder().AddReference(*probe, "source");
    AssetInstance* mirror = instanceOf(*material);
    AssetInstance* texture = instanceOf(*probe);
    AssetProperty* reflection = mirror->findAssetProperty("reflection");
    AssetProperty* source = texture->findAssetProperty("source");
    ASSERT_TRUE(builder().Connect(*reflection, *texture));
    ASSERT_TRUE(builder().Connect(*source, *mirror));

    // The path is mirror, reflection, texture, source and back to mirror. It ends only if the
    // mirror's object is in the cache before its properties are transferred; otherwise the
    // recursion would not stop.
    KVyxObject* object = materialise(mirror);
    ASSERT_NE(object, nullptr);
    KVyxObject* textureObject = object->FindProperty("reflection").GetSrcObject(0);
    ASSERT_NE(textureObject, nullptr);
    EXPECT_STREQ(textureObject->GetTypeName(), "KVyxTexture");
    // The texture links back to the very object whose properties were still being transferred, not
    // to a second copy of the mirror.
    EXPECT_EQ(textureObject->FindProperty("source").GetSrcObject(0), object);

    // Break the cycle of references so that both instances can be retired.
    source->connect(nullptr);
}

/// Creation callback of a class whose objects cannot be made; counts its calls.
int g_creationAttempts = 0;
KVyxPlug* MakeNothing(KVyxSdkManager&, const char*, const KVyxPlug*, const char*, const char*) {
    ++g_creationAttempts;
    return nullptr;
}

TEST_F(MaterializerTest, UnknownClassIsAskedForAgainButAFailedCreationIsRemembered) {
    AssetInstance* geometry = instance("Tree", "RPCGeometry");
    // Without a registered class there is nothing to create from, so the first call below gives
    // null before any creation is attempted.
    ASSERT_TRUE(manager()->Internal_WithdrawClassName("RPCGeometry"));
    const int objectsBefore = manager()->GetObjectCount();

    AssetMaterializer materializer;
    EXPECT_EQ(materializer.CreateSceneObject(geometry, manager()), nullptr);
    EXPECT_EQ(manager()->GetObjectCount(), objectsBefore);

    // The class appears, but its objects cannot be made.
    g_creationAttempts = 0;
    // The same class name is now known again, with a callback that returns null, so the next call
    // fails at a later step than the first one did.
    ASSERT_TRUE(manager()
                    ->Internal_RegisterVyxClass("RPCGeometry", KVyxObject::ClassId, &MakeNothing)
                    .IsValid());
    EXPECT_EQ(materializer.CreateSceneObject(geometry, manager()), nullptr);
    // One attempt proves that the earlier null was not cached: had it been, the callback would not
    // have run and the count would be 0.
    EXPECT_EQ(g_creationAttempts, 1);
    EXPECT_EQ(materializer.CreateSceneObject(geometry, manager()), nullptr);
    // The count stays at 1, so this null came from the cache and not from another attempt.
    EXPECT_EQ(g_creationAttempts, 1);

    // Another materializer has its own cache and tries again.
    EXPECT_EQ(materialise(geometry), nullptr);
    EXPECT_EQ(g_creationAttempts, 2);
    EXPECT_EQ(manager()->GetObjectCount(), objectsBefore);
}

TEST_F(MaterializerTest, ConnectedAssetWithoutAnObjectIsLeftOutAndTheRestGoesOn) {
    AssetDefinition* layered = definition("Scene dressing", "materialappearance");
    builder().AddReference(*layered, "content");
    AssetInstance* material = instanceOf(*layered);
    AssetProperty* content = material->findAssetProperty("content");
    // The asset that cannot be made is connected first, so the texture arrives only if the loop
    // carries on after a failure.
    ASSERT_TRUE(builder().Connect(*content, *instance("Tree", "RPCGeometry")));
    ASSERT_TRUE(builder().Connect(*content, *instance("Bark", "texture")));
    ASSERT_TRUE(manager()->Internal_WithdrawClassName("RPCGeometry"));

    KVyxObject* object = materialise(material);
    ASSERT_NE(object, nullptr);
    const KVyxProperty property = object->FindProperty("content");
    // The failed asset leaves no empty entry behind, so "Bark" moves up to index 0.
    ASSERT_EQ(property.GetSrcObjectCount(), 1);
    EXPECT_STREQ(property.GetSrcObject(0)->GetName(), "Bark");
}

TEST_F(MaterializerTest, MissingSchemaAndDefinitionGiveAnUnnamedPlainObject) {
    scripted::Instance bare(nullptr, nullptr);
    AssetMaterializer materializer;
    KVyxObject* object = materializer.CreateSceneObject(&bare, manager());
    ASSERT_NE(object, nullptr);
    // A missing schema is treated like an empty or unknown asset type.
    EXPECT_STREQ(object->GetTypeName(), "KVyxObject");
    EXPECT_STREQ(object->GetName(), "");
    // The property walk still takes place without a schema or definition, and its iterator has to
    // be given back.
    EXPECT_EQ(bare.iteratorsOpened, 1);
    EXPECT_EQ(bare.iteratorsReleased, 1);
    // lastFilter starts at -1, so 0 shows the value that was really passed.
    EXPECT_EQ(bare.lastFilter, 0);
}

TEST_F(MaterializerTest, NullInstanceOrManagerGivesNullAndIsNotRemembered) {
    AssetInstance* texture = instance("Checker", "texture");
    AssetMaterializer materializer;
    EXPECT_EQ(materializer.CreateSceneObject(nullptr, manager()), nullptr);
    // Uses the same materializer and instance as the valid call below. If this null were cached
    // for the texture, that call would return null too.
    EXPECT_EQ(materializer.CreateSceneObject(texture, nullptr), nullptr);
    KVyxObject* object = materializer.CreateSceneObject(texture, manager());
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetTypeName(), "KVyxTexture");

    // There is no result to check: both calls have to return without touching the null argument.
    materializer.TransferProperties(nullptr, object, manager());
    materializer.TransferProperties(texture, nullptr, manager());
}

TEST_F(MaterializerTest, LibraryFailureInAConnectedAssetPassesThroughAndGivesEverythingBack) {
    scripted::Schema materialSchema("materialappearance");
    scripted::Definition materialDefinition("Glass");
    scripted::Instance material(&materialSchema, &materialDefinition);
    scripted::Schema failingSchema("texture");
    // Makes getAssetType throw, which happens while the material is already half transferred: its
    // definition has been requested and its property iterator is open.
    failingSchema.failing = true;
    scripted::Definition textureDefinition("Frost");
    scripted::Instance texture(&failingSchema, &textureDefinition);
    scripted::BareValue bare;
    scripted::Property reference("reference", Reference, &bare);
    reference.connected = {&texture};
    material.properties = {&reference};

    AssetMaterializer materializer;
    // The exception has to reach the caller unchanged; it is not turned into a null result as a
    // failed creation is.
    EXPECT_THROW(materializer.CreateSceneObject(&material, manager()), scripted::LibraryFailure);
    EXPECT_EQ(materialDefinition.releases, materialDefinition.handedOut);
    // The iterator was open when the exception passed through, so its release has to happen during
    // unwinding.
    EXPECT_EQ(material.iteratorsReleased, material.iteratorsOpened);
    // getConnectedInstance took a reference on the texture before the failure, and that one has to
    // be returned as well.
    EXPECT_EQ(texture.references, 0);
    // The schema is asked before the definition, so the failing texture never hands its definition
    // out.
    EXPECT_EQ(textureDefinition.handedOut, 0);
}

}  // namespace
}  // namespace materializer_test
