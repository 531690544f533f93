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

namespace {

/// The rows of the table by a key of a name's length and its first and last bytes, which tells
/// every schema of the table apart: open addressing, each entry a row index plus one (0: none).
struct RowIndex {
    static constexpr std::size_t kSize = 64;
    unsigned char rows[kSize] = {};

    static std::size_t KeyOf(const char* name, std::size_t length) {
        const auto first = static_cast<unsigned char>(name[0]);
        const auto last = static_cast<unsigned char>(name[length - 1]);
        return (length * 29 + first * 7 + last) & (kSize - 1);
    }

    RowIndex() {
        for (std::size_t row = 0; kSchemaTable[row].function != nullptr; ++row) {
            const char* name = kSchemaTable[row].schemaName;
            if (name == nullptr || *name == '\0') continue;
            std::size_t key = KeyOf(name, std::strlen(name));
            while (rows[key] != 0) key = (key + 1) & (kSize - 1);
            rows[key] = static_cast<unsigned char>(row + 1);
        }
    }
};

static_assert(kSchemaTableRowCount < RowIndex::kSize / 2, "the row index has room to spare");

}  // namespace

TranslationFunction FindTranslationFunction(const char* schemaName) {
    if (schemaName == nullptr || *schemaName == '\0') return nullptr;
    static const RowIndex index;
    // The first row of the name wins, as in the table's order: rows of one name lie in the
    // probe sequence in table order.
    for (std::size_t key = RowIndex::KeyOf(schemaName, std::strlen(schemaName));
         index.rows[key] != 0; key = (key + 1) & (RowIndex::kSize - 1)) {
        const SchemaTableRow& row = kSchemaTable[index.rows[key] - 1];
        if (std::strcmp(row.schemaName, schemaName) == 0) return row.function;
    }
    return nullptr;
}

}  // namespace detail
}  // namespace quenasset_converters
