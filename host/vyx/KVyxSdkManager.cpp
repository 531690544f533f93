// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxSdkManager.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyx/KVyxDocument.h"
#include "vyx/internal/ClassRegistry.h"
#include "vyx/internal/VyxInternal.h"

namespace vyx_detail {

// Keeps the books of one scene manager: the class names it knows, a linked list of its objects,
// and its documents. Class records themselves sit in a table shared by all managers, so each
// manager stamps its registrations with its own serial and keeps a private map from name to id.
// Creation goes from an id to its record, through a permission check, to the record's callback,
// and the result is accepted only if it belongs to this manager and has no owner yet. Teardown
// runs in a fixed order: documents, remaining objects, this manager's class records, then the
// manager itself.
struct ManagerData {
    std::uint64_t serial = 0;
    // Separate from the shared table: a name can be erased here while its record stays usable
    // through its id.
    std::unordered_map<std::string, int> classesByName;
    // Ends of an intrusive list whose links live in the objects, so adding and removing need no
    // allocation or search. Both are null when the list is empty.
    KVyxObject* head = nullptr;
    KVyxObject* tail = nullptr;
    int objectCount = 0;
    // Plain pointers in order of registration; the index given to GetDocument is a position in
    // this vector.
    std::vector<KVyxDocument*> documents;
    std::unordered_map<int, TableSizeHint> tableSizeHints;
};

namespace {

// Counts from 1 because 0 in a record means that every manager may use it.
std::uint64_t NextManagerSerial() {
    static std::atomic<std::uint64_t> serial{1};
    return serial++;
}

// The id must match the record's present registration, the record must be common to all managers
// or carry this one's serial, and it must still have a callback. The null test comes first because
// the other tests read the record.
bool MayCreate(const ManagerData& data, int id, const ClassRecord* record) {
    return record != nullptr && IsCurrentRegistration(id, *record) &&
           (record->managerSerial == 0 || record->managerSerial == data.serial) &&
           static_cast<bool>(record->factory);
}

}  // namespace

// A key without an entry gets a default one. The reference survives later insertions, since an
// unordered_map does not move its elements when it rehashes.
TableSizeHint& TableSizeHintOf(KVyxSdkManager& manager, int classKey) {
    return Access::Data(manager).tableSizeHints[classKey];
}

void RegisterObject(KVyxSdkManager& manager, KVyxObject& object) {
    ManagerData& data = Access::Data(manager);
    Access::Prev(object) = data.tail;
    Access::Next(object) = nullptr;
    if (data.tail) {
        Access::Next(*data.tail) = &object;
    } else {
        data.head = &object;
    }
    data.tail = &object;
    ++data.objectCount;
}

void UnregisterObject(KVyxSdkManager& manager, KVyxObject& object) {
    ManagerData& data = Access::Data(manager);
    KVyxObject* prev = Access::Prev(object);
    KVyxObject* next = Access::Next(object);
    // An object without a predecessor is either the head or not linked at all, and only the
    // comparison with head tells the two apart. For a sole object, both head and tail end up null.
    if (prev) {
        Access::Next(*prev) = next;
    } else if (data.head == &object) {
        data.head = next;
    } else {
        return;  // not in the list
    }
    if (next) {
        Access::Prev(*next) = prev;
    } else {
        data.tail = prev;
    }
    // Cleared links make a repeated call end at the early return above, so the count is not
    // lowered twice.
    Access::Prev(object) = nullptr;
    Access::Next(object) = nullptr;
    --data.objectCount;
}

void RegisterDocument(KVyxSdkManager& manager, KVyxDocument& document) {
    Access::Data(manager).documents.push_back(&document);
}

void UnregisterDocument(KVyxSdkManager& manager, KVyxDocument& document) {
    std::vector<KVyxDocument*>& documents = Access::Data(manager).documents;
    // Keeps the order of the remaining documents and does nothing when the document is not listed.
    documents.erase(std::remove(documents.begin(), documents.end(), &document), documents.end());
}

}  // namespace vyx_detail

using namespace vyx_detail;

