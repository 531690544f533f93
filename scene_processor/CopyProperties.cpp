// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "scene_processor/StandardMaterial.h"
#include "scene_processor/TexturePropertyNameMap.h"
#include "vyx/vyxDistance.h"
#include "vyx/vyxLists.h"

#include <cstddef>
#include <string_view>
#include <utility>

namespace quenasset_converters {

namespace {

using morvane::platform::core::string::UTF8String;

// Legacy bitmap texture kinds; properties named after one of them now carry this prefix.
constexpr const char* kLegacyBitmapTokens[] = {"bitmap", "bumpmap", "colormap", "decalbumpmap",
                                               "decalmap"};
// What every one of those tokens holds: a name without it holds none of them.
constexpr const char* kLegacyBitmapTokenCommonPart = "map";

constexpr bool Holds(const char* text, const char* part) {
    for (; *text != '\0'; ++text) {
        std::size_t i = 0;
        while (part[i] != '\0' && text[i] == part[i]) ++i;
        if (part[i] == '\0') return true;
    }
    return false;
}
constexpr bool EveryTokenHoldsTheCommonPart() {
    for (const char* token : kLegacyBitmapTokens) {
        if (!Holds(token, kLegacyBitmapTokenCommonPart)) return false;
    }
    return true;
}
static_assert(EveryTokenHoldsTheCommonPart(), "a name is looked at for the tokens only when it "
                                              "holds what they all hold");
constexpr const char* kUnifiedBitmapPrefix = "unifiedbitmap_";

// The legacy bitmap's one real-world scale is split into an X and a Y scale.
constexpr const char* kLegacyRealWorldScale = "unifiedbitmap_RealWorldScale";
constexpr std::pair<const char*, const char*> kRealWorldScaleTargets[] = {
    {"unifiedbitmap_RealWorldScaleX", "texture_RealWorldScaleX"},
    {"unifiedbitmap_RealWorldScaleY", "texture_RealWorldScaleY"},
};

// Metallic paint properties that go by other names now.
constexpr std::pair<const char*, const char*> kMetallicPaintNames[] = {
    {"metallicpaint_color", "metallicpaint_base_color"},
    {"metallicpaint_type", "metallicpaint_topcoat"},
    {"metallicpaint_flake_enable", "metallicpaint_flecks"},
    {"metallicpaint_flake_color", "metallicpaint_flecks_color"},
};

// Standard materials give only their diffuse colour.
constexpr const char* kStandardDiffuse = "Diffuse";
constexpr const char* kGenericDiffuse = "generic_diffuse";

// Legacy URIs into the old material folders are not carried over.
constexpr const char* kLegacyMaterialsMarker = "Materials";

// Gives the legacy property name the prefix of the current bitmap texture.
void RenameLegacyBitmapProperty(KString& name, const KString& texturePrefix) {
    if (!texturePrefix.IsEmpty()) {
        name.FindAndReplace((texturePrefix + "_").Buffer(), kUnifiedBitmapPrefix, 0);
        return;
    }
    if (name.Find(kLegacyBitmapTokenCommonPart, 0) == -1)
        return;
    for (const char* token : kLegacyBitmapTokens) {
        if (name.Find(token, 0) != -1) {
            // Everything up to and including the first underscore (nothing when there is none).
            const KString familyPrefix = name.Left(name.Find('_', 0) + 1);
            name.FindAndReplace(familyPrefix.Buffer(), kUnifiedBitmapPrefix, 0);
            return;
        }
    }
}

// Sets both real-world scales of the new object to the legacy distance; returns the Y target.
KVyxProperty CopyRealWorldScale(KVyxObject& newObject, const KVyxProperty& source) {
    KVyxProperty target;
    for (const auto& names : kRealWorldScaleTargets) {
        target = newObject.FindPropertyHierarchical(names.first, false);
        if (!target.IsValid()) {
            target = newObject.FindPropertyHierarchical(names.second, false);
        }
        // A legacy value that cannot be read as a distance leaves the new scale as it is,
        // rather than writing a zero length over it.
        vyxDistance distance;
        if (target.IsValid() && source.Get(&distance, eVyxDistance)) {
            target.Set(&distance, eVyxDistance, true);
        }
    }
    return target;
}

const char* CurrentMetallicPaintName(const KString& name) {
    for (const auto& names : kMetallicPaintNames) {
        if (name.Compare(names.first) == 0) {
            return names.second;
        }
    }
    return nullptr;
}

// The new object's property for `name`: the same name, or else its current texture name.
KVyxProperty FindGeneralTarget(const KVyxObject& newObject, const KString& name) {
    KVyxProperty target = newObject.FindPropertyHierarchical(name.Buffer(), false);
    if (!target.IsValid()) {
        UTF8String currentName;
        if (FindTexturePropertyName(std::string_view(name.Buffer()), currentName)) {
            target = newObject.FindPropertyHierarchical(currentName.value(), false);
        }
    }
    return target;
}

// Copies the value when it differs, converting a float to a double and a string to a one-string
// list. References and URIs are left to the caller. `targetType` is the target's data type
// (invalid for an invalid target).
void CopyGeneralValue(KVyxProperty& target, const KVyxDataType& targetType,
                      const KVyxProperty& source) {
    const bool copyable =
        targetType.IsValid() && targetType != DTReference && targetType.GetType() != eVyxURI;
    if (!copyable || target.CompareValue(source)) {
        return;
    }
    const KVyxDataType sourceType = source.GetPropertyDataType();
    if (sourceType == DTFloat) {
        double value = 0.0;
        source.Get(&value, eVyxDouble);
        target.Set(&value, eVyxDouble, true);
    } else if (sourceType.GetType() == eVyxString && targetType.GetType() == eVyxStringList) {
        KString text;
        source.Get(&text, eVyxString);
        vyxStringList list;
        list.Add(text);
        target.Set(&list, eVyxStringList, true);
    } else {
        target.CopyValue(source);
    }
}

void CopyUriValue(KVyxProperty& target, const KVyxDataType& targetType,
                  const KVyxProperty& source) {
    if (targetType.GetType() != eVyxURI) {
        return;
    }
    KString text;
    source.Get(&text, eVyxString);
    if (text.Find(kLegacyMaterialsMarker, 0) == -1 && !target.CompareValue(source)) {
        target.CopyValue(source);
    }
}

// The objects feeding the legacy property feed the target too, replacing a same-named one. The
// legacy property keeps its own connections; they go with the legacy object.
void ReattachConnectedObjects(KVyxProperty& target, const KVyxProperty& source) {
    for (int index = 0; index < source.GetSrcObjectCount(); ++index) {
        if (KVyxObject* object = source.GetSrcObject(index)) {
            if (KVyxObject* sameName = target.FindSrcObject(object->GetName(), 0)) {
                target.DisconnectSrcObject(sameName);
            }
            target.ConnectSrcObject(object, 0);
        }
    }
    for (int index = 0; index < source.GetDstObjectCount(); ++index) {
        if (KVyxObject* object = source.GetDstObject(index)) {
            if (KVyxObject* sameName = target.FindDstObject(object->GetName(), 0)) {
                target.DisconnectDstObject(sameName);
            }
            target.ConnectDstObject(object, 0);
        }
    }
}

// `name` is room for the property's name, kept from one property to the next.
void CopyProperty(KVyxObject& newObject, const KVyxProperty& source, const KString& texturePrefix,
                  bool isMetallicPaint, KString& name) {
    source.GetHierarchicalName(name);
    KVyxProperty target;

    RenameLegacyBitmapProperty(name, texturePrefix);

    bool isGeneralTarget = false;
    if (name.Compare(kLegacyRealWorldScale) == 0) {
        target = CopyRealWorldScale(newObject, source);
    } else if (const char* currentName =
                   isMetallicPaint ? CurrentMetallicPaintName(name) : nullptr) {
        target = newObject.FindPropertyHierarchical(currentName, false);
        if (target.IsValid() && !target.CompareValue(source)) {
            target.CopyValue(source);
        }
    } else {
        target = FindGeneralTarget(newObject, name);
        isGeneralTarget = true;
    }
    // Writing a value leaves the target's data type as it is: asked once for both steps.
    const KVyxDataType targetType = target.GetPropertyDataType();
    if (isGeneralTarget) {
        CopyGeneralValue(target, targetType, source);
    }

    CopyUriValue(target, targetType, source);
    ReattachConnectedObjects(target, source);
}

}  // namespace

void KVyxSceneProcessor::CopyProperties(KVyxObject* newObject, KVyxObject* legacyObject,
                                        KString texturePrefix, bool isMetallicPaint) {
    if (newObject == nullptr || legacyObject == nullptr) {
        return;
    }

    newObject->SetName(legacyObject->GetName());

    // A standard material gives its diffuse colour only.
    if (includeStandardMaterials && IsStandardMaterial(*legacyObject)) {
        const KVyxProperty diffuse = legacyObject->FindProperty(kStandardDiffuse, true);
        if (diffuse.IsValid()) {
            KVyxProperty genericDiffuse = newObject->FindProperty(kGenericDiffuse, true);
            if (genericDiffuse.IsValid()) {
                genericDiffuse.CopyValue(diffuse);
            }
        }
        return;
    }

    KVyxProperty root = newObject->RootProperty;
    root.BeginCreateOrFindProperty();
    // The thread's one text for the names keeps its room from one object to the next.
    thread_local KString name;
    KVyxProperty source = legacyObject->GetFirstProperty();
    while (source.IsValid()) {
        KVyxProperty next = legacyObject->GetNextProperty(source);
        CopyProperty(*newObject, source, texturePrefix, isMetallicPaint, name);
        source = std::move(next);
    }
    root.EndCreateOrFindProperty();
}

}  // namespace quenasset_converters
