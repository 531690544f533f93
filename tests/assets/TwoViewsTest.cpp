// SPDX-License-Identifier: Apache-2.0
// An instance's asset properties and its scene properties are one store: whatever is written
// through one view is what the other reads.

#include "support/AssetLibraryFixture.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetProperty.h"
#include "assets/IPropertyIterator.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"
#include "platform/WideString.h"
#include "vyx/KVyxColor.h"
#include "vyx/KVyxProperty.h"
#include "vyx/vyxBlob.h"
#include "vyx/vyxLists.h"
#include "vyx/vyxURI.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace morvane::platform::assets;
using morvane::platform::core::string::UTF8String;
using morvane::platform::core::string::WideString;

// Writes through either the asset interfaces or the scene properties of an instance and reads the
// result through the other. A test first fills `definition`, then calls `makeInstance`, which
// copies the definition's properties; what is added to the definition later does not reach that
// instance. `scene` and `asset` then look up the same property by name in the two views. Further
// tests follow connections, switches, names and iterators through clones, and check that retiring
// an instance gives back the references its connections held.
class TwoViewsTest : public quenasset_test_support::AssetLibraryTest {
protected:
    void SetUp() override
    {
        AssetLibraryTest::SetUp();
        schema = builder->AddSchema("GenericSchema", "materialappearance");
        definition = builder->AddDefinition("Generic", schema);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // `definition` unchecked. TearDown still runs, with `instance` null.
        ASSERT_NE(definition, nullptr);
    }
    void TearDown() override
    {
        // Null when a test made no instance, or released it itself and reset the pointer.
        if (instance != nullptr)
            instance->release();
        AssetLibraryTest::TearDown();
    }

    // Makes the instance that the test looks at, after the definition's properties are in place.
    AssetInstance& makeInstance()
    {
        // Overwrites the pointer without releasing what it held, so a test that calls this again
        // has to release the earlier instance first.
        instance = builder->CreateInstance(*definition);
        return *instance;
    }
    KVyxProperty scene(const char* name) const { return instance->FindProperty(name); }
    const IProperty* asset(const char* name) const
    {
        // The cast picks the const lookup of the interface that takes a UTF8String. The result is
        // null once the scene property of that name is destroyed.
        return static_cast<const IAssetInstance*>(instance)->getProperty(UTF8String(name));
    }

    const AssetSchema* schema = nullptr;
    AssetDefinition* definition = nullptr;
    // Holds one reference, which TearDown gives back. A test that releases it early must set this
    // to null, or TearDown would release it a second time.
    AssetInstance* instance = nullptr;
};

