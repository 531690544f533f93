// SPDX-License-Identifier: Apache-2.0
// The report engine on scenes built in code: snapshots, their difference, and the graph.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/engine/DotGraph.h"
#include "tools/engine/Report.h"
#include "tools/engine/SceneDiff.h"
#include "tools/engine/SceneSnapshot.h"
#include "tools/engine/ValueText.h"
#include "vyx/vyxsdk.h"

namespace quenasset_tool {
namespace {

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

const ObjectChange* FindChange(const SceneDiff& diff, const SceneSnapshot& before,
                               const SceneSnapshot& after, const std::string& name,
                               ChangeKind kind) {
    for (const ObjectChange& change : diff.changes) {
        if (change.kind != kind)
            continue;
        const ObjectSnapshot& shown =
            change.after >= 0 ? after.objects[change.after] : before.objects[change.before];
        if (shown.name == name)
            return &change;
    }
    return nullptr;
}

std::optional<PropertyChange> FindProperty(const ObjectChange& change, const std::string& name) {
    for (const PropertyChange& property : change.properties) {
        if (*property.name == name)
            return property;
    }
    return std::nullopt;
}

// A scene with a node "Box" carrying the mesh "BoxMesh" and the Phong material "Brick", whose
// "Diffuse" is fed by the texture "BrickMap".
class SmallScene : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(KVyxSdkManager::Create());
        scene = KVyxScene::Create(manager.get(), "Scene");
        box = KVyxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(box);
        mesh = KVyxMesh::Create(scene, "BoxMesh");
        box->ConnectSrcObject(mesh);
        brick = KVyxSurfacePhong::Create(scene, "Brick");
        box->AddMaterial(brick);
        const double diffuse[3] = {0.6, 0.3, 0.2};
        brick->FindProperty("Diffuse").Set(diffuse, eVyxDouble3);
        texture = KVyxTexture::Create(scene, "BrickMap");
        brick->FindProperty("Diffuse").ConnectSrcObject(texture);
    }

    SceneSnapshot Take() { return SceneSnapshot::Take(manager.get(), pool); }

    // What the scene processor does to "Brick": a new material of the same name takes its
    // connections, then the legacy one is destroyed.
    KVyxObject* ReplaceBrick() {
        KVyxSurfaceMaterial* replacement = KVyxSurfaceMaterial::Create(manager.get(), "Brick");
        KVyxProperty colour = KVyxProperty::Create(replacement, DTColor4, "generic_diffuse");
        const double value[4] = {0.6, 0.3, 0.2, 1.0};
        colour.Set(value, eVyxDouble4);
        colour.ConnectSrcObject(texture);
        scene->ConnectSrcObject(replacement);
        box->RemoveMaterial(brick);
        box->AddMaterial(replacement);
        brick->Destroy(false, false);
        brick = nullptr;
        return replacement;
    }

    ManagerPtr manager;
    std::shared_ptr<StringPool> pool = std::make_shared<StringPool>();
    KVyxScene* scene = nullptr;
    KVyxNode* box = nullptr;
    KVyxMesh* mesh = nullptr;
    KVyxSurfacePhong* brick = nullptr;
    KVyxTexture* texture = nullptr;
};

TEST_F(SmallScene, NothingDoneIsNothingChanged) {
    const SceneSnapshot before = Take();
    const SceneSnapshot after = Take();
    const SceneDiff diff = CompareSnapshots(before, after);
    EXPECT_TRUE(diff.IsEmpty());
    // Scene, its root node, box, mesh, material, texture: all left alone.
    EXPECT_EQ(diff.Count(ChangeKind::LeftAlone), 6);
    EXPECT_EQ(diff.changes.size(), 6U);
}

TEST_F(SmallScene, SnapshotRecordsPropertiesWithTypesValuesAndConnections) {
    const SceneSnapshot snapshot = Take();
    const std::int64_t index = snapshot.IndexOf(brick);
    ASSERT_GE(index, 0);
    const ObjectSnapshot& record = snapshot.objects[index];
    EXPECT_EQ(record.name, "Brick");
    EXPECT_EQ(*record.className, "KVyxSurfacePhong");
    EXPECT_EQ(snapshot.objects[record.document].object, scene);
    const auto diffuse =
        std::find_if(record.properties.begin(), record.properties.end(),
                     [](const PropertySnapshot& p) { return *p.name == "Diffuse"; });
    ASSERT_NE(diffuse, record.properties.end());
    EXPECT_EQ(*diffuse->type, "Color3");
    EXPECT_EQ(diffuse->value, "[0.6,0.3,0.2]");
    ASSERT_EQ(diffuse->sources.size(), 1U);
    EXPECT_EQ(snapshot.objects[diffuse->sources[0].object].object, texture);
}

