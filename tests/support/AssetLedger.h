// SPDX-License-Identifier: Apache-2.0
#pragma once

/// Test helpers for the asset-library reference ledger. Every test that touches an asset library
/// ends with `ExpectLedgerBalanced()` (or derives its fixture from `LedgerCheckedTest`), which is
/// how the tests prove that every reference handed out was given back exactly once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenasset_test_support {

/// Adds a test failure naming each ledger problem recorded so far (releases too many, unknown
/// lists or iterators, libraries destroyed with references out) and each reference that a live
/// library handed out and did not get back. Then forgets the recorded problems, so that the next
/// test starts clean. Returns true when the ledger was balanced.
bool ExpectLedgerBalanced();

/// The problems recorded so far, which are then forgotten: for tests that provoke one on purpose.
std::vector<std::string> TakeLedgerProblems();

/// A fixture whose TearDown ends the test with `ExpectLedgerBalanced()`. Fixtures deriving from
/// it that own libraries destroy them in their own TearDown before calling this one.
class LedgerCheckedTest : public ::testing::Test {
protected:
    void TearDown() override { ExpectLedgerBalanced(); }
};

}  // namespace quenasset_test_support
