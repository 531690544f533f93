// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <vector>

#include "platform/HostExport.h"
#include "vyx/KString.h"

/// A URI value (type code 24): an ordered list of URI texts; the first one is the primary URI.
/// Read as a string (type code 18) it gives its first URI (empty when there is none); written
/// from a string it becomes a list of that one text (none for the empty string).
class QUENASSET_HOST_API vyxURI {
public:
    /// No URI.
    vyxURI() = default;
    /// A list holding `uri` (nothing for null or empty text).
    explicit vyxURI(const char* uri);

    /// Appends a URI text (an empty text is appended as well, so counts match the source).
    void AddURI(const KString& uri);
    /// Appends a URI text, taking over its contents.
    void AddURI(KString&& uri);
    /// Number of URI texts.
    int GetCount() const { return static_cast<int>(mUris.size()); }
    /// URI text at `index`, or the empty string outside the list.
    KString GetURI(int index) const;
    /// URI text at `index` as the list keeps it, or null outside the list.
    const KString* GetURIText(int index) const {
        return index >= 0 && index < GetCount() ? &mUris[static_cast<std::size_t>(index)] : nullptr;
    }
    /// True when the list is empty.
    bool IsEmpty() const { return mUris.empty(); }
    /// Removes every URI text.
    void Clear() { mUris.clear(); }
    /// Becomes a list of `count` URI texts (none for 0 or less): the first ones stay as they are,
    /// new ones are empty. The texts kept keep their room, so that setting them with `SetURI`
    /// needs no new memory when they fit.
    void Resize(int count) { mUris.resize(count > 0 ? static_cast<std::size_t>(count) : 0); }
    /// Sets the URI text at `index` to the first `length` bytes of `text` (null gives the empty
    /// text), keeping its room when that is enough. Nothing happens outside the list.
    void SetURI(int index, const char* text, std::size_t length) {
        if (index >= 0 && index < GetCount())
            mUris[static_cast<std::size_t>(index)].Assign(text, length);
    }

    /// The primary URI as a file name: a "file:" URI loses its scheme and authority
    /// ("file:///C:/x" and "file://localhost/x" give "C:/x" and "/x") and has %XX escapes
    /// decoded; any other text is returned unchanged. Empty when the list is empty.
    KString ConvertToFileName() const;

    bool operator==(const vyxURI& other) const { return mUris == other.mUris; }
    bool operator!=(const vyxURI& other) const { return mUris != other.mUris; }

private:
    std::vector<KString> mUris;
};