// Properties' sources are kept in runs of a store filled block by block, a long run in a block
// of its own: every run holds its own sources, in order, across the blocks.
TEST_F(SmallScene, SourcesOfManyPropertiesAndOfALongRunKeepTheirOrder) {
    std::vector<KVyxTexture*> maps;
    for (int i = 0; i < 600; ++i)
        maps.push_back(KVyxTexture::Create(scene, ("Map" + std::to_string(i)).c_str()));
    KVyxProperty many = KVyxProperty::Create(brick, DTDouble, "many");
    for (KVyxTexture* map : maps)
        many.ConnectSrcObject(map);
    constexpr int kSingles = 2100;  // more one-source runs than one block holds
    for (int i = 0; i < kSingles; ++i) {
        KVyxProperty::Create(brick, DTDouble, ("single" + std::to_string(i)).c_str())
            .ConnectSrcObject(maps[static_cast<std::size_t>(i) % maps.size()]);
    }
    const SceneSnapshot before = Take();
    const ObjectSnapshot& record = before.objects[before.IndexOf(brick)];
    int singles = 0;
    for (const PropertySnapshot& property : record.properties) {
        if (*property.name == "many") {
            ASSERT_EQ(property.sources.size(), maps.size());
            for (std::size_t k = 0; k < maps.size(); ++k)
                EXPECT_EQ(before.objects[property.sources[k].object].object, maps[k]) << k;
        } else if (property.name->rfind("single", 0) == 0) {
            const int i = std::stoi(property.name->substr(6));
            ASSERT_EQ(property.sources.size(), 1U) << *property.name;
            EXPECT_EQ(before.objects[property.sources[0].object].object,
                      maps[static_cast<std::size_t>(i) % maps.size()]);
            ++singles;
        }
    }
    EXPECT_EQ(singles, kSingles);

    many.DisconnectSrcObject(maps[300]);
    const SceneSnapshot after = Take();
    const SceneDiff diff = CompareSnapshots(before, after);
    const ObjectChange* change = FindChange(diff, before, after, "Brick", ChangeKind::Converted);
    ASSERT_NE(change, nullptr);
    ASSERT_EQ(change->connections.size(), 1U);
    EXPECT_FALSE(change->connections[0].added);
    EXPECT_EQ(*change->connections[0].property, "many");
    EXPECT_EQ(after.objects[change->connections[0].peer.after].object, maps[300]);
}

TEST_F(SmallScene, ReplacementIsTheLegacyObjectGoneAndANewOneOfItsNameTakingItsConnections) {
    const SceneSnapshot before = Take();
    ReplaceBrick();
    const SceneSnapshot after = Take();
    const SceneDiff diff = CompareSnapshots(before, after);

    const ObjectChange* replaced = FindChange(diff, before, after, "Brick", ChangeKind::Replaced);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(*before.objects[replaced->before].className, "KVyxSurfacePhong");
    EXPECT_EQ(*after.objects[replaced->after].className, "KVyxSurfaceMaterial");
    // Sources: the texture; destinations: the scene and the box.
    EXPECT_EQ(replaced->connectionsOfLegacy, 3);
    EXPECT_EQ(replaced->connectionsTakenOver, 3);

    const std::optional<PropertyChange> added = FindProperty(*replaced, "generic_diffuse");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->kind, PropertyChange::Kind::Added);
    EXPECT_EQ(*added->typeAfter, "Color4");
    EXPECT_EQ(added->valueAfter, "[0.6,0.3,0.2,1]");
    const std::optional<PropertyChange> gone = FindProperty(*replaced, "Diffuse");
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->kind, PropertyChange::Kind::Removed);
    EXPECT_EQ(gone->valueBefore, "[0.6,0.3,0.2]");

    // The box holds the replacement where it held the legacy material: not a change of the box.
    EXPECT_NE(FindChange(diff, before, after, "Box", ChangeKind::LeftAlone), nullptr);
    EXPECT_NE(FindChange(diff, before, after, "BrickMap", ChangeKind::LeftAlone), nullptr);
    EXPECT_EQ(diff.Count(ChangeKind::Created), 0);
    EXPECT_EQ(diff.Count(ChangeKind::Removed), 0);
}

