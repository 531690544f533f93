// SPDX-License-Identifier: Apache-2.0
// Asset properties turned into typed scene properties: the data type chosen from the value kind,
// the list and distance bits, the element count and the unit; the values; the flag word, the
// text flag and the "connectionEnabled" child; and the connected assets.

#include "MaterializerFixture.h"
#include "ScriptedAssets.h"

#include "assets/AssetTypes.h"
#include "assets/IValue.h"
#include "vyx/EVyxType.h"
#include "vyx/KString.h"
#include "vyx/KVyxColor.h"
#include "vyx/KVyxDataType.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxURI.h"
#include "vyx/vyxVectorTemplate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace materializer_test {
namespace {

namespace ValueKind = morvane::platform::assets::ValueKind;
namespace PropertyFlag = morvane::platform::assets::PropertyFlag;
using morvane::platform::assets::IBinaryValue;
using morvane::platform::assets::IBooleanValue;
using morvane::platform::assets::IStringValue;
using morvane::platform::core::string::UTF8String;

// The two flag bits that steer the choice of data type. Rows below combine them with `kOtherBits`,
// so the flag word comparison also covers bits that play no part in that choice.
constexpr std::uint32_t kList = PropertyFlag::List;
constexpr std::uint32_t kDistance = PropertyFlag::Distance;
// Bits the transfer does not interpret; they must reach the scene property unchanged.
constexpr std::uint32_t kOtherBits = 0x80010;

/// Reads a value of layout `T` (type code `type`) from `property`; fails the test when it cannot.
template <typename T>
T Read(const KVyxProperty& property, EVyxType type) {
    // Value-initialised, so that a failed `Get` does not send an indeterminate number into the
    // caller's comparison.
    T value{};
    // `EXPECT_TRUE` and not `ASSERT_TRUE`: a fatal assertion returns without a value, which a
    // function returning `T` does not allow. After a failure the caller therefore goes on and
    // compares the default value.
    EXPECT_TRUE(property.Get(&value, type));
    return value;
}

// Copies the list into standard strings, which GoogleTest can compare and print. Empty strings
// stay as elements, so {"x", ""} gives two entries and not one.
std::vector<std::string> Texts(const vyxStringList& list) {
    std::vector<std::string> texts;
    for (const KString& text : list.Items())
        texts.push_back(text.Buffer());
    return texts;
}

// The same for the references of a URI property, read by index. A `vyxURI` with a count of zero
// gives an empty vector.
std::vector<std::string> Texts(const vyxURI& uri) {
    std::vector<std::string> texts;
    for (int i = 0; i < uri.GetCount(); ++i)
        texts.push_back(uri.GetURI(i).Buffer());
    return texts;
}

/// One conversion case: how the asset property "value" is made, the scene data type it must
/// become and what its value must be.
struct ConversionRow {
    // Serves twice in the test: as the name of the asset definition and as the trace printed when
    // the row fails.
    const char* description;
    // Returns the property it added, or null when the library refused it; the test stops on null
    // before it makes an instance.
    std::function<AssetProperty*(AssetLibraryBuilder&, AssetDefinition&)> add;
    KVyxDataType dataType;
    // Runs after the data type and the flag word were compared. It has to read with the type code
    // that belongs to the layout it asks for, because `Read` takes the two separately.
    std::function<void(const KVyxProperty&)> check;
};

// Builds the table on the first call and hands out the same one afterwards. To add a case, append
// a row: the test needs no change as long as the property is called "value".
const std::vector<ConversionRow>& ConversionRows() {
    using B = AssetLibraryBuilder;
    using D = AssetDefinition;
    // Static, so that the lambdas can use the array without capturing it. The first byte is zero
    // on purpose: a copy that stopped at a terminator would come out empty, while the expected
    // blob has four bytes.
    static const unsigned char bytes[] = {0x00, 0x7f, 0xff, 0x10};
    static const std::vector<ConversionRow> rows = {
        // Binary: the bytes of element 0; the list bit is not consulted.
        {"binary", [](B& b, D& d) { return b.AddBinary(d, "value", bytes, sizeof bytes); }, DTBlob,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Read<vyxBlob>(p, eVyxBlob), vyxBlob(bytes, sizeof bytes));
         }},
        {"binary with the list bit",
         [](B& b, D& d) {
             return b.AddBinary(d, "value", bytes, sizeof bytes, kList | kOtherBits);
         },
         DTBlob,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Read<vyxBlob>(p, eVyxBlob), vyxBlob(bytes, sizeof bytes));
         }},
        // Strings: the three string kinds alike.
        {"string (kind 2)", [](B& b, D& d) { return b.AddString(d, "value", "oak"); }, DTString,
         [](const KVyxProperty& p) { EXPECT_STREQ(Read<KString>(p, eVyxString).Buffer(), "oak"); }},
        {"text (kind 3)",
         [](B& b, D& d) { return b.AddString(d, "value", "Oak veneer", ValueKind::Text); },
         DTString,
         [](const KVyxProperty& p) {
             EXPECT_STREQ(Read<KString>(p, eVyxString).Buffer(), "Oak veneer");
         }},
        {"identifier (kind 11)",
         [](B& b, D& d) { return b.AddString(d, "value", "oak-01", ValueKind::Identifier); },
         DTString,
         [](const KVyxProperty& p) {
             EXPECT_STREQ(Read<KString>(p, eVyxString).Buffer(), "oak-01");
         }},
        {"string list (kind 2)",
         [](B& b, D& d) {
             return b.AddStringList(d, "value", {"a", "b", "c"});
         },
         DTStringList,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Texts(Read<vyxStringList>(p, eVyxStringList)),
                       (std::vector<std::string>{"a", "b", "c"}));
         }},
        {"text list (kind 3)",
         [](B& b, D& d) {
             // The second element is an empty string and must still arrive as an element, so the
             // expected list has two entries.
             return b.AddStringList(d, "value", {"x", ""}, ValueKind::Text);
         },
         DTStringList,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Texts(Read<vyxStringList>(p, eVyxStringList)),
                       (std::vector<std::string>{"x", ""}));
         }},
        {"empty identifier list (kind 11)",
         [](B& b, D& d) { return b.AddStringList(d, "value", {}, ValueKind::Identifier); },
         DTStringList,
         [](const KVyxProperty& p) {
             // No elements, yet the data type remains the list type: it cannot be derived from the
             // element count.
             EXPECT_TRUE(Read<vyxStringList>(p, eVyxStringList).IsEmpty());
         }},
        // URIs: every element, with or without the list bit.
        {"three URIs",
         [](B& b, D& d) {
             return b.AddUri(d, "value", {"a.png", "b.png", "c.png"});
         },
         DTXRefUri,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Texts(Read<vyxURI>(p, eVyxURI)),
                       (std::vector<std::string>{"a.png", "b.png", "c.png"}));
         }},
        {"three URIs with the list bit",
         [](B& b, D& d) {
             // Same three elements and same expected type as the row above. URIs have no separate
             // list type, so the bit changes nothing but the flag word.
             return b.AddUri(d, "value", {"a.png", "b.png", "c.png"}, kList);
         },
         DTXRefUri,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Texts(Read<vyxURI>(p, eVyxURI)),
                       (std::vector<std::string>{"a.png", "b.png", "c.png"}));
         }},
        {"no URI", [](B& b, D& d) { return b.AddUri(d, "value", {}); }, DTXRefUri,
         [](const KVyxProperty& p) { EXPECT_TRUE(Read<vyxURI>(p, eVyxURI).IsEmpty()); }},
        // Booleans: element 0; the list bit is not consulted.
        {"boolean", [](B& b, D& d) { return b.AddBoolean(d, "value", true, kOtherBits); }, DTBool,
         [](const KVyxProperty& p) { EXPECT_TRUE(Read<bool>(p, eVyxBool)); }},
        {"boolean with the list bit",
         [](B& b, D& d) {
             // Made by way of `AddProperty` because this row needs the list bit on a boolean
             // value; only element 0 is then written, the one the transfer has to read.
             AssetProperty* made = b.AddProperty(d, "value", ValueKind::Boolean, kList, 2);
             // A refused property is passed on as null instead of being dereferenced, so that the
             // test reports the refusal itself.
             auto* value = made ? dynamic_cast<IBooleanValue*>(made->getValue()) : nullptr;
             if (value)
                 value->set(true, 0);
             return made;
         },
         DTBool, [](const KVyxProperty& p) { EXPECT_TRUE(Read<bool>(p, eVyxBool)); }},
        // Integers and enumerations.
        {"integer", [](B& b, D& d) { return b.AddInteger(d, "value", -42); }, DTInteger,
         [](const KVyxProperty& p) { EXPECT_EQ(Read<int>(p, eVyxInt), -42); }},
        {"integer list",
         [](B& b, D& d) {
             return b.AddIntegerList(d, "value", {3, 1, 2});
         },
         DTIntegerList,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Read<vyxIntegerList>(p, eVyxIntegerList).Items(),
                       (std::vector<int>{3, 1, 2}));
         }},
        {"empty integer list", [](B& b, D& d) { return b.AddIntegerList(d, "value", {}); },
         DTIntegerList,
         [](const KVyxProperty& p) {
             EXPECT_TRUE(Read<vyxIntegerList>(p, eVyxIntegerList).IsEmpty());
         }},
        {"enumeration", [](B& b, D& d) { return b.AddEnumeration(d, "value", 3); }, DTEnum,
         [](const KVyxProperty& p) { EXPECT_EQ(Read<int>(p, eVyxInt), 3); }},
        {"enumeration list",
         [](B& b, D& d) {
             // A single enumeration becomes `DTEnum`, but a list of them has no type of its own
             // and shares `DTIntegerList` with the plain integers.
             return b.AddIntegerList(d, "value", {4, 5}, ValueKind::Enumeration, kOtherBits);
         },
         DTIntegerList,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Read<vyxIntegerList>(p, eVyxIntegerList).Items(), (std::vector<int>{4, 5}));
         }},
        {"empty enumeration list",
         [](B& b, D& d) { return b.AddIntegerList(d, "value", {}, ValueKind::Enumeration); },
         DTIntegerList,
         [](const KVyxProperty& p) {
             EXPECT_TRUE(Read<vyxIntegerList>(p, eVyxIntegerList).IsEmpty());
         }},
        // Scalars: the list bit first (the unit is then ignored), then the unit, then the count.
        {"scalar list with a length unit and the distance bit",
         [](B& b, D& d) {
             // Carries everything that would make a distance, plus the list bit. If the distance
             // were decided first, this would become the single value 1.5 m, just as the feet row
             // below becomes 4.0 ft.
             return b.AddScalars(d, "value", {1.5, 2.5, 3.5}, 0x2001, kList | kDistance);
         },
         DTScalarList,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Read<vyxScalarList>(p, eVyxScalarList).Items(),
                       (std::vector<double>{1.5, 2.5, 3.5}));
         }},
        {"empty scalar list", [](B& b, D& d) { return b.AddScalars(d, "value", {}, 0, kList); },
         DTScalarList,
         [](const KVyxProperty& p) {
             EXPECT_TRUE(Read<vyxScalarList>(p, eVyxScalarList).IsEmpty());
         }},
        {"metres with the distance bit",
         [](B& b, D& d) { return b.AddScalar(d, "value", 2.5, 0x2001, kDistance | kOtherBits); },
         DTDistance,
         [](const KVyxProperty& p) {
             // Unit code 0x2001 turns into the unit name "m" and the number stays 2.5; nothing is
             // converted to another unit.
             EXPECT_EQ(Read<vyxDistance>(p, eVyxDistance), vyxDistance(2.5, "m"));
         }},
        {"feet with the distance bit on a three-element value",
         [](B& b, D& d) {
             // The unit is decided before the count. Three elements would otherwise give
             // `DTDouble3`, but here element 0 alone goes into the distance and 5.0 and 6.0 are
             // dropped.
             return b.AddScalars(d, "value", {4.0, 5.0, 6.0}, 0x2017, kDistance);
         },
         DTDistance,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Read<vyxDistance>(p, eVyxDistance), vyxDistance(4.0, "ft"));
         }},
        {"metres without the distance bit",
         [](B& b, D& d) { return b.AddScalar(d, "value", 2.5, 0x2001); }, DTDouble2,
         [](const KVyxProperty& p) {
             // Without the distance bit the unit travels as a number: the pair holds the value and
             // then the unit code, and 0x2001 is 2 * 4096 + 1 = 8193.
             EXPECT_EQ(Read<vyxDouble2>(p, eVyxDouble2), vyxDouble2(2.5, 8193.0));
         }},
        {"unit that is not a length, with the distance bit",
         [](B& b, D& d) { return b.AddScalar(d, "value", 0.75, 0x1234, kDistance); }, DTDouble2,
         [](const KVyxProperty& p) {
             // The distance bit alone does not make a distance; the code must also be a known
             // length. 0x1234 is not, so the row falls back to the pair of value and code, with
             // 0x1234 = 4660.
             EXPECT_EQ(Read<vyxDouble2>(p, eVyxDouble2), vyxDouble2(0.75, 4660.0));
         }},
        {"negative unit code", [](B& b, D& d) { return b.AddScalar(d, "value", 1.0, -7); },
         DTDouble2,
         [](const KVyxProperty& p) {
             // A negative code counts as a unit as well, and keeps its sign. Treating only
             // positive codes as units would turn this row into a plain `DTDouble`.
             EXPECT_EQ(Read<vyxDouble2>(p, eVyxDouble2), vyxDouble2(1.0, -7.0));
         }},
        {"one double", [](B& b, D& d) { return b.AddScalar(d, "value", 0.25); }, DTDouble,
         [](const KVyxProperty& p) { EXPECT_EQ(Read<double>(p, eVyxDouble), 0.25); }},
        {"two doubles without unit keep element 0 alone",
         [](B& b, D& d) {
             // Two plain doubles must not become `DTDouble2`, since that type stands for a value
             // with its unit code: {1.5, 2.5} would then read as 1.5 in unit 2.5.
             return b.AddScalars(d, "value", {1.5, 2.5});
         },
         DTDouble, [](const KVyxProperty& p) { EXPECT_EQ(Read<double>(p, eVyxDouble), 1.5); }},
        {"three doubles",
         [](B& b, D& d) {
             return b.AddScalars(d, "value", {1.0, 2.0, 3.0});
         },
         DTDouble3,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Read<vyxDouble3>(p, eVyxDouble3), vyxDouble3(1.0, 2.0, 3.0));
         }},
        {"four doubles",
         [](B& b, D& d) {
             return b.AddScalars(d, "value", {1.0, 2.0, 3.0, 4.0});
         },
         DTDouble4,
         [](const KVyxProperty& p) {
             EXPECT_EQ(Read<vyxDouble4>(p, eVyxDouble4), vyxDouble4(1.0, 2.0, 3.0, 4.0));
         }},
        {"sixteen doubles fill a matrix row by row",
         [](B& b, D& d) {
             // Each element equals its own index, so the check can calculate what belongs in every
             // cell.
             std::vector<double> values;
             for (int i = 0; i < 16; ++i)
                 values.push_back(i);
             return b.AddScalars(d, "value", values);
         },
         DTDouble44,
         [](const KVyxProperty& p) {
             const vyxDouble44 matrix = Read<vyxDouble44>(p, eVyxDouble4x4);
             // Element 6 has to be at row 6 / 4 = 1, column 6 % 4 = 2. A transposed matrix would
             // have 9 in that cell, so a mix-up of rows and columns is caught.
             for (int i = 0; i < 16; ++i)
                 EXPECT_EQ(matrix[i / 4][i % 4], i) << "element " << i;
         }},
        // Colours: the four doubles in the order read.
        {"colour", [](B& b, D& d) { return b.AddColor(d, "value", 0.1, 0.2, 0.3, 0.4); }, DTColor4,
         [](const KVyxProperty& p) {
             // Read straight into a `KVyxColor` under the type code for four doubles, so the class
             // must keep that layout. The comparison is exact, which holds because the numbers are
             // copied and not recalculated.
             EXPECT_EQ(Read<KVyxColor>(p, eVyxDouble4), KVyxColor(0.1, 0.2, 0.3, 0.4));
         }},
        {"colour list",
         [](B& b, D& d) {
             return b.AddColorList(d, "value", {{0.1, 0.2, 0.3, 0.4}, {1.0, 0.5, 0.0, 1.0}});
         },
         DTColor4List,
         [](const KVyxProperty& p) {
             // The list yields its items as `vyxDouble4` and not as `KVyxColor`, hence the
             // different element type here. Both colours differ in their components, so a swapped
             // order would show.
             EXPECT_EQ(Read<vyxColor4List>(p, eVyxColor4List).Items(),
                       (std::vector<vyxDouble4>{{0.1, 0.2, 0.3, 0.4}, {1.0, 0.5, 0.0, 1.0}}));
         }},
        {"empty colour list", [](B& b, D& d) { return b.AddColorList(d, "value", {}); },
         DTColor4List,
         [](const KVyxProperty& p) {
             EXPECT_TRUE(Read<vyxColor4List>(p, eVyxColor4List).IsEmpty());
         }},
        // References: no value, no connection of their own.
        {"reference (kind 9)", [](B& b, D& d) { return b.AddReference(d, "value"); }, DTReference,
         [](const KVyxProperty& p) {
             EXPECT_EQ(p.GetSrcObjectCount(), 0);
             // Only gives `Get` a place to write to. The property exists and has a type but holds
             // no value, so the read has to report failure.
             double ignored = 0.0;
             EXPECT_FALSE(p.Get(&ignored, eVyxDouble));
         }},
        {"asset reference (kind 12)",
         [](B& b, D& d) { return b.AddReference(d, "value", ValueKind::AssetReference); },
         DTReference, [](const KVyxProperty& p) { EXPECT_EQ(p.GetSrcObjectCount(), 0); }},
    };
    return rows;
}

