// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoExposureControlConverter.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quenasset_converters/KVyxDunmoConverter.h"
#include "tests/app_conversion/AppConversionTestSupport.h"
#include "vyx/KVyxExposureControl.h"
#include "vyx/KVyxImageProcess.h"
#include "vyx/KVyxImageProcessSimpleToneMapper.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxTexture.h"

namespace quenasset_converters {
namespace {

using app_conversion_test::ManagerPtr;
using app_conversion_test::ReadDouble;
using app_conversion_test::SceneTest;
using app_conversion_test::SetPath;

// Checks how the exposure converter carries the Dunmo settings of a scene's first exposure control
// over to a simple tone mapper. The tests store settings as property paths on a control, call
// Convert, and read the tone mapper's own properties back. The first group covers the exposure
// value with its three sources: computed from camera settings, given directly, or left alone. The
// later group covers the choice of target, which is the image process passed in, else the scene's
// first tone mapper, else a newly created one. The last test runs the same conversion through the
// facade.
class ExposureControlConverterTest : public SceneTest {
protected:
    /// An exposure control of the scene with every setting but the exposure value.
    KVyxExposureControl* AddExposureControl(const char* name = "Exposure") {
        // Highlights, midtones, white point and saturation differ from a fresh tone mapper's 0.25,
        // 1.0, 6500 and 1.0, so reading them back proves that they were written.
        KVyxExposureControl* control = KVyxExposureControl::Create(scene, name);
        SetPath(control, "Dunmo|p|burn_highlights", DTDouble, 0.4);
        // With gamma off the midtones setting passes through as 0.8. Switched on, the gamma of 2.2
        // would replace it with 1.0.
        SetPath(control, "Dunmo|p|gammaOnOff", DTBool, false);
        SetPath(control, "Dunmo|p|gamma", DTDouble, 2.2);
        SetPath(control, "Dunmo|p|midtones", DTDouble, 0.8);
        SetPath(control, "Dunmo|p|shadows", DTDouble, 0.3);
        SetPath(control, "Dunmo|p|whitepointKelvin", DTDouble, 5600.0);
        SetPath(control, "Dunmo|p|saturation", DTDouble, 1.2);
        return control;
    }
    void SetPhotographic(KVyxObject* control, double fStop, double shutter, double iso) {
        // Mode 1 has the exposure value computed from the three settings below. If one of them is
        // missing, nothing is written.
        SetPath(control, "Dunmo|p|exposure_mode", DTInteger, 1);
        SetPath(control, "Dunmo|p|f_stop", DTDouble, fStop);
        SetPath(control, "Dunmo|p|shutter_speed", DTDouble, shutter);
        SetPath(control, "Dunmo|p|film_isoUI", DTDouble, iso);
    }
    KVyxImageProcess* MakeToneMapper(const char* name) {
        return KVyxImageProcessSimpleToneMapper::Create(scene, name);
    }
    int ToneMapperCount() const {
        // Counts only tone mappers connected to the scene, so one created on the manager alone
        // does not appear here.
        return scene->GetSrcObjectCount(KVyxImageProcessSimpleToneMapper::ClassId);
    }
    // Holds for a control from AddExposureControl with gamma still off. The exposure value is left
    // out because it depends on the mode each test chooses.
    void ExpectOtherSettingsConverted(const KVyxObject* target) {
        EXPECT_DOUBLE_EQ(0.4, ReadDouble(target, "Highlights"));
        EXPECT_DOUBLE_EQ(0.8, ReadDouble(target, "Midtones"));
        EXPECT_DOUBLE_EQ(0.3, ReadDouble(target, "Shadows"));
        EXPECT_DOUBLE_EQ(5600.0, ReadDouble(target, "WhitePoint"));
        EXPECT_DOUBLE_EQ(1.2, ReadDouble(target, "Saturation"));
    }

