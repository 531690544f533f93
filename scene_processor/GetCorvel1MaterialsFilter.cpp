// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxSceneProcessor.h"

#include "vyx/KVyxEnvironment.h"
#include "vyx/KVyxLight.h"
#include "vyx/KVyxProceduralGeometry.h"
#include "vyx/KVyxQuery.h"
#include "vyx/KVyxSceneEffect.h"
#include "vyx/KVyxSurfaceMaterial.h"
#include "vyx/KVyxSwatchScene.h"
#include "vyx/KVyxTexture.h"

namespace quenasset_converters {

namespace {

void Unref(const KVyxQuery* query) {
    if (query != nullptr) {
        query->Unref();
    }
}

}  // namespace

KVyxCriteria KVyxSceneProcessor::GetCorvel1MaterialsFilter() {
    constexpr int kUnion = 1;

    // One class test per legacy library class.
    KVyxQuery* sceneEffect = KVyxQueryClassId::Create(KVyxSceneEffect::ClassId);
    KVyxQuery* swatchScene = KVyxQueryClassId::Create(KVyxSwatchScene::ClassId);
    KVyxQuery* texture = KVyxQueryClassId::Create(KVyxTexture::ClassId);
    KVyxQuery* surfaceMaterial = KVyxQueryClassId::Create(KVyxSurfaceMaterial::ClassId);
    KVyxQuery* proceduralGeometry = KVyxQueryClassId::Create(KVyxProceduralGeometry::ClassId);
    KVyxQuery* light = KVyxQueryClassId::Create(KVyxLight::ClassId);
    KVyxQuery* environment = KVyxQueryClassId::Create(KVyxEnvironment::ClassId);

    // Joined left to right: environment or light or procedural geometry or surface material or
    // texture or swatch scene or scene effect. Each union holds its own references on its sides.
    KVyxQuery* environmentOrLight = KVyxQueryOperator::Create(environment, kUnion, light);
    KVyxQuery* withGeometry =
        KVyxQueryOperator::Create(environmentOrLight, kUnion, proceduralGeometry);
    KVyxQuery* withMaterial = KVyxQueryOperator::Create(withGeometry, kUnion, surfaceMaterial);
    KVyxQuery* withTexture = KVyxQueryOperator::Create(withMaterial, kUnion, texture);
    KVyxQuery* withSwatch = KVyxQueryOperator::Create(withTexture, kUnion, swatchScene);
    KVyxQuery* legacyObjects = KVyxQueryOperator::Create(withSwatch, kUnion, sceneEffect);

    KVyxCriteria criteria(legacyObjects);

    // The criteria keeps the last union; every other query is given back here.
    for (const KVyxQuery* query : {sceneEffect, swatchScene, texture, surfaceMaterial,
                                   proceduralGeometry, light, environment}) {
        Unref(query);
    }
    for (const KVyxQuery* query :
         {environmentOrLight, withGeometry, withMaterial, withTexture, withSwatch}) {
        Unref(query);
    }
    return criteria;
}

}  // namespace quenasset_converters
