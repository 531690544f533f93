// SPDX-License-Identifier: Apache-2.0
#include "quenasset_converters/ModuleConverters.h"
#include "tools/engine/ReasonCodes.h"
#include "tools/engine/SceneDiff.h"
#include "tools/engine/SceneSession.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using quenasset_tool::FileReport;
using quenasset_tool::LibrarySource;
using quenasset_tool::ReadFailure;
using quenasset_tool::SceneSession;

// A scene held between calls converts only while its manager can take the module's class: while
// a host's own manager holds it, the conversion fails with a reason instead of running without
// the scene processor, and it runs once the host has let go.
TEST(SceneSessionRegistration, AClassHeldElsewhereFailsTheConversionWithItsReason) {
    ReadFailure failure;
    LibrarySource library;
    ASSERT_TRUE(quenasset_tool::EmbeddedLibrarySource(library, failure)) << failure.message;
    std::unique_ptr<SceneSession> scene = SceneSession::Embedded(failure);
    ASSERT_NE(scene, nullptr) << failure.message;

    std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> host(KVyxSdkManager::Create());
    ASSERT_TRUE(quenasset_converters::Module_ConvertersInit(host.get()));
    FileReport report;
    ASSERT_TRUE(scene->Convert("upgrade", library, false, false, report, failure));
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.errorCode, quenasset_tool::reason_code::kProcessorUnavailable);
    EXPECT_NE(report.error.find("another scene manager"), std::string::npos) << report.error;
    // The host's registration is untouched.
    EXPECT_TRUE(host->FindClass("KVYXSceneProcessor").IsValid());
    ASSERT_TRUE(quenasset_converters::Module_ConvertersRelease(host.get()));

    ASSERT_TRUE(scene->Convert("upgrade", library, false, false, report, failure));
    EXPECT_TRUE(report.ok) << report.error;
    EXPECT_GT(report.diff.Count(quenasset_tool::ChangeKind::Replaced), 0);
}

}  // namespace
