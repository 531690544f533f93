#pragma once

// Private: the process-wide table of classes behind kVyxClassId.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "vyx/KVyxPlug.h"
#include "vyx/KVyxSdkManager.h"

namespace vyx_detail {

/// Numbers of the built-in classes (their `ClassId` values).
enum BuiltinClass : int {
    kClassObject = 0,
    kClassDocument,
    kClassScene,
    kClassLibrary,
    kClassDocumentInfo,
    kClassNode,
    kClassNodeAttribute,
    kClassLight,
    kClassNull,
    kClassCamera,
    kClassLayerContainer,
    kClassMesh,
    kClassSurfaceMaterial,
    kClassSurfaceLambert,
    kClassSurfacePhong,
    kClassTexture,
    kClassEnvironment,
    kClassProceduralGeometry,
    kClassSwatchScene,
    kClassSceneEffect,
    kClassImageProcess,
    kClassImageProcessSimpleToneMapper,
    kClassExposureControl,
    kClassImplementation,
    kClassBindingTable,
    kClassRPCGeometry,
    kBuiltinClassCount
};

using ClassFactory = std::function<KVyxPlug*(KVyxSdkManager&, const char*, const KVyxPlug*,
                                             const char*, const char*)>;

struct ClassRecord {
    std::string name;
    int parent;
    ClassFactory factory;
    std::string vyxType;
    std::string vyxSubType;
    std::uint64_t managerSerial;  // 0 for built-in classes
    bool withdrawn;
};

/// The table; built-in classes first, in `BuiltinClass` order. Records are never removed.
std::deque<ClassRecord>& ClassTable();
/// The record of `id`, or null.
const ClassRecord* FindClassRecord(int id);

}  // namespace vyx_detail
