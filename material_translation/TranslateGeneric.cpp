// SPDX-License-Identifier: Apache-2.0
#include "material_translation/TranslationFunctions.h"

#include "vyx/KString.h"
#include "vyx/KVyxDataType.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxProperty.h"

#include <string>
#include <string_view>

namespace quenasset_converters {
namespace detail {

namespace {

/// Carries the objects connected to the source property `from` over to the destination property
/// `to`: each one is shared (connected to both), not copied, and the copy takes a reference of
/// its own on it. An object of the same name that `to` already holds is disconnected and its
/// reference given back first, so the property never keeps an object it holds no reference on.
void ShareConnections(const KVyxProperty& from, KVyxProperty& to) {
    const int count = from.GetSrcObjectCount();
    for (int index = 0; index < count; ++index) {
        KVyxObject* object = from.GetSrcObject(index);
        if (object == nullptr) continue;
        // Already shared, with its reference (also when another object of the same name comes
        // first among the destination's sources).
        if (to.IsConnectedSrcObject(object)) continue;

        KVyxObject* sameName = to.FindSrcObject(object->GetName(), 0);
        if (sameName != nullptr) {
            if (const auto* held = dynamic_cast<const IAssetInstance*>(sameName)) {
                to.DisconnectSrcObject(sameName);
                held->release();
            }
        }
        if (!to.ConnectSrcObject(object, 0)) continue;
        if (const auto* shared = dynamic_cast<const IAssetInstance*>(object)) shared->addRef();
    }
}

/// `property`'s hierarchical name, written into `path`: a top-level property's is its own name,
/// read without a copy of its own.
const char* HierarchicalName(const KVyxProperty& property, std::string& path) {
    const std::string_view own =
        property.HasParentProperty() ? std::string_view() : property.GetNameView();
    if (!own.empty()) {
        path.assign(own.data(), own.size());
    } else {
        path = property.GetHierarchicalName().String();
    }
    return path.c_str();
}

}  // namespace

IAssetInstance* TranslateGeneric(const IAssetInstance& source, const IAssetLibrary& library) {
    InstanceRef generic = CreateGenericInstance(library);
    if (!generic) return nullptr;

    // Asset instances are scene objects too: the copy goes through the scene view.
    auto* destination = dynamic_cast<KVyxObject*>(generic.get());
    const auto* origin = dynamic_cast<const KVyxObject*>(&source);
    if (destination == nullptr || origin == nullptr) return generic.detach();

    // The names are written into a text kept per thread (no allocation once grown).
    thread_local std::string path;
    KVyxProperty current = origin->GetFirstProperty();
    while (current.IsValid()) {
        const KVyxProperty next = origin->GetNextProperty(current);
        destination->RootProperty.BeginCreateOrFindProperty();

        KVyxProperty target =
            destination->FindPropertyHierarchical(HierarchicalName(current, path), true);
        if (target.IsValid()) {
            // Reference properties carry connections only; equal values are left alone.
            if (target.GetPropertyDataType() != DTReference && !target.CompareValue(current)) {
                target.CopyValue(current);
            }
            ShareConnections(current, target);
        }

        destination->RootProperty.EndCreateOrFindProperty();
        current = next;
    }
    return generic.detach();
}

}  // namespace detail
}  // namespace quenasset_converters
