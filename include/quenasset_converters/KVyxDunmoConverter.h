// SPDX-License-Identifier: Apache-2.0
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
class QUENASSET_CONVERTERS_API KVyxDunmoConverter {
public:
    /// Keeps a reference to `manager` (not owned) and builds the light and exposure control
    /// converters with it.
    explicit KVyxDunmoConverter(KVyxSdkManager& manager) noexcept;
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
