// SPDX-License-Identifier: Apache-2.0
#pragma once

/// A fixture for translation tests: a library holding a "Generic" definition (every property the
/// translations write, at recognisable defaults) and a "UnifiedBitmap" definition, and helpers to
/// make source instances of any schema, texture instances, and to read what a translation wrote.
///
///     InstanceRef source = MakeSource("Ceramic", {Int("ceramic_type", 1), Scalar("x", 0.5)});
///     InstanceRef generic = Translate(&detail::TranslateCeramic, *source);
///     EXPECT_EQ(ScalarOf(*generic, "generic_glossiness"), double(0.25f));
///
/// Every test ends with the reference ledger balanced (checked by `AssetLibraryTest::TearDown`):
/// hold every reference in an `InstanceRef` local, so it is given back before the check.

#include "support/AssetLibraryFixture.h"

#include "RecordingInstance.h"

#include "material_translation/TranslationFunctions.h"
#include "material_translation/TranslationSteps.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibrary.h"
#include "assets/AssetLibraryBuilder.h"
#include "assets/AssetProperty.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetSchema.h"
#include "assets/IProperty.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace translation_test {

namespace assets = morvane::platform::assets;
namespace detail = quenasset_converters::detail;
using detail::Color;
using detail::InstanceRef;
using morvane::platform::core::string::UTF8String;

/// One property of a test definition: a name, a value kind and the value.
struct Prop {
    std::string name;
    int kind = assets::ValueKind::Integer;
    std::int32_t integer = 0;
    double scalar = 0.0;
    bool boolean = false;
    Color color;
    std::string uri;
};

/// An integer property (kind 6).
inline Prop Int(const char* name, std::int32_t value) {
    Prop p;
    p.name = name;
    p.kind = assets::ValueKind::Integer;
    p.integer = value;
    return p;
}
/// An enumeration property (kind 10), read like an integer.
inline Prop Enum(const char* name, std::int32_t value) {
    Prop p = Int(name, value);
    p.kind = assets::ValueKind::Enumeration;
    return p;
}
/// A scalar property (kind 7) holding one double.
inline Prop Scalar(const char* name, double value) {
    Prop p;
    p.name = name;
    p.kind = assets::ValueKind::Scalar;
    p.scalar = value;
    return p;
}
/// A boolean property (kind 5).
inline Prop Bool(const char* name, bool value) {
    Prop p;
    p.name = name;
    p.kind = assets::ValueKind::Boolean;
    p.boolean = value;
    return p;
}
/// A colour property (kind 8).
inline Prop Colour(const char* name, double red, double green, double blue, double alpha = 1.0) {
    Prop p;
    p.name = name;
    p.kind = assets::ValueKind::Color;
    p.color = Color{red, green, blue, alpha};
    return p;
}
/// A URI property (kind 4) holding one URI.
inline Prop Uri(const char* name, const char* uri) {
    Prop p;
    p.name = name;
    p.kind = assets::ValueKind::Uri;
    p.uri = uri;
    return p;
}

/// The defaults of the fixture's "Generic" definition; each differs from every value a
/// translation writes in the tests, so "keeps its default" can be told from "was written".
namespace generic_default {
constexpr Color kDiffuse{0.5, 0.5, 0.5, 1.0};
constexpr Color kBumpMap{0.25, 0.25, 0.25, 1.0};
constexpr Color kSelfIllumFilterMap{1.0, 1.0, 1.0, 1.0};
constexpr double kGlossiness = 0.123;
constexpr double kReflectivityAt0 = 0.111;
constexpr double kReflectivityAt90 = 0.222;
constexpr double kBumpAmount = 0.333;
constexpr double kTransparency = 0.444;
constexpr double kRefractionIndex = 1.52;
constexpr double kTranslucencyWeight = 0.555;
constexpr double kCutoutOpacity = 0.666;
constexpr double kSelfIllumLuminance = 0.777;
constexpr double kSelfIllumColorTemperature = 6500.0;
constexpr std::int32_t kReflectionSamples = 8;
constexpr std::int32_t kRefractionSamples = 9;
}  // namespace generic_default