TEST_F(SmallScene, ConvertedCreatedAndRemovedObjects) {
    const SceneSnapshot before = Take();
    const double shininess = 40.0;
    KVyxProperty extra = KVyxProperty::Create(box, DTDouble, "Intensity");
    extra.Set(&shininess, eVyxDouble);
    KVyxEnvironment* environment = KVyxEnvironment::Create(scene, "Default Sun And Sky");
    mesh->Destroy(false, false);
    const SceneSnapshot after = Take();
    const SceneDiff diff = CompareSnapshots(before, after);

    const ObjectChange* converted = FindChange(diff, before, after, "Box", ChangeKind::Converted);
    ASSERT_NE(converted, nullptr);
    const std::optional<PropertyChange> intensity = FindProperty(*converted, "Intensity");
    ASSERT_TRUE(intensity.has_value());
    EXPECT_EQ(intensity->kind, PropertyChange::Kind::Added);
    EXPECT_EQ(intensity->valueAfter, "40");
    // The mesh is no longer one of its sources.
    ASSERT_FALSE(converted->connections.empty());
    EXPECT_FALSE(converted->connections.front().added);

    ASSERT_NE(FindChange(diff, before, after, "Default Sun And Sky", ChangeKind::Created), nullptr);
    EXPECT_NE(after.IndexOf(environment), -1);
    EXPECT_NE(FindChange(diff, before, after, "BoxMesh", ChangeKind::Removed), nullptr);
    EXPECT_NE(FindChange(diff, before, after, "Scene", ChangeKind::Converted), nullptr);
    EXPECT_FALSE(diff.IsEmpty());
}

TEST_F(SmallScene, ChangedValueKeepsBothValuesAndTheDataType) {
    const SceneSnapshot before = Take();
    const double red[3] = {1.0, 0.0, 0.0};
    brick->FindProperty("Diffuse").Set(red, eVyxDouble3);
    const SceneSnapshot after = Take();
    const SceneDiff diff = CompareSnapshots(before, after);
    const ObjectChange* converted = FindChange(diff, before, after, "Brick", ChangeKind::Converted);
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->properties.size(), 1U);
    const PropertyChange& change = converted->properties[0];
    EXPECT_EQ(change.kind, PropertyChange::Kind::Changed);
    EXPECT_EQ(*change.typeBefore, "Color3");
    EXPECT_EQ(*change.typeAfter, "Color3");
    EXPECT_EQ(change.valueBefore, "[0.6,0.3,0.2]");
    EXPECT_EQ(change.valueAfter, "[1,0,0]");
}

// Destroyed objects free their memory, and a new object may be made at the same address: it is
// still a different object, never one left alone.
TEST_F(SmallScene, NewObjectAtAFreedAddressIsNotTheOldObject) {
    for (int round = 0; round < 20; ++round) {
        const SceneSnapshot before = Take();
        texture->Destroy(false, false);
        texture = KVyxTexture::Create(scene, "BrickMap");
        brick->FindProperty("Diffuse").ConnectSrcObject(texture);
        const SceneSnapshot after = Take();
        const SceneDiff diff = CompareSnapshots(before, after);
        const ObjectChange* map = FindChange(diff, before, after, "BrickMap", ChangeKind::Replaced);
        ASSERT_NE(map, nullptr) << "round " << round;
        EXPECT_EQ(map->connectionsTakenOver, 2);
        EXPECT_EQ(FindChange(diff, before, after, "BrickMap", ChangeKind::LeftAlone), nullptr);
        EXPECT_EQ(diff.Count(ChangeKind::LeftAlone), 5);
    }
}