// Adds one property for each pairing of kind and shape, then compares kind, element count and
// scene data type with a table.
TEST_F(TwoViewsTest, EachKindLivesInTheSceneDataTypeItMapsTo)
{
    builder->AddBinary(*definition, "blob", "ab", 2);
    builder->AddString(*definition, "plain", "x", ValueKind::String);
    builder->AddString(*definition, "text", "x", ValueKind::Text);
    builder->AddString(*definition, "identifier", "x", ValueKind::Identifier);
    builder->AddStringList(*definition, "strings", {"a", "b"});
    builder->AddUri(*definition, "uri", {"a.png"});
    builder->AddBoolean(*definition, "flag", true);
    builder->AddInteger(*definition, "samples", 8);
    builder->AddIntegerList(*definition, "integers", {1, 2});
    builder->AddScalar(*definition, "amount", 0.5);
    // Without the List flag the number of scalars picks the scene type: 2, 3, 4 and 16 numbers
    // each have a fixed-size type of their own.
    builder->AddScalars(*definition, "pair", {1, 2});
    builder->AddScalars(*definition, "vector", {1, 2, 3});
    builder->AddScalars(*definition, "quad", {1, 2, 3, 4});
    builder->AddScalars(*definition, "matrix", std::vector<double>(16, 1.0));
    // The List flag is what lets five numbers in; the same five without it are refused at the end
    // of this test.
    builder->AddScalars(*definition, "scalars", {1, 2, 3, 4, 5}, 0, PropertyFlag::List);
    builder->AddColor(*definition, "colour", 1, 0, 0);
    builder->AddColorList(*definition, "colours", {{1, 0, 0, 1}});
    builder->AddReference(*definition, "ref", ValueKind::Reference);
    builder->AddReference(*definition, "assetref", ValueKind::AssetReference);
    builder->AddEnumeration(*definition, "finish", 2);
    // An enumeration list is stored as a scene integer list, so the data type alone does not tell
    // it from a list of integers; the kind does.
    builder->AddIntegerList(*definition, "finishes", {2}, ValueKind::Enumeration);
    makeInstance();

    struct Row {
        const char* name;
        int kind;
        KVyxDataType dataType;
        int count;
    };
    // Rows stand in the order the properties were added, because the iterator walk below compares
    // them one by one. `count` is in elements of the kind: a colour is 1, not 4, a matrix is 16,
    // and a reference with nothing connected is 0.
    const Row rows[] = {
        {"blob", ValueKind::Binary, DTBlob, 1},
        {"plain", ValueKind::String, DTString, 1},
        {"text", ValueKind::Text, DTString, 1},
        {"identifier", ValueKind::Identifier, DTString, 1},
        {"strings", ValueKind::String, DTStringList, 2},
        {"uri", ValueKind::Uri, DTXRefUri, 1},
        {"flag", ValueKind::Boolean, DTBool, 1},
        {"samples", ValueKind::Integer, DTInteger, 1},
        {"integers", ValueKind::Integer, DTIntegerList, 2},
        {"amount", ValueKind::Scalar, DTDouble, 1},
        {"pair", ValueKind::Scalar, DTDouble2, 2},
        {"vector", ValueKind::Scalar, DTDouble3, 3},
        {"quad", ValueKind::Scalar, DTDouble4, 4},
        {"matrix", ValueKind::Scalar, DTDouble44, 16},
        {"scalars", ValueKind::Scalar, DTScalarList, 5},
        {"colour", ValueKind::Color, DTColor4, 1},
        {"colours", ValueKind::Color, DTColor4List, 1},
        {"ref", ValueKind::Reference, DTReference, 0},
        {"assetref", ValueKind::AssetReference, DTReference, 0},
        {"finish", ValueKind::Enumeration, DTEnum, 1},
        {"finishes", ValueKind::Enumeration, DTIntegerList, 1},
    };
    for (const Row& row : rows) {
        const IProperty* property = asset(row.name);
        ASSERT_NE(property, nullptr) << row.name;
        EXPECT_EQ(property->getType(), row.kind) << row.name;
        EXPECT_EQ(property->getValue()->getCount(), row.count) << row.name;
        EXPECT_TRUE(scene(row.name).GetPropertyDataType() == row.dataType)
            << row.name << " is " << scene(row.name).GetPropertyDataType().GetName();
        // The free mapping function has to agree with what the builder really created: a scalar
        // with the List flag and count 5, for example, gives DTScalarList in both.
        EXPECT_TRUE(SceneDataTypeOf(row.kind, property->getFlags(), row.count) == row.dataType)
            << row.name;
    }
    // The iterator yields them in the order they were made.
    IPropertyIterator* iterator = instance->createPropertyIterator(0);
    for (const Row& row : rows) {
        ASSERT_TRUE(iterator->isValid());
        // Made anew for each row, so a name cannot carry over from the property before.
        UTF8String name;
        iterator->current()->getName(name);
        EXPECT_EQ(name, UTF8String(row.name));
        iterator->next();
    }
    EXPECT_FALSE(iterator->isValid());
    // Past the end `current` gives null, not the last property.
    EXPECT_EQ(iterator->current(), nullptr);
    instance->releasePropertyIterator(iterator);

    // What no kind can hold is refused.
    EXPECT_EQ(builder->AddScalars(*definition, "five", {1, 2, 3, 4, 5}), nullptr);
    EXPECT_EQ(builder->AddProperty(*definition, "kind13", 13), nullptr);
    EXPECT_EQ(builder->AddProperty(*definition, "kind0", 0), nullptr);
    // The name alone decides: the second "flag" is refused though its kind is the same, and the
    // caller gets null, not the existing property.
    EXPECT_EQ(builder->AddBoolean(*definition, "flag", false), nullptr) << "duplicate name";
}

