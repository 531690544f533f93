// SPDX-License-Identifier: Apache-2.0
#include "material_translation/SchemaTable.h"

#include "material_translation/TranslationFunctions.h"

#include <cstring>

namespace quenasset_converters {
namespace detail {

const SchemaTableRow kSchemaTable[kSchemaTableRowCount] = {
    {"Ceramic", &TranslateCeramic},
    {"Concrete", &TranslateConcrete},
    {"Generic", &TranslateGeneric},
    {"Glazing", &TranslateGlazing},
    {"Hardwood", &TranslateHardwood},
    {"MasonryCMU", &TranslateMasonryCMU},
    {"Metal", &TranslateMetal},
    {"MetallicPaint", &TranslateMetallicPaint},
    {"Mirror", &TranslateMirror},
    {"PlasticVinyl", &TranslatePlasticVinyl},
    {"SolidGlass", &TranslateSolidGlass},
    {"Stone", &TranslateStone},
    {"WallPaint", &TranslateWallPaint},
    {"Water", &TranslateWater},
    {"Decal", &TranslateDecal},
    {"DecalAppearance", &TranslateDecalAppearance},
    {"Fabric", &TranslateFabric},
    {nullptr, nullptr},
};

TranslationFunction FindTranslationFunction(const char* schemaName) {
    if (schemaName == nullptr) return nullptr;
    for (const SchemaTableRow* row = kSchemaTable; row->function != nullptr; ++row) {
        // The first bytes tell most rows apart without a call.
        if (row->schemaName != nullptr && row->schemaName[0] == schemaName[0] &&
            std::strcmp(row->schemaName, schemaName) == 0) {
            return row->function;
        }
    }
    return nullptr;
}

}  // namespace detail
}  // namespace quenasset_converters
