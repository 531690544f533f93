// SPDX-License-Identifier: Apache-2.0
// Constructors and own properties of the plain SDK classes.

#include "vyx/KVyxColor.h"
#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxExposureControl.h"
#include "vyx/KVyxImageProcess.h"
#include "vyx/KVyxImageProcessSimpleToneMapper.h"
#include "vyx/KVyxProceduralGeometry.h"
#include "vyx/KVyxSceneEffect.h"
#include "vyx/KVyxSurfaceLambert.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxSwatchScene.h"
#include "vyx/KVyxTexture.h"
#include "vyx/vyxVectorTemplate.h"

namespace {

// Creates one double property on `object` and gives it its default in the same step, so the
// ConstructProperties overrides below can state name and default on one line.
void AddDouble(KVyxObject* object, const char* name, double value) {
    KVyxProperty property = KVyxProperty::Create(object, DTDouble, name);
    // The type code has to describe the variable whose address is passed, here a plain double.
    property.Set(&value, eVyxDouble, false);
}

void AddColor3(KVyxObject* object, const char* name, double r, double g, double b) {
    KVyxProperty property = KVyxProperty::Create(object, DTColor3, name);
    // DTColor3 has the value code eVyxDouble3, so the three components must be packed into one
    // vyxDouble3 before the write.
    const vyxDouble3 value(r, g, b);
    property.Set(&value, eVyxDouble3, false);
}

}  // namespace

KVyxTexture::KVyxTexture(KVyxSdkManager& manager, const char* name) : KVyxObject(manager, name) {}

KVyxEnvironment::KVyxEnvironment(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

KVyxProceduralGeometry::KVyxProceduralGeometry(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

KVyxSwatchScene::KVyxSwatchScene(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

KVyxSceneEffect::KVyxSceneEffect(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

KVyxExposureControl::KVyxExposureControl(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

KVyxImageProcess::KVyxImageProcess(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

KVyxImageProcessSimpleToneMapper::KVyxImageProcessSimpleToneMapper(KVyxSdkManager& manager,
                                                                   const char* name)
    : KVyxImageProcess(manager, name) {}

void KVyxImageProcessSimpleToneMapper::ConstructProperties(bool forceSet) {
    // The base class goes first, so inherited properties exist ahead of the ones added here.
    // `forceSet` is only handed on; the defaults below are written whatever its value.
    KVyxImageProcess::ConstructProperties(forceSet);
    AddDouble(this, "ExposureValue", 0.0);
    AddDouble(this, "Highlights", 0.25);
    AddDouble(this, "Midtones", 1.0);
    AddDouble(this, "Shadows", 0.2);
    AddDouble(this, "WhitePoint", 6500.0);
    AddDouble(this, "Saturation", 1.0);
}

KVyxSurfaceMaterial::KVyxSurfaceMaterial(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

KVyxSurfaceLambert::KVyxSurfaceLambert(KVyxSdkManager& manager, const char* name)
    : KVyxSurfaceMaterial(manager, name) {}

// Adds four colour and factor pairs. Each factor is a property of its own and no product is
// stored: Diffuse stays 0.8 per channel beside a DiffuseFactor of 1.
void KVyxSurfaceLambert::ConstructProperties(bool forceSet) {
    KVyxSurfaceMaterial::ConstructProperties(forceSet);
    AddColor3(this, "Emissive", 0.0, 0.0, 0.0);
    AddDouble(this, "EmissiveFactor", 1.0);
    AddColor3(this, "Ambient", 0.0, 0.0, 0.0);
    AddDouble(this, "AmbientFactor", 1.0);
    AddColor3(this, "Diffuse", 0.8, 0.8, 0.8);
    AddDouble(this, "DiffuseFactor", 1.0);
    // This pair breaks the naming pattern of the others: the factor's name is not the colour's
    // name with "Factor" appended.
    AddColor3(this, "TransparentColor", 0.0, 0.0, 0.0);
    AddDouble(this, "TransparencyFactor", 0.0);
}

KVyxSurfacePhong::KVyxSurfacePhong(KVyxSdkManager& manager, const char* name)
    : KVyxSurfaceLambert(manager, name) {}

// Extends the Lambert set instead of repeating it: the call below makes the eight Lambert
// properties, then five more follow, so a Phong material gets thirteen from these two levels. A
// new Lambert property therefore appears on Phong materials too.
void KVyxSurfacePhong::ConstructProperties(bool forceSet) {
    KVyxSurfaceLambert::ConstructProperties(forceSet);
    AddColor3(this, "Specular", 0.2, 0.2, 0.2);
    AddDouble(this, "SpecularFactor", 1.0);
    AddDouble(this, "Shininess", 20.0);
    AddColor3(this, "Reflection", 0.0, 0.0, 0.0);
    AddDouble(this, "ReflectionFactor", 1.0);
}
