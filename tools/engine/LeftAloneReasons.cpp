// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/LeftAloneReasons.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "assets/IAssetDefinition.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IAssetLibrary.h"
#include "platform/UTF8String.h"
#include "tools/engine/LegacyLibrary.h"
#include "vyx/KVyxDocument.h"
#include "vyx/KVyxDocumentInfo.h"
#include "vyx/KVyxExposureControl.h"
#include "vyx/KVyxImplementation.h"
#include "vyx/KVyxLibrary.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxNodeAttribute.h"
#include "vyx/KVyxScene.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/KVyxSurfaceLambert.h"
#include "vyx/KVyxSurfacePhong.h"
#include "vyx/vyxURI.h"

namespace quenasset_tool {

namespace {

using morvane::platform::assets::IAssetDefinition;
using morvane::platform::assets::IAssetDefinitionList;
using morvane::platform::assets::IAssetLibrary;
using morvane::platform::core::string::UTF8String;

// In this file the name only goes into the texts of reasons; the document itself is found by
// `FindLegacyLibraryDocument`.
constexpr const char* kLibraryDocumentName = kLegacyLibraryName;
namespace code = reason_code;

Reason NotLegacy() { return Reason{code::kNotLegacyClass, "not a legacy class"}; }
Reason NotModellingLight() {
    return Reason{code::kNotModellingLight, "not a light of the modelling application"};
}
// Shared by the daylight system and light branches of `ExplainLightConversion`, so both report the
// same code and text.
Reason Unreachable() {
    return Reason{code::kUnreachable, "not reachable from the scene's root node"};
}
// Serves as the early answer of both explain functions, which give it to every object and also
// keep it as a note.
Reason NoScene() { return Reason{code::kNoScene, "no scene to convert"}; }

// Legacy bitmap textures are looked up as the one "UnifiedBitmap" definition.
constexpr const char* kLegacyBitmapNames[] = {"Bitmap", "Bumpmap", "Colormap", "Decalbumpmap",
                                              "Decalmap"};

// The markers of a photometric light's parameter block.
constexpr const char* kPhotometricMarkers[] = {"Dunmo|TPointParameters",  "Dunmo|FPointParameters",
                                               "Dunmo|TLinearParameters", "Dunmo|FLinearParameters",
                                               "Dunmo|TAreaParameters",   "Dunmo|FAreaParameters"};
// The three properties that identify a daylight portal.
constexpr const char* kPortalMarkers[] = {"Dunmo|ClassIDa", "Dunmo|ClassIDb", "Dunmo|SuperClassID"};

bool IsStandardMaterial(const KVyxObject& object) {
    return object.Is(KVyxSurfacePhong::ClassId) || object.Is(KVyxSurfaceLambert::ClassId);
}

// The list is tested before it is handed back, because it must not be read after
// `releaseDefinitions`. Both a null list and an empty one count as no definition.
bool HasDefinition(const IAssetLibrary& library, const char* name) {
    IAssetDefinitionList* list = library.findDefinitions(UTF8String(name));
    const bool found = list != nullptr && !list->isEmpty();
    library.releaseDefinitions(list);
    return found;
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

// A null `object` simply has none of the properties, so callers can pass the node of a light that
// has no node without testing it first. One valid property out of `names` is enough.
bool HasAnyProperty(const KVyxObject* object, const char* const* names, std::size_t count) {
    if (object == nullptr)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (object->FindPropertyHierarchical(names[i], true).IsValid())
            return true;
    }
    return false;
}

// Takes the length from the array type, so adding a marker to one of the tables above needs no
// change at the calls.
template <std::size_t N>
bool HasAnyProperty(const KVyxObject* object, const char* const (&names)[N]) {
    return HasAnyProperty(object, names, N);
}

// The name alone decides, whatever the object's class: "Compass001" is lowered to "compass001",
// contains "compass" and so counts. Both the walk and the per-object loop use this test, which
// keeps them agreed on where a system begins.
bool IsDaylightSystem(const KVyxObject& object) {
    const std::string name = KString(object.GetName()).Lower().String();
    return name.find("compass") != std::string::npos;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return KString(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

// True when an asset library registered with `manager` has a definition named `name` (ASCII
// case ignored) among those of `assetType`, as the light conversion looks them up.
bool ManagerHasDefinition(const KVyxSdkManager& manager, const char* name, const char* assetType) {
    // Every document of the manager is tried, and those that are not asset libraries drop out at
    // the cast. The first library holding the name ends the search.
    for (int i = 0; i < manager.GetDocumentCount(); ++i) {
        const IAssetLibrary* library = dynamic_cast<const IAssetLibrary*>(manager.GetDocument(i));
        if (library == nullptr)
            continue;
        IAssetDefinitionList* list = library->findDefinitionsOfType(UTF8String(assetType));
        // Kept in a variable rather than returned from inside the loop, so that the list is
        // released on every path before the function leaves.
        bool found = false;
        while (list != nullptr && list->hasNext()) {
            const IAssetDefinition* definition = list->next();
            if (definition == nullptr)
                continue;
            UTF8String definitionName;
            definition->getName(definitionName);
            // Each definition taken from the list is released here, on a match as well. The name
            // has to be fetched before this, as the definition is not touched afterwards.
            definition->release();
            if (EqualNoCase(definitionName.string(), name)) {
                found = true;
                break;
            }
        }
        library->releaseDefinitions(list);
        if (found)
            return true;
    }
    return false;
}

// True when `object` carries a copy of an implementation of the definition `name` (ASCII case
// ignored): an earlier conversion gave it that definition.
bool CarriesCopyOfDefinition(const KVyxObject& object, const char* name) {
    // Follows two links: from the object's implementation to the object that implementation refers
    // to, then through that one's destination objects until one is an asset definition with the
    // wanted name. An implementation that refers to nothing is passed over by the inner loop's
    // null test.
    for (int i = 0; i < object.GetImplementationCount(); ++i) {
        const KVyxImplementation* implementation = object.GetImplementation(i);
        const KVyxObject* copied =
            implementation != nullptr ? implementation->GetReferenceTo() : nullptr;
        for (int d = 0; copied != nullptr && d < copied->GetDstObjectCount(); ++d) {
            const auto* definition = dynamic_cast<const IAssetDefinition*>(copied->GetDstObject(d));
            if (definition == nullptr)
                continue;
            UTF8String definitionName;
            definition->getName(definitionName);
            if (EqualNoCase(definitionName.string(), name))
                return true;
        }
    }
    return false;
}

// With ("SunAndSky", "environment") the text is: no definition "SunAndSky" of asset type
// "environment" in the library. A null `assetType` drops the middle part, which suits material
// replacement, where the lookup is by name alone. The code set here is the one
// `LeftForWantOfDefinition` tests for.
Reason MissingDefinition(const char* name, const char* assetType) {
    std::string reason = "no definition " + Quoted(name);
    if (assetType != nullptr)
        reason += " of asset type " + Quoted(assetType);
    return Reason{code::kNoDefinition, reason + " in the library"};
}

// Objects the light conversion visits: from the root node along source objects, not into asset
// instances and not below daylight systems. What lies below a daylight system is recorded with
// the system's name in `belowDaylightSystem`.
std::unordered_set<const KVyxObject*> LightWalk(
    const KVyxScene& scene, const SceneSnapshot& before,
    std::unordered_map<const KVyxObject*, std::string>& belowDaylightSystem) {
    std::unordered_set<const KVyxObject*> reached;
    const KVyxNode* root = scene.GetRootNode();
    // Without a root nothing is reached, so the caller reports the daylight systems and the
    // unconverted photometric and portal lights as unreachable.
    if (root == nullptr)
        return reached;
    // An object the snapshot does not know has a negative index and counts as not external, so the
    // walk still goes through it.
    const auto isExternal = [&](const KVyxObject* object) {
        const std::int64_t index = before.IndexOf(object);
        return index >= 0 && before.objects[static_cast<std::size_t>(index)].external;
    };
    std::vector<const KVyxObject*> pending{root};
    // Objects are marked when they are queued, not when they are taken off the stack. Each is
    // therefore queued at most once, and a cycle of connections cannot keep the walk going.
    reached.insert(root);
    while (!pending.empty()) {
        const KVyxObject* object = pending.back();
        pending.pop_back();
        // The system itself stays in `reached`, since the conversion does visit it, but its
        // sources are not queued. A second walk only records them, so that their reason can name
        // the system.
        if (IsDaylightSystem(*object)) {
            std::vector<const KVyxObject*> below{object};
            while (!below.empty()) {
                const KVyxObject* current = below.back();
                below.pop_back();
                for (int i = 0; i < current->GetSrcObjectCount(); ++i) {
                    const KVyxObject* source = current->GetSrcObject(i);
                    // Objects already reached by another route are left out, and those already
                    // recorded stop cycles within this inner walk. An object recorded here may
                    // still be reached later from elsewhere, so the map alone does not prove that
                    // it is out of reach.
                    if (source == nullptr || isExternal(source) || reached.count(source) != 0 ||
                        belowDaylightSystem.count(source) != 0) {
                        continue;
                    }
                    // The name is that of the system where the inner walk began, also for objects
                    // several levels down. If two systems share a source, the one walked first
                    // keeps it.
                    belowDaylightSystem.emplace(source, object->GetName());
                    below.push_back(source);
                }
            }
            continue;
        }
        for (int i = 0; i < object->GetSrcObjectCount(); ++i) {
            const KVyxObject* source = object->GetSrcObject(i);
            if (source == nullptr || reached.count(source) != 0 || isExternal(source))
                continue;
            reached.insert(source);
            pending.push_back(source);
        }
    }
    return reached;
}

}  // namespace

// Rules out the whole scene first, then takes each object through the tests in a fixed order:
// legacy class, where its lookup name comes from, earlier replacement, and last whether the
// library has a definition. The first test that fails gives the reason. An object that passes them
// all keeps an empty reason, and `subject` is true only for objects that got as far as the
// definition lookup.
LeftAloneReasons ExplainMaterialReplacement(const SceneSnapshot& before, const KVyxScene* scene,
                                            const IAssetLibrary* library,
                                            bool includeStandardMaterials) {
    LeftAloneReasons reasons;
    const std::size_t count = before.objects.size();
    reasons.subject.assign(count, false);
    // Ends the function early with one note and the same reason for each object. `subject` stays
    // false throughout, as no object was examined.
    const auto everyObject = [&](const Reason& reason) {
        reasons.notes.push_back(reason);
        reasons.byObject.assign(count, reason);
        return reasons;
    };
    if (scene == nullptr)
        return everyObject(NoScene());
    if (library == nullptr)
        return everyObject(Reason{code::kNoAssetLibrary, "no asset library"});
    // The scene must be known not to be null by now. The document found here is used below for
    // membership tests and compared with the document of each referenced object.
    const KVyxDocument* libraryDocument = FindLegacyLibraryDocument(scene);
    if (libraryDocument == nullptr) {
        return everyObject(Reason{code::kNoLibraryDocument, "the scene refers to no " +
                                                                Quoted(kLibraryDocumentName) +
                                                                " document"});
    }
    if (IsBaseAssetLibrary(*libraryDocument)) {
        return everyObject(Reason{code::kBaseLibrary,
                                  "the scene's " + Quoted(kLibraryDocumentName) +
                                      " document is the base asset library " +
                                      Quoted(kBaseLibraryFileName)});
    }

    // Starts every object with an empty reason, which is what external objects and objects no
    // longer alive keep.
    reasons.byObject.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ObjectSnapshot& record = before.objects[i];
        // `record.object` is dereferenced just below, so objects that are no longer alive have to
        // be passed over first.
        if (record.external || !record.IsAlive())
            continue;
        const KVyxObject& object = *record.object;
        // Tested before membership, so an object of another class gets this reason even when it
        // belongs to the library document.
        if (!IsOfLegacyClass(object)) {
            reasons.byObject[i] = NotLegacy();
            continue;
        }
        // The name the replacement is looked up by: a library object's own, a scene object's
        // library object's, or a standard material's own.
        std::string lookupName;
        bool candidate = false;
        const bool inLibrary = libraryDocument->IsMember(&object);
        const bool inScene = scene->IsMember(&object);
        const KVyxObject* referenced = object.GetReferenceTo();
        // The order decides which name wins. A scene object made from a library object is looked
        // up by the library object's name, even if it is also a standard material; only a standard
        // material without such a reference uses its own name, and only when
        // `includeStandardMaterials` is set.
        if (inLibrary) {
            lookupName = object.GetName();
            candidate = true;
        } else if (inScene && referenced != nullptr &&
                   referenced->GetDocument() == libraryDocument) {
            lookupName = referenced->GetName();
            candidate = true;
        } else if (inScene && includeStandardMaterials && IsStandardMaterial(object)) {
            lookupName = object.GetName();
            candidate = true;
        }
        if (!candidate) {
            // Picks the closest explanation for an object with no lookup name: outside the scene
            // altogether, a standard material that the option would have included, or a scene
            // object that does not come from the library document.
            if (!inScene) {
                reasons.byObject[i] = Reason{code::kNotSceneMember,
                                             "not a member of the scene or of its " +
                                                 Quoted(kLibraryDocumentName) + " document"};
            } else if (IsStandardMaterial(object)) {
                reasons.byObject[i] =
                    Reason{code::kStandardMaterial,
                           "a standard material of the scene's own (see --standard-materials)"};
            } else {
                reasons.byObject[i] = Reason{
                    code::kNotFromLibrary, "not made from a " + Quoted(kLibraryDocumentName) + " object"};
            }
            continue;
        }
        // Leaves before `subject` is set, so a replacement made earlier is not counted among the
        // objects this conversion is about.
        if (inLibrary && IsMarkedReplacement(object)) {
            reasons.byObject[i] = Reason{code::kReplacedEarlier, "replaced by an earlier upgrade"};
            continue;
        }
        reasons.subject[i] = true;
        // "Bumpmap" is looked up as "UnifiedBitmap", for example. The comparison is exact and
        // respects case, so "bumpmap" would keep its own name.
        for (const char* bitmapName : kLegacyBitmapNames) {
            if (lookupName == bitmapName) {
                lookupName = "UnifiedBitmap";
                break;
            }
        }
        // Makes a difference for a scene object whose library object has no name: its own name is
        // tried instead. In the other cases the lookup name already was the object's own.
        if (lookupName.empty())
            lookupName = object.GetName();
        // A standard material called "Oak" with no "Oak" definition gets no reason as long as the
        // library has "Generic". With the option off, or for another class, the missing "Oak" is
        // reported.
        const bool fallsBackToGeneric = includeStandardMaterials && IsStandardMaterial(object);
        if (!HasDefinition(*library, lookupName.c_str()) &&
            !(fallsBackToGeneric && HasDefinition(*library, "Generic"))) {
            reasons.byObject[i] = MissingDefinition(lookupName.c_str(), nullptr);
        }
    }
    return reasons;
}

// Works out once what the walk reaches and which definitions are registered, then sorts each live
// object by the first kind that fits: exposure control, daylight system, part of such a system,
// other non-light, light. An empty reason with `subject` set means that nothing found here stands
// in the way of converting the object.
LeftAloneReasons ExplainLightConversion(const SceneSnapshot& before, const KVyxScene* scene,
                                        const KVyxSdkManager* manager) {
    LeftAloneReasons reasons;
    const std::size_t count = before.objects.size();
    reasons.subject.assign(count, false);
    reasons.byObject.assign(count, Reason());
    if (scene == nullptr || manager == nullptr) {
        reasons.notes.push_back(NoScene());
        reasons.byObject.assign(count, NoScene());
        return reasons;
    }
    // Only adds a note and goes on: exposure controls are still explained, since their reason does
    // not depend on the walk.
    if (scene->GetRootNode() == nullptr) {
        reasons.notes.push_back(
            Reason{code::kNoRootNode, "the scene has no root node: no light is converted"});
    }
    std::unordered_map<const KVyxObject*, std::string> belowDaylightSystem;
    const auto reached = LightWalk(*scene, before, belowDaylightSystem);
    // Looked up once before the loop, because each call searches the libraries of the manager's
    // documents.
    const bool hasPhotometric =
        ManagerHasDefinition(*manager, "GenericPhotometricLight", "lightappearance");
    const bool hasPortal = ManagerHasDefinition(*manager, "DaylightPortal", "lightappearance");
    const bool hasSunAndSky = ManagerHasDefinition(*manager, "SunAndSky", "environment");

    // First means first in snapshot order among the live, non-external controls of this scene.
    // With controls A in another scene and B and C in this one, in that order, A gets the
    // not-first reason without using up the flag, B is the one read, and C is not the first.
    bool firstExposureSeen = false;
    for (std::size_t i = 0; i < count; ++i) {
        const ObjectSnapshot& record = before.objects[i];
        if (record.external || !record.IsAlive())
            continue;
        const KVyxObject& object = *record.object;
        Reason& reason = reasons.byObject[i];

        if (object.Is(KVyxExposureControl::ClassId)) {
            reasons.subject[i] = true;
            const bool inScene = object.GetScene() == scene;
            if (inScene && !firstExposureSeen) {
                firstExposureSeen = true;
                reason = Reason{code::kExposureControlRead,
                                "an exposure control is read, not changed: its settings go to "
                                "the scene's tone mapper"};
            } else {
                reason = Reason{code::kNotFirstExposureControl,
                                "not the scene's first exposure control"};
            }
            continue;
        }
        // Comes before the light test, so an object named like a daylight system is explained as
        // one and never as a light.
        if (IsDaylightSystem(object)) {
            reasons.subject[i] = true;
            if (reached.count(&object) == 0) {
                reason = Unreachable();
            } else if (!hasSunAndSky) {
                reason = MissingDefinition("SunAndSky", "environment");
            }
            continue;
        }
        const auto system = belowDaylightSystem.find(&object);
        // Both conditions are needed. An object recorded below a system but also reached by a
        // route around it is visited by the conversion, so it goes on to the ordinary light tests.
        if (system != belowDaylightSystem.end() && reached.count(&object) == 0) {
            reasons.subject[i] = true;
            reason = Reason{code::kDaylightSystemPart,
                            "part of the daylight system " + Quoted(system->second) +
                                ", below which the light conversion does not go"};
            continue;
        }
        if (!object.Is(KVyxLight::ClassId)) {
            reason = NotModellingLight();
            continue;
        }
        // The markers may sit on the light or on the node that carries it, so both are searched.
        // If there is no node, its half of the search finds nothing.
        const auto* attribute = dynamic_cast<const KVyxNodeAttribute*>(&object);
        const KVyxObject* node = attribute != nullptr ? attribute->GetNode() : nullptr;
        const bool photometric = HasAnyProperty(&object, kPhotometricMarkers) ||
                                 HasAnyProperty(node, kPhotometricMarkers);
        const bool portal =
            HasAnyProperty(&object, kPortalMarkers) || HasAnyProperty(node, kPortalMarkers);
        if (!photometric && !portal) {
            reason = Reason{code::kNotPhotometricOrPortal,
                            "a light that is neither photometric nor a daylight portal"};
            continue;
        }
        // A light with markers of both kinds is treated as photometric, here and in the definition
        // checks below.
        const char* definition = photometric ? "GenericPhotometricLight" : "DaylightPortal";
        // Such a light keeps `subject` false, so `CombineReasons` leaves it the reason of material
        // replacement instead of this one.
        if (CarriesCopyOfDefinition(object, definition)) {
            reason = Reason{code::kConvertedEarlier,
                            "converted by an earlier conversion: it carries the " +
                                Quoted(definition) + " implementation"};
            continue;
        }
        reasons.subject[i] = true;
        // Being out of reach is reported ahead of a missing definition, because a fuller library
        // would not help such a light. An unreachable photometric light therefore does not count
        // in `LeftForWantOfDefinition`, even if "GenericPhotometricLight" is missing too.
        if (reached.count(&object) == 0) {
            reason = Unreachable();
        } else if (photometric && !hasPhotometric) {
            reason = MissingDefinition("GenericPhotometricLight", "lightappearance");
        } else if (!photometric && !hasPortal) {
            reason = MissingDefinition("DaylightPortal", "lightappearance");
        }
    }
    return reasons;
}

LeftAloneReasons CombineReasons(const LeftAloneReasons& materials, const LeftAloneReasons& lights) {
    // The explicit copy is a temporary, which selects the overload below that takes over its
    // argument. Passing `materials` directly would call this same function again without end.
    return CombineReasons(LeftAloneReasons(materials), lights);
}

// Both arguments must come from the same snapshot, because entries are matched by index alone. The
// result has as many objects as `materials`; reasons of lights beyond that are dropped. The
// caller's `materials` should not be relied on afterwards.
LeftAloneReasons CombineReasons(LeftAloneReasons&& materials, const LeftAloneReasons& lights) {
    LeftAloneReasons combined = std::move(materials);
    const std::size_t count = combined.byObject.size();
    combined.subject.resize(count, false);
    for (std::size_t i = 0; i < count && i < lights.byObject.size(); ++i) {
        // An empty light reason replaces the material one too. If object 3 is a light that can be
        // converted, "not a legacy class" gives way to an empty reason and `subject` becomes true,
        // so the light is not explained by a conversion that was never about it.
        if (i < lights.subject.size() && lights.subject[i]) {
            combined.byObject[i] = lights.byObject[i];
            combined.subject[i] = true;
        }
    }
    combined.notes.insert(combined.notes.end(), lights.notes.begin(), lights.notes.end());
    return combined;
}

bool LeftForWantOfDefinition(const std::string& reasonCode) {
    // Compares the code and not the text, since the text varies with the definition's name and
    // asset type.
    return reasonCode == code::kNoDefinition;
}

// `change.before` is the object's index in the "before" snapshot, the same index the reasons use,
// so `reasons` has to come from that very snapshot. A negative index has no object there and is
// passed over.
void ApplyReasons(const LeftAloneReasons& reasons, SceneDiff& diff) {
    for (ObjectChange& change : diff.changes) {
        if (change.kind != ChangeKind::LeftAlone || change.before < 0)
            continue;
        const auto index = static_cast<std::size_t>(change.before);
        // Reason and subject flag are bounded separately, as the two lists may differ in length. A
        // change beyond the end of one keeps the value it had. Within range an empty reason is
        // written as well, replacing whatever text was there.
        if (index < reasons.byObject.size()) {
            change.reason = reasons.byObject[index].text;
            change.reasonCode = reasons.byObject[index].code;
        }
        if (index < reasons.subject.size())
            change.subject = reasons.subject[index];
    }
}

}  // namespace quenasset_tool
