// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"

namespace app_conversion_test {

/// A property of a light definition: name and data type.
struct DefinitionProperty {
    const char* name;
    KVyxDataType dataType;
};

/// The properties of a generic photometric light definition, as a library holds them.
inline constexpr DefinitionProperty kGenericPhotometricLightProperties[] = {
    {"lightobjectareatype", DTInteger},
    {"lightobjectexponent", DTDouble},
    {"lightobjectvisible", DTBool},
    {"distribution", DTInteger},
    {"keyword", DTString},
    {"description", DTString},
    {"thumbnail", DTString},
    {"lightobjecttype", DTInteger},
    {"on", DTBool},
    {"shadowOn", DTBool},
    {"rgbLightColor", DTColor3},
    {"lightColorUnits", DTInteger},
    {"filterColor", DTColor3},
    {"intensityValue", DTDouble},
    {"intensityUnits", DTInteger},
    {"atmosShadowOn", DTBool},
    {"atmosShadowOpacity", DTDouble},
    {"atmosShadowColAmnt", DTDouble},
    {"shadowDensity", DTDouble},
    {"useShadowColMap", DTBool},
    {"shadowCol", DTColor3},
    {"shadowColMap", DTString},
    {"hotSpot", DTFloat},
    {"fallOff", DTFloat},
    {"lightProfileFileName", DTString},
    {"webTransform", DTDouble44},
    {"webHasSymmetry", DTBool},
    {"contrast", DTDouble},
    {"softDiffEdges", DTDouble},
    {"projMapOn", DTBool},
    {"projMap", DTString},
    {"diffuse", DTBool},
    {"specular", DTBool},
    {"ambientOnly", DTBool},
    {"physicalScale", DTFloat},
    {"meterScale", DTFloat},
    {"exclusionList", DTBool},
};

/// The properties of a daylight portal definition.
inline constexpr DefinitionProperty kDaylightPortalProperties[] = {
    {"on", DTBool},
    {"multiplier", DTDouble},
    {"tint_color", DTColor4},
    {"reverse", DTBool},
    {"shadows", DTBool},
    {"visible", DTBool},
    {"transparency", DTColor4},
    {"length", DTDouble},
    {"width", DTDouble},
    {"cutoff_threshold", DTFloat},
    {"use_custom_environment", DTBool},
    {"lookup_using_fg_rays", DTBool},
    {"custom_environment", DTReference},
};

/// The properties of a sun-and-sky environment definition.
inline constexpr DefinitionProperty kSunAndSkyProperties[] = {
    {"sun_direction", DTVector3D},
    {"haze", DTDouble},
    {"sky_multiplier", DTDouble},
};

/// Creates each property of `properties` on `object` with its data type's default value.
template <std::size_t N>
void AddProperties(KVyxObject* object, const DefinitionProperty (&properties)[N]) {
    for (const DefinitionProperty& property : properties) {
        KVyxProperty::Create(object, property.dataType, property.name);
    }
}

}  // namespace app_conversion_test
