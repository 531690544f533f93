#include "quenasset_converters/ModuleConverters.h"

#include "quenasset_converters/KVyxSceneProcessor.h"
#include "vyx/KVyxSdkManager.h"

namespace quenasset_converters {

namespace {

// Number of Module_ConvertersInit calls not yet matched by Module_ConvertersRelease. Init,
// release and object creation come from one thread at a time, so no lock guards it.
int gRegistrationCount = 0;

constexpr const char* kSceneProcessorClassName = "KVYXSceneProcessor";

}  // namespace

bool Module_ConvertersInit(KVyxSdkManager* manager) {
    if (manager == nullptr) {
        return false;
    }
    const int previousCount = gRegistrationCount;
    ++gRegistrationCount;
    if (previousCount == 0) {
        KVyxSceneProcessor::ClassId = manager->Internal_RegisterVyxClass(
            kSceneProcessorClassName, KVyxObject::ClassId, &KVyxSceneProcessor::SdkManagerCreate,
            nullptr, nullptr);
    }
    return true;
}

bool Module_ConvertersRelease(KVyxSdkManager* manager) {
    if (manager == nullptr) {
        return false;
    }
    if (gRegistrationCount <= 0) {
        return true;
    }
    --gRegistrationCount;
    if (gRegistrationCount == 0) {
        manager->Internal_UnregisterVyxClass(KVyxSceneProcessor::ClassId);
        KVyxSceneProcessor::ClassId = kVyxClassId();
    }
    return true;
}

}  // namespace quenasset_converters
