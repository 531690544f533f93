// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "vyx/KVyxSdkManager.h"

namespace quenasset_converters {

// Invalid until Module_ConvertersInit registers the class.
kVyxClassId KVyxSceneProcessor::ClassId;

// The manager comes in by reference, so callers check it for null first. With `assetLibrary` null,
// `Process` returns false until `SetAssetLibrary` supplies a library.
KVyxSceneProcessor::KVyxSceneProcessor(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name),
      sdkManager(&manager),
      assetLibrary(nullptr),
      attachedToScene(false),
      includeStandardMaterials(false) {}

// The copy points at the same asset library as `other`; the library itself is not duplicated.
KVyxSceneProcessor::KVyxSceneProcessor(const KVyxSceneProcessor& other)
    : KVyxObject(other),
      sdkManager(other.sdkManager),
      assetLibrary(other.assetLibrary),
      attachedToScene(other.attachedToScene),
      includeStandardMaterials(other.includeStandardMaterials) {}

KVyxSceneProcessor::~KVyxSceneProcessor() = default;

// Valid only between `Module_ConvertersInit` and the matching last `Module_ConvertersRelease`,
// which resets the id.
kVyxClassId KVyxSceneProcessor::GetClassId() const { return ClassId; }

KVyxSceneProcessor* KVyxSceneProcessor::Create(KVyxSdkManager* manager, const char* name) {
    if (manager == nullptr) {
        return nullptr;
    }
    // The cast relies on `ClassId` being registered with `SdkManagerCreate` as its constructor
    // function, so `Module_ConvertersInit` has to run first.
    return static_cast<KVyxSceneProcessor*>(manager->CreateClass(ClassId, name, nullptr, nullptr));
}

KVyxSceneProcessor* KVyxSceneProcessor::Create(KVyxObject* container, const char* name) {
    if (container == nullptr) {
        return nullptr;
    }
    KVyxSdkManager* manager = container->GetVyxSdkManager();
    if (manager == nullptr) {
        return nullptr;
    }
    auto* processor =
        static_cast<KVyxSceneProcessor*>(manager->CreateClass(ClassId, name, nullptr, nullptr));
    if (processor != nullptr) {
        // The new processor becomes a source object of the container; a failed creation leaves the
        // container unchanged.
        container->ConnectSrcObject(processor, 0);
    }
    return processor;
}

KVyxSceneProcessor* KVyxSceneProcessor::CreateForClone(KVyxSdkManager* manager, const char* name,
                                                       const KVyxSceneProcessor* from) {
    if (manager == nullptr) {
        return nullptr;
    }
    return static_cast<KVyxSceneProcessor*>(
        manager->CreateClassFrom(ClassId, name, from, nullptr, nullptr));
}

KVyxSceneProcessor* KVyxSceneProcessor::SdkManagerCreate(KVyxSdkManager* manager, const char* name,
                                                         KVyxSceneProcessor* from) {
    if (manager == nullptr) {
        return nullptr;
    }
    // If the constructor throws, new frees the memory and the exception passes on.
    auto* processor = new KVyxSceneProcessor(*manager, name);
    // Only the base construction sees the source: a made-from processor starts unconfigured.
    processor->Construct(from);
    return processor;
}

KVyxSceneProcessor* KVyxSceneProcessor::TypedClone(KVyxObject* container,
                                                   KVyxObject::ECloneType cloneType) const {
    KVyxObject* clone = Clone(container, cloneType);
    if (clone == nullptr) {
        return nullptr;
    }
    if (clone->Is(ClassId)) {
        if (auto* processor = dynamic_cast<KVyxSceneProcessor*>(clone)) {
            return processor;
        }
    }
    // A clone that is not a scene processor can't be returned to the caller, so it is destroyed
    // here rather than left behind.
    clone->Destroy(false, false);
    return nullptr;
}

void KVyxSceneProcessor::Destroy() { KVyxPlug::Destroy(false, false); }

void KVyxSceneProcessor::Destruct(bool recursive, bool dependents) {
    KVyxObject::Destruct(recursive, dependents);
}

// Only the pointer is stored and the destructor does not delete it, so the library must outlive
// its use by `Process`. Null is accepted and makes `Process` return false, though it still
// attaches the processor first if asked to.
void KVyxSceneProcessor::SetAssetLibrary(
    const morvane::platform::assets::IAssetLibrary* library) noexcept {
    assetLibrary = library;
}

const morvane::platform::assets::IAssetLibrary* KVyxSceneProcessor::GetAssetLibrary()
    const noexcept {
    return assetLibrary;
}

// `Process` sets this before it looks for a library, so it can be true even after a run that
// returned false.
bool KVyxSceneProcessor::IsAttachedToScene() const noexcept { return attachedToScene; }

// `Process` stores its argument here only once it has found a legacy library document to convert.
// A run that ends earlier, such as one on a scene already using the base library, leaves the
// previous value. `CopyProperties` reads it to choose the diffuse-only copy.
bool KVyxSceneProcessor::GetIncludeStandardMaterials() const noexcept {
    return includeStandardMaterials;
}

}  // namespace quenasset_converters
