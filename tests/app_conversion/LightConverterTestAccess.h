// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "quenasset_converters/KVyxDunmoLightConverter.h"
#include "vyx/KString.h"
#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxXMatrix.h"

namespace quenasset_converters {

/// Calls the light converter's private steps one at a time.
struct KVyxDunmoLightConverterTestAccess {
    // The converter comes first in every forwarder here and the remaining arguments keep the order
    // of the private method. The calls compile only because the converter grants this struct
    // access, so its name and namespace must stay in step with that grant.
    static void ConvertSceneElementRecursive(const KVyxDunmoLightConverter& c, KVyxObject* object,
                                             KVyxScene& scene) {
        c.ConvertSceneElementRecursive(object, scene);
    }
    static bool IsDunmoPhotometricLight(const KVyxDunmoLightConverter& c, const KVyxObject* o) {
        return c.IsDunmoPhotometricLight(o);
    }
    static KString PhotometricGetPropertyBaseName(const KVyxDunmoLightConverter& c, KVyxObject* o) {
        return c.PhotometricGetPropertyBaseName(o);
    }
    static double PhotometricGetIntensity(const KVyxDunmoLightConverter& c, KVyxObject* o) {
        return c.PhotometricGetIntensity(o);
    }
    // The results come back only through the two references. A test that wants to notice an
    // untouched value has to set both beforehand.
    static void PhotometricGetSpotParams(const KVyxDunmoLightConverter& c, KVyxObject* o,
                                         float& hotSpot, float& fallOff) {
        c.PhotometricGetSpotParams(o, hotSpot, fallOff);
    }
    // As with the spot parameters, the file name and the matrix are the only results.
    static void PhotometricGetWebParams(const KVyxDunmoLightConverter& c, KVyxObject* o,
                                        KString& fileName, KVyxXMatrix& transform) {
        c.PhotometricGetWebParams(o, fileName, transform);
    }
    // The returned pointer is const and gives the caller no ownership. Conversions in
    // LightWalkTest show that letter case in the name does not matter, while the asset type has to
    // fit as well.
    static const KVyxObject* FindAssetByName(const KVyxDunmoLightConverter& c, const char* name,
                                             const char* assetType) {
        return c.FindAssetByName(name, assetType);
    }
    static void CopyCreateAllProperties(const KVyxDunmoLightConverter& c,
                                        const KVyxObject& definition, KVyxObject& target) {
        c.CopyCreateAllProperties(definition, target);
    }
    // The definition is only read. The scene is passed along because the copied implementation
    // becomes an object of that scene and not of the library.
    static void CopyAssetImplementation(const KVyxDunmoLightConverter& c,
                                        const KVyxObject& definition, KVyxObject& target,
                                        KVyxScene& scene) {
        c.CopyAssetImplementation(definition, target, scene);
    }
    // Source and light can be two objects: when the settings sit on a node, the node is the source
    // and its light receives the values.
    static void PhotometricTransferPropertyValues(const KVyxDunmoLightConverter& c,
                                                  KVyxObject* source, KVyxObject* light) {
        c.PhotometricTransferPropertyValues(source, light);
    }
    static bool IsDunmoDaylightPortal(const KVyxDunmoLightConverter& c, const KVyxObject& o) {
        return c.IsDunmoDaylightPortal(o);
    }
    // Takes references, unlike the photometric counterpart, so callers need an existing source and
    // light.
    static void CopyDaylightPortalPropertyValues(const KVyxDunmoLightConverter& c,
                                                 const KVyxObject& source, KVyxObject& light) {
        c.CopyDaylightPortalPropertyValues(source, light);
    }
    static bool IsDunmoDaylightSystem(const KVyxDunmoLightConverter& c, const KVyxObject& o) {
        return c.IsDunmoDaylightSystem(o);
    }
    // Accepts null and objects that are not nodes, and leaves both alone. On success the node
    // passed in is destroyed, so the caller must not use the pointer afterwards.
    static void DeleteDaylightSystem(const KVyxDunmoLightConverter& c, KVyxObject* o) {
        c.DeleteDaylightSystem(o);
    }
    // The table name becomes the entry's source and the semantic its destination.
    static void AddTableEntry(const KVyxDunmoLightConverter& c, KVyxBindingTable& table,
                              const char* bindingTableName, const char* semantic) {
        c.AddTableEntry(table, bindingTableName, semantic);
    }
    static void AddPropertyEntry(const KVyxDunmoLightConverter& c, KVyxBindingTable& table,
                                 const char* propertyName, const char* semantic) {
        c.AddPropertyEntry(table, propertyName, semantic);
    }
};

}  // namespace quenasset_converters
