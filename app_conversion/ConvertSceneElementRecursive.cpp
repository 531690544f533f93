#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include <unordered_set>
#include <vector>

#include "app_conversion/DaylightSystemStructure.h"
#include "app_conversion/HoldFoundDefinition.h"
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

}  // namespace

void KVyxDunmoLightConverter::ConvertSceneElementRecursive(KVyxObject* object,
                                                           KVyxScene& scene) const {
    if (object == nullptr)
        return;

    // The walk is depth first in connection order, with its path held here rather than on the
    // call stack, so a graph of any depth is walked.
    std::vector<PathFrame> path;
    std::unordered_set<const KVyxObject*> onPath;
    // Objects whose sources have been walked (or are being walked). An object met again along
    // another path is converted again, but what lies below it is not walked a second time: in a
    // graph where paths fork and join, the number of paths grows exponentially with its depth
    // while the number of objects and connections does not.
    std::unordered_set<const KVyxObject*> walked;

    // Nodes destroyed with a daylight system may be on the path (in a graph with a cycle):
    // their frames are closed without touching them again.
    auto forgetDestroyed = [&](const DaylightSystemNodes& nodes) {
        const KVyxObject* const destroyed[] = {nodes.firstLight, nodes.secondLight, nodes.middle,
                                               nodes.system};
        for (const KVyxObject* node : destroyed) {
            walked.erase(node);
            if (onPath.erase(node) == 0)
                continue;
            for (PathFrame& frame : path) {
                if (frame.object == node)
                    frame.object = nullptr;
            }
        }
    };

    // Gives `target` the properties of a light or environment definition, fills their values
    // with `valueStep` and attaches the definition's implementations; the definition is given
    // back afterwards. Nothing happens when no library has the definition.
    auto attachDefinition = [&](const char* definitionName, const char* assetType,
                                KVyxObject& target, auto&& valueStep) {
        const KVyxObject* definition = FindAssetByName(definitionName, assetType);
        if (definition == nullptr)
            return;
        const DefinitionReference definitionReference = HoldFoundDefinition(definition);
        CopyCreateAllProperties(*definition, target);
        valueStep();
        CopyAssetImplementation(*definition, target, scene);
    };

    // Converts one object; true when the walk goes on to its source objects.
    auto convertElement = [&](KVyxObject& element) -> bool {
        const bool isLight = element.Is(KVyxLight::ClassId);
        // Asset instances are the library's, and so is everything below them.
        if (dynamic_cast<const morvane::platform::assets::IAssetInstance*>(&element) != nullptr) {
            return false;
        }

        if (isLight) {
            const KVyxNodeAttribute* attribute = dynamic_cast<const KVyxNodeAttribute*>(&element);
            KVyxObject* node = attribute != nullptr ? attribute->GetNode() : nullptr;
            const bool lightIsPhotometric = IsDunmoPhotometricLight(&element);
            if (lightIsPhotometric || IsDunmoPhotometricLight(node)) {
                KVyxObject* source = lightIsPhotometric ? &element : node;
                attachDefinition("GenericPhotometricLight", "lightappearance", element,
                                 [&] { PhotometricTransferPropertyValues(source, &element); });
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
        if (!isLight)
            ConvertDaylightSystemToSunAndSky(scene);
        // Whether or not it is removed, nothing below a daylight system is visited.
        DaylightSystemNodes nodes;
        const bool removable = FindRemovableDaylightSystem(&element, nodes);
        DeleteDaylightSystem(&element);
        if (removable)
            forgetDestroyed(nodes);
        return false;
    };

    auto enter = [&](KVyxObject* element) {
        if (convertElement(*element) && walked.insert(element).second) {
            path.push_back(PathFrame{element, 0, nullptr});
            onPath.insert(element);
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

        // Step past the source just visited. When its visit removed it from the list (a
        // daylight system destroys itself), the next source has moved into its place and is
        // visited next instead of being skipped.
        if (frame.visitedSource != nullptr) {
            if (frame.nextIndex < current.RootProperty.GetSrcObjectCount() &&
                current.RootProperty.GetSrcObject(frame.nextIndex) == frame.visitedSource) {
                ++frame.nextIndex;
            }
            frame.visitedSource = nullptr;
        }

        // The count is re-read every round: sources connected during the walk are visited too.
        if (frame.nextIndex >= current.RootProperty.GetSrcObjectCount()) {
            onPath.erase(frame.object);
            path.pop_back();
            continue;
        }
        KVyxObject* source = current.RootProperty.GetSrcObject(frame.nextIndex);
        // An object already on the current path is not entered again: a cycle ends here.
        if (source == nullptr || onPath.count(source) != 0) {
            ++frame.nextIndex;
            continue;
        }
        frame.visitedSource = source;
        enter(source);  // may grow `path`: `frame` is not used past this point
    }
}

}  // namespace quenasset_converters
