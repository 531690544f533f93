// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "quenasset_converters/Export.h"

class KString;
class KVyxBindingTable;
class KVyxObject;
class KVyxScene;
class KVyxSdkManager;
class KVyxXMatrix;

namespace quenasset_converters {

/// Converts the lights of a scene authored in the modelling application ("Dunmo|..."
/// properties) into lights that carry generic light asset definitions:
/// - a photometric light (one whose light or node carries a photometric parameter block such as
///   "Dunmo|TPointParameters") receives the properties and implementations of the definition
///   "GenericPhotometricLight" (asset type "lightappearance"), filled from its parameters;
/// - a daylight portal (identified by its "Dunmo|ClassIDa", "Dunmo|ClassIDb" and
///   "Dunmo|SuperClassID") receives the definition "DaylightPortal" (asset type
///   "lightappearance");
/// - a daylight system (an object whose name contains "compass" in any letter case) gives the
///   scene's environment the definition "SunAndSky" (asset type "environment") and, when it has
///   the expected structure, is removed from the scene with the two light nodes below it.
///
/// Definitions are taken from the asset libraries registered as documents of the SDK manager,
/// the first match winning. A light whose definition cannot be found is left as it was.
///
/// The converter keeps no state between calls; the SDK manager must outlive it.
///
/// Ownership: the converter is the host's (on the stack or wherever it likes) and owns nothing;
/// what a conversion creates belongs to the scene's SDK manager. The manager is borrowed for the
/// converter's lifetime and must outlive it; the scene and the image process are borrowed for
/// the length of a call.
///
/// Exceptions: a conversion reports no failure by throwing; exceptions raised by the scene SDK or
/// the asset library (such as `std::bad_alloc`) pass through, with every asset-library reference
/// given back on the way out. The constructor and the destructor throw nothing.
///
/// Threads: the module starts no threads and takes no locks. A converter keeps no state, but the
/// scene SDK is single-threaded: one thread at a time works on a manager and its scenes.
class QUENASSET_CONVERTERS_API KVyxDunmoLightConverter {
public:
    /// Keeps a reference to `manager` (not owned): its documents are searched for asset
    /// libraries and it makes the default sun-and-sky environment.
    explicit KVyxDunmoLightConverter(KVyxSdkManager& manager) noexcept;
    /// Does nothing: the converter owns no scene object.
    ~KVyxDunmoLightConverter();

    /// Converts every light reachable from the root node of `scene` along source-object
    /// connections. Does nothing for a null scene or a scene without a root node.
    void Convert(KVyxScene* scene) const;

private:
    // The steps of the conversion are the module's own: not exported, so a host cannot come to
    // rely on them. The test-access friend names a class that only the module's tests define.
    friend struct KVyxDunmoLightConverterTestAccess;

    /// Converts `object` and everything reachable below it along source-object connections,
    /// depth first, in connection order; the source-object count of each object is re-read
    /// before each of its sources is taken, so sources connected during the walk are visited
    /// too. Asset instances and daylight systems are not descended into, and an object already
    /// on the current path (a cycle) is not entered again. An object reachable along two paths
    /// is converted once per path. A light that carries a copy of its definition's
    /// implementation that this walk did not make was converted before and is left as it is, so
    /// a converted scene converted again does not change. Does nothing for a null `object`.
    QUENASSET_CONVERTERS_LOCAL void ConvertSceneElementRecursive(KVyxObject* object, KVyxScene& scene) const;

    /// True when `object` carries one of the six photometric parameter markers
    /// ("Dunmo|TPointParameters", "Dunmo|FPointParameters", "Dunmo|TLinearParameters",
    /// "Dunmo|FLinearParameters", "Dunmo|TAreaParameters", "Dunmo|FAreaParameters"); false for
    /// null.
    QUENASSET_CONVERTERS_LOCAL bool IsDunmoPhotometricLight(const KVyxObject* object) const;
    /// The photometric base name of `object` ("Dunmo|TPoint", ...) from the first marker that it
    /// carries, in the order above; empty when it carries none or `object` is null.
    QUENASSET_CONVERTERS_LOCAL KString PhotometricGetPropertyBaseName(KVyxObject* object) const;
    /// Intensity times multiplier: the intensity (1 when absent) times the multiplier in percent
    /// divided by 100 when the multiplier is switched on (1 otherwise). 1 for a null `object`.
    QUENASSET_CONVERTERS_LOCAL double PhotometricGetIntensity(KVyxObject* object) const;
    /// Hot-spot and fall-off cone angles in radians for a spotlight distribution (code 1); both
    /// 0 for any other distribution, for a missing angle and for a null `object`.
    QUENASSET_CONVERTERS_LOCAL void PhotometricGetSpotParams(KVyxObject* object, float& hotSpot, float& fallOff) const;
    /// Photometric web file name and rotation for a web distribution (code 3); the rotation part
    /// of `transform` is set from the x, y and z rotations as read (0 when absent). Any other
    /// distribution, and a null `object`, give the empty name and the identity.
    QUENASSET_CONVERTERS_LOCAL void PhotometricGetWebParams(KVyxObject* object, KString& fileName,
                                 KVyxXMatrix& transform) const;