// Goes through the value kinds in both directions on one instance. Later steps build on earlier
// writes, so their order matters.
TEST_F(TwoViewsTest, ValuesWrittenOnOneSideAreReadOnTheOther)
{
    builder->AddScalar(*definition, "generic_glossiness", 0.25, 0x2001, PropertyFlag::Distance);
    builder->AddScalars(*definition, "generic_tint", {0.1, 0.2, 0.3});
    builder->AddScalars(*definition, "weights", {1.0}, 0, PropertyFlag::List);
    builder->AddColor(*definition, "generic_diffuse", 0.5, 0.5, 0.5, 1.0);
    builder->AddInteger(*definition, "generic_samples", 8);
    builder->AddEnumeration(*definition, "generic_finish", 1);
    builder->AddBoolean(*definition, "generic_backface_cull", false);
    builder->AddStringList(*definition, "tags", {"a"});
    builder->AddUri(*definition, "unifiedbitmap_Bitmap", {"1/Mats/brick.png"});
    const unsigned char bytes[] = {1, 2, 3};
    builder->AddBinary(*definition, "thumbnail", bytes, sizeof bytes);
    makeInstance();

    // Asset side to scene side.
    auto* glossiness = dynamic_cast<IScalarValue*>(instance->getProperty("generic_glossiness")->getValue());
    ASSERT_NE(glossiness, nullptr);
    EXPECT_EQ(glossiness->getUnit(), 0x2001);
    EXPECT_TRUE(glossiness->set(0.75, 0));
    EXPECT_FALSE(glossiness->set(1.0, 1)) << "a single scalar has no element 1";
    double number = 0.0;
    // The type tag tells `Get` what the pointer refers to, so the tag and the variable's type have
    // to be changed together.
    ASSERT_TRUE(scene("generic_glossiness").Get(&number, eVyxDouble));
    EXPECT_EQ(number, 0.75);

    auto* tint = dynamic_cast<IScalarValue*>(instance->getProperty("generic_tint")->getValue());
    // Writes one component only: {0.1, 0.2, 0.3} becomes {0.1, 0.2, 0.9}, and the first is read
    // back below to show it was left alone.
    EXPECT_TRUE(tint->set(0.9, 2));
    vyxDouble3 three;
    ASSERT_TRUE(scene("generic_tint").Get(&three, eVyxDouble3));
    EXPECT_EQ(three[0], 0.1);
    EXPECT_EQ(three[2], 0.9);

    auto* weights = dynamic_cast<IScalarValue*>(instance->getProperty("weights")->getValue());
    // Index 1 equals the count of the one-element list, so the value is appended.
    EXPECT_TRUE(weights->set(2.0, 1)) << "a list grows by one at its end";
    // With two elements, index 5 would leave a gap; the write is refused and the list is not
    // padded.
    EXPECT_FALSE(weights->set(3.0, 5));
    EXPECT_EQ(weights->getCount(), 2);

    auto* diffuse = dynamic_cast<IColorValue*>(instance->getProperty("generic_diffuse")->getValue());
    // The last argument is the element index, not a channel: all four channels of colour 0 are
    // written at once.
    EXPECT_TRUE(diffuse->set(0.1, 0.2, 0.3, 0.4, 0));
    KVyxColor color;
    ASSERT_TRUE(scene("generic_diffuse").Get(&color, eVyxDouble4));
    EXPECT_EQ(color, KVyxColor(0.1, 0.2, 0.3, 0.4));

    auto* uri = dynamic_cast<IUriValue*>(instance->getProperty("unifiedbitmap_Bitmap")->getValue());
    EXPECT_TRUE(uri->set(WideString(L"/images/brick.png"), 0));
    vyxURI uris;
    ASSERT_TRUE(scene("unifiedbitmap_Bitmap").Get(&uris, eVyxURI));
    // Writing element 0 replaced the definition's entry instead of adding a second one.
    EXPECT_EQ(uris.GetCount(), 1);
    EXPECT_STREQ(uris.GetURI(0).Buffer(), "/images/brick.png");

    // Scene side to asset side.
    const int samples = 32;
    // Nothing is called on the asset side between this write and the read, so the asset value has
    // to come from the scene property itself.
    ASSERT_TRUE(scene("generic_samples").Set(&samples, eVyxInt));
    EXPECT_EQ(dynamic_cast<const IIntegerValue*>(asset("generic_samples")->getValue())->get(0), 32);
    const int finish = 3;
    ASSERT_TRUE(scene("generic_finish").Set(&finish, eVyxEnum));
    // Enumerations have no interface of their own here; they are read through the integer one.
    EXPECT_EQ(dynamic_cast<const IIntegerValue*>(asset("generic_finish")->getValue())->get(0), 3);
    const bool cull = true;
    ASSERT_TRUE(scene("generic_backface_cull").Set(&cull, eVyxBool));
    EXPECT_TRUE(dynamic_cast<const IBooleanValue*>(asset("generic_backface_cull")->getValue())->get(0));
    vyxStringList tags;
    tags.Add("x");
    tags.Add("y");
    // Replaces the whole list, {"a"} by {"x", "y"}, and the asset side's count follows from 1 to
    // 2.
    ASSERT_TRUE(scene("tags").Set(&tags, eVyxStringList));
    const auto* tagValue = dynamic_cast<const IStringValue*>(asset("tags")->getValue());
    ASSERT_EQ(tagValue->getCount(), 2);
    UTF8String tag;
    EXPECT_TRUE(tagValue->get(tag, 1));
    EXPECT_EQ(tag, UTF8String("y"));
    // `tag` still holds "y" from the read before, so the check that follows shows that a failed
    // read clears its output.
    EXPECT_FALSE(tagValue->get(tag, 2));
    EXPECT_TRUE(tag.isEmpty()) << "an element the value lacks reads empty";

    const auto* thumbnail = dynamic_cast<const IBinaryValue*>(asset("thumbnail")->getValue());
    ASSERT_EQ(thumbnail->getSize(0), sizeof bytes);
    EXPECT_EQ(std::memcmp(thumbnail->getData(0), bytes, sizeof bytes), 0);
    const vyxBlob replaced("xy", 2);
    // `thumbnail` was fetched before this write and is not fetched again: the value object is a
    // view of the scene property, not a snapshot, so its size goes from 3 to 2.
    ASSERT_TRUE(scene("thumbnail").Set(&replaced, eVyxBlob));
    EXPECT_EQ(thumbnail->getSize(0), 2u);
    // A binary property holds a single block, so index 1 has no data.
    EXPECT_EQ(thumbnail->getData(1), nullptr);

    // The read side hands out the same value as the write side, and it may be set.
    auto* readSide = dynamic_cast<IIntegerValue*>(asset("generic_samples")->getValue());
    EXPECT_TRUE(readSide->set(4, 0));
    // The scene side wrote 32 earlier; the 4 written through the const lookup is what the
    // non-const lookup now reads.
    EXPECT_EQ(dynamic_cast<IIntegerValue*>(instance->getProperty("generic_samples")->getValue())->get(0), 4);

    // A value is reached only through the typed view of its kind.
    EXPECT_EQ(dynamic_cast<const IBooleanValue*>(asset("generic_samples")->getValue()), nullptr);

    // The definition keeps its defaults.
    double defaultGloss = 0.0;
    // The instance was set to 0.75 above. Its values are its own, so the definition still reads
    // 0.25.
    definition->FindProperty("generic_glossiness").Get(&defaultGloss, eVyxDouble);
    EXPECT_EQ(defaultGloss, 0.25);
}