KVyxSdkManager::KVyxSdkManager() : mData(new ManagerData) {
    mData->serial = NextManagerSerial();
    const std::deque<ClassRecord>& table = ClassTable();
    // Built-in classes fill the front of the table, and their ids equal their positions there.
    for (int id = 0; id < kBuiltinClassCount; ++id) {
        mData->classesByName.emplace(table[static_cast<std::size_t>(id)].name, id);
    }
}

// Frees the bookkeeping alone; Destroy has to deal with the objects before it gets here.
KVyxSdkManager::~KVyxSdkManager() { delete mData; }

KVyxSdkManager* KVyxSdkManager::Create() { return new KVyxSdkManager(); }

void KVyxSdkManager::Destroy() {
    // Documents first: each takes its members along.
    while (!mData->documents.empty()) {
        KVyxDocument* document = mData->documents.front();
        // Start from the outermost document (bounded, in case documents hold each other).
        std::size_t steps = mData->documents.size();
        // Climbs through the holding documents. If A and B hold each other, steps starts at 2, the
        // climb goes A, B, A, and the third round breaks out, leaving A to be destroyed.
        while (KVyxDocument* parent = document->GetDocument()) {
            if (steps-- == 0) break;
            document = parent;
        }
        // Read before the call, because an owned document may no longer exist afterwards.
        const bool owned = Access::Owned(*document);
        document->Destroy();
        // A document owned elsewhere outlives the call, so it is taken out of both lists by hand;
        // left in the vector, it would keep this loop from ending.
        if (!owned) {
            UnregisterDocument(*this, *document);
            UnregisterObject(*this, *document);
            Access::SetManager(*document, nullptr);
        }
    }
    // The head is read afresh each round, since destroying one object may remove others and a
    // saved next pointer could dangle.
    while (KVyxObject* object = mData->head) {
        const bool owned = Access::Owned(*object);
        // Tells after Destroy whether the object still exists, so that it is not touched once
        // freed.
        const WeakObject alive(object);
        object->Destroy();
        if (alive.Get() == nullptr) continue;
        // An object the manager does not own stays alive, emptied; so does one whose destruction
        // was already under way. Either way it leaves the manager.
        if (!owned || mData->head == object || Access::Manager(*object) == this) {
            UnregisterObject(*this, *object);
            Access::SetManager(*object, nullptr);
        }
    }
    // Classes registered with this manager go with it, callbacks included.
    for (ClassRecord& record : ClassTable()) {
        // The records stay in the table, marked withdrawn, so that positions held in ids remain
        // valid and a later registration can take them up.
        if (record.managerSerial == mData->serial && record.managerSerial != 0) {
            record.withdrawn = true;
            record.factory = nullptr;
        }
    }
    delete this;
}

kVyxClassId KVyxSdkManager::Internal_RegisterVyxClass(const char* name, const kVyxClassId& parent,
                                                      kVyxPlugConstructor constructor,
                                                      const char* vyxType,
                                                      const char* vyxSubType) {
    if (constructor == nullptr) return kVyxClassId();
    return RegisterClassWithFactory(name, parent, Factory(constructor), vyxType, vyxSubType);
}

