/*
 * Finds a scene's legacy library document by its exact name, and reads or writes the mark that
 * tells the base asset library apart. The mark lives in the URL of the document's information, so
 * what MarkAsBaseAssetLibrary stores there is what IsBaseAssetLibrary looks for later.
 */
#include "tools/LegacyLibrary.h"

#include <cstring>
#include <string>

#include "vyx/KVyxArray.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxDocumentInfo.h"
#include "vyx/KVyxScene.h"
#include "vyx/vyxURI.h"

namespace quenasset_tool {

KVyxDocument* FindLegacyLibraryDocument(const KVyxScene* scene) {
    if (scene == nullptr)
        return nullptr;
    KVyxArray<KVyxDocument*> documents;
    const int count = scene->GetReferencedDocuments(documents);
    KVyxDocument* found = nullptr;
    for (int i = 0; i < count && found == nullptr; ++i) {
        KVyxDocument* document = documents.GetAt(i);
        if (document != nullptr && std::strcmp(document->GetName(), kLegacyLibraryName) == 0) {
            found = document;
        }
    }
    KBaseArrayFree(documents);
    return found;
}

bool IsBaseAssetLibrary(const KVyxDocument& document) {
    const KVyxDocumentInfo* info = document.GetDocumentInfo();
    if (info == nullptr)
        return false;
    vyxURI url;
    info->Url.Get(&url, eVyxURI);
    // Find gives a position, so 0 is a match too, and the name may stand anywhere within the file
    // name.
    return url.ConvertToFileName().Find(kBaseLibraryFileName) >= 0;
}

void MarkAsBaseAssetLibrary(KVyxDocument& document) {
    KVyxDocumentInfo* info = document.GetDocumentInfo();
    if (info == nullptr) {
        const std::string name = std::string(document.GetName()) + " info";
        info = KVyxDocumentInfo::Create(&document, name.c_str());
        if (info == nullptr)
            return;
        document.SetDocumentInfo(info);
    }
    // Either kind of slash ends the path: "lib/old.quenlib" becomes
    // "lib/assetlibrary_base.quenlib", while "old.quenlib" or an empty URL becomes the bare file
    // name.
    const std::string url = info->GetUrl().String();
    const std::string::size_type slash = url.find_last_of("/\\");
    const std::string marked = slash == std::string::npos
                                   ? std::string(kBaseLibraryFileName)
                                   : url.substr(0, slash + 1) + kBaseLibraryFileName;
    info->SetUrl(marked.c_str());
}

}  // namespace quenasset_tool
