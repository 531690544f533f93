// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/LegacyLibrary.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "vyx/KVyxArray.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxDocumentInfo.h"
#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxProceduralGeometry.h"
#include "vyx/KVyxProperty.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSceneEffect.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/KVyxSurfaceLambert.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/KVyxSwatchScene.h"
#include "vyx/KVyxTexture.h"
#include "vyx/vyxURI.h"

namespace quenasset_tool {

namespace {

// The classes whose objects material replacement replaces.
const kVyxClassId* const kLegacyClasses[] = {
    &KVyxEnvironment::ClassId,     &KVyxLight::ClassId,   &KVyxProceduralGeometry::ClassId,
    &KVyxSurfaceMaterial::ClassId, &KVyxTexture::ClassId, &KVyxSwatchScene::ClassId,
    &KVyxSceneEffect::ClassId};

// Takes a copy of the source list in connection order, so callers can add or remove members while
// walking it. `Finish` relies on that order when it builds a new one.
std::vector<KVyxObject*> SourcesOf(const KVyxObject& object) {
    std::vector<KVyxObject*> sources;
    const int count = object.GetSrcObjectCount();
    for (int i = 0; i < count; ++i)
        sources.push_back(object.GetSrcObject(i));
    return sources;
}

// The same kind of copy for the other direction: the objects this one is connected to, in order.
std::vector<KVyxObject*> DestinationsOf(const KVyxObject& object) {
    std::vector<KVyxObject*> destinations;
    const int count = object.GetDstObjectCount();
    for (int i = 0; i < count; ++i)
        destinations.push_back(object.GetDstObject(i));
    return destinations;
}

// `now` (a list of distinct objects) in the order of `before` for those it shares with it, the
// others after them in their order in `now`.
std::vector<KVyxObject*> InEarlierOrder(const std::vector<KVyxObject*>& before,
                                        const std::vector<KVyxObject*>& now) {
    // With `before` = A, B, C and `now` = C, D, A the result is A, C, D: B is no longer present
    // and is dropped, and D is new and goes last. Pointers are only compared, so `before` may hold
    // addresses of objects that are gone.
    const std::unordered_set<KVyxObject*> present(now.begin(), now.end());
    std::unordered_set<KVyxObject*> placed;
    std::vector<KVyxObject*> order;
    order.reserve(now.size());
    for (KVyxObject* object : before) {
        // `placed` lets an object listed twice in `before` into the order once.
        if (present.count(object) != 0 && placed.insert(object).second)
            order.push_back(object);
    }
    for (KVyxObject* object : now) {
        if (placed.insert(object).second)
            order.push_back(object);
    }
    return order;
}

}  // namespace

KVyxDocument* FindLegacyLibraryDocument(const KVyxScene* scene) {
    if (scene == nullptr)
        return nullptr;
    KVyxArray<KVyxDocument*> documents;
    const int count = scene->GetReferencedDocuments(documents);
    KVyxDocument* found = nullptr;
    for (int i = 0; i < count && found == nullptr; ++i) {
        KVyxDocument* document = documents.GetAt(i);
        // The comparison is exact and case-sensitive, and the loop ends at the first match, so a
        // later document of the same name is not looked at.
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
    // The name may stand anywhere in the converted file name, index 0 included, so the folder
    // before it does not matter.
    return url.ConvertToFileName().Find(kBaseLibraryFileName) >= 0;
}

void MarkAsBaseAssetLibrary(KVyxDocument& document) {
    KVyxDocumentInfo* info = document.GetDocumentInfo();
    // `IsBaseAssetLibrary` reads the mark from the document's information, so one without any is
    // given it first. If it cannot be created, the document stays unmarked.
    if (info == nullptr) {
        const std::string name = std::string(document.GetName()) + " info";
        info = KVyxDocumentInfo::Create(&document, name.c_str());
        if (info == nullptr)
            return;
        document.SetDocumentInfo(info);
    }
    const std::string url = info->GetUrl().String();
    // Either kind of slash ends the folder part. For "lib/old.quenlib" the slash is at 3, so the
    // first 4 characters, "lib/", are kept and the base library's name follows them.
    const std::string::size_type slash = url.find_last_of("/\\");
    const std::string marked = slash == std::string::npos
                                   ? std::string(kBaseLibraryFileName)
                                   : url.substr(0, slash + 1) + kBaseLibraryFileName;
    info->SetUrl(marked.c_str());
}

}  // namespace quenasset_tool

namespace quenasset_tool {

// A property of the marker's name counts only if it is a Bool, can be read and holds true; any
// other type or a false value leaves the object unmarked.
bool IsMarkedReplacement(const KVyxObject& object) {
    const KVyxProperty marker = object.FindProperty(kReplacementMarker);
    bool value = false;
    return marker.IsValid() && marker.GetPropertyDataType() == DTBool &&
           marker.Get(&value, eVyxBool) && value;
}

void MarkReplacement(KVyxObject& object) {
    KVyxProperty marker = KVyxProperty::Create(&object, DTBool, kReplacementMarker);
    const bool value = true;
    marker.Set(&value, eVyxBool);
}

void UnmarkReplacement(KVyxObject& object) {
    KVyxProperty marker = object.FindProperty(kReplacementMarker);
    if (marker.IsValid())
        marker.Destroy();
}

// The list names `KVyxSurfaceMaterial` but not the Phong and Lambert classes, so
// `NothingLeftToReplace` depends on `Is` accepting derived classes too.
bool IsOfLegacyClass(const KVyxObject& object) {
    for (const kVyxClassId* classId : kLegacyClasses) {
        if (object.Is(*classId))
            return true;
    }
    return false;
}

bool NothingLeftToReplace(const KVyxScene& scene, const KVyxDocument& document,
                          const std::vector<const KVyxObject*>& replacements) {
    // Replacements of the current run may not carry the marker yet, so they are recognised by
    // address.
    const std::unordered_set<const KVyxObject*> made(replacements.begin(), replacements.end());
    for (int i = 0; i < document.GetMemberCount(); ++i) {
        const KVyxObject* member = document.GetMember(i);
        if (member != nullptr && IsOfLegacyClass(*member) && made.count(member) == 0 &&
            !IsMarkedReplacement(*member)) {
            return false;
        }
    }
    for (int i = 0; i < scene.GetMemberCount(); ++i) {
        const KVyxObject* member = scene.GetMember(i);
        if (member == nullptr || !IsOfLegacyClass(*member))
            continue;
        // An object of the scene that refers to one in this document still counts as convertible;
        // a reference into another document does not.
        const KVyxObject* referenced = member->GetReferenceTo();
        if (referenced != nullptr && referenced->GetDocument() == &document)
            return false;
        // Of the scene's own objects only these two material classes count. A light that refers to
        // nothing, for example, does not make the answer false.
        if (member->Is(KVyxSurfacePhong::ClassId) || member->Is(KVyxSurfaceLambert::ClassId))
            return false;
    }
    return true;
}

LibraryDocumentRun::LibraryDocumentRun(KVyxDocument* document) : mDocument(document) {
    if (document == nullptr)
        return;
    // Copied before anything is removed, because this is the order `Finish` restores.
    mMembers = SourcesOf(*document);
    for (KVyxObject* member : mMembers) {
        if (member != nullptr && IsMarkedReplacement(*member))
            mHidden.push_back(member);
    }
    // The destinations are read before the removal, which takes the document out of them.
    // `mDestinations[i]` belongs to `mHidden[i]`, and `Finish` pairs them by index.
    for (KVyxObject* hidden : mHidden) {
        mDestinations.push_back(DestinationsOf(*hidden));
        document->RemoveMember(hidden);
    }
    // The objects left may be destroyed (replaced) while the hidden ones are out, and a new
    // object may then take the address of one of them: each is followed by a plain object that
    // refers to it, whose reference ends with it, so that no address outlives its object here.
    KVyxSdkManager* manager = document->GetVyxSdkManager();
    for (KVyxObject* member : mMembers) {
        if (member == nullptr || IsHidden(member))
            continue;
        KVyxObject* follower = manager != nullptr ? manager->CreateClass(KVyxObject::ClassId,
                                                                         "member follower")
                                                  : nullptr;
        if (follower != nullptr)
            follower->SetReferenceTo(member);
        // A null follower is stored as well, to keep the positions in step with the members.
        // `Finish` then counts that member as replaced instead of using an address it cannot
        // confirm.
        mFollowers.push_back(follower);
    }
}

// Puts the hidden objects back on an early exit too, so the document must outlive this object.
LibraryDocumentRun::~LibraryDocumentRun() { Finish(); }

void LibraryDocumentRun::Finish() {
    if (mFinished || mDocument == nullptr)
        return;
    mFinished = true;
    // The objects of the document before, as far as they still live.
    std::vector<KVyxObject*> earlier;
    // Index into `mFollowers`, which has no entry for null or hidden members. With members A, H, B
    // and H hidden, the followers are those of A and B, so B is looked up at 1.
    std::size_t follower = 0;
    for (KVyxObject* member : mMembers) {
        if (member == nullptr)
            continue;
        if (IsHidden(member)) {
            earlier.push_back(member);
            continue;
        }
        // The member's own pointer may be dead by now, so the follower is asked instead; no
        // reference means that the member was destroyed.
        KVyxObject* followed = nullptr;
        if (follower < mFollowers.size() && mFollowers[follower] != nullptr)
            followed = mFollowers[follower]->GetReferenceTo();
        ++follower;
        if (followed != nullptr) {
            earlier.push_back(followed);
        } else {
            mAnyReplaced = true;
        }
    }
    for (KVyxObject* object : mFollowers) {
        if (object != nullptr)
            object->Destroy(false, false);
    }
    mFollowers.clear();
    // Destroyed members are not in `earlier`, so a new object at the address of one still counts
    // as added.
    const std::unordered_set<KVyxObject*> known(earlier.begin(), earlier.end());
    for (KVyxObject* member : SourcesOf(*mDocument)) {
        if (member != nullptr && known.count(member) == 0)
            mAdded.push_back(member);
    }
    if (mHidden.empty())
        return;
    for (KVyxObject* hidden : mHidden)
        mDocument->AddMember(hidden);
    // Adding the hidden members back does not restore their places. If H, A, B had H hidden and B
    // replaced by N, `earlier` is H, A and the order set is H, A, N.
    mDocument->RootProperty.SetSrcObjectOrder(InEarlierOrder(earlier, SourcesOf(*mDocument)));
    for (std::size_t i = 0; i < mHidden.size(); ++i) {
        mHidden[i]->RootProperty.SetDstObjectOrder(
            InEarlierOrder(mDestinations[i], DestinationsOf(*mHidden[i])));
    }
}

// Compares addresses without following them, so `Finish` can ask about a member that has since
// been destroyed.
bool LibraryDocumentRun::IsHidden(const KVyxObject* object) const {
    for (const KVyxObject* hidden : mHidden) {
        if (hidden == object)
            return true;
    }
    return false;
}

}  // namespace quenasset_tool
