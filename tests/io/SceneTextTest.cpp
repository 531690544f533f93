// SPDX-License-Identifier: Apache-2.0
// The scene writer records each entry on a tape and prints it; the text must be byte for byte
// what building each entry as a tree of values and pretty-printing it gives.

#include <cmath>
#include <limits>

#include "IoTestSupport.h"
#include "bench/SceneGenerators.h"
#include "io/detail/JsonTape.h"
#include "io/detail/SceneWriter.h"
#include "vyx/vyxsdk.h"

namespace {

using namespace io_test;
using quenasset::io::detail::AppendPrettyJson;
using quenasset::io::detail::Json;
using quenasset::io::detail::JsonTape;

/// Saves `manager` both ways and expects the same bytes.
void ExpectSameText(const KVyxSdkManager* manager) {
    std::string text;
    const auto written = quenasset::io::SaveSceneToText(manager, text);
    ASSERT_TRUE(written.ok) << written.message;
    std::string tree;
    const auto built = quenasset::io::detail::SaveSceneToTextAsTree(manager, tree);
    ASSERT_TRUE(built.ok) << built.message;
    ASSERT_EQ(text.size(), tree.size());
    EXPECT_TRUE(text == tree) << text;
}

// ---- the printer --------------------------------------------------------------------------------

/// A random value: nested arrays and objects of strings, numbers and the other scalars, with
/// sizes around the line width so that both layouts and the wrapping of plain arrays occur.
Json RandomValue(std::mt19937& random, int depth) {
    std::uniform_int_distribution<int> kind(0, depth > 3 ? 5 : 7);
    switch (kind(random)) {
        case 0:
            return Json(nullptr);
        case 1:
            return Json(random() % 2 == 0);
        case 2:
            return Json(static_cast<long long>(random()) - 2147483648LL);
        case 3:
            return Json(static_cast<std::uint64_t>(random()) << 33);
        case 4: {
            const double values[] = {0.0, -0.0, 1.0, 0.1, 1e300, -2.5e-7, 123456.789, 3.0};
            return Json(values[random() % 8] * static_cast<double>(random() % 7));
        }
        case 5: {
            std::string text(random() % 90, 'a');
            const char specials[] = "\"\\\n\t\r\b\f\x01\x1f\xc3\xa9|";
            for (char& c : text) {
                if (random() % 8 == 0)
                    c = specials[random() % (sizeof specials - 1)];
            }
            return Json(text);
        }
        case 6: {
            Json array = Json::array();
            const int count = static_cast<int>(random() % 30);
            for (int i = 0; i < count; ++i)
                array.push_back(RandomValue(random, depth + 1));
            return array;
        }
        default: {
            Json object = Json::object();
            const int count = static_cast<int>(random() % 8);
            for (int i = 0; i < count; ++i) {
                object[std::string(random() % 12, 'k') + std::to_string(i) + "\"\t"] =
                    RandomValue(random, depth + 1);
            }
            return object;
        }
    }
}

TEST(JsonTapePrint, LaysValuesOutAsThePrettyPrinter) {
    std::mt19937 random(1234);
    JsonTape tape;
    for (int round = 0; round < 3000; ++round) {
        const Json value = RandomValue(random, 0);
        const int indent = static_cast<int>(random() % 12) * 2;
        const int column = indent + static_cast<int>(random() % 100);
        std::string expected;
        AppendPrettyJson(expected, value, indent, column);
        tape.Clear();
        tape.Value(value);
        std::string printed;
        tape.Print(printed, indent, column);
        ASSERT_EQ(printed, expected) << "indent " << indent << ", column " << column;
    }
}

/// Records `value` through the calls the writers make, on a tape or on one line.
template <typename Out>
void Feed(const Json& value, Out& out) {
    switch (value.type()) {
        case Json::value_t::array:
            out.BeginArray();
            for (const Json& item : value)
                Feed(item, out);
            out.End();
            return;
        case Json::value_t::object:
            out.BeginObject();
            for (const auto& member : value.items()) {
                out.KeyText(member.key());
                Feed(member.value(), out);
            }
            out.End();
            return;
        case Json::value_t::null:
            out.Null();
            return;
        case Json::value_t::boolean:
            out.Bool(value.get<bool>());
            return;
        case Json::value_t::number_unsigned:
            out.UInt(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_integer:
            out.Int(value.get<std::int64_t>());
            return;
        case Json::value_t::number_float:
            out.Real(value.get<double>());
            return;
        default:
            out.String(value.get_ref<const std::string&>());
            return;
    }
}

// A value spelled on one line is taken exactly when the printer would print it on one line, and
// then reads as the printer prints it; otherwise the tape is left as it was.
TEST(JsonTapeLine, IsTakenWhereThePrinterPrintsOneLine) {
    std::mt19937 random(4321);
    JsonTape tape;
    int taken = 0;
    for (int round = 0; round < 3000; ++round) {
        Json value = RandomValue(random, 1);
        if (!value.is_array() && !value.is_object())
            value = Json::array({value});
        const int indent = static_cast<int>(random() % 12) * 2;
        const Json outer = Json::array({1, value, std::string(90, 'z')});
        std::string expected;
        AppendPrettyJson(expected, outer, indent, indent);
        tape.Clear();
        tape.BeginArray();
        tape.Int(1);
        JsonTape::Line line(tape);
        Feed(value, line);
        if (line.Commit(indent + 2))
            ++taken;
        else
            Feed(value, tape);
        tape.String(std::string(90, 'z'));
        tape.End();
        std::string printed;
        tape.Print(printed, indent, indent);
        ASSERT_EQ(printed, expected) << "indent " << indent;
    }
    EXPECT_GT(taken, 300);
    EXPECT_LT(taken, 2700);
}

// A container whose one-line form is exactly as wide as the room left, and one character wider,
// at several columns; plain arrays wrapping at the last column.
TEST(JsonTapePrint, TheOneLineFormTakesExactlyTheRoomLeft) {
    JsonTape tape;
    for (int column : {0, 4, 40, 88, 91, 92, 99, 120}) {
        const int room = std::max(100 - column - 1, 8);
        for (int size : {room - 1, room, room + 1}) {
            // ["xxx"]: the string takes size - 4 characters.
            const Json value =
                Json::array({std::string(static_cast<std::size_t>(std::max(size - 4, 0)), 'x')});
            std::string expected;
            AppendPrettyJson(expected, value, 2, column);
            tape.Clear();
            tape.Value(value);
            std::string printed;
            tape.Print(printed, 2, column);
            EXPECT_EQ(printed, expected) << "column " << column << ", size " << size;
            EXPECT_EQ(printed.find('\n') == std::string::npos, size <= room)
                << "column " << column << ", size " << size;
        }
    }
    Json numbers = Json::array();
    for (int i = 0; i < 60; ++i)
        numbers.push_back(i * 997 % 10007);
    std::string expected;
    AppendPrettyJson(expected, numbers, 6, 20);
    tape.Clear();
    tape.Value(numbers);
    std::string printed;
    tape.Print(printed, 6, 20);
    EXPECT_EQ(printed, expected);
}

// A member taken back because it turned out empty leaves the object as if never begun.
TEST(JsonTapePrint, ADroppedMemberLeavesNoTrace) {
    JsonTape tape;
    tape.BeginObject();
    tape.Key("a");
    tape.Int(1);
    const JsonTape::Mark mark = tape.GetMark();
    tape.Key("sources");
    tape.BeginArray();
    tape.EndOrDrop(mark);
    tape.Key("b");
    tape.String(std::string(85, 'y'));
    tape.End();
    std::string printed;
    tape.Print(printed, 4, 4);
    std::string expected;
    AppendPrettyJson(expected, Json{{"a", 1}, {"b", std::string(85, 'y')}}, 4, 4);
    EXPECT_EQ(printed, expected);
}

// ---- whole scenes -------------------------------------------------------------------------------

/// The scene files of the repository: the test fixtures, the data and the documentation's
/// examples.
std::vector<std::filesystem::path> SceneFiles() {
    std::vector<std::filesystem::path> out = FixturesEndingWith(".scene.json");
    const std::filesystem::path root = FixtureFolder().parent_path().parent_path();
    for (const char* folder : {"data", "docs/examples"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find("scene") != std::string::npos && name.size() > 5 &&
                name.compare(name.size() - 5, 5, ".json") == 0) {
                out.push_back(entry.path());
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

class SceneFileText : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(SceneFileText, IsWrittenAsTheTreeWriterWritesIt) {
    const std::filesystem::path& file = GetParam();
    ManagerPtr manager = NewManager();
    LoadLibrariesOf(manager.get(), file);
    if (file.parent_path().filename() == "data") {
        const auto library = quenasset::io::LoadLibrary(
            manager.get(), (file.parent_path() / "default_library.json").string());
        ASSERT_TRUE(library.ok) << library.message;
    }
    const auto loaded = quenasset::io::LoadScene(manager.get(), file.string());
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ExpectSameText(manager.get());
}

INSTANTIATE_TEST_SUITE_P(Files, SceneFileText, ::testing::ValuesIn(SceneFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                             std::string name = info.param.parent_path().filename().string() +
                                                "_" + info.param.filename().string();
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(GeneratedSceneText, IsWrittenAsTheTreeWriterWritesIt) {
    {
        quenasset_bench::LegacyMaterialScene scene(300, true);
        ExpectSameText(scene.manager.get());
    }
    {
        quenasset_bench::LegacyMaterialScene scene(300, false);
        ExpectSameText(scene.manager.get());
    }
    {
        quenasset_bench::DunmoLightScene scene(300);
        ExpectSameText(scene.manager.get());
    }
    {
        quenasset_bench::MaterialInstanceSet set(120);
        ExpectSameText(set.manager.get());
    }
}

// A mesh whose layer names a material that only an object met after the mesh leads to: the
// writer, collecting objects as it writes them, has to find the rest of the file first.
TEST(BuiltSceneText, ALayerNamingAMaterialMetLaterIsWrittenAsTheTreeWriterWritesIt) {
    ManagerPtr manager = NewManager();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    KVyxMesh* mesh = KVyxMesh::Create(scene, "Mesh");
    KVyxObject* holder = KVyxObject::Create(manager.get(), "Holder");
    KVyxSurfacePhong* late = KVyxSurfacePhong::Create(manager.get(), "Late");
    ASSERT_TRUE(mesh->ConnectSrcObject(holder));
    ASSERT_TRUE(holder->ConnectSrcObject(late));
    KVyxLayerElementMaterial* element = KVyxLayerElementMaterial::Create(mesh, "Materials");
    element->GetDirectArray().Add(late);
    mesh->GetLayer(mesh->CreateLayer())->SetMaterials(element);
    ExpectSameText(manager.get());
    std::string text;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(manager.get(), text).ok);
    EXPECT_NE(text.find("\"Late\""), std::string::npos);
}

template <typename T>
void Put(KVyxObject* object, const KVyxDataType& type, const char* name, const T& value) {
    KVyxProperty p = KVyxProperty::Create(object, type, name);
    ASSERT_TRUE(p.IsValid()) << name;
    ASSERT_TRUE(p.Set(&value, type.GetType())) << name;
}

// Property entries whose one-line form passes the width one character at a time, values of
// every kind at their edges, names that must be written as lists, and array properties.
TEST(BuiltSceneText, EdgeValuesAndWidthsAreWrittenAsTheTreeWriterWritesThem) {
    ManagerPtr manager = NewManager();
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene \"quoted\"\t");
    KVyxObject* material = KVyxSurfacePhong::Create(scene, "Widths");
    for (int length = 30; length < 110; ++length) {
        const std::string name = "s" + std::to_string(length);
        Put(material, DTString, name.c_str(),
            KString(std::string(static_cast<std::size_t>(length), 'w')));
    }
    Put(material, DTString, "bytes", KString(std::string("\xff\xfe not text")));
    Put(material, DTString, "escapes", KString(std::string("a\"b\\c\n\x01\x7f\xc3\xa9", 11)));
    Put(material, DTDouble, "nan", std::numeric_limits<double>::quiet_NaN());
    Put(material, DTDouble, "inf", -std::numeric_limits<double>::infinity());
    Put(material, DTDouble, "negativeZero", -0.0);
    Put(material, DTDouble, "tiny", std::numeric_limits<double>::denorm_min());
    Put(material, DTDouble, "whole", 1e21);
    Put(material, DTFloat, "float", 0.8f);
    Put(material, DTLongLong, "lowest", std::numeric_limits<long long>::min());
    Put(material, DTInteger, "int", -7);
    Put(material, DTBool, "flag", true);
    vyxDouble44 matrix;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r == c ? 123456789.125 * r : 1e-300 * c;
    }
    Put(material, DTDouble44, "matrix", matrix);
    vyxScalarList scalars;
    for (int i = 0; i < 80; ++i)
        scalars.Add(i % 3 == 0 ? 1.0 / (i + 1) : i * 1000.0);
    Put(material, DTScalarList, "scalars", scalars);
    vyxIntegerList integers;
    for (int i = 0; i < 120; ++i)
        integers.Add(i * i * (i % 2 == 0 ? 1 : -1));
    Put(material, DTIntegerList, "integers", integers);
    Put(material, DTDouble, "bar|red", 2.0);
    KVyxProperty compound = KVyxProperty::Create(material, DTCompound, "group");
    KVyxProperty child = KVyxProperty::Create(compound, DTDouble3, "child|x");
    ASSERT_TRUE(child.IsValid());
    KVyxProperty::Create(compound, DTInteger, "plain");
    KVyxProperty labelled = KVyxProperty::Create(material, DTInteger, "labelled", "A label");
    labelled.ModifyFlag(KVyxPropertyFlags::eHidden, true);
    labelled.SetCorvelPropFlags(0x80000001u);
    KVyxProperty items = KVyxProperty::Create(material, DTDouble, "items");
    ASSERT_TRUE(items.SetArraySize(5, true));
    // A second object of the class with other names at the same places, and a name written as
    // a list where the first has a plain one.
    KVyxObject* other = KVyxSurfacePhong::Create(scene, "Other");
    Put(other, DTString, "s30", KString("first place, the same name"));
    Put(other, DTDouble, "s31|barred", 1.0);
    Put(other, DTString, "s32x", KString("same place, another name"));
    KVyxObject* source = KVyxObject::Create(scene, "Source");
    KVyxProperty diffuse = KVyxProperty::Create(material, DTColor3, "Diffuse");
    ASSERT_TRUE(diffuse.ConnectSrcObject(source));
    ASSERT_TRUE(child.ConnectSrcProperty(diffuse));
    // Destinations listed against file order, on an object of many properties and on one of few.
    KVyxProperty toMany = KVyxProperty::Create(source, DTDouble, "toMany");
    ASSERT_TRUE(material->FindProperty("s90").ConnectSrcProperty(toMany));
    ASSERT_TRUE(material->FindProperty("s40").ConnectSrcProperty(toMany));
    KVyxProperty toFew = KVyxProperty::Create(source, DTDouble, "toFew");
    ASSERT_TRUE(other->FindProperty("s32x").ConnectSrcProperty(toFew));
    ASSERT_TRUE(other->FindProperty("s30").ConnectSrcProperty(toFew));
    ExpectSameText(manager.get());
    std::string text;
    ASSERT_TRUE(quenasset::io::SaveSceneToText(manager.get(), text).ok);
    EXPECT_NE(text.find("\"destinationOrder\""), std::string::npos);
    ManagerPtr loaded = NewManager();
    const auto read = quenasset::io::LoadSceneFromText(loaded.get(), text, "saved");
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(quenasset::io::CompareScenes(manager.get(), loaded.get()), "");
}

}  // namespace