// Compares flags, labels and the connection switch in both views, the switch being kept as a child
// of the scene property.
TEST_F(TwoViewsTest, FlagsTextsAndConnectionSwitchAgree)
{
    AssetProperty* labelled =
        builder->AddScalar(*definition, "generic_bump_amount", 1.0, 0, PropertyFlag::Labelled | 0x80);
    labelled->setText("", "Bump amount");
    labelled->setText("de", "Reliefstärke");
    builder->AddColor(*definition, "generic_diffuse", 1, 1, 1);
    makeInstance();

    const IProperty* amount = asset("generic_bump_amount");
    EXPECT_EQ(amount->getFlags(), PropertyFlag::Labelled | 0x80u);
    // Both views return the same bits unfiltered, including the one given as a plain number.
    EXPECT_EQ(scene("generic_bump_amount").GetCorvelPropFlags(), PropertyFlag::Labelled | 0x80u);
    UTF8String text;
    amount->getText(text, UTF8String());
    EXPECT_EQ(text, UTF8String("Bump amount"));
    EXPECT_STREQ(scene("generic_bump_amount").GetLabel().Buffer(), "Bump amount");
    amount->getText(text, UTF8String("de"));
    EXPECT_EQ(text, UTF8String("Reliefstärke"));
    amount->getText(text, UTF8String("fr"));
    EXPECT_EQ(text, UTF8String("Bump amount")) << "a selector without a text of its own";

    IProperty* diffuse = instance->getProperty("generic_diffuse");
    EXPECT_TRUE(diffuse->isConnectionEnabled());
    // The switch is stored only when needed: a property without this child counts as enabled.
    EXPECT_FALSE(scene("generic_diffuse").Find("connectionEnabled").IsValid());
    diffuse->setConnectionEnabled(false);
    EXPECT_FALSE(diffuse->isConnectionEnabled());
    const KVyxProperty child = scene("generic_diffuse").Find("connectionEnabled");
    ASSERT_TRUE(child.IsValid());
    // Starts as the opposite of the expected value, so a `Get` that wrote nothing would be
    // noticed.
    bool enabled = true;
    EXPECT_TRUE(child.Get(&enabled, eVyxBool));
    EXPECT_FALSE(enabled);
    const bool on = true;
    // `child` is const, so the value is set through a copied handle, which refers to the same
    // scene property.
    KVyxProperty(child).Set(&on, eVyxBool);
    EXPECT_TRUE(diffuse->isConnectionEnabled()) << "switched on from the scene side";
    // The child currently holds true, which also reads as enabled. Going off and on again through
    // the asset side removes it, so enabled has two forms: no child, or a child set to true.
    diffuse->setConnectionEnabled(false);
    diffuse->setConnectionEnabled(true);
    EXPECT_FALSE(scene("generic_diffuse").Find("connectionEnabled").IsValid());
}

