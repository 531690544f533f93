// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "scene_processor/StandardMaterial.h"
#include "vyx/KVyxArray.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxDocumentInfo.h"
#include "vyx/KVyxQuery.h"
#include "vyx/KVyxScene.h"
#include "vyx/vyxURI.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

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

// An object to replace and the object whose name (taken before any replacement) it is looked up
// by: its own, or that of the library object it was made from.
struct Replacement {
    KVyxObject* object;
    const KVyxObject* named;
};

// The objects to replace, each once (the first one met counts), ordered by address.
class ReplacementList {
public:
    void Add(KVyxObject* object, const KVyxObject* named) { mEntries.push_back({object, named}); }
    void Reserve(int count) {
        if (count > 0) mEntries.reserve(static_cast<std::size_t>(count));
    }
    void Order() {
        std::stable_sort(mEntries.begin(), mEntries.end(),
                         [](const Replacement& left, const Replacement& right) {
                             return ObjectAddressLess()(left.object, right.object);
                         });
        mEntries.erase(std::unique(mEntries.begin(), mEntries.end(),
                                   [](const Replacement& left, const Replacement& right) {
                                       return left.object == right.object;
                                   }),
                       mEntries.end());
    }
    // Once ordered.
    bool Contains(const KVyxObject* object) const {
        const auto found = std::lower_bound(
            mEntries.begin(), mEntries.end(), object,
            [](const Replacement& entry, const KVyxObject* wanted) {
                return ObjectAddressLess()(entry.object, wanted);
            });
        return found != mEntries.end() && found->object == object;
    }
    const std::vector<Replacement>& Entries() const { return mEntries; }

private:
    std::vector<Replacement> mEntries;
};

// The names the replacements are looked up by, copied once per named object: many scene objects
// made from one library object share its name.
class ReplacementNames {
public:
    void Take(const ReplacementList& first, const ReplacementList& second) {
        for (const ReplacementList* list : {&first, &second}) {
            for (const Replacement& entry : list->Entries()) mNamed.push_back(entry.named);
        }
        std::sort(mNamed.begin(), mNamed.end(), ObjectAddressLess());
        mNamed.erase(std::unique(mNamed.begin(), mNamed.end()), mNamed.end());
        mNames.reserve(mNamed.size());
        for (const KVyxObject* named : mNamed) mNames.emplace_back(named->GetName());
    }
    const UTF8String& Of(const Replacement& entry) const {
        const auto found =
            std::lower_bound(mNamed.begin(), mNamed.end(), entry.named, ObjectAddressLess());
        return mNames[static_cast<std::size_t>(found - mNamed.begin())];
    }

private:
    std::vector<const KVyxObject*> mNamed;
    std::vector<UTF8String> mNames;
};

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
    sceneObjects.Reserve(sceneObjectCount);
    for (int index = 0; index < sceneObjectCount; ++index) {
        KVyxObject* object = scene->GetSrcObject(criteria, index);
        if (object == nullptr) {
            continue;
        }
        const KVyxObject* referenced = object->GetReferenceTo();
        if (referenced != nullptr && referenced->GetDocument() == libraryDocument) {
            sceneObjects.Add(object, referenced);
        } else if (includeStandardMaterials && IsStandardMaterial(*object)) {
            sceneObjects.Add(object, object);
        }
    }
    sceneObjects.Order();

    // The library document's own objects, each by its own name.
    ReplacementList libraryObjects;
    const int libraryObjectCount = libraryDocument->GetSrcObjectCount(criteria);
    libraryObjects.Reserve(libraryObjectCount);
    for (int index = 0; index < libraryObjectCount; ++index) {
        if (KVyxObject* object = libraryDocument->GetSrcObject(criteria, index)) {
            libraryObjects.Add(object, object);
        }
    }
    libraryObjects.Order();

    // Every name is taken before the first replacement changes anything.
    ReplacementNames names;
    names.Take(sceneObjects, libraryObjects);

    // Library objects first. An object that is a member of both documents was replaced (and
    // destroyed) with the library objects and is not handed over a second time.
    for (const Replacement& entry : libraryObjects.Entries()) {
        ReplaceWithCorvel2Materials(entry.object, names.Of(entry));
    }
    for (const Replacement& entry : sceneObjects.Entries()) {
        if (!libraryObjects.Contains(entry.object)) {
            ReplaceWithCorvel2Materials(entry.object, names.Of(entry));
        }
    }
    return true;
}

}  // namespace quenasset_converters
