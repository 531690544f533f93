// SPDX-License-Identifier: Apache-2.0
#include "assets/ReferenceLedger.h"

#include <algorithm>

namespace morvane::platform::assets {

void ReferenceLedger::recordProblem(std::string description)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_problems.push_back(std::move(description));
}

std::vector<std::string> ReferenceLedger::problems() const
{
    // Copies under the lock, so the caller can walk the result while other threads record more
    // problems.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_problems;
}

std::size_t ReferenceLedger::problemCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_problems.size();
}

void ReferenceLedger::clearProblems()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_problems.clear();
}

std::vector<std::string> ReferenceLedger::audit() const
{
    std::vector<std::string> lines;
    std::vector<const LedgerParticipant*> participants;
    {
        // Both lists are copied under the lock and the participants asked after its release: the
        // mutex is not recursive, so a participant that called back into the ledger while it was
        // held would deadlock. A participant must stay alive until an audit that copied it ends.
        std::lock_guard<std::mutex> lock(m_mutex);
        lines = m_problems;
        participants = m_participants;
    }
    for (const LedgerParticipant* participant : participants)
        participant->reportOutstanding(lines);
    return lines;
}

void ReferenceLedger::addParticipant(const LedgerParticipant* participant)
{
    if (participant == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A participant added twice is asked twice; removeParticipant drops both entries.
    m_participants.push_back(participant);
}

void ReferenceLedger::removeParticipant(const LedgerParticipant* participant)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_participants.erase(std::remove(m_participants.begin(), m_participants.end(), participant),
                         m_participants.end());
}

// Concurrent first calls still make one ledger, as the language guarantees.
ReferenceLedger& GetReferenceLedger()
{
    // Never destroyed: libraries that outlive static destruction still find it.
    static ReferenceLedger* const ledger = new ReferenceLedger();
    return *ledger;
}

} // namespace morvane::platform::assets
