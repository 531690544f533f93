// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/KVyxDunmoLightConverter.h"

#include "vyx/KVyxBindingTable.h"

namespace quenasset_converters {

void KVyxDunmoLightConverter::AddTableEntry(KVyxBindingTable& table, const char* bindingTableName,
                                            const char* semantic) const {
    KVyxBindingTableEntry& entry = table.KVyxBindingTableBase::AddNewEntry();
    // Destination side: the semantic; source side: the named binding table.
    KVyxSemanticEntryView(&entry, false, true).SetSemantic(semantic);
    KVyxBindingsEntryView(&entry, true, true).SetBindingTableName(bindingTableName);
}

void KVyxDunmoLightConverter::AddPropertyEntry(KVyxBindingTable& table, const char* propertyName,
                                               const char* semantic) const {
    KVyxBindingTableEntry& entry = table.KVyxBindingTableBase::AddNewEntry();
    // Destination side: the semantic; source side: the property.
    KVyxSemanticEntryView(&entry, false, true).SetSemantic(semantic);
    KVyxPropertyEntryView(&entry, true, true).SetProperty(propertyName);
}

}  // namespace quenasset_converters
