// SPDX-License-Identifier: Apache-2.0
/// The read steps against values of classes other than the library's own: each typed view is
/// reached by a checked cast whatever class the value has and in whatever order the classes come,
/// and names handed to the lookups are the bytes the caller passes at the time of the call.

#include "TranslationFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace translation_test {
namespace {

/// A scalar view of a class of its own.
class OwnScalarBase : public assets::IScalarValue {
public:
    explicit OwnScalarBase(double value) : m_value(value) {}
    int getCount() const override { return 1; }
    double get(int index) const override { return index == 0 ? m_value : 0.0; }
    bool set(double value, int index) override {
        if (index != 0) return false;
        m_value = value;
        return true;
    }
    std::int32_t getUnit() const override { return 0; }

private:
    double m_value;
};

/// A scalar value of that class.
class OwnScalar final : public OwnScalarBase {
public:
    using OwnScalarBase::OwnScalarBase;
};

/// A value that is no typed view at all.
class Untyped final : public assets::IValue {
public:
    int getCount() const override { return 1; }
};

/// The integer view of `IntegerAndScalar`.
class IntegerPart : public assets::IIntegerValue {
public:
    explicit IntegerPart(std::int32_t value) : m_integer(value) {}
    int getCount() const override { return 1; }
    std::int32_t get(int index) const override { return index == 0 ? m_integer : 0; }
    bool set(std::int32_t value, int index) override {
        if (index != 0) return false;
        m_integer = value;
        return true;
    }

private:
    std::int32_t m_integer;
};

/// A value with two views, the scalar one second: a cast to it moves the pointer.
class IntegerAndScalar final : public IntegerPart, public OwnScalarBase {
public:
    IntegerAndScalar(std::int32_t integer, double scalar)
        : IntegerPart(integer), OwnScalarBase(scalar) {}
};

/// One property of kind `kind` holding `value` (borrowed), under any name asked for.
class OneProperty final : public assets::IProperty {
public:
    OneProperty(int kind, assets::IValue* value) : m_kind(kind), m_value(value) {}
    void getName(UTF8String& name) const override { name = "any"; }
    int getType() const override { return m_kind; }
    std::uint32_t getFlags() const override { return 0; }
    assets::IValue* getValue() override { return m_value; }
    assets::IValue* getValue() const override { return m_value; }
    void getText(UTF8String& text, const UTF8String&) const override { text = ""; }
    bool isConnectionEnabled() const override { return true; }
    void setConnectionEnabled(bool) override {}
    int getConnectedInstanceCount() const override { return 0; }
    assets::IAssetInstance* getConnectedInstance(int) const override { return nullptr; }
    bool connect(assets::IAssetInstance*) override { return false; }

private:
    int m_kind;
    assets::IValue* m_value;
};

/// An instance whose every name finds `property`; records the names looked up.
class OnePropertyInstance final : public assets::IAssetInstance {
public:
    explicit OnePropertyInstance(assets::IProperty& property) : m_property(property) {}
    assets::IProperty* getProperty(const UTF8String& name) override {
        names.push_back(name.string());
        return &m_property;
    }
    const assets::IProperty* getProperty(const UTF8String& name) const override {
        names.push_back(name.string());
        return &m_property;
    }
    assets::IPropertyIterator* createPropertyIterator(int) const override { return nullptr; }
    void releasePropertyIterator(assets::IPropertyIterator*) const override {}
    assets::IAssetDefinition* getDefinition() const override { return nullptr; }
    assets::IAssetSchema* getSchema() const override { return nullptr; }
    assets::IAssetInstance* clone() const override { return nullptr; }
    void addRef() const override {}
    void release() const override {}
    assets::IAssetInstance* translateToGeneric() const override { return nullptr; }

