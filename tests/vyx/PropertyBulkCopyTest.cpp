// SPDX-License-Identifier: Apache-2.0
#include "VyxTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using vyx_test::SdkTest;

/// Everything a property shows of itself, as text, for comparing two tables.
std::string Describe(const KVyxProperty& property) {
    std::string text = property.GetHierarchicalName().Buffer();
    text += " type=" + std::to_string(property.GetPropertyDataType().GetType());
    text += " flags=" + std::to_string(property.GetFlags()) + "/" +
            std::to_string(property.GetCorvelPropFlags());
    text += " label=" + std::string(property.GetLabel().Buffer());
    text += " items=" + std::to_string(property.GetArraySize());
    KString value;
    if (property.Get(&value, eVyxString)) text += " value=" + std::string(value.Buffer());
    double number = 0.0;
    if (property.Get(&number, eVyxDouble)) text += " number=" + std::to_string(number);
    for (int i = 0; i < property.GetArraySize(); ++i) {
        int item = 0;
        property.GetArrayItem(i).Get(&item, eVyxInt);
        text += " [" + std::to_string(item) + "]";
    }
    return text;
}

std::vector<std::string> Table(const KVyxObject& object) {
    std::vector<std::string> rows;
    for (KVyxProperty p = object.GetFirstProperty(); p.IsValid(); p = object.GetNextProperty(p))
        rows.push_back(Describe(p));
    return rows;
}

/// The copy as made one property at a time.
void CopyOneByOne(KVyxObject& target, const KVyxObject& from) {
    for (KVyxProperty p = from.GetFirstProperty(); p.IsValid(); p = from.GetNextProperty(p))
        KVyxProperty::Create(&target, p, true);
}

class PropertyBulkCopy : public SdkTest {
protected:
    /// A definition with inline, pooled and heap values, a label, flags, children, an array and
    /// a name holding "|".
    void SetUp() override {
        definition = NewObject("definition");
        KVyxProperty gloss = KVyxProperty::Create(definition, DTDouble, "gloss", "shininess");
        const double half = 0.5;
        gloss.Set(&half, eVyxDouble);
        gloss.ModifyFlag(0x2000, true);
        gloss.SetCorvelPropFlags(0x404);
        KVyxProperty keyword = KVyxProperty::Create(definition, DTString, "keyword");
        const KString text(":lights:interior");
        keyword.Set(&text, eVyxString);
        KVyxProperty color = KVyxProperty::Create(definition, DTColor3, "color");
        KVyxProperty::Create(color, DTBool, "connectionEnabled");
        KVyxProperty::Create(definition, DTString, "file|name");
        KVyxProperty samples = KVyxProperty::Create(definition, DTInteger, "samples");
        // Flags past 16 bits each, which the record keeps beside its table.
        keyword.ModifyFlag(0x40000, true);
        keyword.SetCorvelPropFlags(0x123456);
        samples.SetArraySize(2, true);
        for (int i = 0; i < 2; ++i) {
            const int value = 7 + i;
            samples.GetArrayItem(i).Set(&value, eVyxInt);
        }
        KVyxProperty::Create(definition, DTDouble44, "transform");
        KVyxProperty::Create(definition, DTReference, "map");
    }

    KVyxObject* definition = nullptr;
};

