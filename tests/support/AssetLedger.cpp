// SPDX-License-Identifier: Apache-2.0
#include "support/AssetLedger.h"

#include "assets/ReferenceLedger.h"

namespace quenasset_test_support {

// Both functions work on one shared ledger: they copy out what it holds, then clear its recorded
// problems, so a problem reported by one call is not reported again by the next.
bool ExpectLedgerBalanced()
{
    auto& ledger = morvane::platform::assets::GetReferenceLedger();
    const std::vector<std::string> lines = ledger.audit();
    // Cleared before the failures are added, because `lines` already holds its own copy of the
    // audit.
    ledger.clearProblems();
    for (const std::string& line : lines)
        ADD_FAILURE() << "reference ledger: " << line;
    return lines.empty();
}

std::vector<std::string> TakeLedgerProblems()
{
    auto& ledger = morvane::platform::assets::GetReferenceLedger();
    std::vector<std::string> problems = ledger.problems();
    ledger.clearProblems();
    return problems;
}

}  // namespace quenasset_test_support
