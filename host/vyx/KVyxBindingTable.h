// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <deque>

#include "platform/HostExport.h"
#include "vyx/KString.h"
#include "vyx/KVyxObject.h"

/// One entry of a binding table: a source side and a destination side, each a type and a value
/// text ("what kind of thing" and "which one").
class QUENASSET_HOST_API KVyxBindingTableEntry {
public:
    KVyxBindingTableEntry() = default;

    /// Value of the source side (a property name, a binding table name, ...).
    const char* GetSource() const { return mSource.Buffer(); }
    void SetSource(const char* source) { mSource = KString(source); }
    /// Value of the destination side (a semantic, a parameter name, ...).
    const char* GetDestination() const { return mDestination.Buffer(); }
    void SetDestination(const char* destination) { mDestination = KString(destination); }
    /// Type of one side (`asSource` true: the source side).
    const char* GetEntryType(bool asSource) const {
        return asSource ? mSourceType.Buffer() : mDestinationType.Buffer();
    }
    void SetEntryType(const char* type, bool asSource) {
        (asSource ? mSourceType : mDestinationType) = KString(type);
    }

    bool operator==(const KVyxBindingTableEntry& o) const {
        return mSource == o.mSource && mDestination == o.mDestination &&
               mSourceType == o.mSourceType && mDestinationType == o.mDestinationType;
    }

private:
    KString mSource;
    KString mDestination;
    KString mSourceType;
    KString mDestinationType;
};

/// The list of entries of a binding table. Entries keep their addresses while the table lives.
class QUENASSET_HOST_API KVyxBindingTableBase {
public:
    virtual ~KVyxBindingTableBase() = default;

    /// Appends a new empty entry and returns it.
    KVyxBindingTableEntry& AddNewEntry();
    /// Number of entries.
    int GetEntryCount() const { return static_cast<int>(mEntries.size()); }
    /// Entry `index`, or null.
    KVyxBindingTableEntry* GetEntry(int index);
    const KVyxBindingTableEntry* GetEntry(int index) const;
    /// The first entry whose source side is `source`, or null.
    const KVyxBindingTableEntry* GetEntryForSource(const char* source) const;
    /// The first entry whose destination side is `destination`, or null.
    const KVyxBindingTableEntry* GetEntryForDestination(const char* destination) const;
    /// Replaces the entries by copies of `other`'s.
    void AssignEntries(const KVyxBindingTableBase& other) { mEntries = other.mEntries; }

private:
    std::deque<KVyxBindingTableEntry> mEntries;
};

/// A binding table object of an implementation. Own properties: "TargetName" and "TargetType"
/// (`DTString`). A clone copies the entries.
class QUENASSET_HOST_API KVyxBindingTable : public KVyxObject, public KVyxBindingTableBase {
    KVYX_DECLARE_CLASS(KVyxBindingTable)

protected:
    KVyxBindingTable(KVyxSdkManager& manager, const char* name);
    void ConstructProperties(bool forceSet) override;
    void Construct(const KVyxObject* from) override;
};

/// A view on one side of a binding table entry that types the side. Constructed with `create`
/// true it stamps the side with the view's type; otherwise `IsValid` tells whether the side
/// already has it. Every view tolerates a null entry (then it is invalid and does nothing).
class QUENASSET_HOST_API KVyxEntryView {
public:
    /// True when the entry exists and its side carries this view's type.
    bool IsValid() const;
    /// The side's value text ("" when invalid).
    const char* GetValue() const;

protected:
    KVyxEntryView(KVyxBindingTableEntry* entry, bool asSource, bool create, const char* type);
    /// Writes the side's value; false when invalid.
    bool SetValue(const char* value);

private:
    KVyxBindingTableEntry* mEntry;
    bool mAsSource;
    const char* mType;
};

/// A side that names a semantic (entry type "KVyxSemanticEntry").
class QUENASSET_HOST_API KVyxSemanticEntryView : public KVyxEntryView {
public:
    static constexpr const char* sEntryType = "KVyxSemanticEntry";
    KVyxSemanticEntryView(KVyxBindingTableEntry* entry, bool asSource, bool create = false)
        : KVyxEntryView(entry, asSource, create, sEntryType) {}
    /// The semantic ("" when invalid).
    const char* GetSemantic() const { return GetValue(); }
    /// Sets the semantic; false when invalid.
    bool SetSemantic(const char* semantic) { return SetValue(semantic); }
};

/// A side that names another binding table (entry type "KVyxBindingEntry").
class QUENASSET_HOST_API KVyxBindingsEntryView : public KVyxEntryView {
public:
    static constexpr const char* sEntryType = "KVyxBindingEntry";
    KVyxBindingsEntryView(KVyxBindingTableEntry* entry, bool asSource, bool create = false)
        : KVyxEntryView(entry, asSource, create, sEntryType) {}
    const char* GetBindingTableName() const { return GetValue(); }
    bool SetBindingTableName(const char* name) { return SetValue(name); }
};

/// A side that names a property of the bound object (entry type "KVyxPropertyEntry").
class QUENASSET_HOST_API KVyxPropertyEntryView : public KVyxEntryView {
public:
    static constexpr const char* sEntryType = "KVyxPropertyEntry";
    KVyxPropertyEntryView(KVyxBindingTableEntry* entry, bool asSource, bool create = false)
        : KVyxEntryView(entry, asSource, create, sEntryType) {}
    const char* GetProperty() const { return GetValue(); }
    bool SetProperty(const char* propertyName) { return SetValue(propertyName); }
};
