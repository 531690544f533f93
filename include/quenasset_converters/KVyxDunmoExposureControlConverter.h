// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "quenasset_converters/Export.h"

class KVyxSdkManager;
class KVyxScene;
class KVyxImageProcess;

namespace quenasset_converters {

/// Turns the modelling application's photographic exposure control of a scene (the scene's first
/// `KVyxExposureControl`, whose settings are "Dunmo|p|..." properties) into the six settings of a
/// simple tone-mapping image process: "ExposureValue", "Highlights", "Midtones", "Shadows",
/// "WhitePoint" and "Saturation".
///
/// The converter keeps no state between calls and can be reused for any number of scenes. The
/// SDK manager it is constructed with must outlive it.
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
class QUENASSET_CONVERTERS_API KVyxDunmoExposureControlConverter {
public:
    /// Keeps a reference to `manager` (not owned). The conversion itself works with the manager
    /// of the scene it is given.
    explicit KVyxDunmoExposureControlConverter(KVyxSdkManager& manager) noexcept;
    /// Does nothing: the converter owns no scene object.
    ~KVyxDunmoExposureControlConverter();

    /// Converts the first exposure control of `scene`.
    ///
    /// The settings go onto `imageProcess` when it is not null (it is neither checked for its
    /// class nor connected to the scene). Otherwise they go onto the scene's first image process
    /// of the class registered as "KVyxImageProcessSimpleToneMapper"; when the scene has none, one
    /// named "Photographic Exposure Control" is created in the scene and connected to it.
    ///
    /// Does nothing for a null scene or a scene without exposure control (no image process is
    /// created then). A missing source or target property, or a source value that cannot be
    /// read, leaves that one setting alone; the others are still converted. An exposure value
    /// that is not a number (from a zero or negative aperture, shutter speed or film speed) is
    /// not written.
    void Convert(KVyxScene* scene, KVyxImageProcess* imageProcess) const;

private:
    /// The manager given at construction; the conversion uses the scene's own manager.
    [[maybe_unused]] KVyxSdkManager& mManager;
};

}  // namespace quenasset_converters
