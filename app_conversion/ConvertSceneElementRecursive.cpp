// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app_conversion/DaylightSystemStructure.h"
#include "app_conversion/EarlierConversion.h"
#include "app_conversion/HoldFoundDefinition.h"
#include "app_conversion/PhotometricReaders.h"
#include "assets/IAssetInstance.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxNodeAttribute.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"

namespace quenasset_converters {
namespace {

/// One object on the current path of the walk and how far its sources have been visited.
struct PathFrame {
    /// The object; null once it was destroyed while the walk was below it.
    KVyxObject* object;
    /// Index of the next source object to visit.
    int nextIndex;
    /// The source object being visited below this frame, or null. Only compared, never used.
    const KVyxObject* visitedSource;
};

/// Where an object stands in the walk.
enum class WalkMark : std::uint8_t {
    /// Not met yet, or forgotten after it was destroyed.
    kNone,
    /// On the current path: its sources are being walked.
    kOnPath,
    /// Its sources have been walked.
    kWalked,
};

/// The walk's mark for each object it has entered: an open-addressing table keyed by address,
/// so that marking and looking up an object costs no allocation of its own (the table grows by
/// doubling). A forgotten object keeps its slot with the mark `kNone`, so nothing is ever removed.
class WalkMarks {
public:
    WalkMarks() : mSlots(kInitialCapacity) {}

    /// The mark of `object` (`kNone` when it was never marked).
    WalkMark Get(const KVyxObject* object) const {
        const Slot& slot = mSlots[Find(object)];
        return slot.object == object ? slot.mark : WalkMark::kNone;
    }

    /// Gives `object` the mark `mark`.
    void Set(const KVyxObject* object, WalkMark mark) {
        std::size_t index = Find(object);
        if (mSlots[index].object != object) {
            if ((mUsed + 1) * 2 > mSlots.size()) {
                Grow();
                index = Find(object);
            }
            mSlots[index].object = object;
            ++mUsed;
        }
        mSlots[index].mark = mark;
    }

private:
    struct Slot {
        const KVyxObject* object = nullptr;
        WalkMark mark = WalkMark::kNone;
    };

    static constexpr std::size_t kInitialCapacity = 64;

    /// The slot holding `object`, or the empty slot where it would go.
    std::size_t Find(const KVyxObject* object) const {
        const std::size_t mask = mSlots.size() - 1;
        // Objects are at least 16-byte aligned: the low bits carry nothing.
        std::size_t index =
            static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(object) >> 4) *
                                     UINT64_C(0x9E3779B97F4A7C15) >> 20) &
            mask;
        while (mSlots[index].object != nullptr && mSlots[index].object != object)
            index = (index + 1) & mask;
        return index;
    }

    void Grow() {
        std::vector<Slot> old(mSlots.size() * 2);
        old.swap(mSlots);
        for (const Slot& slot : old) {
            if (slot.object != nullptr)
                mSlots[Find(slot.object)] = slot;
        }
    }

    std::vector<Slot> mSlots;
    std::size_t mUsed = 0;
};

/// Whether an object is an asset instance: a run-time cast. Its answer depends on the object's
/// dynamic type alone, so the few types found not to be asset instances (nodes, meshes, lights)
/// are remembered and an object of one of them is answered without casting again.
class AssetInstanceTest {
public:
    bool operator()(const KVyxObject& object) {
        const std::type_info* type = &typeid(object);
        for (std::size_t index = 0; index < mCount; ++index) {
            if (mOtherTypes[index] == type)
                return false;
        }
        const bool isInstance =
            dynamic_cast<const morvane::platform::assets::IAssetInstance*>(&object) != nullptr;
        if (!isInstance && mCount < kRemembered)
            mOtherTypes[mCount++] = type;
        return isInstance;
    }

private:
    static constexpr std::size_t kRemembered = 8;
    const std::type_info* mOtherTypes[kRemembered] = {};
    std::size_t mCount = 0;
};

}  // namespace