/// The properties of the fixture's "Generic" definition at their defaults.
inline std::vector<Prop> GenericProperties() {
    using namespace generic_default;
    return {
        Colour("generic_diffuse", kDiffuse.red, kDiffuse.green, kDiffuse.blue, kDiffuse.alpha),
        Scalar("generic_glossiness", kGlossiness),
        Scalar("generic_reflectivity_at_0deg", kReflectivityAt0),
        Scalar("generic_reflectivity_at_90deg", kReflectivityAt90),
        Int("generic_reflection_glossy_samples", kReflectionSamples),
        Int("generic_refraction_glossy_samples", kRefractionSamples),
        Colour("generic_bump_map", kBumpMap.red, kBumpMap.green, kBumpMap.blue, kBumpMap.alpha),
        Scalar("generic_bump_amount", kBumpAmount),
        Scalar("generic_transparency", kTransparency),
        Scalar("generic_refraction_index", kRefractionIndex),
        Scalar("generic_refraction_translucency_weight", kTranslucencyWeight),
        Scalar("generic_cutout_opacity", kCutoutOpacity),
        Scalar("generic_self_illum_luminance", kSelfIllumLuminance),
        Scalar("generic_self_illum_color_temperature", kSelfIllumColorTemperature),
        Bool("generic_backface_cull", false),
        Colour("generic_self_illum_filter_map", kSelfIllumFilterMap.red,
               kSelfIllumFilterMap.green, kSelfIllumFilterMap.blue, kSelfIllumFilterMap.alpha),
        Bool("color_by_object", false),
    };
}

/// The library of `AssetLibraryTest` with a "Generic" and a "UnifiedBitmap" definition.
class TranslationTest : public quenasset_test_support::AssetLibraryTest {
protected:
    void SetUp() override {
        AssetLibraryTest::SetUp();
        ASSERT_NE(library, nullptr);
        genericDefinition = Define("Generic", GenericProperties(), "materialappearance");
        bitmapDefinition = Define("UnifiedBitmap", {Uri("unifiedbitmap_Bitmap", "")}, "texture");
    }

    /// The schema named `name`, made on first use with `assetType`.
    const assets::AssetSchema* SchemaNamed(const std::string& name,
                                           const char* assetType = "materialappearance") {
        auto found = schemas.find(name);
        if (found != schemas.end()) return found->second;
        const assets::AssetSchema* schema = builder->AddSchema(name.c_str(), assetType);
        schemas[name] = schema;
        return schema;
    }

    /// Adds the property `prop` with its value to `target` (a definition or an instance of the
    /// fixture's library).
    void AddProp(assets::AssetObject& target, const Prop& prop) { AddProp(*builder, target, prop); }

    /// Adds the property `prop` with its value to `target`, an object of `builder`'s library.
    static void AddProp(assets::AssetLibraryBuilder& builder, assets::AssetObject& target,
                        const Prop& prop) {
        assets::AssetProperty* added = nullptr;
        switch (prop.kind) {
        case assets::ValueKind::Integer:
            added = builder.AddInteger(target, prop.name.c_str(), prop.integer);
            break;
        case assets::ValueKind::Enumeration:
            added = builder.AddEnumeration(target, prop.name.c_str(), prop.integer);
            break;
        case assets::ValueKind::Scalar:
            added = builder.AddScalar(target, prop.name.c_str(), prop.scalar);
            break;
        case assets::ValueKind::Boolean:
            added = builder.AddBoolean(target, prop.name.c_str(), prop.boolean);
            break;
        case assets::ValueKind::Color:
            added = builder.AddColor(target, prop.name.c_str(), prop.color.red, prop.color.green,
                                      prop.color.blue, prop.color.alpha);
            break;
        case assets::ValueKind::Uri:
            added = builder.AddUri(target, prop.name.c_str(),
                                    prop.uri.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{prop.uri});
            break;
        default:
            break;
        }
        ASSERT_NE(added, nullptr) << "could not add " << prop.name;
    }