TEST_F(MaterializerTest, EachKindBecomesItsDataTypeWithItsValueAndFlagWord) {
    // Every row gets a definition of its own, all within one manager. The fatal assertions leave
    // the whole test, so the rows after such a failure are not run.
    for (const ConversionRow& row : ConversionRows()) {
        SCOPED_TRACE(row.description);
        AssetDefinition* made = definition(row.description, "");
        ASSERT_NE(made, nullptr);
        AssetProperty* added = row.add(builder(), *made);
        ASSERT_NE(added, nullptr) << "the library refused the property";
        // Made only after the property was added, because the instance takes its properties from
        // the definition.
        AssetInstance* asset = instanceOf(*made);

        KVyxObject* object = materialise(asset);
        ASSERT_NE(object, nullptr);
        const KVyxProperty property = object->FindProperty("value");
        ASSERT_TRUE(property.IsValid());
        // Compared before `row.check`, so that a wrong data type is reported by name and not
        // merely as a failed read.
        EXPECT_EQ(property.GetPropertyDataType(), row.dataType)
            << "got " << property.GetPropertyDataType().GetName();
        // Compared with the word the asset itself reports, not with a constant in the row. The
        // expectation therefore stays right for rows that leave the flag word to the builder.
        EXPECT_EQ(property.GetCorvelPropFlags(), asset->findAssetProperty("value")->getFlags());
        // None of the rows switches its connection off, so the child must be absent; it is made
        // for disabled connections only.
        EXPECT_FALSE(property.Find("connectionEnabled").IsValid());
        row.check(property);
    }
}

