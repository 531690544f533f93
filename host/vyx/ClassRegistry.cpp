// SPDX-License-Identifier: Apache-2.0
// The class table behind kVyxClassId and the built-in classes.

#include "vyx/internal/ClassRegistry.h"

#include "vyx/internal/VyxInternal.h"
#include "vyx/vyxsdk.h"

namespace vyx_detail {
namespace {

// Returns a captureless function with T fixed at compile time, so the table row alone is enough to
// create the right C++ type. The two trailing string arguments are ignored here, and a `from` that
// is null or not a KVyxObject reaches Factory::Make as null through the dynamic_cast.
template <typename T>
ClassFactory BuiltinFactory() {
    return [](KVyxSdkManager& manager, const char* name, const KVyxPlug* from, const char*,
              const char*) -> KVyxPlug* {
        return Factory::Make<T>(manager, name, dynamic_cast<const KVyxObject*>(from));
    };
}

// Appends one row, so the order of the calls decides each class's slot. `parent` is a slot too, or
// -1 for a class without a parent.
void AddBuiltin(std::deque<ClassRecord>& table, const char* name, int parent,
                ClassFactory factory) {
    table.push_back(ClassRecord{name, parent, std::move(factory), "", "", 0, false, 0});
}

}  // namespace

// Hands out the table itself, not a copy. It is built on the first call, so static initialisers in
// other source files can already use it. A deque keeps its rows in place when more are pushed at
// the end, so a pointer from FindClassRecord survives later additions.
std::deque<ClassRecord>& ClassTable() {
    static std::deque<ClassRecord> table = [] {
        std::deque<ClassRecord> t;
        // The row order must match the kClass numbers, because a built-in class's id is its slot:
        // KVyxObject takes slot 0, KVyxDocument slot 1, KVyxScene slot 2. Swapping two rows would
        // make ids name the wrong class.
        AddBuiltin(t, "KVyxObject", -1, BuiltinFactory<KVyxObject>());
        AddBuiltin(t, "KVyxDocument", kClassObject, BuiltinFactory<KVyxDocument>());
        AddBuiltin(t, "KVyxScene", kClassDocument, BuiltinFactory<KVyxScene>());
        AddBuiltin(t, "KVyxLibrary", kClassDocument, BuiltinFactory<KVyxLibrary>());
        AddBuiltin(t, "KVyxDocumentInfo", kClassObject, BuiltinFactory<KVyxDocumentInfo>());
        AddBuiltin(t, "KVyxNode", kClassObject, BuiltinFactory<KVyxNode>());
        AddBuiltin(t, "KVyxNodeAttribute", kClassObject, BuiltinFactory<KVyxNodeAttribute>());
        AddBuiltin(t, "KVyxLight", kClassNodeAttribute, BuiltinFactory<KVyxLight>());
        AddBuiltin(t, "KVyxNull", kClassNodeAttribute, BuiltinFactory<KVyxNull>());
        AddBuiltin(t, "KVyxCamera", kClassNodeAttribute, BuiltinFactory<KVyxCamera>());
        AddBuiltin(t, "KVyxLayerContainer", kClassNodeAttribute,
                   BuiltinFactory<KVyxLayerContainer>());
        AddBuiltin(t, "KVyxMesh", kClassLayerContainer, BuiltinFactory<KVyxMesh>());
        AddBuiltin(t, "KVyxSurfaceMaterial", kClassObject, BuiltinFactory<KVyxSurfaceMaterial>());
        AddBuiltin(t, "KVyxSurfaceLambert", kClassSurfaceMaterial,
                   BuiltinFactory<KVyxSurfaceLambert>());
        AddBuiltin(t, "KVyxSurfacePhong", kClassSurfaceLambert, BuiltinFactory<KVyxSurfacePhong>());
        AddBuiltin(t, "KVyxTexture", kClassObject, BuiltinFactory<KVyxTexture>());
        AddBuiltin(t, "KVyxEnvironment", kClassObject, BuiltinFactory<KVyxEnvironment>());
        AddBuiltin(t, "KVyxProceduralGeometry", kClassObject,
                   BuiltinFactory<KVyxProceduralGeometry>());
        AddBuiltin(t, "KVyxSwatchScene", kClassObject, BuiltinFactory<KVyxSwatchScene>());
        AddBuiltin(t, "KVyxSceneEffect", kClassObject, BuiltinFactory<KVyxSceneEffect>());
        AddBuiltin(t, "KVyxImageProcess", kClassObject, BuiltinFactory<KVyxImageProcess>());
        AddBuiltin(t, "KVyxImageProcessSimpleToneMapper", kClassImageProcess,
                   BuiltinFactory<KVyxImageProcessSimpleToneMapper>());
        AddBuiltin(t, "KVyxExposureControl", kClassObject, BuiltinFactory<KVyxExposureControl>());
        AddBuiltin(t, "KVyxImplementation", kClassObject, BuiltinFactory<KVyxImplementation>());
        AddBuiltin(t, "KVyxBindingTable", kClassObject, BuiltinFactory<KVyxBindingTable>());
        // Geometry of a rich photographic content asset: a plain object with its own class name.
        AddBuiltin(t, "RPCGeometry", kClassObject, BuiltinFactory<KVyxObject>());
        return t;
    }();
    return table;
}

// Splits the id into a slot and a generation. A negative id, a slot past the table or a generation
// the row has not reached gives null. Older generations still find the row: with the row at
// generation 2, ids of generations 0, 1 and 2 resolve and 3 does not.
const ClassRecord* FindClassRecord(int id) {
    if (id < 0) return nullptr;
    const std::deque<ClassRecord>& table = ClassTable();
    const auto slot = static_cast<std::size_t>(SlotOf(id));
    if (slot >= table.size()) return nullptr;
    const ClassRecord& record = table[slot];
    return GenerationOf(id) <= record.generation ? &record : nullptr;
}

// Stricter than FindClassRecord: the generation must be equal, not merely reached, and the class
// must not be withdrawn. An older id can pass IsValid() and still fail here.
bool IsCurrentRegistration(int id, const ClassRecord& record) {
    return !record.withdrawn && GenerationOf(id) == record.generation;
}

}  // namespace vyx_detail

