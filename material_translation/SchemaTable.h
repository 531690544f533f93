// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The schema table: which translation function serves which material schema.
/// Module-internal.

#include "quenasset_converters/GenericMaterialTranslator.h"

#include <cstddef>

namespace quenasset_converters {
namespace detail {

/// One row of the schema table: a schema name and the function that translates its instances.
struct SchemaTableRow {
    /// Zero-terminated schema name; null in the closing row.
    const char* schemaName;
    /// The translation function; null in the closing row, which ends the table.
    TranslationFunction function;
};

/// Number of rows of the schema table, the closing row {null, null} included.
constexpr std::size_t kSchemaTableRowCount = 18;

/// The seventeen schema rows in their fixed order, followed by the closing row {null, null}.
extern const SchemaTableRow kSchemaTable[kSchemaTableRowCount];

/// The function of the first row whose name equals `schemaName` byte by byte (case-sensitive,
/// length included), or null when no row does or `schemaName` is null. The walk ends at the
/// first row whose function is null.
TranslationFunction FindTranslationFunction(const char* schemaName);

}  // namespace detail
}  // namespace quenasset_converters