    /// The first asset definition named `definitionName` (ASCII case ignored; any name when it is
    /// null or empty) among those of `assetType` of the asset libraries registered as documents
    /// of the manager, in document order. The caller gives the definition's reference back with
    /// `IAssetDefinition::release`. Null when none matches.
    QUENASSET_CONVERTERS_LOCAL const KVyxObject* FindAssetByName(const char* definitionName, const char* assetType) const;
    /// Creates on `target` a property for every property of `assetDefinition`.
    QUENASSET_CONVERTERS_LOCAL void CopyCreateAllProperties(const KVyxObject& assetDefinition, KVyxObject& target) const;
    /// Clones every implementation of `assetDefinition` into `scene` and attaches the clones to
    /// `target`.
    QUENASSET_CONVERTERS_LOCAL void CopyAssetImplementation(const KVyxObject& assetDefinition, KVyxObject& target,
                                 KVyxScene& scene) const;

    /// Fills the generic photometric light properties of `light` from the photometric
    /// parameters of `source` (the light itself or its node). Does nothing when either is null.
    QUENASSET_CONVERTERS_LOCAL void PhotometricTransferPropertyValues(KVyxObject* source, KVyxObject* light) const;

    /// True when `object`'s "Dunmo|ClassIDa", "Dunmo|ClassIDb" and "Dunmo|SuperClassID" all exist
    /// and hold the identity of a daylight portal.
    QUENASSET_CONVERTERS_LOCAL bool IsDunmoDaylightPortal(const KVyxObject& object) const;
    /// Fills the portal light properties of `light` from the "Dunmo|TexSkyParams|..." parameters
    /// of `source`, and moves the first texture of the environment map onto
    /// "custom_environment".
    QUENASSET_CONVERTERS_LOCAL void CopyDaylightPortalPropertyValues(const KVyxObject& source, KVyxObject& light) const;

    /// True when the name of `object` contains "compass" in any letter case.
    QUENASSET_CONVERTERS_LOCAL bool IsDunmoDaylightSystem(const KVyxObject& object) const;
    /// Gives the scene's first environment, or a new environment "Default Sun And Sky" when the
    /// scene has none, the properties and implementations of the definition "SunAndSky". The new
    /// environment is made even when no library has the definition, and is not connected to the
    /// scene. With `leaveEarlierConversion`, when an environment already carries a copy of one of
    /// the definition's implementations made into `scene` (an earlier conversion of the scene),
    /// nothing is done and false is returned; otherwise true.
    QUENASSET_CONVERTERS_LOCAL bool ConvertDaylightSystemToSunAndSky(KVyxScene& scene, bool leaveEarlierConversion) const;
    /// Destroys a daylight system node with its middle node and its two light nodes when it has
    /// that structure; otherwise leaves it. Does nothing for null.
    QUENASSET_CONVERTERS_LOCAL void DeleteDaylightSystem(KVyxObject* object) const;

    /// Adds to `table` an entry whose source is the binding table `bindingTableName` and whose
    /// destination is `semantic`.
    QUENASSET_CONVERTERS_LOCAL void AddTableEntry(KVyxBindingTable& table, const char* bindingTableName,
                       const char* semantic) const;
    /// Adds to `table` an entry whose source is the property `propertyName` and whose
    /// destination is `semantic`.
    QUENASSET_CONVERTERS_LOCAL void AddPropertyEntry(KVyxBindingTable& table, const char* propertyName,
                          const char* semantic) const;

    KVyxSdkManager& mManager;
};

}  // namespace quenasset_converters