using namespace vyx_detail;

bool kVyxClassId::IsValid() const { return FindClassRecord(mValue) != nullptr; }

// The text belongs to the table row, so the caller must not free it. An unknown id gives the empty
// text, not null.
const char* kVyxClassId::GetName() const {
    const ClassRecord* record = FindClassRecord(mValue);
    return record ? record->name.c_str() : "";
}

// KVyxObject stores -1 as its parent, so its parent is an id that IsValid() rejects, and a climb
// through parents can stop there.
kVyxClassId kVyxClassId::GetParent() const {
    const ClassRecord* record = FindClassRecord(mValue);
    return record ? kVyxClassId(record->parent) : kVyxClassId();
}

namespace {

/// For each built-in class, the bit of every built-in class it is or derives from (built-in
/// classes derive from built-in classes only).
struct BuiltinAncestry {
    // Each ancestor is one bit of a 32-bit word, and shifting 1U by 32 or more is undefined, so a
    // 33rd built-in class would need a wider type.
    static_assert(kBuiltinClassCount <= 32, "a built-in class's ancestry fits one word");
    std::uint32_t bits[kBuiltinClassCount];
    BuiltinAncestry() {
        for (int id = 0; id < kBuiltinClassCount; ++id) {
            std::uint32_t ancestry = 0;
            // Climbs from the class to its root, setting one bit per step, until the parent -1
            // ends it. KVyxMesh is slot 11 below slots 10, 6 and 0, so its word is 2048 + 1024 +
            // 64 + 1 = 3137.
            for (int at = id; at >= 0 && at < kBuiltinClassCount;
                 at = ClassTable()[static_cast<std::size_t>(at)].parent) {
                ancestry |= 1U << at;
            }
            bits[id] = ancestry;
        }
    }
};

// Built once, on first use. Rows added to the table later need no rebuild, since only the first
// kBuiltinClassCount rows are read.
const BuiltinAncestry& Ancestry() {
    static const BuiltinAncestry ancestry;
    return ancestry;
}

}  // namespace

// The words are indexed by class id and stay in place for the rest of the program.
const std::uint32_t* vyx_detail::BuiltinAncestryBits() { return Ancestry().bits; }