// Connects one texture from each side and follows its reference count: 1 for the caller, 2 after
// the asset connection, 3 after the scene one.
TEST_F(TwoViewsTest, ConnectedInstancesAreTheSceneSourceObjects)
{
    const AssetSchema* textureSchema = builder->AddSchema("UnifiedBitmapSchema", "texture");
    AssetDefinition* bitmap = builder->AddDefinition("UnifiedBitmap", textureSchema);
    builder->AddColor(*definition, "generic_diffuse", 1, 1, 1);
    builder->AddReference(*definition, "generic_bump_map");
    makeInstance();

    AssetInstance* texture = builder->CreateInstance(*bitmap);
    IProperty* diffuse = instance->getProperty("generic_diffuse");
    ASSERT_TRUE(diffuse->connect(texture));
    EXPECT_EQ(scene("generic_diffuse").GetSrcObjectCount(), 1);
    // Compared as KVyxObject pointers, the type the scene side returns.
    EXPECT_EQ(scene("generic_diffuse").GetSrcObject(0), static_cast<KVyxObject*>(texture));
    EXPECT_EQ(texture->referenceCount(), 2) << "the caller's and the connection's";

    IAssetInstance* connected = diffuse->getConnectedInstance(0);
    EXPECT_EQ(connected, static_cast<IAssetInstance*>(texture));
    // An index past the last connection gives null, so there is no reference to release.
    EXPECT_EQ(diffuse->getConnectedInstance(1), nullptr);
    // Gives back the reference that `getConnectedInstance` took for the caller.
    connected->release();

    // A scene-side connection shows on the asset side; its reference is taken with addRef.
    KVyxProperty bump = scene("generic_bump_map");
    ASSERT_TRUE(bump.ConnectSrcObject(texture, 0));
    // `ConnectSrcObject` does not count a reference, unlike `connect`. Without this call the
    // release made when the connection is dropped would take a reference that belongs to someone
    // else.
    texture->addRef();
    const IProperty* bumpMap = asset("generic_bump_map");
    ASSERT_EQ(bumpMap->getConnectedInstanceCount(), 1);
    IAssetInstance* viaScene = bumpMap->getConnectedInstance(0);
    EXPECT_EQ(viaScene, static_cast<IAssetInstance*>(texture));
    viaScene->release();

    // A plain scene object connected to an asset property counts, but is no instance.
    KVyxObject* plain = KVyxObject::Create(manager, "plain");
    bump.ConnectSrcObject(plain, 0);
    EXPECT_EQ(bumpMap->getConnectedInstanceCount(), 2);
    // The plain object takes up an index of its own, so code that loops up to the count has to
    // expect null in between.
    EXPECT_EQ(bumpMap->getConnectedInstance(1), nullptr);

    // connect replaces what was there and gives back the references the connections held.
    EXPECT_TRUE(diffuse->connect(nullptr));
    EXPECT_EQ(diffuse->getConnectedInstanceCount(), 0);
    // Of the three references only the diffuse connection's was given back.
    EXPECT_EQ(texture->referenceCount(), 2) << "the caller's and the bump map's";
    texture->release();
    // One reference is left; it goes when TearDown retires the instance and its connections are
    // dropped.
    EXPECT_FALSE(texture->isRetired()) << "the bump map still holds it";
}

} // namespace

namespace {

using morvane::platform::assets::AssetInstance;

// The names the asset view gives, in iteration order.
std::vector<std::string> NamesOf(const AssetInstance& instance, int filter = 0)
{
    std::vector<std::string> names;
    // A filter of 0 selects every property; otherwise only those whose flags match are visited.
    IPropertyIterator* iterator = instance.createPropertyIterator(filter);
    for (; iterator->isValid(); iterator->next()) {
        // Filled beforehand: a property without a name has to clear it, and shows up as an empty
        // entry instead of this text.
        UTF8String name("left over from before");
        iterator->current()->getName(name);
        names.push_back(name.string());
    }
    // Returned to the instance that made it; otherwise it would count as outstanding in the
    // library.
    instance.releasePropertyIterator(iterator);
    return names;
}

bool Enabled(const AssetInstance& instance, const char* name)
{
    // The lookup result is used unchecked, so `name` must belong to a property whose scene
    // property still lives.
    return static_cast<const IAssetInstance&>(instance).getProperty(UTF8String(name))->isConnectionEnabled();
}

} // namespace

// Compares the names from the iterator with the scene properties on an instance and on its clone,
// including a property that only the instance was given.
TEST_F(TwoViewsTest, NamesAreThoseOfTheScenePropertiesOnEveryCopy)
{
    builder->AddScalar(*definition, "generic_reflectivity_at_90deg", 0.5);
    builder->AddInteger(*definition, "short", 1);
    makeInstance();
    builder->AddBoolean(*instance, "generic_added_to_the_instance_only", true);
    // The clone comes with a reference for the caller, released at the end of the test.
    auto* copy = dynamic_cast<AssetInstance*>(instance->clone());
    ASSERT_NE(copy, nullptr);

    const std::vector<std::string> expected = {"generic_reflectivity_at_90deg", "short",
                                               "generic_added_to_the_instance_only"};
    EXPECT_EQ(NamesOf(*instance), expected);
    EXPECT_EQ(NamesOf(*copy), expected);
    for (const std::string& name : expected)
        EXPECT_TRUE(copy->FindProperty(name.c_str()).IsValid()) << name;

    // A property whose scene property is gone has no name, on that copy only.
    ASSERT_TRUE(copy->FindProperty("generic_reflectivity_at_90deg").Destroy());
    // The destroyed property keeps its place in the walk with an empty name, so positions do not
    // shift: there are still three entries.
    EXPECT_EQ(NamesOf(*copy),
              (std::vector<std::string>{"", "short", "generic_added_to_the_instance_only"}));
    EXPECT_EQ(NamesOf(*instance), expected);
    copy->release();
}

