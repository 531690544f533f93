// SPDX-License-Identifier: Apache-2.0
// References that try to leave the library's folder, through the resolver and through the one
// translation that resolves file references (concrete broom images).

#include "HostileFixture.h"

#include "assets/IAssetInstance.h"
#include "assets/IPathResolver.h"
#include "assets/IProperty.h"
#include "assets/IValue.h"
#include "platform/UTF8String.h"
#include "platform/WideString.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hostile_test {
namespace {

namespace fs = std::filesystem;
using morvane::platform::core::string::UTF8String;
using morvane::platform::core::string::WideString;

// Adds a folder on disk to the hostile fixture: a library folder with one image inside it and
// another image just outside, so that a path can be judged by where it ends up.
class ResolverTest : public HostileTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the rooted library below is created in its manager.
        HostileTest::SetUp();
        root = fs::temp_directory_path() /
               ("quenasset-hostile-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "library" / "textures");
        std::ofstream(root / "library" / "textures" / "broom.png") << "png";
        // This file really exists one level above the library folder, so "../outside.png" names a
        // readable file and a refusal cannot be put down to a missing one.
        std::ofstream(root / "outside.png") << "png";
        rooted = assets::AssetLibraryBuilder::CreateLibrary(manager.get(), "Rooted",
                                                            (root / "library").string().c_str());
        ASSERT_NE(rooted, nullptr);
    }
    void TearDown() override {
        // The base fixture destroys the manager and its libraries before the folder they refer to
        // is deleted. A failed deletion is ignored and does not fail the test.
        HostileTest::TearDown();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    /// True when `path` is empty or lies strictly inside the library folder.
    bool InsideLibrary(const std::string& path) const {
        if (path.empty())
            return true;
        // The trailing slash makes this a test for a folder and not just for a common prefix:
        // without it "library2/x.png" would pass as lying in "library". Normalising is purely
        // textual, so "library/../outside.png" becomes "outside.png" next to the folder and fails,
        // whether or not the file exists.
        const std::string folder = (root / "library").lexically_normal().string() + "/";
        return fs::path(path).lexically_normal().string().rfind(folder, 0) == 0;
    }

    // Parent of the library folder; what lies directly in it is already outside the library.
    fs::path root;
    assets::AssetLibrary* rooted = nullptr;
};

/// References that must not resolve to anything outside the library folder.
std::vector<std::string> HostileReferences(const fs::path& root) {
    std::vector<std::string> references = {
        "..",
        "../outside.png",
        "../../../../../../../../etc/passwd",
        "textures/../../outside.png",
        "textures/./../../outside.png",
        "./../outside.png",
        "textures/../../library/../outside.png",
        "/etc/passwd",
        "//etc/passwd",
        "/",
        (root / "outside.png").string(),
        (root / "library" / ".." / "outside.png").string(),
        (root / "library").string(),
        (root / "library2" / "x.png").string(),
        "..\\..\\outside.png",
        "file:///etc/passwd",
        "",
        ".",
        "textures/..",
    };
    std::string climb;
    // 5000 steps of three characters make a climb of 15000, far more levels than the temporary
    // folder is deep, and longer than the usual Linux path limit of 4096.
    for (int i = 0; i < 5000; ++i)
        climb += "../";
    references.push_back(climb + "etc/passwd");
    return references;
}

TEST_F(ResolverTest, ReferencesLeavingTheLibraryFolderAreRefused) {
    assets::IPathResolver* resolver = assets::GetIAssetLibraryManager()->getPathResolver();
    ASSERT_NE(resolver, nullptr);
    for (const std::string& reference : HostileReferences(root)) {
        // The starting text is a relative path that InsideLibrary rejects, so a resolver that
        // reports success without writing a result is caught.
        UTF8String path("unchanged");
        const bool resolved = resolver->resolve(UTF8String(reference.c_str()), path);
        // Refusing a reference and resolving it to something inside the folder are both accepted;
        // only a successful result outside fails.
        EXPECT_TRUE(!resolved || InsideLibrary(path.string()))
            << reference << " -> " << path.string();
        WideString wide;
        // The wide overload must accept and refuse the same references as the UTF-8 one; the path
        // it writes is not compared.
        const bool wideResolved = resolver->resolve(WideString(reference), wide);
        EXPECT_EQ(wideResolved, resolved) << reference;
    }
    // What stays inside resolves, to the file inside.
    UTF8String path;
    // This reference contains ".." but never leaves the folder, so a resolver that refused every
    // ".." would fail here.
    ASSERT_TRUE(resolver->resolve(UTF8String("textures/../textures/broom.png"), path));
    EXPECT_EQ(fs::path(path.string()),
              (root / "library" / "textures" / "broom.png").lexically_normal());
}

TEST_F(ResolverTest, ConcreteBroomImagesOutsideTheLibraryMakeNoTexture) {
    const assets::AssetSchema* concrete = builder->AddSchema("Concrete", "materialappearance");
    int number = 0;
    for (const std::string& reference : HostileReferences(root)) {
        // The counter gives each reference a definition name of its own, from "Concrete 0" to
        // "Concrete 19" for the twenty references.
        const std::string name = "Concrete " + std::to_string(number++);
        assets::AssetDefinition* definition = builder->AddDefinition(name.c_str(), concrete);
        builder->AddInteger(*definition, "concrete_finish", 0);  // the straight broom
        builder->AddUri(*definition, "broom_straight", {reference});
        assets::IAssetInstance* source = library->createInstance(definition);
        ASSERT_NE(source, nullptr);
        quenasset_converters::GenericMaterialTranslator translator(*manager, *library);
        assets::IAssetInstance* generic = translator.TranslateMaterial(*source);
        // A refused image must not cost the whole material: the translation still has to return an
        // instance, at most without the bump texture.
        ASSERT_NE(generic, nullptr) << reference;
        const assets::IProperty* bump = generic->getProperty(UTF8String("generic_bump_map"));
        ASSERT_NE(bump, nullptr);
        // No connected texture is the plain good outcome, and the loop then checks nothing. Each
        // instance obtained here is a reference that has to be released at the end of its round.
        for (int index = 0; index < bump->getConnectedInstanceCount(); ++index) {
            assets::IAssetInstance* texture = bump->getConnectedInstance(index);
            ASSERT_NE(texture, nullptr);
            const assets::IProperty* image =
                texture->getProperty(UTF8String("unifiedbitmap_Bitmap"));
            // When the image property is missing or holds no URI, `uri` is null and `text` stays
            // empty, which InsideLibrary accepts: a texture that names no file points at nothing
            // outside.
            const auto* uri =
                image ? dynamic_cast<const assets::IUriValue*>(image->getValue()) : nullptr;
            UTF8String text;
            if (uri != nullptr)
                uri->get(text, 0);
            EXPECT_TRUE(InsideLibrary(text.string())) << reference << " -> " << text.string();
            texture->release();
        }
        // Both references are given back in each round, since the base TearDown checks the ledger
        // before it destroys the libraries.
        generic->release();
        source->release();
    }
}

}  // namespace
}  // namespace hostile_test