    /// A new definition named `schema` of the schema of that name, holding `props`.
    assets::AssetDefinition* Define(const char* schema, const std::vector<Prop>& props,
                                    const char* assetType = "materialappearance") {
        assets::AssetDefinition* definition =
            builder->AddDefinition(schema, SchemaNamed(schema, assetType));
        EXPECT_NE(definition, nullptr);
        if (definition == nullptr) return nullptr;
        for (const Prop& prop : props) AddProp(*definition, prop);
        return definition;
    }

    /// A second library of the fixture's manager, named `name`, whose one definition is a
    /// "Generic" holding `genericProps` (destroyed with the manager).
    assets::AssetLibrary* MakeLibrary(const char* name, const std::vector<Prop>& genericProps) {
        assets::AssetLibrary* other = assets::AssetLibraryBuilder::CreateLibrary(manager, name);
        EXPECT_NE(other, nullptr);
        if (other == nullptr) return nullptr;
        assets::AssetLibraryBuilder otherBuilder(*other);
        assets::AssetDefinition* generic =
            otherBuilder.AddDefinition("Generic", otherBuilder.AddSchema("Generic"));
        for (const Prop& prop : genericProps) AddProp(otherBuilder, *generic, prop);
        return other;
    }

    /// A new instance (a reference of the caller's) of a new definition of `schema` holding
    /// `props`.
    InstanceRef MakeSource(const char* schema, const std::vector<Prop>& props) {
        assets::AssetDefinition* definition = Define(schema, props);
        if (definition == nullptr) return InstanceRef();
        return InstanceRef(builder->CreateInstance(*definition));
    }

    /// A new texture instance of the definition `name` (made on first use, schema "Texture").
    InstanceRef MakeTexture(const char* name) {
        auto found = textureDefinitions.find(name);
        assets::AssetDefinition* definition = nullptr;
        if (found != textureDefinitions.end()) {
            definition = found->second;
        } else {
            definition = builder->AddDefinition(name, SchemaNamed("Texture", "texture"));
            textureDefinitions[name] = definition;
        }
        return definition != nullptr ? InstanceRef(builder->CreateInstance(*definition))
                                     : InstanceRef();
    }

    /// Connects `texture` to the property `name` of `target` (the property takes its own
    /// reference) and sets its connection switch.
    static void Attach(assets::IAssetInstance& target, const char* name,
                       assets::IAssetInstance& texture, bool enabled = true) {
        assets::IProperty* property = target.getProperty(UTF8String(name));
        ASSERT_NE(property, nullptr) << name;
        ASSERT_TRUE(property->connect(&texture)) << name;
        property->setConnectionEnabled(enabled);
    }

    /// The result of `translate` on `source` with the fixture's library, held.
    InstanceRef Translate(quenasset_converters::TranslationFunction translate,
                          const assets::IAssetInstance& source) {
        return InstanceRef(translate(source, *library));
    }

    // ---- reading what was written ------------------------------------------------------------