kVyxClassId KVyxSdkManager::RegisterClassWithFactory(const char* name, const kVyxClassId& parent,
                                                     Factory factory, const char* vyxType,
                                                     const char* vyxSubType) {
    if (name == nullptr || *name == '\0' || !parent.IsValid() || !factory) return kVyxClassId();
    // Checks this manager's names only; another manager may hold a class of the same name.
    if (mData->classesByName.count(name) != 0) return kVyxClassId();
    std::deque<ClassRecord>& table = ClassTable();
    // A withdrawn registration of the same name below the same parent gives its record to this
    // one, under a new generation: a host that registers a class on every start of a module and
    // withdraws it on every stop keeps one record for it, and the ids of the earlier
    // registrations keep their name and parent but never create an object of this one.
    int slot = -1;
    // The search starts behind the built-in records, so those are never reused. A record at the
    // last generation is passed over, as its number cannot be raised again.
    for (std::size_t index = kBuiltinClassCount; index < table.size(); ++index) {
        const ClassRecord& record = table[index];
        if (record.withdrawn && record.parent == parent.GetValue() && record.name == name &&
            record.generation < kLastGeneration) {
            slot = static_cast<int>(index);
            break;
        }
    }
    if (slot >= 0) {
        ClassRecord& record = table[static_cast<std::size_t>(slot)];
        record.factory = std::move(factory);
        record.vyxType = vyxType ? vyxType : "";
        record.vyxSubType = vyxSubType ? vyxSubType : "";
        record.managerSerial = mData->serial;
        record.withdrawn = false;
        // The new generation sets the new id apart from earlier ones for the same slot: a record
        // first registered at generation 0 comes back at 1, and ids made with 0 no longer count as
        // current.
        ++record.generation;
    } else {
        // The limit applies to new records only; a reused slot is still available when the table
        // is full.
        if (table.size() >= static_cast<std::size_t>(kSlotCount)) return kVyxClassId();
        table.push_back(ClassRecord{name, parent.GetValue(), std::move(factory),
                                    vyxType ? vyxType : "", vyxSubType ? vyxSubType : "",
                                    mData->serial, false, 0});
        slot = static_cast<int>(table.size()) - 1;
    }
    const int id = MakeClassId(slot, table[static_cast<std::size_t>(slot)].generation);
    mData->classesByName.emplace(name, id);
    return kVyxClassId(id);
}

bool KVyxSdkManager::Internal_UnregisterVyxClass(const kVyxClassId& classId) {
    const int id = classId.GetValue();
    // The sign is tested before the slot is taken from the id. Slots below the built-in count
    // cannot be withdrawn this way.
    if (id < 0 || SlotOf(id) < kBuiltinClassCount) return false;
    const ClassRecord* found = FindClassRecord(id);
    if (found == nullptr || !IsCurrentRegistration(id, *found) ||
        found->managerSerial != mData->serial) {
        return false;
    }
    ClassRecord& record = ClassTable()[static_cast<std::size_t>(SlotOf(id))];
    record.withdrawn = true;
    // The callback may live in a module that is unloaded once it has withdrawn its class: the
    // registry must not keep (and later destroy) anything of it.
    record.factory = nullptr;
    auto it = mData->classesByName.find(record.name);
    // The name may already belong to another id: after Internal_WithdrawClassName and a new
    // registration, unregistering the older id must leave the newer entry in place.
    if (it != mData->classesByName.end() && it->second == id) mData->classesByName.erase(it);
    return true;
}

bool KVyxSdkManager::Internal_WithdrawClassName(const char* name) {
    if (name == nullptr) return false;
    // The class record is not touched, so an id obtained earlier still creates objects.
    return mData->classesByName.erase(name) != 0;
}

kVyxClassId KVyxSdkManager::FindClass(const char* name) const {
    if (name == nullptr) return kVyxClassId();
    // The key is built in the thread's own text, which keeps its room from one lookup to the next.
    thread_local std::string key;
    key.assign(name);
    auto it = mData->classesByName.find(key);
    return it == mData->classesByName.end() ? kVyxClassId() : kVyxClassId(it->second);
}

int KVyxSdkManager::GetClassRecordCount() { return static_cast<int>(ClassTable().size()); }

KVyxObject* KVyxSdkManager::CreateClass(const kVyxClassId& classId, const char* name,
                                        const char* vyxType, const char* vyxSubType) {
    return CreateClassFrom(classId, name, nullptr, vyxType, vyxSubType);
}

KVyxObject* KVyxSdkManager::CreateClass(KVyxObject* container, const kVyxClassId& classId,
                                        const char* name, const char* vyxType,
                                        const char* vyxSubType) {
    // Tested before creation, so that no object is made that could not be connected.
    if (container == nullptr) return nullptr;
    KVyxObject* object = CreateClassFrom(classId, name, nullptr, vyxType, vyxSubType);
    if (object) container->ConnectSrcObject(object);
    return object;
}

