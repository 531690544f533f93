// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include "app_conversion/AsciiCase.h"
#include "app_conversion/DaylightSystemStructure.h"
#include "app_conversion/EarlierConversion.h"
#include "app_conversion/HoldFoundDefinition.h"
#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxNode.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxScene.h"

namespace quenasset_converters {

bool FindRemovableDaylightSystem(KVyxObject* object, DaylightSystemNodes& nodes) {
    nodes = DaylightSystemNodes();
    if (object == nullptr || !object->Is(KVyxNode::ClassId))
        return false;
    KVyxNode* system = static_cast<KVyxNode*>(object);
    if (system->GetChildCount(false) != 1)
        return false;

    KVyxNode* middle = system->GetChild(0);
    if (middle == nullptr)
        return false;
    if (middle->GetNodeAttribute() != nullptr && middle->GetNull() == nullptr)
        return false;
    if (middle->GetChildCount(false) != 2)
        return false;

    KVyxNode* first = middle->GetChild(0);
    KVyxNode* second = middle->GetChild(1);
    if (first == nullptr || second == nullptr)
        return false;
    if (first->GetLight() == nullptr || second->GetLight() == nullptr)
        return false;

    nodes.firstLight = first;
    nodes.secondLight = second;
    nodes.middle = middle;
    nodes.system = system;
    return true;
}

bool KVyxDunmoLightConverter::IsDunmoDaylightSystem(const KVyxObject& object) const {
    // The name lower-cased contains "compass"; compared in place, as this runs for every object
    // the light walk meets.
    return ContainsIgnoringAsciiCase(object.GetName(), "compass");
}

bool KVyxDunmoLightConverter::ConvertDaylightSystemToSunAndSky(
    KVyxScene& scene, bool leaveEarlierConversion) const {
    const KVyxObject* definition = FindAssetByName("SunAndSky", "environment");
    const DefinitionReference definitionReference = HoldFoundDefinition(definition);
    // An environment that an earlier conversion gave the definition is the scene's sun and sky
    // already: no second environment, no second copy of the implementations.
    if (leaveEarlierConversion && definition != nullptr &&
        EnvironmentCarriesImplementationCopy(*definition, scene)) {
        return false;
    }

    // The scene's first environment, or a new one (not connected to the scene) when it has none;
    // chosen whether or not the definition was found.
    KVyxObject* environment = nullptr;
    if (scene.GetSrcObjectCount(KVyxEnvironment::ClassId) > 0) {
        environment = scene.GetSrcObject(KVyxEnvironment::ClassId, 0);
    }
    if (environment == nullptr)
        environment = KVyxEnvironment::Create(&mManager, "Default Sun And Sky");

    if (definition != nullptr && environment != nullptr) {
        CopyCreateAllProperties(*definition, *environment);
        CopyAssetImplementation(*definition, *environment, scene);
    }
    return true;
}

void KVyxDunmoLightConverter::DeleteDaylightSystem(KVyxObject* object) const {
    DaylightSystemNodes nodes;
    if (!FindRemovableDaylightSystem(object, nodes))
        return;

    // Each node is destroyed once, even when a malformed graph lists it twice.
    KVyxObject* const order[] = {nodes.firstLight, nodes.secondLight, nodes.middle, nodes.system};
    for (int index = 0; index < 4; ++index) {
        bool destroyedAlready = false;
        for (int earlier = 0; earlier < index; ++earlier) {
            if (order[earlier] == order[index])
                destroyedAlready = true;
        }
        if (!destroyedAlready)
            order[index]->Destroy(false, false);
    }
}

}  // namespace quenasset_converters