    static const assets::IProperty* PropertyOf(const assets::IAssetInstance& instance,
                                               const char* name) {
        return instance.getProperty(UTF8String(name));
    }
    /// Element 0 of scalar `name` in full precision (NaN when there is none).
    static double ScalarOf(const assets::IAssetInstance& instance, const char* name) {
        const assets::IProperty* property = PropertyOf(instance, name);
        const auto* value =
            property ? dynamic_cast<const assets::IScalarValue*>(property->getValue()) : nullptr;
        return value ? value->get(0) : std::numeric_limits<double>::quiet_NaN();
    }
    /// Element 0 of integer `name` (-999 when there is none).
    static std::int32_t IntegerOf(const assets::IAssetInstance& instance, const char* name) {
        const assets::IProperty* property = PropertyOf(instance, name);
        const auto* value =
            property ? dynamic_cast<const assets::IIntegerValue*>(property->getValue()) : nullptr;
        return value ? value->get(0) : -999;
    }
    /// Element 0 of boolean `name` (false when there is none).
    static bool BooleanOf(const assets::IAssetInstance& instance, const char* name) {
        const assets::IProperty* property = PropertyOf(instance, name);
        const auto* value =
            property ? dynamic_cast<const assets::IBooleanValue*>(property->getValue()) : nullptr;
        return value != nullptr && value->get(0);
    }
    /// Element 0 of colour `name` ((-1, -1, -1, -1) when there is none).
    static Color ColorOf(const assets::IAssetInstance& instance, const char* name) {
        Color color{-1.0, -1.0, -1.0, -1.0};
        const assets::IProperty* property = PropertyOf(instance, name);
        const auto* value =
            property ? dynamic_cast<const assets::IColorValue*>(property->getValue()) : nullptr;
        if (value) value->get(color.red, color.green, color.blue, color.alpha, 0);
        return color;
    }
    /// Number of instances connected to `name` (-1 when there is no such property).
    static int ConnectedCount(const assets::IAssetInstance& instance, const char* name) {
        const assets::IProperty* property = PropertyOf(instance, name);
        return property ? property->getConnectedInstanceCount() : -1;
    }
    /// Connected instance 0 of `name` (borrowed: the property keeps its reference), or null.
    static const assets::IAssetInstance* ConnectedTo(const assets::IAssetInstance& instance,
                                                     const char* name) {
        const assets::IProperty* property = PropertyOf(instance, name);
        if (property == nullptr) return nullptr;
        InstanceRef connected(property->getConnectedInstance(0));
        return connected.get();  // the property still holds its own reference
    }
    /// Scene name (its definition's name) of connected instance 0 of `name`; "" when none.
    static std::string ConnectedName(const assets::IAssetInstance& instance, const char* name) {
        const auto* object = dynamic_cast<const KVyxObject*>(ConnectedTo(instance, name));
        return object ? object->GetName() : "";
    }
    /// The connection switch of `name` (false when there is no such property).
    static bool EnabledOf(const assets::IAssetInstance& instance, const char* name) {
        const assets::IProperty* property = PropertyOf(instance, name);
        return property != nullptr && property->isConnectionEnabled();
    }
    /// Current reference count of an instance of the fixture's library.
    static int ReferencesOf(const assets::IAssetInstance& instance) {
        const auto* held = dynamic_cast<const assets::AssetInstance*>(&instance);
        return held ? held->referenceCount() : -1;
    }

    assets::AssetDefinition* genericDefinition = nullptr;
    assets::AssetDefinition* bitmapDefinition = nullptr;
    std::map<std::string, const assets::AssetSchema*> schemas;
    std::map<std::string, assets::AssetDefinition*> textureDefinitions;
};

/// An asset instance that is not a scene object, has no properties and counts every lookup of
/// one: shows that a translation read nothing, or that it copes with a foreign instance.
class CountingInstance final : public assets::IAssetInstance {
public:
    assets::IProperty* getProperty(const UTF8String&) override {
        ++lookups;
        return nullptr;
    }
    const assets::IProperty* getProperty(const UTF8String&) const override {
        ++lookups;
        return nullptr;
    }
    assets::IPropertyIterator* createPropertyIterator(int) const override {
        ++lookups;
        return nullptr;
    }
    void releasePropertyIterator(assets::IPropertyIterator*) const override {}
    assets::IAssetDefinition* getDefinition() const override { return nullptr; }
    assets::IAssetSchema* getSchema() const override { return nullptr; }
    assets::IAssetInstance* clone() const override { return nullptr; }
    void addRef() const override {}
    void release() const override {}
    assets::IAssetInstance* translateToGeneric() const override { return nullptr; }

    /// Number of property lookups and iterators asked for.
    mutable int lookups = 0;
};

/// Expects two colours to be equal component by component (exactly).
inline void ExpectColor(const Color& actual, const Color& expected) {
    EXPECT_EQ(actual.red, expected.red);
    EXPECT_EQ(actual.green, expected.green);
    EXPECT_EQ(actual.blue, expected.blue);
    EXPECT_EQ(actual.alpha, expected.alpha);
}

}  // namespace translation_test