KVyxObject* KVyxSdkManager::CreateClassFrom(const kVyxClassId& classId, const char* name,
                                            const KVyxObject* from, const char* vyxType,
                                            const char* vyxSubType) {
    const ClassRecord* record = FindClassRecord(classId.GetValue());
    if (!MayCreate(*mData, classId.GetValue(), record)) return nullptr;
    // Copy the callback: a callback may register classes, which can move the table's storage.
    ClassFactory factory = record->factory;
    // Calling through the copy also lets a callback withdraw its own class, which empties the
    // record's factory, without destroying the function that is running.
    KVyxPlug* plug = factory(*this, name ? name : "", from, vyxType, vyxSubType);
    if (plug == nullptr) return nullptr;
    // A built-in class keeps its own factory, which makes an object of that class: a KVyxObject.
    // A registered factory may make any plug.
    KVyxObject* object = classId.GetValue() >= 0 && classId.GetValue() < kBuiltinClassCount
                             ? static_cast<KVyxObject*>(plug)
                             : dynamic_cast<KVyxObject*>(plug);
    if (object == nullptr || Access::Manager(*object) != this || Access::Owned(*object)) {
        // An object that already has an owner is left to it; anything else that was rejected is
        // freed here, through the pointer the callback returned.
        if (object == nullptr || !Access::Owned(*object)) delete plug;
        return nullptr;
    }
    Access::Owned(*object) = true;
    // A callback may build its object as a built-in class; the object then takes on the id that
    // was asked for.
    if (object->GetClassId() != classId) {
        Access::SetRuntimeClass(*object, classId);
        // A creation callback may have connected the object already, as its built-in class.
        ForgetClassViewsOf(object);
    }
    return object;
}

void KVyxSdkManager::FinishCreation(KVyxObject* object) {
    // Holds the object while Construct runs, so an exception frees it. It is marked as owned only
    // after success, and the guard then lets go.
    std::unique_ptr<KVyxObject> guard(object);
    object->Construct(nullptr);
    Access::Owned(*object) = true;
    guard.release();
}

KVyxObject* KVyxSdkManager::AdoptObject(KVyxObject* object) {
    if (object == nullptr || Access::Manager(*object) != this || Access::Owned(*object)) {
        return nullptr;
    }
    // Only the flag changes: the object must already carry this manager, and taking ownership does
    // not link it into the list again.
    Access::Owned(*object) = true;
    return object;
}

bool KVyxSdkManager::IsOwned(const KVyxObject* object) const {
    return object != nullptr && Access::Manager(*object) == this &&
           Access::Owned(const_cast<KVyxObject&>(*object));
}

int KVyxSdkManager::GetObjectCount() const { return mData->objectCount; }

int KVyxSdkManager::GetDocumentCount() const { return static_cast<int>(mData->documents.size()); }

KVyxDocument* KVyxSdkManager::GetDocument(int index) const {
    if (index < 0 || index >= GetDocumentCount()) return nullptr;
    return mData->documents[static_cast<std::size_t>(index)];
}

int KVyxSdkManager::GetSrcObjectCount(const KVyxCriteria& criteria) const {
    int count = 0;
    for (KVyxDocument* document : mData->documents) count += criteria.IsValid(document) ? 1 : 0;
    return count;
}

int KVyxSdkManager::GetSrcObjectCount(const kVyxClassId& classId) const {
    int count = 0;
    for (KVyxDocument* document : mData->documents) count += document->Is(classId) ? 1 : 0;
    return count;
}

KVyxDocument* KVyxSdkManager::GetSrcObject(const KVyxCriteria& criteria, int index) const {
    if (index < 0) return nullptr;
    for (KVyxDocument* document : mData->documents) {
        // The index drops only on a match. With index 1 and matches at positions 0 and 2, position
        // 0 lowers it to 0, position 1 leaves it alone, and position 2 is returned.
        if (criteria.IsValid(document) && index-- == 0) return document;
    }
    return nullptr;
}

KVyxDocument* KVyxSdkManager::GetSrcObject(const kVyxClassId& classId, int index) const {
    if (index < 0) return nullptr;
    for (KVyxDocument* document : mData->documents) {
        if (document->Is(classId) && index-- == 0) return document;
    }
    return nullptr;
}