    mutable std::vector<std::string> names;

private:
    assets::IProperty& m_property;
};

class StepReadsTest : public TranslationTest {};

TEST_F(StepReadsTest, ScalarReadsCastEveryClassOfValueWhateverCameBefore) {
    OwnScalar own(0.25);
    Untyped untyped;
    IntegerAndScalar both(7, 0.5);
    OneProperty ownProperty(assets::ValueKind::Scalar, &own);
    OneProperty untypedProperty(assets::ValueKind::Scalar, &untyped);
    // The value handed out as the integer view's base: the scalar view lies elsewhere in it.
    OneProperty bothProperty(assets::ValueKind::Scalar, static_cast<assets::IIntegerValue*>(&both));
    OnePropertyInstance ownSource(ownProperty);
    OnePropertyInstance untypedSource(untypedProperty);
    OnePropertyInstance bothSource(bothProperty);
    InstanceRef library = MakeSource("Ceramic", {Scalar("ceramic_bump_amount", 0.125)});

    // Each class after each other one, twice over, and the library's own values in between.
    struct Read {
        const assets::IAssetInstance* source;
        float expected;
    };
    const Read reads[] = {
        {&ownSource, 0.25f},  {&ownSource, 0.25f},     {&untypedSource, 0.0f}, {&untypedSource, 0.0f},
        {&bothSource, 0.5f},  {&ownSource, 0.25f},     {&bothSource, 0.5f},    {&untypedSource, 0.0f},
        {&bothSource, 0.5f},  {library.get(), 0.125f}, {&bothSource, 0.5f},    {&untypedSource, 0.0f},
        {library.get(), 0.125f}, {&ownSource, 0.25f},
    };
    int step = 0;
    for (const Read& read : reads) {
        SCOPED_TRACE(step++);
        EXPECT_EQ(detail::ReadScalar(*read.source, "ceramic_bump_amount"), read.expected);
        EXPECT_EQ(detail::ReadGuardedScalar(*read.source, "ceramic_bump_amount"), read.expected);
    }
    // The integer view of the two-view value, between scalar reads of it.
    EXPECT_EQ(detail::ReadInteger(bothSource, "x"), 7);
    EXPECT_EQ(detail::ReadScalar(bothSource, "x"), 0.5f);
    EXPECT_EQ(detail::ReadInteger(ownSource, "x"), 0);
    EXPECT_EQ(detail::ReadInteger(bothSource, "x"), 7);
}

TEST_F(StepReadsTest, GuardedReadsTakeOnlyTheKindTheyGuard) {
    OwnScalar own(0.25);
    OneProperty asInteger(assets::ValueKind::Integer, &own);
    OnePropertyInstance source(asInteger);
    // A scalar value under another kind: the guarded read refuses it, the plain one does not.
    EXPECT_EQ(detail::ReadGuardedScalar(source, "x"), 0.0f);
    EXPECT_EQ(detail::ReadScalar(source, "x"), 0.25f);

    InstanceRef library = MakeSource("DecalAppearance", {Bool("decApp_backface_cull", true),
                                                         Int("decApp_cutout_opacity", 3)});
    EXPECT_TRUE(detail::ReadGuardedBoolean(*library, "decApp_backface_cull"));
    EXPECT_FALSE(detail::ReadGuardedBoolean(*library, "decApp_cutout_opacity"));
    EXPECT_FALSE(detail::ReadGuardedBoolean(*library, "decApp_missing"));
    EXPECT_EQ(detail::ReadGuardedScalar(*library, "decApp_cutout_opacity"), 0.0f);
    EXPECT_EQ(detail::ReadGuardedScalar(*library, "decApp_missing"), 0.0f);
}

TEST(LookupName, HandsOutTheBytesThePointerHoldsAtTheCall) {
    char name[32];
    std::strcpy(name, "generic_diffuse");
    EXPECT_EQ(detail::LookupName(name).string(), "generic_diffuse");
    std::strcpy(name, "generic_glossiness");
    EXPECT_EQ(detail::LookupName(name).string(), "generic_glossiness");
    std::strcpy(name, "generic_glossinesS");
    EXPECT_EQ(detail::LookupName(name).string(), "generic_glossinesS");
    name[0] = '\0';
    EXPECT_EQ(detail::LookupName(name).string(), "");
    EXPECT_EQ(detail::LookupName(nullptr).string(), "");

    // Many names at once, each still itself when asked for again.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("property_" + std::to_string(i));
    for (int round = 0; round < 2; ++round) {
        for (const std::string& each : names) {
            ASSERT_EQ(detail::LookupName(each.c_str()).string(), each);
        }
    }
}

TEST_F(StepReadsTest, TheStepsLookUpTheNamesTheyAreGiven) {
    OwnScalar own(1.0);
    OneProperty property(assets::ValueKind::Scalar, &own);
    OnePropertyInstance source(property);
    std::string name = "first_name";
    detail::ReadScalar(source, name.c_str());
    name.replace(0, 5, "other");
    detail::ReadScalar(source, name.c_str());
    ASSERT_EQ(source.names.size(), 2u);
    EXPECT_EQ(source.names[0], "first_name");
    EXPECT_EQ(source.names[1], "other_name");
}

TEST_F(StepReadsTest, ColorByObjectReadsTheFlagOfThePrefixGivenAtTheCall) {
    InstanceRef source = MakeSource("Ceramic", {Bool("ceramic_color_by_object", true),
                                                Bool("stone_color_by_object", false)});
    char prefix[16];
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        InstanceRef target = MakeSource("Target", {Int("color_by_object", 7)});
        std::strcpy(prefix, "ceramic");
        detail::CopyColorByObject(prefix, *source, *target);
        EXPECT_EQ(IntegerOf(*target, "color_by_object"), 1);
        std::strcpy(prefix, "stone");
        detail::CopyColorByObject(prefix, *source, *target);
        EXPECT_EQ(IntegerOf(*target, "color_by_object"), 0);
        // No flag under this prefix: the target keeps what it holds.
        std::strcpy(prefix, "ceramiC");
        detail::CopyColorByObject(prefix, *source, *target);
        EXPECT_EQ(IntegerOf(*target, "color_by_object"), 0);
        detail::CopyColorByObject("ceramic", *source, *target);
        EXPECT_EQ(IntegerOf(*target, "color_by_object"), 1);
    }
}

}  // namespace
}  // namespace translation_test
