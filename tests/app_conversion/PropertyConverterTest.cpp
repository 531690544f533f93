// SPDX-License-Identifier: Apache-2.0
#include "app_conversion/PropertyConverter.h"

#include <gtest/gtest.h>

#include "tests/app_conversion/AppConversionTestSupport.h"
#include "vyx/KVyxObject.h"

namespace quenasset_converters {
namespace {

using app_conversion_test::ReadDouble;
using app_conversion_test::SceneTest;
using app_conversion_test::SetPath;
using app_conversion_test::SetTop;

// Checks converters that read one property of a source object, convert its value and write it to a
// property of a destination object. SetPath prepares a nested source property such as
// "Dunmo|Block|on", and SetTop prepares the destination one beforehand, because a transfer does
// not create it. In the successful transfers the destination starts with a value other than the
// expected one, so a transfer that does nothing is noticed. The failure tests turn this round: the
// starting value 7.0 has to survive.
class PropertyConverterTest : public SceneTest {
protected:
    // Member initialisers run before gtest calls SetUp, so scene must already be usable once the
    // base class is constructed.
    KVyxObject* source = KVyxObject::Create(scene, "Source");
    KVyxObject* destination = KVyxObject::Create(scene, "Destination");
};

TEST_F(PropertyConverterTest, TypeCodesOfTheSixConverters) {
    // The inner parentheses keep the comma in the template argument list from splitting the
    // macro's arguments.
    EXPECT_EQ(9, (PropertyConverter<bool, bool>::SourceTypeCode));
    EXPECT_EQ(9, (PropertyConverter<bool, bool>::DestinationTypeCode));
    EXPECT_EQ(10, (PropertyConverter<int, int>::SourceTypeCode));
    EXPECT_EQ(10, (PropertyConverter<int, int>::DestinationTypeCode));
    EXPECT_EQ(12, (PropertyConverter<double, double>::SourceTypeCode));
    EXPECT_EQ(12, PropertyConverter_DivideBy100::DestinationTypeCode);
    EXPECT_EQ(15, ColorToColor3PropertyConverter::SourceTypeCode);
    EXPECT_EQ(14, ColorToColor3PropertyConverter::DestinationTypeCode);
    EXPECT_EQ(15, Color4PropertyConverter::SourceTypeCode);
    EXPECT_EQ(15, Color4PropertyConverter::DestinationTypeCode);
}

TEST_F(PropertyConverterTest, DivideBy100ConvertsPercentagesThroughTheBaseClass) {
    struct Case {
        double percent;
        double fraction;
    };
    // -250.0 has to give -2.5, so results are not clamped to the range 0 to 1.
    const Case cases[] = {{50.0, 0.5}, {-250.0, -2.5}, {75.0, 0.75}, {0.0, 0.0}};
    for (const Case& c : cases) {
        PropertyConverter_DivideBy100 divide;
        // Through a base reference the division is reached only by virtual dispatch.
        PropertyConverter<double, double>& asBase = divide;
        // 123.0 matches none of the expected fractions, so a ConvertValue that never writes its
        // output fails, even for 0.0.
        double out = 123.0;
        asBase.ConvertValue(c.percent, out);
        EXPECT_DOUBLE_EQ(c.fraction, out) << c.percent;
    }
}

TEST_F(PropertyConverterTest, TransfersEachKindOfValue) {
    SetPath(source, "Dunmo|Block|on", DTBool, true);
    SetTop(destination, "on", DTBool, false);
    BoolPropertyConverter().TransferPropertyValue(source, destination, "Dunmo|Block|on", "on");
    EXPECT_TRUE(app_conversion_test::ReadBool(destination, "on", false));

    SetPath(source, "Dunmo|Block|code", DTInteger, 3);
    SetTop(destination, "code", DTInteger, 0);
    IntPropertyConverter().TransferPropertyValue(source, destination, "Dunmo|Block|code", "code");
    EXPECT_EQ(3, app_conversion_test::ReadInt(destination, "code"));

    SetPath(source, "Dunmo|Block|opacity", DTDouble, 75.0);
    SetTop(destination, "opacity", DTDouble, 1.0);
    // The conversion has to take place inside the transfer: a plain copy would leave 75.0 instead
    // of 0.75.
    PropertyConverter_DivideBy100().TransferPropertyValue(source, destination,
                                                          "Dunmo|Block|opacity", "opacity");
    EXPECT_DOUBLE_EQ(0.75, ReadDouble(destination, "opacity"));

    SetPath(source, "Dunmo|Block|rgb", DTColor4, vyxDouble4(0.2, 0.4, 0.6, 1.0));
    SetTop(destination, "rgb", DTColor3, vyxDouble3(9, 9, 9));
    // The fourth component is dropped and the other three arrive unscaled, in the same order.
    ColorToColor3PropertyConverter().TransferPropertyValue(source, destination, "Dunmo|Block|rgb",
                                                           "rgb");
    vyxDouble3 rgb;
    destination->FindProperty("rgb").Get(&rgb, eVyxDouble3);
    EXPECT_EQ(vyxDouble3(0.2, 0.4, 0.6), rgb);

    SetTop(destination, "tint", DTColor4, vyxDouble4(9, 9, 9, 9));
    // Reads the same source colour a second time, so the earlier three-component transfer must
    // have left its fourth component in place.
    Color4PropertyConverter().TransferPropertyValue(source, destination, "Dunmo|Block|rgb", "tint");
    vyxDouble4 tint;
    destination->FindProperty("tint").Get(&tint, eVyxDouble4);
    EXPECT_EQ(vyxDouble4(0.2, 0.4, 0.6, 1.0), tint);
}

TEST_F(PropertyConverterTest, MissingPropertiesChangeNothingAndCreateNothing) {
    SetTop(destination, "value", DTDouble, 7.0);
    DoublePropertyConverter().TransferPropertyValue(source, destination, "Dunmo|missing", "value");
    EXPECT_DOUBLE_EQ(7.0, ReadDouble(destination, "value"));

    SetPath(source, "Dunmo|present", DTDouble, 5.0);
    // The count catches a property created under another name, which the lookup of "absent" alone
    // would miss.
    const int before = destination->GetPropertyCount();
    DoublePropertyConverter().TransferPropertyValue(source, destination, "Dunmo|present", "absent");
    EXPECT_EQ(before, destination->GetPropertyCount());
    EXPECT_FALSE(destination->FindPropertyHierarchical("absent").IsValid());

    // Null objects are a missing property too.
    DoublePropertyConverter().TransferPropertyValue(nullptr, destination, "Dunmo|present", "value");
    DoublePropertyConverter().TransferPropertyValue(source, nullptr, "Dunmo|present", "value");
    EXPECT_DOUBLE_EQ(7.0, ReadDouble(destination, "value"));
}

TEST_F(PropertyConverterTest, FailedSourceReadLeavesTheDestinationUnchanged) {
    // Here the source property exists but its text cannot be read as a double, unlike the missing
    // property tested above.
    SetPath(source, "Dunmo|name", DTString, KString("not a number"));
    SetTop(destination, "value", DTDouble, 7.0);
    DoublePropertyConverter().TransferPropertyValue(source, destination, "Dunmo|name", "value");
    EXPECT_DOUBLE_EQ(7.0, ReadDouble(destination, "value"));
}

}  // namespace
}  // namespace quenasset_converters