// Follows the switch through a scene-side child, a clone and a later instance. Each copy takes the
// state at the time it is made and then goes its own way.
TEST_F(TwoViewsTest, AConnectionSwitchMadeOnEitherSideShowsOnEveryCopy)
{
    builder->AddColor(*definition, "generic_diffuse", 1, 1, 1);
    builder->AddReference(*definition, "generic_bump_map");
    makeInstance();
    EXPECT_TRUE(Enabled(*instance, "generic_diffuse"));
    EXPECT_TRUE(Enabled(*instance, "generic_bump_map"));

    // Switched off on the scene side of a fresh instance, the way a file reader does it.
    KVyxProperty child =
        KVyxProperty::Create(scene("generic_diffuse"), DTBool, "connectionEnabled", "", true);
    ASSERT_TRUE(child.IsValid());
    const bool off = false;
    ASSERT_TRUE(child.Set(&off, eVyxBool, true));
    // The asset side has to notice a child it did not create itself.
    EXPECT_FALSE(Enabled(*instance, "generic_diffuse"));
    // Switching one property off leaves its neighbour on the same instance alone.
    EXPECT_TRUE(Enabled(*instance, "generic_bump_map"));

    // A copy takes the switch with the scene table; switched on again, it shows at once.
    auto* copy = dynamic_cast<AssetInstance*>(instance->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(Enabled(*copy, "generic_diffuse"));
    static_cast<IAssetInstance*>(copy)->getProperty(UTF8String("generic_diffuse"))
        ->setConnectionEnabled(true);
    EXPECT_TRUE(Enabled(*copy, "generic_diffuse"));
    // Switching the copy on does not reach back to the instance it was cloned from.
    EXPECT_FALSE(Enabled(*instance, "generic_diffuse"));

    // Switched off on the definition: instances made from it afterwards are off too.
    definition->findAssetProperty("generic_bump_map")->setConnectionEnabled(false);
    AssetInstance* later = builder->CreateInstance(*definition);
    EXPECT_FALSE(Enabled(*later, "generic_bump_map"));
    EXPECT_TRUE(Enabled(*later, "generic_diffuse"));
    // This copy was made before the definition was switched off, so it keeps its own state.
    EXPECT_TRUE(Enabled(*copy, "generic_bump_map"));
    later->release();
    copy->release();
}

// Shows that an iterator carries nothing over from an earlier walk, be it position, filter or
// instance.
TEST_F(TwoViewsTest, EveryWalkStartsAtTheFirstPropertyItsFilterSelects)
{
    builder->AddScalar(*definition, "plain", 1.0);
    builder->AddScalar(*definition, "labelled", 1.0, 0, PropertyFlag::Labelled);
    builder->AddScalar(*definition, "distance", 1.0, 0, PropertyFlag::Distance);
    makeInstance();
    auto* copy = dynamic_cast<AssetInstance*>(instance->clone());
    ASSERT_NE(copy, nullptr);

    // Walks one after another (each iterator given back before the next is made) and side by
    // side, over either instance, with and without a filter.
    const std::vector<std::string> all = {"plain", "labelled", "distance"};
    // The second round starts after iterators with other filters and another instance have been
    // given back, which is where a leftover would show.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(NamesOf(*instance, PropertyFlag::Distance), std::vector<std::string>{"distance"});
        EXPECT_EQ(NamesOf(*copy), all);
        EXPECT_EQ(NamesOf(*copy, PropertyFlag::Labelled), std::vector<std::string>{"labelled"});
        // No property has this flag, so the iterator is invalid from the start and the loop in
        // `NamesOf` never runs.
        EXPECT_EQ(NamesOf(*instance, 0x8000), std::vector<std::string>{});
    }
    IPropertyIterator* first = instance->createPropertyIterator(0);
    // Moved on before the second iterator is made, so that a shared position would show in either
    // of them.
    first->next();
    IPropertyIterator* second = copy->createPropertyIterator(PropertyFlag::Labelled);
    EXPECT_NE(first, second);
    UTF8String name;
    first->current()->getName(name);
    EXPECT_EQ(name, UTF8String("labelled"));
    // Only one property is labelled, so a single step reaches the end of the filtered walk.
    second->next();
    EXPECT_FALSE(second->isValid());
    // The library counts iterators over all its instances: one is from `instance`, one from
    // `copy`.
    EXPECT_EQ(library->outstandingIteratorCount(), 2);
    // Each iterator goes back to the instance that made it, in any order.
    copy->releasePropertyIterator(second);
    instance->releasePropertyIterator(first);
    EXPECT_EQ(library->outstandingIteratorCount(), 0);
    copy->release();
}

