// SPDX-License-Identifier: Apache-2.0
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

/// A class id is a slot of the table and the generation of that slot: the low `kSlotBits` bits
/// are the slot, the bits above them the generation. Built-in classes are generation 0, so their
/// ids are their slots.
constexpr int kSlotBits = 16;
constexpr int kSlotCount = 1 << kSlotBits;
constexpr int kLastGeneration = 0x7fffffff >> kSlotBits;

constexpr int SlotOf(int id) { return id & (kSlotCount - 1); }
constexpr int GenerationOf(int id) { return id >> kSlotBits; }
constexpr int MakeClassId(int slot, int generation) { return (generation << kSlotBits) | slot; }

struct ClassRecord {
    std::string name;
    int parent;
    ClassFactory factory;
    std::string vyxType;
    std::string vyxSubType;
    std::uint64_t managerSerial;  // 0 for built-in classes
    bool withdrawn;
    /// The slot's current generation: the id `MakeClassId(slot, generation)` is the one that
    /// creates objects; the older generations of the slot are withdrawn registrations of the
    /// same name below the same parent.
    int generation = 0;
};

/// The table; built-in classes first, in `BuiltinClass` order. Records are never removed: the
/// record of a withdrawn class is taken again by the next registration of the same name below
/// the same parent, under the slot's next generation, so that a host that registers and withdraws
/// a class again and again keeps one record for it.
std::deque<ClassRecord>& ClassTable();
/// The record of `id`, or null for an id never handed out. The id of a withdrawn registration
/// finds its slot's record (same name, same parent), whatever registration holds it now.
const ClassRecord* FindClassRecord(int id);
/// True when `id` is the registration `record` (found for `id`) holds now, and it is not
/// withdrawn: the one id of the slot that may create objects.
bool IsCurrentRegistration(int id, const ClassRecord& record);
/// For each built-in class, by its id, the bit of every built-in class it is or derives from.
const std::uint32_t* BuiltinAncestryBits();

}  // namespace vyx_detail