TEST_F(SmallScene, ObjectsPairedEvenWhenBothEndsOfAConnectionWereReplaced) {
    const SceneSnapshot before = Take();
    KVyxObject* material = ReplaceBrick();
    // The texture is replaced too; its replacement feeds the new material.
    KVyxTexture* newMap = KVyxTexture::Create(manager.get(), "BrickMap");
    material->FindProperty("generic_diffuse").DisconnectSrcObject(texture);
    material->FindProperty("generic_diffuse").ConnectSrcObject(newMap);
    texture->Destroy(false, false);
    texture = nullptr;
    const SceneSnapshot after = Take();
    const SceneDiff diff = CompareSnapshots(before, after);
    EXPECT_EQ(diff.Count(ChangeKind::Replaced), 2);
    const ObjectChange* map = FindChange(diff, before, after, "BrickMap", ChangeKind::Replaced);
    ASSERT_NE(map, nullptr);
    // It fed the legacy material and was a member of the scene; now it only feeds the new one.
    EXPECT_EQ(map->connectionsOfLegacy, 2);
    EXPECT_EQ(map->connectionsTakenOver, 1);
}

// Many legacy objects of one name, all members of the scene: each replacement goes to the new
// object of that name that took its own connections, not to the first one free. The new objects
// are made in the reverse order, so the first free one is always the wrong one. A few objects and
// more than a neighbour's candidates are scored one by one.
TEST(SceneDiffSharedNames, EveryObjectOfASharedNameIsPairedWithItsOwnReplacement) {
    for (const int count : {3, 100}) {
        SCOPED_TRACE(count);
        ManagerPtr manager(KVyxSdkManager::Create());
        auto pool = std::make_shared<StringPool>();
        KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
        std::vector<KVyxNode*> nodes;
        std::vector<KVyxSurfacePhong*> materials;
        std::vector<KVyxTexture*> textures;
        for (int k = 0; k < count; ++k) {
            KVyxNode* node = KVyxNode::Create(scene, ("Node " + std::to_string(k)).c_str());
            scene->GetRootNode()->AddChild(node);
            KVyxSurfacePhong* material = KVyxSurfacePhong::Create(scene, "Material");
            node->AddMaterial(material);
            KVyxTexture* texture = KVyxTexture::Create(scene, "Bitmap");
            material->FindProperty("Diffuse").ConnectSrcObject(texture);
            nodes.push_back(node);
            materials.push_back(material);
            textures.push_back(texture);
        }
        const SceneSnapshot before = SceneSnapshot::Take(manager.get(), pool);

        // Both are replaced: a new texture feeds a new material used by the same node.
        for (int k = count - 1; k >= 0; --k) {
            KVyxSurfaceMaterial* material = KVyxSurfaceMaterial::Create(scene, "Material");
            KVyxTexture* texture = KVyxTexture::Create(scene, "Bitmap");
            KVyxProperty::Create(material, DTColor4, "generic_diffuse").ConnectSrcObject(texture);
            nodes[k]->RemoveMaterial(materials[k]);
            nodes[k]->AddMaterial(material);
            materials[k]->Destroy(false, false);
            textures[k]->Destroy(false, false);
        }
        const SceneSnapshot after = SceneSnapshot::Take(manager.get(), pool);
        const SceneDiff diff = CompareSnapshots(before, after);

        EXPECT_EQ(diff.Count(ChangeKind::Replaced), 2 * count);
        EXPECT_EQ(diff.Count(ChangeKind::Created), 0);
        EXPECT_EQ(diff.Count(ChangeKind::Removed), 0);
        for (const ObjectChange& change : diff.changes) {
            if (change.kind != ChangeKind::Replaced)
                continue;
            const ObjectSnapshot& legacy = before.objects[change.before];
            SCOPED_TRACE(legacy.name);
            // A material was in the scene, used by its node and fed by its texture; a texture was
            // in the scene and fed its material. The right replacement holds all of them.
            EXPECT_EQ(change.connectionsOfLegacy, legacy.name == "Material" ? 3 : 2);
            EXPECT_EQ(change.connectionsTakenOver, change.connectionsOfLegacy);
        }
    }
}

