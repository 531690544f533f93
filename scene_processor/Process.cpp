// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "scene_processor/StandardMaterial.h"
#include "vyx/KVyxArray.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxDocumentInfo.h"
#include "vyx/KVyxQuery.h"
#include "vyx/KVyxScene.h"
#include "vyx/vyxURI.h"

#include <cstring>
#include <map>

namespace quenasset_converters {

namespace {

using morvane::platform::core::string::UTF8String;

constexpr const char* kLibraryDocumentName = "QUENLibrary";
constexpr const char* kBaseLibraryFileName = "assetlibrary_base.quenlib";

// Objects to replace, ordered by address, each with the name its replacement is looked up by.
struct ObjectAddressLess {
    bool operator()(const KVyxObject* left, const KVyxObject* right) const {
        return std::less<const KVyxObject*>()(left, right);
    }
};
using ReplacementList = std::map<KVyxObject*, UTF8String, ObjectAddressLess>;

// Gives the SDK's document array back on every way out.
class DocumentArrayRelease {
public:
    explicit DocumentArrayRelease(KVyxArray<KVyxDocument*>& documents) : mDocuments(documents) {}
    DocumentArrayRelease(const DocumentArrayRelease&) = delete;
    DocumentArrayRelease& operator=(const DocumentArrayRelease&) = delete;
    ~DocumentArrayRelease() { KBaseArrayFree(mDocuments); }

private:
    KVyxArray<KVyxDocument*>& mDocuments;
};

// Gives the creator's reference on the criteria's query back on every way out.
class CriteriaQueryRelease {
public:
    explicit CriteriaQueryRelease(const KVyxCriteria& criteria) : mCriteria(criteria) {}
    CriteriaQueryRelease(const CriteriaQueryRelease&) = delete;
    CriteriaQueryRelease& operator=(const CriteriaQueryRelease&) = delete;
    ~CriteriaQueryRelease() {
        if (const KVyxQuery* query = mCriteria.GetQuery()) {
            query->Unref();
        }
    }

private:
    const KVyxCriteria& mCriteria;
};

// The file the library document was read from names the base asset library.
bool IsBaseLibrary(const KVyxDocument* libraryDocument) {
    const KVyxDocumentInfo* info = libraryDocument->GetDocumentInfo();
    if (info == nullptr) {
        return false;
    }
    vyxURI url;
    info->Url.Get(&url, eVyxURI);
    const UTF8String fileName(url.ConvertToFileName().Buffer());
    return fileName.find(kBaseLibraryFileName, 0) != -1;
}

}  // namespace

bool KVyxSceneProcessor::Process(KVyxScene* scene, bool includeStandardMaterials,
                                 bool attachToScene) {
    if (scene == nullptr) {
        return false;
    }
    // Attached before the library check: a processor without a library still joins the scene.
    if (attachToScene) {
        scene->ConnectSrcObject(this, 0);
        attachedToScene = true;
    }
    if (assetLibrary == nullptr) {
        return false;
    }

    KVyxArray<KVyxDocument*> documents;
    const DocumentArrayRelease releaseDocuments(documents);
    const int documentCount = scene->GetReferencedDocuments(documents);
    if (documentCount <= 0) {
        return false;
    }

    // The legacy library is the first referenced document named exactly "QUENLibrary".
    KVyxDocument* libraryDocument = nullptr;
    for (int index = 0; index < documentCount; ++index) {
        KVyxDocument* document = documents.GetAt(index);
        if (document != nullptr && std::strcmp(document->GetName(), kLibraryDocumentName) == 0) {
            libraryDocument = document;
            break;
        }
    }
    if (libraryDocument == nullptr) {
        return false;
    }
    // A scene that already refers to the base asset library needs no conversion.
    if (IsBaseLibrary(libraryDocument)) {
        return true;
    }

    this->includeStandardMaterials = includeStandardMaterials;

    const KVyxCriteria criteria = GetCorvel1MaterialsFilter();
    const CriteriaQueryRelease releaseQuery(criteria);

    // Scene objects made from library objects are looked up by the library object's name;
    // standard materials of the scene's own, on request, by their own name.
    ReplacementList sceneObjects;
    const int sceneObjectCount = scene->GetSrcObjectCount(criteria);
    for (int index = 0; index < sceneObjectCount; ++index) {
        KVyxObject* object = scene->GetSrcObject(criteria, index);
        if (object == nullptr) {
            continue;
        }
        const KVyxObject* referenced = object->GetReferenceTo();
        if (referenced != nullptr && referenced->GetDocument() == libraryDocument) {
            sceneObjects.emplace(object, UTF8String(referenced->GetName()));
        } else if (includeStandardMaterials && IsStandardMaterial(*object)) {
            sceneObjects.emplace(object, UTF8String(object->GetName()));
        }
    }

    // The library document's own objects, each by its own name.
    ReplacementList libraryObjects;
    const int libraryObjectCount = libraryDocument->GetSrcObjectCount(criteria);
    for (int index = 0; index < libraryObjectCount; ++index) {
        if (KVyxObject* object = libraryDocument->GetSrcObject(criteria, index)) {
            libraryObjects.emplace(object, UTF8String(object->GetName()));
        }
    }

    // Library objects first. An object that is a member of both documents was replaced (and
    // destroyed) with the library objects and is not handed over a second time.
    for (const auto& entry : libraryObjects) {
        ReplaceWithCorvel2Materials(entry.first, entry.second);
    }
    for (const auto& entry : sceneObjects) {
        if (libraryObjects.count(entry.first) == 0) {
            ReplaceWithCorvel2Materials(entry.first, entry.second);
        }
    }
    return true;
}

}  // namespace quenasset_converters
