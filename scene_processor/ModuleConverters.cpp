// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/ModuleConverters.h"

#include "quenasset_converters/KVyxSceneProcessor.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset_converters {

namespace {

// Number of Module_ConvertersInit calls not yet matched by Module_ConvertersRelease, and the
// manager the class is registered with while the count is above zero. Init, release and object
// creation come from one thread at a time, so no lock guards them.
int gRegistrationCount = 0;
KVyxSdkManager* gRegisteredManager = nullptr;

constexpr const char* kSceneProcessorClassName = "KVYXSceneProcessor";

}  // namespace

bool Module_ConvertersInit(KVyxSdkManager* manager) {
    if (manager == nullptr) {
        return false;
    }
    if (gRegistrationCount > 0) {
        // The class is registered with one manager at a time: another manager would never get
        // it, so its call is refused rather than counted.
        if (manager != gRegisteredManager) {
            return false;
        }
        ++gRegistrationCount;
        return true;
    }
    const kVyxClassId registered = manager->Internal_RegisterVyxClass(
        kSceneProcessorClassName, KVyxObject::ClassId, &KVyxSceneProcessor::SdkManagerCreate,
        nullptr, nullptr);
    if (!registered.IsValid()) {
        // The manager refused the class (its name is taken): nothing is counted.
        return false;
    }
    KVyxSceneProcessor::ClassId = registered;
    gRegisteredManager = manager;
    gRegistrationCount = 1;
    return true;
}

bool Module_ConvertersRelease(KVyxSdkManager* manager) {
    if (manager == nullptr) {
        return false;
    }
    if (gRegistrationCount <= 0) {
        return true;
    }
    if (manager != gRegisteredManager) {
        return false;
    }
    --gRegistrationCount;
    if (gRegistrationCount == 0) {
        manager->Internal_UnregisterVyxClass(KVyxSceneProcessor::ClassId);
        KVyxSceneProcessor::ClassId = kVyxClassId();
        gRegisteredManager = nullptr;
    }
    return true;
}

}  // namespace quenasset_converters
