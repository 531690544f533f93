// SPDX-License-Identifier: Apache-2.0
// The sub-commands run in this process, so that the asset-library reference ledger sees every
// reference they take: each is given back.

#include <gtest/gtest.h>

#include <sstream>

#include "support/AssetLedger.h"
#include "tools/engine/Commands.h"

namespace quenasset_tool {
namespace {

TEST(CommandLedger, DemoGivesBackEveryReference) {
    ToolOptions options;
    options.command = "demo";
    options.standardMaterials = true;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommand(options, out, err), kExitSuccess) << err.str();
    EXPECT_NE(out.str().find("summary: "), std::string::npos);
    quenasset_test_support::ExpectLedgerBalanced();
}

TEST(CommandLedger, UnknownCommandIsAUsageError) {
    ToolOptions options;
    options.command = "explode";
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommand(options, out, err), kExitUsage);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(err.str(), "quenasset: unknown command \"explode\"\n");
}

}  // namespace
}  // namespace quenasset_tool

namespace quenasset_tool {
namespace {

// The progress line goes to the error stream, overwritten in place, and is cleared at the end.
TEST(CommandProgress, LineOnTheErrorStreamWhenAsked) {
    ToolOptions options;
    options.command = "demo";
    options.showProgress = true;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommand(options, out, err), kExitSuccess);
    EXPECT_EQ(err.str(), "\r\033[K[1/1] sample_scene.json\r\033[K");
    EXPECT_EQ(out.str().find("[1/1]"), std::string::npos);
    quenasset_test_support::ExpectLedgerBalanced();
}

}  // namespace
}  // namespace quenasset_tool
