// SPDX-License-Identifier: Apache-2.0
#include "vyx/KVyxImplementation.h"

#include <cstring>
#include <iterator>
#include <typeinfo>

#include "vyx/KVyxBindingTable.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/internal/VyxInternal.h"

namespace {

/// The properties every implementation has, in the order they are made.
constexpr const char* kImplementationProperties[] = {"Language", "LanguageVersion", "RenderAPI",
                                                     "RenderAPIVersion", "RootBindingName"};

/// True when the properties of `from` begin with the implementation properties, top-level
/// texts in their order, and none of its properties was destroyed: then making those on a
/// fresh implementation and copying every property of `from` onto it gives the same table as
/// copying the properties of `from` one after another.
bool StartsWithImplementationProperties(const KVyxObject& from) {
    using namespace vyx_detail;
    const ObjectData& data = Access::Data(from);
    constexpr std::size_t kCount = std::size(kImplementationProperties);
    // Slot 0 of the records is the root property and is not counted as live, so live plus one
    // equals the size only if nothing was destroyed. With exactly the five properties, 5 + 1
    // equals 6 records and 6 exceeds 5, which passes; after one is destroyed, 4 + 1 no longer
    // equals 6.
    if (static_cast<std::size_t>(data.liveProperties) + 1 != data.records.size() ||
        data.records.size() <= kCount) {
        return false;
    }
    // Records store a data type as an index, so the one for DTString is looked up once before the
    // loop.
    const std::uint16_t text = DataTypeIndex(DTString);
    for (std::size_t index = 0; index < kCount; ++index) {
        const PropRecord& record = data.records[index + 1];
        const char* name = kImplementationProperties[index];
        // Parent 0 means directly under the root. Names lie in a shared byte buffer as offset and
        // length, so the lengths are compared first; otherwise "Language" (8) would match the
        // start of "LanguageVersion" (15).
        if (record.parent != 0 || record.dataType != text ||
            record.nameLength != std::strlen(name) ||
            std::memcmp(data.NameBytes() + record.nameOffset, name, record.nameLength) != 0) {
            return false;
        }
    }
    return true;
}

// The result of Get is not checked: if the read leaves `value` untouched, the caller receives an
// empty string.
KString ReadString(const KVyxObject* object, const char* name) {
    KString value;
    object->FindProperty(name).Get(&value, eVyxString);
    return value;
}

void WriteString(KVyxObject* object, const char* name, const char* text) {
    const KString value(text);
    object->FindProperty(name).Set(&value, eVyxString);
}

}  // namespace

// ---- KVyxImplementation -----------------------------------------------------------------------

