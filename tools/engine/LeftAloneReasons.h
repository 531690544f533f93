// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Why a conversion leaves objects alone, worked out from the scene before it runs: the report
/// gives these reasons for the objects the conversion did not touch.

#include <string>
#include <vector>

#include "tools/engine/ReasonCodes.h"
#include "tools/engine/SceneDiff.h"
#include "tools/engine/SceneSnapshot.h"

class KVyxScene;
class KVyxSdkManager;

namespace morvane::platform::assets {
class IAssetLibrary;
}

namespace quenasset_tool {

/// Reasons indexed like the objects of the snapshot they were worked out for, and notes about
/// the scene as a whole.
struct LeftAloneReasons {
    /// Why each object would be left alone; empty when no reason is known.
    std::vector<Reason> byObject;
    /// For each object: true when the conversion is about it (a legacy object it would replace,
    /// a light it would convert), false when the reason is only that it is not one.
    std::vector<bool> subject;
    /// About the scene as a whole ("the scene refers to no \"QUENLibrary\" document").
    std::vector<Reason> notes;
};

/// Why material replacement (`KVyxSceneProcessor::Process` on `scene` with `library`) would
/// leave each object of `before` alone: the scene refers to no "QUENLibrary" document, that
/// document is the base asset library, the object is not of a legacy class, it was not made
/// from a "QUENLibrary" object, it is a replacement an earlier upgrade made (it carries the
/// replacement marker), or the library has no definition of the name it is looked up by. Call it
/// before the conversion, while the objects of `before` live. A null scene or
/// library gives one note and the same reason for every object.
LeftAloneReasons ExplainMaterialReplacement(const SceneSnapshot& before, const KVyxScene* scene,
                                            const morvane::platform::assets::IAssetLibrary* library,
                                            bool includeStandardMaterials);

/// Why light and exposure conversion of `scene` would leave each object of `before` alone: not a
/// light of the modelling application, not reachable from the root node, or no library
/// registered with `manager` holds the definition it needs ("GenericPhotometricLight",
/// "DaylightPortal", "SunAndSky"), or an earlier conversion converted it (it carries a copy of its
/// definition's implementation). Call it before the conversion.
LeftAloneReasons ExplainLightConversion(const SceneSnapshot& before, const KVyxScene* scene,
                                        const KVyxSdkManager* manager);

/// The reasons of both conversions run one after the other: for an object that the light
/// conversion is about, its reason; otherwise that of material replacement. Notes of both are
/// kept, materials first.
LeftAloneReasons CombineReasons(const LeftAloneReasons& materials, const LeftAloneReasons& lights);
/// As above, taking over the reasons of material replacement instead of copying them.
LeftAloneReasons CombineReasons(LeftAloneReasons&& materials, const LeftAloneReasons& lights);

/// True when `reasonCode` says the library lacks the definition the object needs
/// ("no-definition"): a fuller library would convert it.
bool LeftForWantOfDefinition(const std::string& reasonCode);

/// Gives every left-alone object of `diff` its reason and subject flag from `reasons` (worked out
/// for the "before" snapshot of the comparison). Entries without a counterpart are left as they
/// are.
void ApplyReasons(const LeftAloneReasons& reasons, SceneDiff& diff);

}  // namespace quenasset_tool
