// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoConverter.h"

namespace quenasset_converters {

KVyxDunmoConverter::KVyxDunmoConverter(KVyxSdkManager& manager) noexcept
    : mManager(manager), mLightConverter(mManager), mExposureControlConverter(mManager) {}

KVyxDunmoConverter::~KVyxDunmoConverter() = default;

void KVyxDunmoConverter::Convert(KVyxScene* scene, KVyxImageProcess* imageProcess) const {
    // Lights first, so the exposure step always sees the converted scene.
    mLightConverter.Convert(scene);
    mExposureControlConverter.Convert(scene, imageProcess);
}

}  // namespace quenasset_converters
