// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::platform::assets {

/// Something that holds asset-library references and can tell which of them were handed out and
/// not given back (an asset library).
class QUENASSET_HOST_API LedgerParticipant {
public:
    /// Appends one line per reference handed out and not given back.
    virtual void reportOutstanding(std::vector<std::string>& lines) const = 0;

protected:
    virtual ~LedgerParticipant() = default;
};

/// The reference ledger: every reference an asset library hands out (definition lists,
/// definitions, instances, connected instances, property iterators) is counted on the object it
/// refers to. A release without a reference to give back, or of a list or iterator the library
/// does not know, is never carried out: it is recorded here as a problem. `audit` adds, for every
/// live library, each reference still outstanding; a balanced ledger has neither.
class QUENASSET_HOST_API ReferenceLedger {
public:
    /// Records one problem (a release too many, an unknown list, ...).
    void recordProblem(std::string description);
    /// The problems recorded since the last `clearProblems`.
    std::vector<std::string> problems() const;
    /// Number of problems recorded since the last `clearProblems`.
    std::size_t problemCount() const;
    /// Forgets the recorded problems; outstanding references are not touched.
    void clearProblems();

    /// The recorded problems followed by the outstanding references of every live library;
    /// empty when the ledger is balanced.
    std::vector<std::string> audit() const;
    /// True when `audit` is empty.
    bool isBalanced() const { return audit().empty(); }

    /// Makes `participant` part of every audit until it is removed; null is ignored.
    void addParticipant(const LedgerParticipant* participant);
    /// Removes `participant` from the audits; unknown participants change nothing.
    void removeParticipant(const LedgerParticipant* participant);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_problems;
    std::vector<const LedgerParticipant*> m_participants;
};

/// The process-wide reference ledger that every asset library reports to.
QUENASSET_HOST_API ReferenceLedger& GetReferenceLedger();

} // namespace morvane::platform::assets
