// SPDX-License-Identifier: Apache-2.0
#include "assets/PathResolver.h"
#include "platform/UTF8String.h"
#include "platform/WideString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using morvane::platform::assets::PathResolver;
using morvane::platform::core::string::UTF8String;
using morvane::platform::core::string::WideString;
namespace fs = std::filesystem;

// Checks how asset references become absolute paths, against a small folder tree made anew for
// each test. The tree has a registered root, `lib`, and a sibling folder, `other`, holding the one
// real file. Tests register folders under an owner, resolve references, and look at both the
// returned flag and the output path.
class PathResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = fs::temp_directory_path() /
               ("quenasset_resolver_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run that ended before TearDown may have left under the same name.
        fs::remove_all(base);
        fs::create_directories(base / "lib" / "Mats");
        fs::create_directories(base / "other");
        std::ofstream(base / "other" / "only_here.png") << "x";
        root = (base / "lib").string();
    }
    void TearDown() override { fs::remove_all(base); }

    fs::path base;
    std::string root;
    // Only the addresses of these two integers matter: they are the keys that roots are added and
    // removed under.
    int owner = 0;
    int secondOwner = 0;
};

TEST_F(PathResolverTest, ResolvesInsideTheRootAndRefusesWhatLeavesIt)
{
    PathResolver resolver;
    // The root goes in with a trailing slash, while the expected paths hold a single one, so the
    // resolver must not double it.
    ASSERT_TRUE(resolver.addRoot(&owner, root + "/"));

    struct Case {
        std::string reference;
        std::string expected; // empty: refused
    };
    // Dots are worked out on the joined text: from `lib`, "Mats/../../lib/x.png" goes to
    // `lib/Mats`, `lib`, `base`, `lib` again and ends at `lib/x.png`, which is inside.
    const Case cases[] = {
        {"Mats/brick.png", root + "/Mats/brick.png"},
        {"./Mats/../Mats/brick.png", root + "/Mats/brick.png"},
        {"Mats//a/../b.png", root + "/Mats/b.png"},
        {"../secret.txt", ""},
        {"Mats/../../secret.txt", ""},
        {"Mats/../../lib/x.png", root + "/x.png"}, // leaves and comes back: the text stays inside
        {"..", ""},
        {".", ""},   // the root folder itself names no file
        {"", ""},
        {root + "/Mats/abs.png", root + "/Mats/abs.png"},
        {root + "/../other/only_here.png", ""},
        {"/etc/passwd", ""},
        {root + "sibling/file.png", ""}, // a folder that merely starts with the root's name
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a refusal that still writes to the output is noticed.
        UTF8String path("unchanged");
        const bool resolved = resolver.resolve(UTF8String(c.reference), path);
        EXPECT_EQ(resolved, !c.expected.empty()) << c.reference;
        EXPECT_EQ(path.string(), c.expected.empty() ? std::string("unchanged") : c.expected)
            << c.reference;
    }
}

TEST_F(PathResolverTest, WideFormResolvesAndLeavesThePathAloneWhenRefused)
{
    PathResolver resolver;
    resolver.addRoot(&owner, root);
    WideString path(L"before");
    EXPECT_FALSE(resolver.resolve(WideString(L"../x.png"), path));
    EXPECT_EQ(path, WideString(L"before"));
    ASSERT_TRUE(resolver.resolve(WideString(L"Mats/\u00e9t\u00e9.png"), path));
    // The expected name is spelled in UTF-8: each U+00E9 of the wide reference is the byte pair C3
    // A9.
    EXPECT_EQ(path, WideString(root + "/Mats/\xc3\xa9t\xc3\xa9.png"));
}

TEST_F(PathResolverTest, PrefersTheRootWhereTheFileExistsAndForgetsRemovedRoots)
{
    PathResolver resolver;
    UTF8String path;
    EXPECT_FALSE(resolver.resolve(UTF8String("only_here.png"), path)) << "no root registered";

    resolver.addRoot(&owner, root);
    resolver.addRoot(&secondOwner, (base / "other").string());
    ASSERT_TRUE(resolver.resolve(UTF8String("only_here.png"), path));
    EXPECT_EQ(path.string(), (base / "other" / "only_here.png").string());
    // With no match on disk the result is still true, so success does not mean that the file
    // exists.
    ASSERT_TRUE(resolver.resolve(UTF8String("missing.png"), path));
    EXPECT_EQ(path.string(), root + "/missing.png") << "no file anywhere: the first root";

    // Removal goes by owner; the second root is now the first and becomes the fallback.
    resolver.removeRoots(&owner);
    EXPECT_EQ(resolver.rootCount(), 1u);
    ASSERT_TRUE(resolver.resolve(UTF8String("missing.png"), path));
    EXPECT_EQ(path.string(), (base / "other" / "missing.png").string());
    EXPECT_FALSE(resolver.addRoot(nullptr, root));
    EXPECT_FALSE(resolver.addRoot(&owner, ""));
}

} // namespace
