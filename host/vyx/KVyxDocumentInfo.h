// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KVyxObject.h"

/// Information about a document. Its URL is the URI-valued (`DTXRefUri`, type code 24) property
/// "Url", reachable as the member `Url`: read it with `Url.Get(&uri, 24)` into a `vyxURI`.
class QUENASSET_HOST_API KVyxDocumentInfo : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxDocumentInfo)

public:
    /// The document's URL (property "Url", `DTXRefUri`).
    KVyxProperty Url;

    /// Replaces the URL by the one text `url` (null or "" leaves no URI).
    void SetUrl(const char* url);
    /// The primary URL text, or "".
    KString GetUrl() const;

    KVyxDocumentInfo(const KVyxDocumentInfo&) = delete;
    KVyxDocumentInfo& operator=(const KVyxDocumentInfo&) = delete;

protected:
    KVyxDocumentInfo(KVyxSdkManager& manager, const char* name);
    void ConstructProperties(bool forceSet) override;
};