TEST_F(PropertyBulkCopy, GivesTheTableTheCopyOneByOneGives) {
    // Targets as the converters meet them: fresh, with properties of their own (one of the
    // definition's names with its data type, one with another data type and a child of the
    // definition's going below it, one differing in case only), and with destroyed properties.
    const std::vector<std::pair<const char*, std::function<void(KVyxObject&)>>> targets = {
        {"fresh", [](KVyxObject&) {}},
        {"own properties",
         [](KVyxObject& target) {
             KVyxProperty::Create(&target, DTInteger, "mode");
             const KString own("own");
             KVyxProperty::Create(&target, DTString, "keyword").Set(&own, eVyxString);
             KVyxProperty::Create(&target, DTInteger, "color");
             KVyxProperty::Create(&target, DTDouble, "GLOSS");
         }},
        {"destroyed properties",
         [](KVyxObject& target) {
             KVyxProperty::Create(&target, DTInteger, "first");
             KVyxProperty::Create(&target, DTInteger, "gloss").Destroy();
             KVyxProperty::Create(&target, DTInteger, "last");
         }},
    };
    for (const auto& [name, prepare] : targets) {
        SCOPED_TRACE(name);
        KVyxObject* bulk = NewObject("bulk");
        KVyxObject* single = NewObject("single");
        prepare(*bulk);
        prepare(*single);
        KVyxProperty::CreateCopies(bulk, *definition);
        CopyOneByOne(*single, *definition);
        EXPECT_EQ(Table(*bulk), Table(*single));
        EXPECT_EQ(bulk->GetUpdateId(), single->GetUpdateId());
        EXPECT_EQ(bulk->HasPropertyNamesWithBar(), single->HasPropertyNamesWithBar());
        // Every name is found, by case-sensitive, case-insensitive and hierarchical lookups.
        for (const char* path : {"gloss", "Gloss", "keyword", "color|connectionEnabled",
                                 "file|name", "transform", "samples", "missing"}) {
            EXPECT_EQ(Describe(bulk->FindPropertyHierarchical(path)),
                      Describe(single->FindPropertyHierarchical(path)))
                << path;
            EXPECT_EQ(Describe(bulk->FindProperty(path, false)),
                      Describe(single->FindProperty(path, false)))
                << path;
        }
        // The copies own their values and take new properties as any table does.
        const KString changed("changed");
        ASSERT_TRUE(bulk->FindProperty("file|name").Set(&changed, eVyxString));
        KString kept;
        definition->FindProperty("file|name").Get(&kept, eVyxString);
        EXPECT_STREQ(kept.Buffer(), "");
        EXPECT_TRUE(KVyxProperty::Create(bulk, DTDouble, "added").IsValid());
        EXPECT_TRUE(bulk->FindProperty("added").IsValid());
        EXPECT_TRUE(bulk->FindProperty("gloss").IsValid());
        bulk->Destroy();
        single->Destroy();
    }
}

TEST_F(PropertyBulkCopy, DestroyedPropertiesAndACopyOntoItselfAreHandledAsOneByOne) {
    KVyxProperty::Create(definition, DTDouble, "gone").Destroy();
    KVyxObject* bulk = NewObject("bulk");
    KVyxObject* single = NewObject("single");
    KVyxProperty::CreateCopies(bulk, *definition);
    CopyOneByOne(*single, *definition);
    EXPECT_EQ(Table(*bulk), Table(*single));

    const std::vector<std::string> before = Table(*definition);
    KVyxProperty::CreateCopies(definition, *definition);
    KVyxProperty::CreateCopies(nullptr, *definition);
    EXPECT_EQ(Table(*definition), before);
}

TEST_F(PropertyBulkCopy, ATargetFollowingALargerObjectOfItsClassIndexesEachCopyOnce) {
    // The target's first properties are those of the object made before it, whose name index
    // it takes over; the copy then gives it an index of its own.
    KVyxObject* model = NewObject("model");
    for (int i = 0; i < 40; ++i)
        KVyxProperty::Create(model, DTInteger, ("p" + std::to_string(i)).c_str());
    KVyxObject* target = NewObject("target");
    KVyxProperty::Create(target, DTInteger, "p0");
    KVyxProperty::Create(target, DTInteger, "p1");
    KVyxObject* single = NewObject("single");
    KVyxProperty::Create(single, DTInteger, "p0");
    KVyxProperty::Create(single, DTInteger, "p1");
    KVyxProperty::CreateCopies(target, *definition);
    CopyOneByOne(*single, *definition);
    ASSERT_EQ(Table(*target), Table(*single));
    // A property destroyed is gone from every lookup, and one made again in its place is found.
    for (const char* name : {"p1", "gloss", "keyword", "samples", "map"}) {
        SCOPED_TRACE(name);
        target->FindProperty(name).Destroy();
        EXPECT_FALSE(target->FindProperty(name).IsValid());
        EXPECT_FALSE(target->FindProperty(name, false).IsValid());
        KVyxProperty::Create(target, DTBool, name);
        EXPECT_EQ(target->FindProperty(name, false).GetPropertyDataType().GetType(),
                  DTBool.GetType());
    }
    EXPECT_FALSE(target->FindProperty("p2").IsValid());
}