TEST(ValueText, ValuesOfEveryKindAsJson) {
    ManagerPtr manager(KVyxSdkManager::Create());
    KVyxObject* object = KVyxObject::Create(manager.get(), "o");
    const auto make = [&](const KVyxDataType& type, const char* name, const void* value,
                          EVyxType code) {
        KVyxProperty property = KVyxProperty::Create(object, type, name);
        if (value != nullptr)
            property.Set(value, code);
        return PropertyValueJson(property);
    };
    const bool yes = true;
    const int count = -7;
    const float third = 1.0F / 3.0F;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const KString text("say \"hi\"\n\xff");
    const vyxDistance distance(2.5, "cm");
    vyxURI uri;
    uri.AddURI(KString("a.png"));
    uri.AddURI(KString("b.png"));
    EXPECT_EQ(make(DTBool, "b", &yes, eVyxBool), "true");
    EXPECT_EQ(make(DTInteger, "i", &count, eVyxInt), "-7");
    EXPECT_EQ(make(DTFloat, "f", &third, eVyxFloat), "0.33333334");
    EXPECT_EQ(make(DTDouble, "nan", &nan, eVyxDouble), "\"NaN\"");
    EXPECT_EQ(make(DTString, "s", &text, eVyxString), "\"say \\\"hi\\\"\\n\\u00ff\"");
    EXPECT_EQ(make(DTDistance, "d", &distance, eVyxDistance), "{\"value\":2.5,\"unit\":\"cm\"}");
    EXPECT_EQ(make(DTUrl, "u", &uri, eVyxURI), "[\"a.png\",\"b.png\"]");
    EXPECT_EQ(make(DTCompound, "c", nullptr, eVyxUndefined), "");
    EXPECT_EQ(make(DTReference, "r", nullptr, eVyxUndefined), "");
    EXPECT_EQ(PropertyValueJson(KVyxProperty()), "");
    KVyxProperty array = KVyxProperty::Create(object, DTInteger, "array");
    array.SetArraySize(2, false);
    const int two = 2;
    array.GetArrayItem(1).Set(&two, eVyxInt);
    EXPECT_EQ(PropertyValueJson(array), "{\"value\":0,\"items\":[0,2]}");
}

TEST(ValueText, DoublesWrittenAsTheShortestTextThatReadsBack) {
    // Short decimals take a path of their own; every double must still come out as
    // std::to_chars writes it: decimals of up to three places and their nearest neighbours,
    // the bounds of that path, signed zeros, tiny, huge and long values.
    const auto expected = [](double value) {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    };
    const auto written = [](double value) {
        std::string text;
        AppendJsonDouble(text, value);
        return text;
    };
    std::vector<double> values = {0.0,     -0.0,       9999.999,  -9999.999, 9999.9995,
                                  10000.0, -10000.0,   0.0005,    0.0015,    1e-300,
                                  5e-324,  1e300,      1.0 / 3.0, 0.1 + 0.2, 123456.789,
                                  0.458,   0.7099999785423279};
    for (long thousandths = -2000000; thousandths <= 2000000; thousandths += 7)
        values.push_back(static_cast<double>(thousandths) / 1000.0);
    for (std::size_t i = 0, count = values.size(); i < count; ++i) {
        values.push_back(std::nextafter(values[i], 1e9));
        values.push_back(std::nextafter(values[i], -1e9));
    }
    // Each value twice in a row, then all again: a value met again (or one whose bits share
    // its slot among those spelled lately) comes out as the first time.
    std::size_t differing = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const double value : values) {
            for (int again = 0; again < 2; ++again) {
                if (written(value) != expected(value) && ++differing <= 5)
                    ADD_FAILURE() << expected(value) << " written as " << written(value);
            }
        }
    }
    EXPECT_EQ(differing, 0U);
}