TEST_F(MaterializerTest, PropertiesFollowTheAssetOrder) {
    AssetDefinition* material = definition("Ordered", "");
    // The names are out of alphabetical order and of three kinds. Sorting would give alpha, mid,
    // zeta, and grouping by kind could reorder them too.
    builder().AddScalar(*material, "zeta", 1.0);
    builder().AddString(*material, "alpha", "a");
    builder().AddBoolean(*material, "mid", false);
    KVyxObject* object = materialise(instanceOf(*material));
    ASSERT_NE(object, nullptr);
    // The whole list is compared, so a property the transfer added on its own would fail the test
    // as well.
    EXPECT_EQ(PropertyNames(*object), (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

TEST_F(MaterializerTest, LabelledPropertyWithATextGetsTheTextFlag) {
    // The flag needs both conditions, the `Labelled` bit and a text that is not empty. Only the
    // first of the three rows has both.
    struct Row {
        std::uint32_t flags;
        const char* text;
        bool hasTextFlag;
    };
    const Row rows[] = {
        {PropertyFlag::Labelled, "Surface roughness", true},
        {PropertyFlag::Labelled, "", false},
        {0, "Surface roughness", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("flags ") + std::to_string(row.flags) + ", text '" + row.text +
                     "'");
        AssetDefinition* material = definition("Labelled", "");
        AssetProperty* roughness = builder().AddScalar(*material, "roughness", 0.3, 0, row.flags);
        ASSERT_NE(roughness, nullptr);
        // Set on the definition's property before the instance is made, so the text has to reach
        // the instance before the transfer can see it.
        roughness->setText("", row.text);
        KVyxObject* object = materialise(instanceOf(*material));
        ASSERT_NE(object, nullptr);
        const KVyxProperty property = object->FindProperty("roughness");
        EXPECT_EQ(property.GetFlag(KVyxPropertyFlags::eHasText), row.hasTextFlag);
        // The text flag is kept apart from the transferred word, which must still be exactly what
        // the asset had.
        EXPECT_EQ(property.GetCorvelPropFlags(), row.flags);
    }
}

TEST_F(MaterializerTest, DisabledConnectionGetsAConnectionEnabledChildWhateverIsConnected) {
    AssetDefinition* material = definition("Switched", "materialappearance");
    // The three colours cover the cases: "tint" is connected and switched off, "glow" is switched
    // off with nothing connected, "base" is connected and left on.
    builder().AddColor(*material, "tint", 1.0, 1.0, 1.0);
    builder().AddColor(*material, "glow", 0.0, 0.0, 0.0);
    builder().AddColor(*material, "base", 0.5, 0.5, 0.5);
    AssetInstance* switched = instanceOf(*material);
    AssetInstance* texture = instance("Noise", "texture");
    // Connected on the properties of the instance, not of the definition. One texture instance
    // serves two of the properties.
    ASSERT_TRUE(builder().Connect(*switched->findAssetProperty("tint"), *texture));
    switched->findAssetProperty("tint")->setConnectionEnabled(false);
    switched->findAssetProperty("glow")->setConnectionEnabled(false);
    ASSERT_TRUE(builder().Connect(*switched->findAssetProperty("base"), *texture));

    KVyxObject* object = materialise(switched);
    ASSERT_NE(object, nullptr);
    for (const char* name : {"tint", "glow"}) {
        SCOPED_TRACE(name);
        const KVyxProperty child = object->FindProperty(name).Find("connectionEnabled");
        ASSERT_TRUE(child.IsValid());
        EXPECT_EQ(child.GetPropertyDataType(), DTBool);
        // Starts as true, so that a child holding no value cannot pass for one that holds false.
        bool enabled = true;
        EXPECT_TRUE(child.Get(&enabled, eVyxBool));
        EXPECT_FALSE(enabled);
    }
    // A switched-off connection is still made.
    EXPECT_EQ(object->FindProperty("tint").GetSrcObjectCount(), 1);
    // Has a connection but no child: the child depends on the switch, not on whether something is
    // connected.
    EXPECT_FALSE(object->FindProperty("base").Find("connectionEnabled").IsValid());
    EXPECT_EQ(object->FindProperty("base").GetSrcObjectCount(), 1);
}

TEST_F(MaterializerTest, ColourWithATextureKeepsItsValueAndGainsTheTextureObject) {
    AssetDefinition* material = definition("Painted wall", "materialappearance");
    builder().AddColor(*material, "generic_diffuse", 0.8, 0.7, 0.6, 1.0);
    // The texture is an asset with properties of its own, so this test also follows the transfer
    // one level down through the connection.
    AssetDefinition* bitmap = definition("UnifiedBitmap", "texture");
    builder().AddUri(*bitmap, "unifiedbitmap_Bitmap", {"textures/wall.png"});
    builder().AddScalar(*bitmap, "texture_RealWorldScaleX", 1.2, 0x2001, kDistance);
    AssetInstance* wall = instanceOf(*material);
    AssetInstance* texture = instanceOf(*bitmap);
    ASSERT_TRUE(builder().Connect(*wall->findAssetProperty("generic_diffuse"), *texture));

    KVyxObject* object = materialise(wall);
    ASSERT_NE(object, nullptr);
    // The asset type selects the class of the scene object: "materialappearance" gives
    // `KVyxSurfaceMaterial`, and further down "texture" gives `KVyxTexture`.
    EXPECT_STREQ(object->GetTypeName(), "KVyxSurfaceMaterial");
    const KVyxProperty diffuse = object->FindProperty("generic_diffuse");
    EXPECT_EQ(diffuse.GetPropertyDataType(), DTColor4);
    // A connected texture does not replace the colour; both must be there, the value on the
    // property and the texture as its source object.
    EXPECT_EQ(Read<KVyxColor>(diffuse, eVyxDouble4), KVyxColor(0.8, 0.7, 0.6, 1.0));
    // Fatal, because source object 0 is dereferenced right after it.
    ASSERT_EQ(diffuse.GetSrcObjectCount(), 1);
    const KVyxObject* textureObject = diffuse.GetSrcObject(0);
    EXPECT_STREQ(textureObject->GetTypeName(), "KVyxTexture");
    EXPECT_STREQ(textureObject->GetName(), "UnifiedBitmap");
    // The texture's properties go through the same conversion as the material's: a URI, and a
    // scalar whose 0x2001 unit and distance bit make a distance in metres.
    EXPECT_EQ(Texts(Read<vyxURI>(textureObject->FindProperty("unifiedbitmap_Bitmap"), eVyxURI)),
              (std::vector<std::string>{"textures/wall.png"}));
    EXPECT_EQ(
        Read<vyxDistance>(textureObject->FindProperty("texture_RealWorldScaleX"), eVyxDistance),
        vyxDistance(1.2, "m"));
}

TEST_F(MaterializerTest, ConnectedAssetsAreConnectedInTheirOrder) {
    AssetDefinition* layered = definition("Layered", "materialappearance");
    // All three textures hang on this one property, so their order can only come from the order of
    // the `Connect` calls below.
    builder().AddReference(*layered, "layers");
    AssetInstance* material = instanceOf(*layered);
    AssetProperty* layers = material->findAssetProperty("layers");
    for (const char* name : {"Base", "Coat", "Dust"})
        ASSERT_TRUE(builder().Connect(*layers, *instance(name, "texture")));

    KVyxObject* object = materialise(material);
    ASSERT_NE(object, nullptr);
    const KVyxProperty property = object->FindProperty("layers");
    ASSERT_EQ(property.GetSrcObjectCount(), 3);
    EXPECT_STREQ(property.GetSrcObject(0)->GetName(), "Base");
    EXPECT_STREQ(property.GetSrcObject(1)->GetName(), "Coat");
    EXPECT_STREQ(property.GetSrcObject(2)->GetName(), "Dust");
}

TEST_F(MaterializerTest, NullConnectedInstanceIsSkippedAndTheOthersAreStillConnected) {
    scripted::Schema textureSchema("texture");
    scripted::Definition textureDefinition("Speckle");
    scripted::Instance texture(&textureSchema, &textureDefinition);
    scripted::BareValue bare;
    scripted::Property layers("layers", ValueKind::Reference, &bare);
    // The null comes first, so a transfer that stopped at it would never reach the texture.
    layers.connected = {nullptr, &texture};
    // Has neither schema nor definition; the materializer must still make an object for it.
    scripted::Instance material(nullptr, nullptr);
    material.properties = {&layers};

    AssetMaterializer materializer;
    KVyxObject* object = materializer.CreateSceneObject(&material, manager());
    ASSERT_NE(object, nullptr);
    const KVyxProperty property = object->FindProperty("layers");
    // One object and not two: the skipped null leaves no gap, and the texture moves up to index 0.
    ASSERT_EQ(property.GetSrcObjectCount(), 1);
    EXPECT_STREQ(property.GetSrcObject(0)->GetName(), "Speckle");
    // A connected instance is handed out with a reference of its own. Back at zero, the count
    // shows that whatever was taken on the texture was also released.
    EXPECT_EQ(texture.references, 0);
}

TEST_F(MaterializerTest, UnknownKindsAndValuesWithoutTheirViewLeaveNoTrace) {
    scripted::StringValue text("kept");
    scripted::BareValue bare;
    scripted::Schema textureSchema("texture");
    scripted::Definition textureDefinition("Orphan");
    scripted::Instance texture(&textureSchema, &textureDefinition);

    // These three have a readable string value, so the kind alone rules them out: 0 and -2 lie
    // below the known kinds, and 13 lies just above 12, the asset reference.
    scripted::Property kindZero("kindZero", 0, &text);
    scripted::Property kindThirteen("kindThirteen", 13, &text);
    scripted::Property negativeKind("negativeKind", -2, &text);
    // From here the kind is known but the value does not fit: a scalar with only a string view, a
    // colour with no view and a string with no value at all.
    scripted::Property scalarWithoutView("scalarWithoutView", ValueKind::Scalar, &text);
    scripted::Property colourWithoutView("colourWithoutView", ValueKind::Color, &bare);
    scripted::Property stringWithoutValue("stringWithoutValue", ValueKind::String, nullptr);
    scripted::Property kept("kept", ValueKind::String, &text);
    // Flags and a connected texture give a half-finished transfer something to leave behind, be it
    // a property, a text flag or a texture object.
    for (scripted::Property* odd : {&kindZero, &kindThirteen, &scalarWithoutView}) {
        odd->flags = PropertyFlag::Labelled;
        odd->connected = {&texture};
    }
    scripted::Instance material(nullptr, nullptr);
    // "kept" stands last, so it only arrives when the loop goes on past each of the six properties
    // it cannot use.
    material.properties = {
        &kindZero,          &kindThirteen,       &negativeKind, &scalarWithoutView,
        &colourWithoutView, &stringWithoutValue, &kept};

    // Taken before the transfer. The material adds one object, so any texture made along the way
    // would push the total past `objectsBefore + 1`.
    const int objectsBefore = manager()->GetObjectCount();
    AssetMaterializer materializer;
    KVyxObject* object = materializer.CreateSceneObject(&material, manager());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(PropertyNames(*object), (std::vector<std::string>{"kept"}));
    EXPECT_STREQ(Read<KString>(object->FindProperty("kept"), eVyxString).Buffer(), "kept");
    // Their connected assets were not materialised either.
    EXPECT_EQ(manager()->GetObjectCount(), objectsBefore + 1);
    // Stricter than the object count: the texture was not even asked anything, so a property has
    // to be rejected before its connections are followed.
    EXPECT_EQ(texture.calls, 0);
    // Skipped properties must not leave the walk early without giving back the iterator, nor give
    // it back twice.
    EXPECT_EQ(material.iteratorsReleased, 1);
}

/// A string value whose `IValue` part does not start the object: its typed view lies at
/// another address than the value it was handed out as.
struct Leading {
    // Virtual, which gives `Leading` a table pointer; with the field below it takes up room in
    // front of the string value.
    virtual ~Leading() = default;
    long padding = 0;
};
// The order of the bases matters. With `Leading` listed second, the string value would usually
// start the object and the two addresses would no longer differ.
class OffsetStringValue final : public Leading, public scripted::StringValue {
public:
    using scripted::StringValue::StringValue;
};

TEST_F(MaterializerTest, ValuesOfOneKindAndDifferentTypesEachReadThroughTheirOwnView) {
    // One kind, its values of three types in turn: with the view in place, without it, and
    // with it elsewhere in the object.
    scripted::StringValue one("one");
    scripted::StringValue four("four");
    OffsetStringValue three("three");
    OffsetStringValue six("six");
    scripted::BareValue bare;
    // The types alternate: view in place (p1, p4), no view (p2, p5), view at an offset (p3, p6).
    // Reusing what p1 showed about its kind would read p2 although it has no view, and p3 at the
    // wrong address.
    scripted::Property p1("p1", ValueKind::String, &one);
    scripted::Property p2("p2", ValueKind::String, &bare);
    scripted::Property p3("p3", ValueKind::String, &three);
    scripted::Property p4("p4", ValueKind::String, &four);
    scripted::Property p5("p5", ValueKind::String, &bare);
    scripted::Property p6("p6", ValueKind::String, &six);
    // Another string kind, whose first value has no view. What was learnt from the kind before
    // must not carry over to it.
    scripted::Property p7("p7", ValueKind::Text, &bare);
    scripted::Instance material(nullptr, nullptr);
    material.properties = {&p1, &p2, &p3, &p4, &p5, &p6, &p7};

    AssetMaterializer materializer;
    KVyxObject* object = materializer.CreateSceneObject(&material, manager());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(PropertyNames(*object), (std::vector<std::string>{"p1", "p3", "p4", "p6"}));
    // The pair type is spelled out because a loop over bare nested braces could not deduce it.
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
             {"p1", "one"}, {"p3", "three"}, {"p4", "four"}, {"p6", "six"}}) {
        EXPECT_STREQ(Read<KString>(object->FindProperty(name), eVyxString).Buffer(), text)
            << name;
    }
}

TEST_F(MaterializerTest, InstanceWithoutPropertiesLeavesTheObjectUntouched) {
    AssetInstance* empty = instance("Empty", "texture");
    // The yardstick: an object of the same class made directly by the manager. Comparing with it,
    // and not with an empty list, allows for properties the class itself brings along.
    KVyxObject* reference = manager()->CreateClass(manager()->FindClass("KVyxTexture"), "Fresh");
    ASSERT_NE(reference, nullptr);
    KVyxObject* object = materialise(empty);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(PropertyNames(*object), PropertyNames(*reference));
    // The property iterator was given back: the ledger check in TearDown covers it.
}

}  // namespace
}  // namespace materializer_test