// True when this class is `other` or derives from it. An invalid id on either side gives false.
bool kVyxClassId::Is(const kVyxClassId& other) const {
    if (other.mValue < 0) return false;
    // A built-in class (its id is its slot) is known from its ancestry word.
    if (mValue >= 0 && mValue < kBuiltinClassCount) {
        // The range test comes first to keep the shift below 32. For KVyxMesh (3137), asking for
        // slot 6 gives 3137 >> 6 = 49, which is odd, so true; slot 7 gives 24, which is even, so
        // false.
        return other.mValue < kBuiltinClassCount && ((Ancestry().bits[mValue] >> other.mValue) & 1U) != 0;
    }
    // A parent's slot always lies before its child's, so the walk ends.
    int id = mValue;
    // Ids are compared whole, generation included, so two registrations that shared one slot count
    // as different classes.
    while (const ClassRecord* record = FindClassRecord(id)) {
        if (id == other.mValue) return true;
        id = record->parent;
    }
    return false;
}

// Defines the class's id and both Create overloads. The static_cast is unchecked: it holds only
// while the table row at Number has a factory that makes a ClassName. A null manager, a null
// container or a container without a manager gives null.
#define KVYX_DEFINE_CLASS_ID(ClassName, Number)                                  \
    const kVyxClassId ClassName::ClassId{Number};                               \
    ClassName* ClassName::Create(KVyxSdkManager* manager, const char* name) {   \
        if (manager == nullptr) return nullptr;                                 \
        return static_cast<ClassName*>(manager->CreateClass(ClassId, name));    \
    }                                                                           \
    ClassName* ClassName::Create(KVyxObject* container, const char* name) {     \
        if (container == nullptr || container->GetVyxSdkManager() == nullptr)   \
            return nullptr;                                                     \
        return static_cast<ClassName*>(                                         \
            container->GetVyxSdkManager()->CreateClass(container, ClassId, name)); \
    }

// Each number here must be the slot its class takes in ClassTable(); otherwise Create would cast
// an object of another type.
KVYX_DEFINE_CLASS_ID(KVyxObject, kClassObject)
KVYX_DEFINE_CLASS_ID(KVyxDocument, kClassDocument)
KVYX_DEFINE_CLASS_ID(KVyxScene, kClassScene)
KVYX_DEFINE_CLASS_ID(KVyxLibrary, kClassLibrary)
KVYX_DEFINE_CLASS_ID(KVyxDocumentInfo, kClassDocumentInfo)
KVYX_DEFINE_CLASS_ID(KVyxNode, kClassNode)
KVYX_DEFINE_CLASS_ID(KVyxNodeAttribute, kClassNodeAttribute)
KVYX_DEFINE_CLASS_ID(KVyxLight, kClassLight)
KVYX_DEFINE_CLASS_ID(KVyxNull, kClassNull)
KVYX_DEFINE_CLASS_ID(KVyxCamera, kClassCamera)
KVYX_DEFINE_CLASS_ID(KVyxLayerContainer, kClassLayerContainer)
KVYX_DEFINE_CLASS_ID(KVyxMesh, kClassMesh)
KVYX_DEFINE_CLASS_ID(KVyxSurfaceMaterial, kClassSurfaceMaterial)
KVYX_DEFINE_CLASS_ID(KVyxSurfaceLambert, kClassSurfaceLambert)
KVYX_DEFINE_CLASS_ID(KVyxSurfacePhong, kClassSurfacePhong)
KVYX_DEFINE_CLASS_ID(KVyxTexture, kClassTexture)
KVYX_DEFINE_CLASS_ID(KVyxEnvironment, kClassEnvironment)
KVYX_DEFINE_CLASS_ID(KVyxProceduralGeometry, kClassProceduralGeometry)
KVYX_DEFINE_CLASS_ID(KVyxSwatchScene, kClassSwatchScene)
KVYX_DEFINE_CLASS_ID(KVyxSceneEffect, kClassSceneEffect)
KVYX_DEFINE_CLASS_ID(KVyxImageProcess, kClassImageProcess)
KVYX_DEFINE_CLASS_ID(KVyxImageProcessSimpleToneMapper, kClassImageProcessSimpleToneMapper)
KVYX_DEFINE_CLASS_ID(KVyxExposureControl, kClassExposureControl)
KVYX_DEFINE_CLASS_ID(KVyxImplementation, kClassImplementation)
KVYX_DEFINE_CLASS_ID(KVyxBindingTable, kClassBindingTable)