TEST_F(PropertyBulkCopy, ASecondCopyFindsEveryPropertyThereAndChangesNothing) {
    KVyxObject* target = NewObject("target");
    KVyxProperty::CreateCopies(target, *definition);
    const double three = 3.0;
    target->FindProperty("gloss").Set(&three, eVyxDouble);
    const std::vector<std::string> once = Table(*target);
    KVyxProperty::CreateCopies(target, *definition);
    EXPECT_EQ(Table(*target), once);
}

TEST_F(PropertyBulkCopy, PreparedNamesFindWhatTheirTextFinds) {
    KVyxObject* object = NewObject("object");
    KVyxProperty::Create(object, DTDouble, "Intensity");
    KVyxProperty block = KVyxProperty::Create(object, DTCompound, "Parameters");
    KVyxProperty::Create(block, DTBool, "on");
    KVyxProperty deep = KVyxProperty::Create(object, DTCompound, "Dunmo");
    for (const char* part : {"T", "P", "Q", "R"})
        deep = KVyxProperty::Create(deep, DTCompound, part);
    KVyxObject* barred = NewObject("barred");
    KVyxProperty::Create(barred, DTBool, "Parameters|on");  // a name holding "|" itself
    KVyxProperty::Create(barred, DTString, "first");
    KVyxProperty::CreateCopies(barred, *object);

    // One prepared name serves every object: where it was found on one is only a guess on the
    // next (the two tables differ), so both are asked in turn, twice.
    const char* const texts[] = {"Intensity", "intensity", "INTENSITY", "Parameters",
                                 "Parameters|on", "parameters|ON", "on", "missing", "",
                                 "Dunmo|T|P|Q", "dunmo|t|p|q", "Dunmo|T|P|Q|R", "Dunmo|T|X",
                                 "Dunmo||T", "|Dunmo", "Dunmo|"};
    std::vector<KVyxPropertyName> names;
    for (const char* text : texts) names.emplace_back(text);
    for (const KVyxObject* target : {object, barred, object, barred}) {
        for (std::size_t index = 0; index < names.size(); ++index) {
            const char* text = texts[index];
            const KVyxPropertyName& name = names[index];
            for (const bool caseSensitive : {true, false}) {
                SCOPED_TRACE(std::string(target->GetName()) + " " + text +
                             (caseSensitive ? " exact" : " any case"));
                EXPECT_TRUE(target->FindProperty(name, caseSensitive) ==
                            target->FindProperty(text, caseSensitive));
                EXPECT_TRUE(target->FindPropertyHierarchical(name, caseSensitive) ==
                            target->FindPropertyHierarchical(text, caseSensitive));
                const KVyxProperty parameters = target->FindProperty("Parameters");
                EXPECT_TRUE(parameters.Find(name, caseSensitive) ==
                            parameters.Find(text, caseSensitive));
            }
        }
    }
    const KVyxPropertyName none(nullptr);
    EXPECT_FALSE(object->FindProperty(none).IsValid());
    EXPECT_FALSE(object->FindPropertyHierarchical(none).IsValid());
    EXPECT_FALSE(KVyxProperty().Find(KVyxPropertyName("on")).IsValid());
}

TEST_F(PropertyBulkCopy, AnImplementationCopyHasItsOriginalsTable) {
    // As the library makes them: the implementation properties first, then others.
    KVyxImplementation* original = KVyxImplementation::Create(scene, "MDL");
    original->SetLanguage("MDL");
    KVyxProperty::Create(original, DTString, "extra", "an extra text");
    KVyxObject* copy = original->Clone(scene, KVyxObject::eReferenceClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Table(*copy), Table(*original));
    EXPECT_STREQ(static_cast<KVyxImplementation*>(copy)->GetLanguage().Buffer(), "MDL");

    // One whose implementation properties are not first: they are made first on the copy, and
    // the rest follows in the original's order.
    KVyxImplementation* reordered = KVyxImplementation::Create(scene, "reordered");
    reordered->FindProperty("Language").Destroy();
    reordered->SetRenderAPI("API");
    KVyxObject* other = reordered->Clone(scene, KVyxObject::eReferenceClone);
    ASSERT_NE(other, nullptr);
    const std::vector<std::string> table = Table(*other);
    ASSERT_EQ(table.size(), 5U);
    EXPECT_EQ(table[0].rfind("Language ", 0), 0U) << table[0];
    EXPECT_NE(table[2].find("value=API"), std::string::npos) << table[2];
}

}  // namespace