// The asset view of a copy is made as it is asked for: what happened on the scene side before
// (a connection, a destroyed property, a copy of the copy) shows as if it had been made at once.
TEST_F(TwoViewsTest, AnUntouchedCopyShowsWhatItsSceneTableHolds)
{
    const AssetSchema* textureSchema = builder->AddSchema("UnifiedBitmapSchema", "texture");
    AssetDefinition* bitmap = builder->AddDefinition("UnifiedBitmap", textureSchema);
    builder->AddScalar(*definition, "generic_glossiness", 0.25);
    builder->AddColor(*definition, "generic_diffuse", 1, 0, 0);
    builder->AddReference(*definition, "generic_bump_map");
    makeInstance();
    AssetInstance* texture = builder->CreateInstance(*bitmap);

    // Connected on the scene side before the asset view was asked for anything.
    ASSERT_TRUE(scene("generic_bump_map").ConnectSrcObject(texture, 0));
    // Taken by hand for the scene-side connection, which brings the count to 2.
    texture->addRef();
    auto* copy = dynamic_cast<AssetInstance*>(instance->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(texture->referenceCount(), 3) << "the caller's and one per connection";
    auto* copyOfCopy = dynamic_cast<AssetInstance*>(copy->clone());
    ASSERT_NE(copyOfCopy, nullptr);
    // A clone of a clone takes its own reference for the connection as well: 3 becomes 4.
    EXPECT_EQ(texture->referenceCount(), 4);

    // Destroyed on the scene side before the asset view was asked for it.
    ASSERT_TRUE(scene("generic_glossiness").Destroy());
    EXPECT_EQ(NamesOf(*instance),
              (std::vector<std::string>{"", "generic_diffuse", "generic_bump_map"}));
    EXPECT_EQ(asset("generic_glossiness"), nullptr);
    IPropertyIterator* iterator = instance->createPropertyIterator(0);
    // A lookup by name gives null for the destroyed property, so the iterator is used to get at
    // its object. That object belongs to the instance and outlives the iterator.
    IProperty* gone = const_cast<IProperty*>(iterator->current());
    instance->releasePropertyIterator(iterator);
    EXPECT_FALSE(gone->connect(texture)) << "nothing can be connected to it";
    // The refused connection must not have taken a reference on the way.
    EXPECT_EQ(texture->referenceCount(), 4);

    for (const AssetInstance* each : {instance, copy, copyOfCopy}) {
        const IAssetInstance& view = *each;
        EXPECT_EQ(view.getProperty(UTF8String("generic_bump_map"))->getConnectedInstanceCount(), 1);
        // The scene property was destroyed on `instance` after both copies were made, so only the
        // copies still have it.
        if (each != instance) {
            const auto* gloss = dynamic_cast<const IScalarValue*>(
                view.getProperty(UTF8String("generic_glossiness"))->getValue());
            ASSERT_NE(gloss, nullptr);
            EXPECT_EQ(gloss->get(0), 0.25);
        }
        // Zeroed, so that the red value of 1 below can only come from the read.
        double red = 0, green = 0, blue = 0, alpha = 0;
        const auto* diffuse = dynamic_cast<const IColorValue*>(
            view.getProperty(UTF8String("generic_diffuse"))->getValue());
        ASSERT_NE(diffuse, nullptr);
        EXPECT_TRUE(diffuse->get(red, green, blue, alpha, 0));
        EXPECT_EQ(red, 1.0);
        EXPECT_EQ(green, 0.0);
    }

    // Retired untouched, each copy gives back the reference its connection held.
    copyOfCopy->release();
    copy->release();
    // The two copies gave back one each, 4 to 2, leaving the caller's and the one for the
    // instance's own connection.
    EXPECT_EQ(texture->referenceCount(), 2);
    texture->release();
}

// A retired instance's room for its property objects serves the next instance: what the next one
// shows is the definition's, never what the retired one held or was changed to.
TEST_F(TwoViewsTest, AnInstanceMadeAfterARetiredOneShowsOnlyTheDefinition)
{
    builder->AddScalar(*definition, "generic_glossiness", 0.25);
    builder->AddColor(*definition, "generic_diffuse", 1, 0, 0);
    builder->AddInteger(*definition, "generic_samples", 8);
    // The first round has nothing to inherit; the second and third run after an instance that was
    // changed, damaged and retired.
    for (int round = 0; round < 3; ++round) {
        makeInstance();
        const IAssetInstance& view = *instance;
        ASSERT_EQ(NamesOf(*instance), (std::vector<std::string>{
                                          "generic_glossiness", "generic_diffuse",
                                          "generic_samples"}));
        auto* gloss = dynamic_cast<IScalarValue*>(
            const_cast<IProperty*>(view.getProperty(UTF8String("generic_glossiness")))
                ->getValue());
        ASSERT_NE(gloss, nullptr);
        // The round before wrote 0.75 here, so any other value than 0.25 would be a leftover.
        EXPECT_EQ(gloss->get(0), 0.25) << "round " << round;
        const auto* samples = dynamic_cast<const IIntegerValue*>(
            view.getProperty(UTF8String("generic_samples"))->getValue());
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(samples->get(0), 8) << "round " << round;
        // Changed and one destroyed before it is retired.
        EXPECT_TRUE(gloss->set(0.75, 0));
        // Leaves the instance with a missing property when it retires; the next round must find
        // all three names again.
        ASSERT_TRUE(scene("generic_samples").Destroy());
        // A copy is made and retired beside it.
        IAssetInstance* copy = instance->clone();
        ASSERT_NE(copy, nullptr);
        copy->release();
        instance->release();
        // TearDown would otherwise release the retired instance once more.
        instance = nullptr;
    }
    EXPECT_EQ(library->outstandingIteratorCount(), 0);
}

// A copy takes every connection of its source, and retiring gives back every reference they
// held, wherever the connected properties lie and however many were connected once and no more.
TEST_F(TwoViewsTest, EveryConnectionIsCopiedAndGivenBackWhereverItLies)
{
    const AssetSchema* textureSchema = builder->AddSchema("UnifiedBitmapSchema", "texture");
    AssetDefinition* bitmap = builder->AddDefinition("UnifiedBitmap", textureSchema);
    builder->AddReference(*definition, "generic_first_map");
    builder->AddScalar(*definition, "generic_glossiness", 0.25);
    builder->AddReference(*definition, "generic_once_map");
    builder->AddReference(*definition, "generic_bump_map");
    builder->AddReference(*definition, "generic_last_map");
    makeInstance();
    AssetInstance* texture = builder->CreateInstance(*bitmap);

    // Connected and cut again: the property keeps room for connections but holds none.
    ASSERT_TRUE(scene("generic_once_map").ConnectSrcObject(texture, 0));
    // Connected and cut without `addRef` or `release`, so the texture's count stays at 1
    // throughout.
    ASSERT_TRUE(scene("generic_once_map").DisconnectSrcObject(texture));
    for (const char* name : {"generic_first_map", "generic_last_map"}) {
        ASSERT_TRUE(scene(name).ConnectSrcObject(texture, 0));
        // One reference per scene-side connection: 1 + 2 = 3. The two properties are the first and
        // the last, with unconnected ones in between.
        texture->addRef();
    }
    ASSERT_EQ(texture->referenceCount(), 3);

    auto* copy = dynamic_cast<AssetInstance*>(instance->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(texture->referenceCount(), 5) << "the caller's and one per connection";
    const IAssetInstance& view = *copy;
    for (const char* name : {"generic_first_map", "generic_last_map"})
        EXPECT_EQ(view.getProperty(UTF8String(name))->getConnectedInstanceCount(), 1) << name;
    // One property was connected once and the other never; the copy must show both as unconnected.
    for (const char* name : {"generic_once_map", "generic_bump_map"})
        EXPECT_EQ(view.getProperty(UTF8String(name))->getConnectedInstanceCount(), 0) << name;

    copy->release();
    // The copy's two references are gone, 5 to 3, while the source's connections stay as they
    // were.
    EXPECT_EQ(texture->referenceCount(), 3);
    instance->release();
    instance = nullptr;
    // Only the caller's reference is left, so neither the cut connection nor the unused one gave
    // back a reference it never held.
    EXPECT_EQ(texture->referenceCount(), 1);
    texture->release();
}

// A name found once is found again after values were written, and no more once its scene
// property is destroyed, whether or not values were written in between.
TEST_F(TwoViewsTest, AFoundNameIsLostWithItsScenePropertyAfterWrites)
{
    builder->AddScalar(*definition, "generic_glossiness", 0.25);
    builder->AddScalar(*definition, "generic_transparency", 0.5);
    makeInstance();
    // The same two name objects are used for every lookup, so a remembered result could be reused
    // and has to be checked again.
    const UTF8String gloss("generic_glossiness");
    const UTF8String transparency("generic_transparency");
    IAssetInstance& view = *instance;
    for (int write = 0; write < 2; ++write) {
        auto* value = dynamic_cast<IScalarValue*>(view.getProperty(transparency)->getValue());
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(value->set(0.125 * (write + 1), 0));
        // Looked up after each write (0.125, then 0.25), so the name has been found several times
        // before its scene property goes.
        ASSERT_NE(view.getProperty(gloss), nullptr);
    }
    ASSERT_TRUE(scene("generic_glossiness").Destroy());
    EXPECT_EQ(view.getProperty(gloss), nullptr);
    ASSERT_NE(view.getProperty(transparency), nullptr);
    auto* value = dynamic_cast<IScalarValue*>(view.getProperty(transparency)->getValue());
    ASSERT_NE(value, nullptr);
    // Writing to another property must not bring the lost name back.
    EXPECT_TRUE(value->set(0.75, 0));
    EXPECT_EQ(view.getProperty(gloss), nullptr) << "after a write too";
    // The second name was found just before this, with a write in between; it has to disappear
    // just the same.
    ASSERT_TRUE(scene("generic_transparency").Destroy());
    EXPECT_EQ(view.getProperty(transparency), nullptr);
}