TEST(ValueText, IntegerCodesListsVectorsBlobsAndArrayItemsAsJson) {
    ManagerPtr manager(KVyxSdkManager::Create());
    KVyxObject* object = KVyxObject::Create(manager.get(), "o");
    const auto make = [&](const KVyxDataType& type, const char* name, const void* value) {
        KVyxProperty property = KVyxProperty::Create(object, type, name);
        EXPECT_TRUE(property.Set(value, type.GetType())) << name;
        return PropertyValueJson(property);
    };
    // The small integer codes are written as numbers, not as characters.
    const signed char minusA = -65;
    const unsigned char byte = 200;
    const short minusShort = -300;
    const unsigned short ushort = 65000;
    const unsigned int uint = 4000000000U;
    const long long big = -9000000000LL;
    const unsigned long long ubig = 18000000000000000000ULL;
    EXPECT_EQ(make(KVyxDataType(eVyxChar, "Char"), "c", &minusA), "-65");
    EXPECT_EQ(make(KVyxDataType(eVyxUChar, "UChar"), "uc", &byte), "200");
    EXPECT_EQ(make(KVyxDataType(eVyxShort, "Short"), "s", &minusShort), "-300");
    EXPECT_EQ(make(KVyxDataType(eVyxUShort, "UShort"), "us", &ushort), "65000");
    EXPECT_EQ(make(KVyxDataType(eVyxUInt, "UInt"), "ui", &uint), "4000000000");
    EXPECT_EQ(make(DTLongLong, "ll", &big), "-9000000000");
    EXPECT_EQ(make(DTTime, "t", &big), "-9000000000");
    EXPECT_EQ(make(KVyxDataType(eVyxULongLong, "ULongLong"), "ull", &ubig), "18000000000000000000");
    const std::int32_t choice = 3;
    EXPECT_EQ(make(DTEnum, "e", &choice), "3");
    const float infinite = std::numeric_limits<float>::infinity();
    EXPECT_EQ(make(DTFloat, "inf", &infinite), "\"Infinity\"");

    const double two[2] = {0.5, -1.0};
    const double three[3] = {1.0, 2.0, 3.0};
    const double four[4] = {0.1, 0.2, 0.3, 1.0};
    double matrix[16] = {};
    matrix[0] = 1.0;
    matrix[15] = 2.0;
    EXPECT_EQ(make(DTDouble2, "d2", two), "[0.5,-1]");
    EXPECT_EQ(make(DTColor3, "d3", three), "[1,2,3]");
    EXPECT_EQ(make(DTColor4, "d4", four), "[0.1,0.2,0.3,1]");
    EXPECT_EQ(make(DTDouble44, "d44", matrix), "[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2]");

    vyxStringList texts;
    texts.Add(KString("a"));
    texts.Add(KString("\"b\""));
    vyxColor4List colors;
    colors.Add(vyxVectorTemplate4<double>(1.0, 0.5, 0.25, 1.0));
    colors.Add(vyxVectorTemplate4<double>(0.0, 0.0, 0.0, 0.0));
    vyxScalarList scalars;
    scalars.Add(0.25);
    scalars.Add(-2.0);
    vyxIntegerList integers;
    integers.Add(7);
    integers.Add(-8);
    const vyxStringList noTexts;
    EXPECT_EQ(make(DTStringList, "sl", &texts), "[\"a\",\"\\\"b\\\"\"]");
    EXPECT_EQ(make(DTColor4List, "cl", &colors), "[[1,0.5,0.25,1],[0,0,0,0]]");
    EXPECT_EQ(make(DTScalarList, "scl", &scalars), "[0.25,-2]");
    EXPECT_EQ(make(DTIntegerList, "il", &integers), "[7,-8]");
    EXPECT_EQ(make(DTStringList, "empty", &noTexts), "[]");

    // A blob: its size and hex, the hex cut at 32 bytes and followed by the hash of them all.
    const unsigned char shortBytes[3] = {0x00, 0xAB, 0xFF};
    const vyxBlob shortBlob(shortBytes, 3);
    EXPECT_EQ(make(DTBlob, "b3", &shortBlob), "{\"bytes\":3,\"hex\":\"00abff\"}");
    unsigned char longBytes[40] = {};
    for (int i = 0; i < 40; ++i)
        longBytes[i] = static_cast<unsigned char>(i);
    const vyxBlob longBlob(longBytes, 40);
    EXPECT_EQ(make(DTBlob, "b40", &longBlob),
              "{\"bytes\":40,\"hex\":\"000102030405060708090a0b0c0d0e0f"
              "101112131415161718191a1b1c1d1e1f...\",\"fnv1a\":\"c9ccf0fe5fbdeb1d\"}");

    // Array items take the value type of their property; one that cannot be read is null.
    KVyxProperty array = KVyxProperty::Create(object, DTString, "texts");
    const KString first("x");
    array.Set(&first, eVyxString);
    array.SetArraySize(2, false);
    const KString second("y");
    array.GetArrayItem(1).Set(&second, eVyxString);
    EXPECT_EQ(PropertyValueJson(array), "{\"value\":\"x\",\"items\":[\"\",\"y\"]}");
}

TEST(SceneSnapshot, NullManagerGivesAnEmptySnapshot) {
    const SceneSnapshot snapshot = SceneSnapshot::Take(nullptr, nullptr);
    EXPECT_TRUE(snapshot.objects.empty());
    EXPECT_NE(snapshot.Pool(), nullptr);
    EXPECT_EQ(snapshot.IndexOf(nullptr), -1);
}

