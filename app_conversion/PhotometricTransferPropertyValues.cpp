// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include <cstddef>
#include <vector>

#include "app_conversion/PhotometricReaders.h"
#include "app_conversion/PropertyConverter.h"
#include "vyx/KString.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxXMatrix.h"
#include "vyx/vyxVectorTemplate.h"

namespace quenasset_converters {
namespace {

/// What one step of the generic photometric light fill does.
enum class LightStep {
    Fixed,            ///< writes the fixed value
    FixedIfPresent,   ///< writes the fixed value when the property exists
    BoolTransfer,     ///< bool from base + source suffix
    IntTransfer,      ///< int from base + source suffix
    DoubleTransfer,   ///< double from base + source suffix
    PercentTransfer,  ///< double from base + source suffix, divided by 100
    ColorTransfer,    ///< four-component colour from base + source suffix, onto three components
    Intensity,        ///< intensity times multiplier of the source
    HotSpot,          ///< hot-spot cone angle of the source, radians (reads both angles)
    FallOff,          ///< fall-off cone angle read by the hot-spot step, radians
    WebFileName,      ///< photometric web file name of the source (reads name and transform)
    WebTransform,     ///< web transform read by the file name step, when the property exists
    ExclusionList     ///< a one-item array holding false, when the property exists
};

/// One step: the light's property, the type code its value is written with, and the source
/// suffix (transfers) or the fixed value (fixed steps: `number` for numbers and booleans, `text`
/// for strings).
struct LightStepRow {
    LightStep step;
    const char* destination;
    EVyxType typeCode;
    const char* sourceSuffix;
    double number;
    const char* text;
};

constexpr const char* kThumbnail =
    "U:/dev/VYXMain/Assets/Materials/Content/Lights/GenericPhotometricLight/"
    "genericphotometriclight.png";
constexpr const char* kDistribution = "Parameters|BlockID_0_ParameterID_1";

/// The generic photometric light's values, in the order they are written.
constexpr LightStepRow kLightSteps[] = {
    {LightStep::Fixed, "lightobjectareatype", eVyxInt, nullptr, 0, nullptr},
    {LightStep::Fixed, "lightobjectexponent", eVyxDouble, nullptr, 1.0, nullptr},
    {LightStep::Fixed, "lightobjectvisible", eVyxBool, nullptr, 1, nullptr},
    {LightStep::IntTransfer, "distribution", eVyxInt, kDistribution, 0, nullptr},
    {LightStep::Fixed, "keyword", eVyxString, nullptr, 0, ":lights:dunmo"},
    {LightStep::Fixed, "description", eVyxString, nullptr, 0, "Generic Photometric Light"},
    {LightStep::Fixed, "thumbnail", eVyxString, nullptr, 0, kThumbnail},
    {LightStep::IntTransfer, "lightobjecttype", eVyxInt, kDistribution, 0, nullptr},
    {LightStep::BoolTransfer, "on", eVyxBool, "Parameters|on", 0, nullptr},
    {LightStep::BoolTransfer, "shadowOn", eVyxBool, "Parameters|castShadows", 0, nullptr},
    {LightStep::ColorTransfer, "rgbLightColor", eVyxDouble3, "Parameters|rgb", 0, nullptr},
    {LightStep::FixedIfPresent, "lightColorUnits", eVyxInt, nullptr, 1, nullptr},
    {LightStep::ColorTransfer, "filterColor", eVyxDouble3, "Parameters|rgbFilter", 0, nullptr},
    {LightStep::Intensity, "intensityValue", eVyxDouble, nullptr, 0, nullptr},
    {LightStep::FixedIfPresent, "intensityUnits", eVyxInt, nullptr, 0, nullptr},
    {LightStep::BoolTransfer, "atmosShadowOn", eVyxBool, "Shadows|atmosShadows", 0, nullptr},
    {LightStep::PercentTransfer, "atmosShadowOpacity", eVyxDouble, "Shadows|atmosOpacity", 0,
     nullptr},
    {LightStep::PercentTransfer, "atmosShadowColAmnt", eVyxDouble, "Shadows|atmosColorAmt", 0,
     nullptr},
    {LightStep::DoubleTransfer, "shadowDensity", eVyxDouble, "Shadows|shadowMultiplier", 0,
     nullptr},
    {LightStep::BoolTransfer, "useShadowColMap", eVyxBool, "Shadows|shadowColorMapEnable", 0,
     nullptr},
    {LightStep::ColorTransfer, "shadowCol", eVyxDouble3, "Shadows|shadowColor", 0, nullptr},
    // The application's map assignments are not carried over.
    {LightStep::FixedIfPresent, "shadowColMap", eVyxString, nullptr, 0, ""},
    {LightStep::HotSpot, "hotSpot", eVyxFloat, nullptr, 0, nullptr},
    {LightStep::FallOff, "fallOff", eVyxFloat, nullptr, 0, nullptr},
    {LightStep::WebFileName, "lightProfileFileName", eVyxString, nullptr, 0, nullptr},
    {LightStep::WebTransform, "webTransform", eVyxDouble4x4, nullptr, 0, nullptr},
    {LightStep::Fixed, "webHasSymmetry", eVyxBool, nullptr, 1, nullptr},
    {LightStep::DoubleTransfer, "contrast", eVyxDouble, "ExtParameters|contrast", 0, nullptr},
    {LightStep::DoubleTransfer, "softDiffEdges", eVyxDouble, "ExtParameters|softenDiffuseEdge", 0,
     nullptr},
    {LightStep::BoolTransfer, "projMapOn", eVyxBool, "ExtParameters|projector", 0, nullptr},
    {LightStep::FixedIfPresent, "projMap", eVyxString, nullptr, 0, ""},
    {LightStep::BoolTransfer, "diffuse", eVyxBool, "ExtParameters|affectDiffuse", 0, nullptr},
    {LightStep::BoolTransfer, "specular", eVyxBool, "ExtParameters|affectSpecular", 0, nullptr},
    {LightStep::BoolTransfer, "ambientOnly", eVyxBool, "ExtParameters|ambientOnly", 0, nullptr},
    {LightStep::FixedIfPresent, "physicalScale", eVyxFloat, nullptr, 3.1415927, nullptr},
    {LightStep::FixedIfPresent, "meterScale", eVyxFloat, nullptr, 0.0254, nullptr},
    {LightStep::ExclusionList, "exclusionList", eVyxBool, nullptr, 0, nullptr},
};

static_assert(sizeof(kLightSteps) / sizeof(kLightSteps[0]) == 37,
              "the generic photometric light is filled in 37 steps");

/// The fixed string of a step (empty for the others), made once rather than at every light.
const KString& FixedText(const LightStepRow& row) {
    static const std::vector<KString> texts = [] {
        std::vector<KString> made;
        for (const LightStepRow& step : kLightSteps)
            made.emplace_back(step.text != nullptr ? step.text : "");
        return made;
    }();
    return texts[static_cast<std::size_t>(&row - kLightSteps)];
}

/// The names of a step, prepared once for the lookups on every light.
struct PreparedNames {
    KVyxPropertyName destination;
    ParameterSuffix source;
};

const PreparedNames& NamesOf(const LightStepRow& row) {
    static const std::vector<PreparedNames> names = [] {
        std::vector<PreparedNames> made;
        made.reserve(sizeof(kLightSteps) / sizeof(kLightSteps[0]));
        for (const LightStepRow& step : kLightSteps)
            made.push_back(PreparedNames{KVyxPropertyName(step.destination),
                                         ParameterSuffix(step.sourceSuffix)});
        return made;
    }();
    return names[static_cast<std::size_t>(&row - kLightSteps)];
}

/// Writes a fixed value of the row's type code into `property`.
void WriteFixedValue(KVyxProperty& property, const LightStepRow& row) {
    switch (row.typeCode) {
        case eVyxBool: {
            const bool value = row.number != 0.0;
            property.Set(&value, eVyxBool, true);
            break;
        }
        case eVyxInt: {
            const int value = static_cast<int>(row.number);
            property.Set(&value, eVyxInt, true);
            break;
        }
        case eVyxFloat: {
            const float value = static_cast<float>(row.number);
            property.Set(&value, eVyxFloat, true);
            break;
        }
        case eVyxDouble: {
            const double value = row.number;
            property.Set(&value, eVyxDouble, true);
            break;
        }
        case eVyxString: {
            property.Set(&FixedText(row), eVyxString, true);
            break;
        }
        default:
            break;
    }
}

/// Writes `value` into the light's property `name` (hierarchical lookup); nothing when absent.
void WriteValue(KVyxObject& light, const KVyxPropertyName& name, const void* value,
                EVyxType typeCode) {
    KVyxProperty property = light.FindPropertyHierarchical(name, true);
    property.Set(value, typeCode, true);
}

}  // namespace

void KVyxDunmoLightConverter::PhotometricTransferPropertyValues(KVyxObject* source,
                                                                KVyxObject* light) const {
    if (source == nullptr || light == nullptr)
        return;
    TransferPhotometricValues(*source, PhotometricBaseNameOf(*source), *light);
}

void TransferPhotometricValues(KVyxObject& sourceObject, const char* baseName,
                               KVyxObject& lightObject) {
    KVyxObject* light = &lightObject;
    // The source's parameters, under the base name found once for every step.
    ParameterLookup parameters(sourceObject, baseName);
    // The distribution code feeds two steps and both cone and web readers: looked up once.
    const KVyxProperty distribution = FindDistributionParameter(parameters);

    // The readers run on the source at their step and always give a value: their defaults
    // when the source lacks the parameters. Each reader's call serves two neighbouring steps.
    float hotSpot = 0.0f;
    float fallOff = 0.0f;
    KString webFileName;
    KVyxXMatrix webTransform;

    for (const LightStepRow& row : kLightSteps) {
        const PreparedNames& names = NamesOf(row);
        const KVyxPropertyName& destination = names.destination;
        // The source parameter of a transfer, looked up by the transfer steps alone; the
        // distribution's is the one found above.
        const auto sourceProperty = [&]() -> KVyxProperty {
            return row.sourceSuffix == kDistribution ? distribution : parameters.Find(names.source);
        };
        switch (row.step) {
            case LightStep::Fixed: {
                KVyxProperty property = light->FindPropertyHierarchical(destination, true);
                WriteFixedValue(property, row);
                break;
            }
            case LightStep::FixedIfPresent: {
                KVyxProperty property = light->FindPropertyHierarchical(destination, true);
                if (property.IsValid())
                    WriteFixedValue(property, row);
                break;
            }
            case LightStep::BoolTransfer:
                BoolPropertyConverter().TransferPropertyValue(sourceProperty(), light, destination);
                break;
            case LightStep::IntTransfer:
                IntPropertyConverter().TransferPropertyValue(sourceProperty(), light, destination);
                break;
            case LightStep::DoubleTransfer:
                DoublePropertyConverter().TransferPropertyValue(sourceProperty(), light,
                                                                destination);
                break;
            case LightStep::PercentTransfer:
                PropertyConverter_DivideBy100().TransferPropertyValue(sourceProperty(), light,
                                                                      destination);
                break;
            case LightStep::ColorTransfer:
                ColorToColor3PropertyConverter().TransferPropertyValue(sourceProperty(), light,
                                                                       destination);
                break;
            case LightStep::Intensity: {
                const double intensity = ReadPhotometricIntensity(parameters);
                WriteValue(*light, destination, &intensity, eVyxDouble);
                break;
            }
            case LightStep::HotSpot:
                ReadPhotometricSpotParams(parameters, distribution, hotSpot, fallOff);
                WriteValue(*light, destination, &hotSpot, eVyxFloat);
                break;
            case LightStep::FallOff:
                WriteValue(*light, destination, &fallOff, eVyxFloat);
                break;
            case LightStep::WebFileName:
                ReadPhotometricWebParams(parameters, distribution, webFileName, webTransform);
                WriteValue(*light, destination, &webFileName, eVyxString);
                break;
            case LightStep::WebTransform: {
                KVyxProperty property = light->FindPropertyHierarchical(destination, true);
                if (!property.IsValid())
                    break;
                const vyxVectorTemplate4<vyxVectorTemplate4<double>> rows(
                    webTransform.GetRow(0), webTransform.GetRow(1), webTransform.GetRow(2),
                    webTransform.GetRow(3));
                property.Set(&rows, eVyxDouble4x4, true);
                break;
            }
            case LightStep::ExclusionList: {
                KVyxProperty property = light->FindPropertyHierarchical(destination, true);
                if (!property.IsValid())
                    break;
                property.SetArraySize(1, false);
                const bool excluded = false;
                property.GetArrayItem(0).Set(&excluded, eVyxBool, true);
                break;
            }
        }
    }
}

}  // namespace quenasset_converters