KVyxImplementation::KVyxImplementation(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

void KVyxImplementation::ConstructProperties(bool forceSet) {
    KVyxObject::ConstructProperties(forceSet);
    // The array order matters beyond this loop: StartsWithImplementationProperties expects exactly
    // this sequence when it decides whether a table can be copied whole.
    for (const char* name : kImplementationProperties) KVyxProperty::Create(this, DTString, name);
}

// Chooses between copying the whole property table and the general base construction. The exact
// typeid test keeps derived classes off the short path, because it returns without running their
// ConstructProperties. CopyPropertyTableFrom stands last as the only condition that changes this
// object, and when it returns false the base construction takes over.
void KVyxImplementation::Construct(const KVyxObject* from) {
    // The fresh object would get the implementation properties, then a copy of every property of
    // `from` over them: when `from` has those first, that is a copy of its table.
    // The table is taken over slot by slot (this object has never had a property).
    if (from != nullptr && from != this && typeid(*this) == typeid(KVyxImplementation) &&
        StartsWithImplementationProperties(*from) && CopyPropertyTableFrom(*from)) {
        return;
    }
    KVyxObject::Construct(from);
}

KString KVyxImplementation::GetLanguage() const { return ReadString(this, "Language"); }
void KVyxImplementation::SetLanguage(const char* language) { WriteString(this, "Language", language); }
KString KVyxImplementation::GetRenderAPI() const { return ReadString(this, "RenderAPI"); }
void KVyxImplementation::SetRenderAPI(const char* renderApi) { WriteString(this, "RenderAPI", renderApi); }
KString KVyxImplementation::GetRootBindingName() const { return ReadString(this, "RootBindingName"); }
void KVyxImplementation::SetRootBindingName(const char* name) {
    WriteString(this, "RootBindingName", name);
}

// Names the table after its target and also stores that name in "TargetName", the property later
// lookups compare. Names already in use are not rejected; GetTableByTargetName then finds the
// table with the lowest index.
KVyxBindingTable* KVyxImplementation::AddNewTable(const char* targetName, const char* targetType) {
    KVyxBindingTable* table = KVyxBindingTable::Create(GetVyxSdkManager(), targetName);
    if (table == nullptr) return nullptr;
    WriteString(table, "TargetName", targetName);
    WriteString(table, "TargetType", targetType);
    // Two connections are made: this one lets GetTable and GetTableCount find the table, the next
    // makes it a member of the implementation's document, if there is one.
    ConnectSrcObject(table);
    if (KVyxDocument* document = GetDocument()) document->ConnectSrcObject(table);
    return table;
}

int KVyxImplementation::GetTableCount() const { return GetSrcObjectCount(KVyxBindingTable::ClassId); }

KVyxBindingTable* KVyxImplementation::GetTable(int index) const {
    return GetSrcObject<KVyxBindingTable>(index);
}

KVyxBindingTable* KVyxImplementation::GetTableByTargetName(const char* name) const {
    if (name == nullptr) return nullptr;
    const int count = GetTableCount();
    for (int i = 0; i < count; ++i) {
        KVyxBindingTable* table = GetTable(i);
        // Compares the "TargetName" property, not the object's own name, so renaming the object
        // does not affect the lookup.
        if (table && ReadString(table, "TargetName") == name) return table;
    }
    return nullptr;
}

// Resolves the root by name on each call, so it follows later changes of "RootBindingName". The
// result is null when no name is set or no table carries it.
KVyxBindingTable* KVyxImplementation::GetRootTable() const {
    const KString root = GetRootBindingName();
    return root.IsEmpty() ? nullptr : GetTableByTargetName(root.Buffer());
}

KVyxImplementationFilter::KVyxImplementationFilter(const char* language, const char* renderApi)
    : mLanguage(language), mRenderApi(renderApi) {}

// An empty filter field accepts everything, and a filled one ignores case: language "HLSL" with an
// empty render API matches an implementation whose language is "hlsl", whatever its API.
bool KVyxImplementationFilter::Match(const KVyxImplementation* implementation) const {
    if (implementation == nullptr) return false;
    if (!mLanguage.IsEmpty() && implementation->GetLanguage().CompareNoCase(mLanguage.Buffer()) != 0) {
        return false;
    }
    return mRenderApi.IsEmpty() ||
           implementation->GetRenderAPI().CompareNoCase(mRenderApi.Buffer()) == 0;
}

// ---- binding tables ---------------------------------------------------------------------------

KVyxBindingTableEntry& KVyxBindingTableBase::AddNewEntry() {
    // Growing a deque at its end does not move existing elements, so references and pointers
    // handed out earlier stay valid; a vector would break that.
    mEntries.emplace_back();
    return mEntries.back();
}

KVyxBindingTableEntry* KVyxBindingTableBase::GetEntry(int index) {
    // Negative values must be caught before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= GetEntryCount()) return nullptr;
    return &mEntries[static_cast<std::size_t>(index)];
}

const KVyxBindingTableEntry* KVyxBindingTableBase::GetEntry(int index) const {
    if (index < 0 || index >= GetEntryCount()) return nullptr;
    return &mEntries[static_cast<std::size_t>(index)];
}

const KVyxBindingTableEntry* KVyxBindingTableBase::GetEntryForSource(const char* source) const {
    if (source == nullptr) return nullptr;
    for (const KVyxBindingTableEntry& entry : mEntries) {
        // Wrapping the pointer in a KString makes this a comparison of text, not of addresses. The
        // entry type is ignored, so a property and a semantic with equal text both count as
        // matches.
        if (KString(entry.GetSource()) == source) return &entry;
    }
    return nullptr;
}

const KVyxBindingTableEntry* KVyxBindingTableBase::GetEntryForDestination(
    const char* destination) const {
    if (destination == nullptr) return nullptr;
    for (const KVyxBindingTableEntry& entry : mEntries) {
        if (KString(entry.GetDestination()) == destination) return &entry;
    }
    return nullptr;
}

KVyxBindingTable::KVyxBindingTable(KVyxSdkManager& manager, const char* name)
    : KVyxObject(manager, name) {}

void KVyxBindingTable::ConstructProperties(bool forceSet) {
    KVyxObject::ConstructProperties(forceSet);
    KVyxProperty::Create(this, DTString, "TargetName");
    KVyxProperty::Create(this, DTString, "TargetType");
}

void KVyxBindingTable::Construct(const KVyxObject* from) {
    KVyxObject::Construct(from);
    // Entries are not properties, so the base construction does not copy them. The cast gives null
    // for a null `from` or an object of another class, and the table then starts without entries.
    if (const auto* original = dynamic_cast<const KVyxBindingTable*>(from)) {
        if (original != this) AssignEntries(*original);
    }
}

KVyxEntryView::KVyxEntryView(KVyxBindingTableEntry* entry, bool asSource, bool create,
                             const char* type)
    : mEntry(entry), mAsSource(asSource), mType(type) {
    // Stamping replaces the side's type but leaves its value. An older view of another type on the
    // same side turns invalid, since IsValid compares again on every call.
    if (mEntry != nullptr && create) mEntry->SetEntryType(mType, mAsSource);
}

bool KVyxEntryView::IsValid() const {
    return mEntry != nullptr && KString(mEntry->GetEntryType(mAsSource)) == mType;
}

// The pointer refers to text held by the entry, so it should not be kept across a later change of
// that side.
const char* KVyxEntryView::GetValue() const {
    if (!IsValid()) return "";
    return mAsSource ? mEntry->GetSource() : mEntry->GetDestination();
}

bool KVyxEntryView::SetValue(const char* value) {
    // A side of another type is left alone, so a view cannot overwrite a value that it would not
    // be able to read back.
    if (!IsValid()) return false;
    if (mAsSource) {
        mEntry->SetSource(value);
    } else {
        mEntry->SetDestination(value);
    }
    return true;
}