void KVyxDunmoLightConverter::ConvertSceneElementRecursive(KVyxObject* object,
                                                           KVyxScene& scene) const {
    if (object == nullptr)
        return;

    // The walk is depth first in connection order, with its path held here rather than on the
    // call stack, so a graph of any depth is walked.
    std::vector<PathFrame> path;
    // Objects on the current path, and objects whose sources have been walked. An object met
    // again along another path is converted again, but what lies below it is not walked a
    // second time: in a graph where paths fork and join, the number of paths grows exponentially
    // with its depth while the number of objects and connections does not.
    WalkMarks marks;

    // Nodes destroyed with a daylight system may be on the path (in a graph with a cycle):
    // their frames are closed without touching them again.
    auto forgetDestroyed = [&](const DaylightSystemNodes& nodes) {
        const KVyxObject* const destroyed[] = {nodes.firstLight, nodes.secondLight, nodes.middle,
                                               nodes.system};
        for (const KVyxObject* node : destroyed) {
            const WalkMark mark = marks.Get(node);
            if (mark == WalkMark::kNone)
                continue;
            marks.Set(node, WalkMark::kNone);
            if (mark != WalkMark::kOnPath)
                continue;
            for (PathFrame& frame : path) {
                if (frame.object == node)
                    frame.object = nullptr;
            }
        }
    };

    // Targets this walk has given a definition: met again along another path, they are
    // converted again. A target that carries a copy of the definition's implementation made by
    // an earlier conversion is not: converting a converted scene adds nothing to it.
    std::unordered_set<const KVyxObject*> convertedByThisWalk;
    // Whether this walk has run the sun-and-sky step, and whether it found the environment
    // converted by an earlier conversion.
    bool sunAndSkyStepRun = false;
    bool sunAndSkyConvertedEarlier = false;
    AssetInstanceTest isAssetInstance;

    // The definitions this walk has looked up: each is looked up once, as the asset libraries
    // do not change while the walk runs, and held until the walk ends (a definition not found
    // is remembered as well).
    struct FoundDefinition {
        const char* name;
        const char* assetType;
        const KVyxObject* definition;
        DefinitionReference reference;
    };
    std::vector<FoundDefinition> foundDefinitions;
    auto findDefinition = [&](const char* definitionName, const char* assetType) {
        for (const FoundDefinition& found : foundDefinitions) {
            if (found.name == definitionName && found.assetType == assetType)
                return found.definition;
        }
        const KVyxObject* definition = FindAssetByName(definitionName, assetType);
        DefinitionReference reference = HoldFoundDefinition(definition);
        foundDefinitions.push_back(
            FoundDefinition{definitionName, assetType, definition, std::move(reference)});
        return definition;
    };

    // Gives `target` the properties of a light or environment definition, fills their values
    // with `valueStep` and attaches the definition's implementations. Nothing happens when no
    // library has the definition, or when an earlier conversion gave `target` the definition.
    auto attachDefinition = [&](const char* definitionName, const char* assetType,
                                KVyxObject& target, auto&& valueStep) {
        const KVyxObject* definition = findDefinition(definitionName, assetType);
        if (definition == nullptr)
            return;
        if (convertedByThisWalk.count(&target) == 0 &&
            CarriesImplementationCopy(*definition, target)) {
            return;
        }
        convertedByThisWalk.insert(&target);
        CopyCreateAllProperties(*definition, target);
        valueStep();
        CopyAssetImplementation(*definition, target, scene);
    };

    // Converts one object; true when the walk goes on to its source objects.
    auto convertElement = [&](KVyxObject& element) -> bool {
        const bool isLight = element.Is(KVyxLight::ClassId);
        // Asset instances are the library's, and so is everything below them.
        if (isAssetInstance(element))
            return false;

        if (isLight) {
            const KVyxNodeAttribute* attribute = dynamic_cast<const KVyxNodeAttribute*>(&element);
            KVyxObject* node = attribute != nullptr ? attribute->GetNode() : nullptr;
            // The photometric base name of the light, or else of its node: found once, for the
            // test and for the fill.
            const char* baseName = PhotometricBaseNameOf(element);
            KVyxObject* source = &element;
            if (baseName[0] == '\0' && node != nullptr) {
                baseName = PhotometricBaseNameOf(*node);
                source = node;
            }
            if (baseName[0] != '\0') {
                attachDefinition("GenericPhotometricLight", "lightappearance", element,
                                 [&] { TransferPhotometricValues(*source, baseName, element); });
            } else {
                const bool lightIsPortal = IsDunmoDaylightPortal(element);
                if (lightIsPortal || (node != nullptr && IsDunmoDaylightPortal(*node))) {
                    const KVyxObject& source = lightIsPortal ? element : *node;
                    attachDefinition("DaylightPortal", "lightappearance", element,
                                     [&] { CopyDaylightPortalPropertyValues(source, element); });
                }
            }
        }

        if (!IsDunmoDaylightSystem(element))
            return true;
        if (!isLight && !sunAndSkyConvertedEarlier) {
            sunAndSkyConvertedEarlier = !ConvertDaylightSystemToSunAndSky(scene, !sunAndSkyStepRun);
            sunAndSkyStepRun = true;
        }
        // Whether or not it is removed, nothing below a daylight system is visited.
        DaylightSystemNodes nodes;
        const bool removable = FindRemovableDaylightSystem(&element, nodes);
        DeleteDaylightSystem(&element);
        if (removable)
            forgetDestroyed(nodes);
        return false;
    };

    auto enter = [&](KVyxObject* element) {
        if (!convertElement(*element))
            return;
        // An object without sources (once converted) has nothing below it to walk: it takes no
        // mark, so the marks are those of the objects the walk goes down through (in a scene,
        // far fewer than its meshes and other leaves). Met again later, it is treated the same
        // way, and walked should it have gained sources by then.
        if (element->RootProperty.GetSrcObjectCount() == 0)
            return;
        if (marks.Get(element) == WalkMark::kNone) {
            marks.Set(element, WalkMark::kOnPath);
            path.push_back(PathFrame{element, 0, nullptr});
        }
    };

    enter(object);
    while (!path.empty()) {
        PathFrame& frame = path.back();
        if (frame.object == nullptr) {
            path.pop_back();
            continue;
        }
        KVyxObject& current = *frame.object;

        // The count is re-read every round: sources connected during the walk are visited too.
        const int sourceCount = current.RootProperty.GetSrcObjectCount();

        // Step past the source just visited. When its visit removed it from the list (a
        // daylight system destroys itself), the next source has moved into its place and is
        // visited next instead of being skipped.
        if (frame.visitedSource != nullptr) {
            if (frame.nextIndex < sourceCount &&
                current.RootProperty.GetSrcObject(frame.nextIndex) == frame.visitedSource) {
                ++frame.nextIndex;
            }
            frame.visitedSource = nullptr;
        }

        if (frame.nextIndex >= sourceCount) {
            marks.Set(frame.object, WalkMark::kWalked);
            path.pop_back();
            continue;
        }
        KVyxObject* source = current.RootProperty.GetSrcObject(frame.nextIndex);
        // An object already on the current path is not entered again: a cycle ends here.
        if (source == nullptr || marks.Get(source) == WalkMark::kOnPath) {
            ++frame.nextIndex;
            continue;
        }
        frame.visitedSource = source;
        enter(source);  // may grow `path`: `frame` is not used past this point
    }
}

}  // namespace quenasset_converters