TEST_F(SmallScene, GraphEscapesNamesAndMarksWhatChanged) {
    box->SetName("Box \"A\"\\\nB");
    const auto before = std::make_shared<SceneSnapshot>(Take());
    ReplaceBrick();
    mesh->Destroy(false, false);
    FileReport file;
    file.file = "scene \"x\".json";
    file.before = before;
    file.after = std::make_shared<SceneSnapshot>(Take());
    file.diff = CompareSnapshots(*file.before, *file.after);
    std::ostringstream out;
    WriteDotGraph(out, file);
    const std::string dot = out.str();
    EXPECT_EQ(dot.rfind("digraph \"scene \\\"x\\\".json\" {", 0), 0U) << dot;
    EXPECT_NE(dot.find("label=\"Box \\\"A\\\"\\\\\\nB\\nKVyxNode\""), std::string::npos) << dot;
    EXPECT_NE(dot.find("fillcolor=\"#c8f0c8\", label=\"Brick\\nKVyxSurfaceMaterial\""),
              std::string::npos);
    EXPECT_NE(dot.find("label=\"replaced by\""), std::string::npos);
    EXPECT_NE(dot.find("label=\"BoxMesh\\nKVyxMesh\""), std::string::npos);
    EXPECT_EQ(dot.back(), '\n');
    EXPECT_EQ(dot.substr(dot.size() - 2), "}\n");

    // Where Graphviz is installed, it reads the names as escaped.
    if (std::system("command -v dot > /dev/null 2>&1") == 0) {
        const std::string path = ::testing::TempDir() + "quenasset-escaped-names.dot";
        std::ofstream(path) << dot;
        const std::string render = "dot -Tcanon '" + path + "' > /dev/null";
        EXPECT_EQ(std::system(render.c_str()), 0);
        std::remove(path.c_str());
    }
}

TEST_F(SmallScene, TextReportWholeWhenItsLinesAndValuesOutgrowTheWriteBuffer) {
    // A new object with thousands of properties, one of them a text far longer than the pieces
    // the report is handed to the stream in, quoted characters and commas included.
    const auto before = std::make_shared<SceneSnapshot>(Take());
    KVyxObject* big = KVyxObject::Create(manager.get(), "Big \"one\"");
    scene->ConnectSrcObject(big);
    std::string longText;
    for (int i = 0; i < 30000; ++i)
        longText += "a,\"b\":";
    const KString text(longText.c_str());
    KVyxProperty::Create(big, DTString, "long").Set(&text, eVyxString);
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i) {
        const double value = i + 0.5;
        KVyxProperty::Create(big, DTDouble, ("p" + std::to_string(i)).c_str())
            .Set(&value, eVyxDouble);
    }
    FileReport file;
    file.command = "upgrade";
    file.file = "scene.json";
    file.before = before;
    file.after = std::make_shared<SceneSnapshot>(Take());
    file.diff = CompareSnapshots(*file.before, *file.after);
    std::ostringstream out;
    WriteTextSection(out, file);
    const std::string report = out.str();

    // Within a text the commas and colons stay as they are; its quotes are escaped.
    std::string readable;
    for (int i = 0; i < 30000; ++i)
        readable += "a,\\\"b\\\":";
    EXPECT_NE(report.find("created \"Big \\\"one\\\"\" (KVyxObject)\n"), std::string::npos);
    EXPECT_NE(report.find("\n    + long (String): \"" + readable + "\"\n"), std::string::npos);
    for (const int i : {0, 1234, kCount - 1}) {
        const std::string line =
            "\n    + p" + std::to_string(i) + " (Double): " + std::to_string(i) + ".5\n";
        EXPECT_NE(report.find(line), std::string::npos) << line;
    }
    std::size_t lines = 0;
    for (std::size_t at = report.find("\n    + p"); at != std::string::npos;
         at = report.find("\n    + p", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(kCount));
    EXPECT_EQ(report.substr(report.size() - 2), "\n\n");
    EXPECT_NE(report.find("\nsummary: 0 replaced, 1 converted, 1 created, 0 removed, 5 left alone\n"),
              std::string::npos);
}

}  // namespace
}  // namespace quenasset_tool