    KVyxDunmoExposureControlConverter converter{*manager};
};

TEST_F(ExposureControlConverterTest, PhotographicExposureValueAndItsClamps) {
    struct Case {
        double fStop, shutter, iso, expected, tolerance;
    };
    // The expected value is log2(fStop² × shutter × iso / 100), held between -6 and 16. For 8, 125
    // and 400 that is log2(64 × 125 × 4) = log2(32000), about 14.9658. Results that land on a
    // clamp, and the plain zero, must match exactly and so have no tolerance.
    const Case cases[] = {
        {8, 125, 100, 12.9658, 1e-4},  // log2(8000)
        {8, 125, 400, 14.9658, 1e-4},  // two stops faster film
        {1, 1, 100, 0.0, 0.0},         // exactly zero
        {22, 4000, 6400, 16.0, 0.0},   // about 26.9 before the upper clamp
        {1, 0.001, 100, -6.0, 0.0},    // about -9.97 before the lower clamp
        {0, 125, 100, -6.0, 0.0},      // log of zero: minus infinity, clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "N=" << c.fStop << " s=" << c.shutter << " ISO=" << c.iso);
        KVyxExposureControl* control = AddExposureControl();
        SetPhotographic(control, c.fStop, c.shutter, c.iso);
        KVyxImageProcess* target = MakeToneMapper("Target");
        converter.Convert(scene, target);
        EXPECT_NEAR(c.expected, ReadDouble(target, "ExposureValue"), c.tolerance);
        // Both objects go before the next case. Convert reads the scene's first exposure control,
        // so one left over would supply its old settings again.
        control->Destroy(false, false);
        target->Destroy(false, false);
    }
}

TEST_F(ExposureControlConverterTest, LogarithmsDivideByLn2HeldInSinglePrecision) {
    // ln 2 rounded to a float moves the value by about 4e-8 from the exact base-2 logarithm
    // (log2(8000) = 12.965784284662087; log2(32000) = 14.965784284662087).
    struct Case {
        double iso, expected;
    };
    // The float nearest to ln 2 is slightly larger than ln 2, so dividing by it gives a slightly
    // smaller result. For 8000 the value drops by about 3.6e-8, for 32000 by about 4.1e-8.
    const Case cases[] = {{100, 12.965784249034247}, {400, 14.965784243538575}};
    for (const Case& c : cases) {
        KVyxExposureControl* control = AddExposureControl();
        SetPhotographic(control, 8, 125, c.iso);
        KVyxImageProcess* target = MakeToneMapper("Target");
        converter.Convert(scene, target);
        // The tolerance is far below that shift, so a converter dividing by ln 2 in double
        // precision would fail here.
        EXPECT_NEAR(c.expected, ReadDouble(target, "ExposureValue"), 1e-12) << c.iso;
        control->Destroy(false, false);
        target->Destroy(false, false);
    }
}

TEST_F(ExposureControlConverterTest, ExposureValueThatIsNotANumberIsNotWritten) {
    struct Case {
        double fStop, shutter, iso;
    };
    // Negative inputs give the logarithm of a negative number; zero shutter speed with zero
    // aperture and infinite film speed give minus infinity plus infinity.
    const Case cases[] = {{8, -125, 100},
                          {8, 125, -100},
                          {0, 125, std::numeric_limits<double>::infinity()},
                          {std::nan(""), 125, 100}};
    for (const Case& c : cases) {
        KVyxExposureControl* control = AddExposureControl();
        SetPhotographic(control, c.fStop, c.shutter, c.iso);
        KVyxImageProcess* target = MakeToneMapper("Target");
        // 3.5 is neither a clamp limit nor the 0.0 of a fresh tone mapper, so any write to the
        // property would show. NaN compares false with both limits, which means clamping alone
        // cannot be relied on to remove it.
        const double before = 3.5;
        target->FindProperty("ExposureValue").Set(&before, eVyxDouble, false);
        converter.Convert(scene, target);
        EXPECT_DOUBLE_EQ(3.5, ReadDouble(target, "ExposureValue"))
            << "N=" << c.fStop << " s=" << c.shutter << " ISO=" << c.iso;
        // Skipping the exposure value must not end the conversion early; the remaining settings
        // still arrive.
        ExpectOtherSettingsConverted(target);
        control->Destroy(false, false);
        target->Destroy(false, false);
    }
}

TEST_F(ExposureControlConverterTest, GivenExposureValueIsNotClamped) {
    KVyxExposureControl* control = AddExposureControl();
    SetPath(control, "Dunmo|p|exposure_mode", DTInteger, 0);
    // 20 lies above the upper limit of 16, which shows that the clamp belongs to the computed
    // value and not to one given in mode 0.
    SetPath(control, "Dunmo|p|exposure_value", DTDouble, 20.0);
    KVyxImageProcess* target = MakeToneMapper("Target");
    converter.Convert(scene, target);
    EXPECT_DOUBLE_EQ(20.0, ReadDouble(target, "ExposureValue"));
}

TEST_F(ExposureControlConverterTest, OtherModesAndAMissingModeLeaveTheExposureValueAlone) {
    KVyxExposureControl* control = AddExposureControl();
    // A usable exposure value is present, so a converter that ignored the missing mode would write
    // 9 instead of leaving 0.
    SetPath(control, "Dunmo|p|exposure_value", DTDouble, 9.0);
    SetPath(control, "Dunmo|p|f_stop", DTDouble, 8.0);
    KVyxImageProcess* target = MakeToneMapper("Target");
    converter.Convert(scene, target);  // no mode at all
    EXPECT_DOUBLE_EQ(0.0, ReadDouble(target, "ExposureValue"));
    ExpectOtherSettingsConverted(target);

    // Each call gets a fresh target, so an earlier conversion cannot hide a later one's result.
    KVyxImageProcess* second = MakeToneMapper("Second");
    SetPath(control, "Dunmo|p|exposure_mode", DTInteger, 2);
    converter.Convert(scene, second);
    EXPECT_DOUBLE_EQ(0.0, ReadDouble(second, "ExposureValue"));
    ExpectOtherSettingsConverted(second);

    // Photographic mode needs all three of aperture, shutter speed and film speed.
    KVyxImageProcess* third = MakeToneMapper("Third");
    // Aperture and shutter speed are now set while film speed is still absent, so the computation
    // has two of its three inputs.
    SetPath(control, "Dunmo|p|shutter_speed", DTDouble, 125.0);
    const int photographic = 1;
    // The mode property exists by now, so it is changed in place.
    control->FindPropertyHierarchical("Dunmo|p|exposure_mode").Set(&photographic, eVyxInt);
    converter.Convert(scene, third);
    EXPECT_DOUBLE_EQ(0.0, ReadDouble(third, "ExposureValue"));
    ExpectOtherSettingsConverted(third);
}

TEST_F(ExposureControlConverterTest, GammaOnDividesTheGammaBy2Point2) {
    struct Case {
        double gamma, midtones;
    };
    // With gamma on, the midtones become gamma / 2.2 and the control's own 0.8 is not used: 2.2 /
    // 2.2 = 1, and 1.0 / 2.2 is about 0.4545.
    const Case cases[] = {{2.2, 1.0}, {1.0, 1.0 / 2.2}};
    KVyxExposureControl* control = AddExposureControl();
    const bool gammaOn = true;
    control->FindPropertyHierarchical("Dunmo|p|gammaOnOff").Set(&gammaOn, eVyxBool);
    for (const Case& c : cases) {
        control->FindPropertyHierarchical("Dunmo|p|gamma").Set(&c.gamma, eVyxDouble);
        // Targets pile up in the scene over the loop, which does no harm because each call names
        // its target.
        KVyxImageProcess* target = MakeToneMapper("Target");
        converter.Convert(scene, target);
        EXPECT_NEAR(c.midtones, ReadDouble(target, "Midtones"), 1e-12) << c.gamma;
    }
    EXPECT_NEAR(0.4545, 1.0 / 2.2, 1e-4);
}

TEST_F(ExposureControlConverterTest, MissingSettingsLeaveTheirTargetsAlone) {
    KVyxExposureControl* control = KVyxExposureControl::Create(scene, "Exposure");
    SetPath(control, "Dunmo|p|shadows", DTDouble, 0.3);
    SetPath(control, "Dunmo|p|saturation", DTString, KString("vivid"));  // cannot be read
    KVyxImageProcess* target = MakeToneMapper("Target");
    converter.Convert(scene, target);
    EXPECT_DOUBLE_EQ(0.3, ReadDouble(target, "Shadows"));
    // These are the values of a fresh tone mapper. Saturation is among them because its setting is
    // present but holds text, which has to act like a missing one.
    EXPECT_DOUBLE_EQ(0.25, ReadDouble(target, "Highlights"));
    EXPECT_DOUBLE_EQ(1.0, ReadDouble(target, "Midtones"));
    EXPECT_DOUBLE_EQ(6500.0, ReadDouble(target, "WhitePoint"));
    EXPECT_DOUBLE_EQ(1.0, ReadDouble(target, "Saturation"));
}

TEST_F(ExposureControlConverterTest, SceneWithoutExposureControlGetsNoImageProcess) {
    converter.Convert(scene, nullptr);
    EXPECT_EQ(0, ToneMapperCount());
    // The wider count also rules out an image process of some other class.
    EXPECT_EQ(0, scene->GetSrcObjectCount(KVyxImageProcess::ClassId));
    // A null scene must be accepted as well, with or without a target.
    converter.Convert(nullptr, nullptr);
}

TEST_F(ExposureControlConverterTest, CreatesOneConnectedToneMapperWhenTheSceneHasNone) {
    AddExposureControl();
    converter.Convert(scene, nullptr);
    ASSERT_EQ(1, ToneMapperCount());
    KVyxObject* created = scene->GetSrcObject(KVyxImageProcessSimpleToneMapper::ClassId, 0);
    EXPECT_STREQ("Photographic Exposure Control", created->GetName());
    // The new tone mapper must be connected to the scene as well as belong to it; the second run
    // below finds it through that connection.
    EXPECT_TRUE(scene->IsConnectedSrcObject(created));
    EXPECT_EQ(scene, created->GetDocument());
    ExpectOtherSettingsConverted(created);

    // A second run finds it again.
    converter.Convert(scene, nullptr);
    EXPECT_EQ(1, ToneMapperCount());
}

/// A plain scene object, made for a tone-mapper class name taken over by another class.
class NotAnImageProcess : public KVyxObject {
public:
    NotAnImageProcess(KVyxSdkManager& manager, const char* name) : KVyxObject(manager, name) {}
    // Factory handed to Internal_RegisterVyxClass. It returns an object that does not derive from
    // KVyxImageProcess, so creation by class name succeeds and yet the result cannot serve as a
    // tone mapper.
    static KVyxPlug* Make(KVyxSdkManager& manager, const char* name, const KVyxPlug*, const char*,
                          const char*) {
        auto* object = new NotAnImageProcess(manager, name);
        object->Construct(nullptr);
        return object;
    }
};

TEST_F(ExposureControlConverterTest, ToneMapperClassThatCannotBeUsedStopsTheConversion) {
    struct Case {
        const char* label;
        bool registerPlainClass;  // the name then makes objects that are no image process
    };
    const Case cases[] = {{"unknown class name", false}, {"class of another kind", true}};
    for (const Case& c : cases) {
        // Withdrawing a class name changes the manager it is done on, so each case uses a manager
        // of its own and leaves the fixture's untouched.
        ManagerPtr own(KVyxSdkManager::Create());
        KVyxScene* ownScene = KVyxScene::Create(own.get(), "Scene");
        KVyxExposureControl* control = KVyxExposureControl::Create(ownScene, "Exposure");
        SetPath(control, "Dunmo|p|shadows", DTDouble, 0.3);
        ASSERT_TRUE(own->Internal_WithdrawClassName("KVyxImageProcessSimpleToneMapper"));
        if (c.registerPlainClass) {
            ASSERT_TRUE(own->Internal_RegisterVyxClass("KVyxImageProcessSimpleToneMapper",
                                                       KVyxObject::ClassId,
                                                       &NotAnImageProcess::Make)
                            .IsValid());
        }
        // Taken after the class names are changed and the control is filled, so any difference
        // comes from Convert alone.
        const int objectsBefore = own->GetObjectCount();
        const int sourcesBefore = ownScene->GetSrcObjectCount();

        // The converter was built with the fixture's manager while this scene belongs to another
        // one. The class name that matters is therefore the one known to the scene's manager.
        converter.Convert(ownScene, nullptr);

        // In the second case the factory may already have made an object. An unchanged count means
        // that such an object was destroyed again and not left with the manager.
        EXPECT_EQ(objectsBefore, own->GetObjectCount()) << c.label;
        EXPECT_EQ(sourcesBefore, ownScene->GetSrcObjectCount()) << c.label;
        EXPECT_EQ(nullptr, ownScene->FindSrcObject("Photographic Exposure Control")) << c.label;
    }
}

TEST_F(ExposureControlConverterTest, ReusesTheScenesFirstToneMapper) {
    AddExposureControl();
    KVyxImageProcess* first = MakeToneMapper("First");
    KVyxImageProcess* second = MakeToneMapper("Second");
    converter.Convert(scene, nullptr);
    EXPECT_EQ(2, ToneMapperCount());
    ExpectOtherSettingsConverted(first);
    // The second tone mapper keeps its starting value, so only the first one was written.
    EXPECT_DOUBLE_EQ(0.25, ReadDouble(second, "Highlights"));
}

TEST_F(ExposureControlConverterTest, GivenImageProcessIsTheTargetAndNothingIsCreated) {
    AddExposureControl();
    KVyxImageProcess* own = MakeToneMapper("Scene's own");
    // Created on the manager and not in the scene, so the target has no connection to the scene
    // that Convert could have found it by.
    KVyxImageProcess* given = KVyxImageProcessSimpleToneMapper::Create(manager.get(), "Given");
    converter.Convert(scene, given);
    ExpectOtherSettingsConverted(given);
    EXPECT_DOUBLE_EQ(0.25, ReadDouble(own, "Highlights"));
    EXPECT_EQ(1, ToneMapperCount());
    // Writing to a given target must not connect it to the scene.
    EXPECT_FALSE(scene->IsConnectedSrcObject(given));
}

TEST_F(ExposureControlConverterTest, OnlyTheFirstExposureControlIsConverted) {
    AddExposureControl("First");
    KVyxExposureControl* second = AddExposureControl("Second");
    const double otherShadows = 0.9;
    // The two controls now disagree on shadows, 0.3 against 0.9, so the value in the target tells
    // which one was read.
    second->FindPropertyHierarchical("Dunmo|p|shadows").Set(&otherShadows, eVyxDouble);
    KVyxImageProcess* target = MakeToneMapper("Target");
    converter.Convert(scene, target);
    EXPECT_DOUBLE_EQ(0.3, ReadDouble(target, "Shadows"));
}

TEST_F(ExposureControlConverterTest, FacadeConvertsExposureEvenWithoutRootNode) {
    AddExposureControl();
    // Without a root there is no node tree to walk for lights, and the facade still has to convert
    // the exposure settings.
    scene->GetRootNode()->Destroy(false, false);
    ASSERT_EQ(nullptr, scene->GetRootNode());
    KVyxImageProcess* target = MakeToneMapper("Target");
    KVyxDunmoConverter facade(*manager);
    facade.Convert(scene, target);
    ExpectOtherSettingsConverted(target);

    facade.Convert(nullptr, target);  // nothing to do, nothing breaks
    facade.Convert(nullptr, nullptr);
}

}  // namespace
}  // namespace quenasset_converters
