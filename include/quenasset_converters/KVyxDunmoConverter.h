#pragma once

#include "quenasset_converters/Export.h"
#include "quenasset_converters/KVyxDunmoExposureControlConverter.h"
#include "quenasset_converters/KVyxDunmoLightConverter.h"

class KVyxSdkManager;
class KVyxScene;
class KVyxImageProcess;

namespace quenasset_converters {

/// Brings a scene authored in the modelling application up to date: converts its lights
/// (photometric lights, daylight portals, daylight systems) and then its photographic exposure
/// control. A host constructs one with its SDK manager and calls `Convert` once per scene.
///
/// The converter keeps no state between calls; the SDK manager must outlive it. Everything the
/// conversion creates belongs to the scene or to the SDK manager.
class QUENASSET_CONVERTERS_API KVyxDunmoConverter {
public:
    /// Keeps a reference to `manager` (not owned) and builds the light and exposure control
    /// converters with it.
    explicit KVyxDunmoConverter(KVyxSdkManager& manager);
    /// Does nothing: the converter owns no scene object.
    ~KVyxDunmoConverter();

    /// Converts the lights of `scene`, walking from its root node
    /// (`KVyxDunmoLightConverter::Convert`), then its exposure control onto `imageProcess`
    /// (`KVyxDunmoExposureControlConverter::Convert`). A scene without a root node still gets
    /// its exposure control converted. Does nothing for a null scene, whatever `imageProcess` is.
    void Convert(KVyxScene* scene, KVyxImageProcess* imageProcess) const;

private:
    KVyxSdkManager& mManager;
    KVyxDunmoLightConverter mLightConverter;
    KVyxDunmoExposureControlConverter mExposureControlConverter;
};

}  // namespace quenasset_converters
