// SPDX-License-Identifier: Apache-2.0
#include "LegacyScene.h"

#include "assets/IAssetLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace assets = morvane::platform::assets;
using morvane::platform::core::string::UTF8String;
using quenasset_converters::SceneProcessorTestAccess;
using scene_processor_test::AddValue;
using scene_processor_test::ReadValue;

// Passes every call on to a library and notes the list calls, each lookup with the number of
// lists that the library had out when it was made.
class ListCallRecorder final : public assets::IAssetLibrary {
public:
    // Takes the concrete AssetLibrary because the notes need outstandingListCount. Only a
    // reference is kept, so the library has to outlive the recorder.
    explicit ListCallRecorder(const assets::AssetLibrary& library) : m_library(library) {}

    assets::IAssetDefinitionList* findDefinitions(const UTF8String& name) const override {
        // The note is made before the call is passed on, so the count leaves out the list that
        // this lookup is about to hand out.
        calls.push_back("find " + std::string(name.value()) + ", " +
                        std::to_string(m_library.outstandingListCount()) + " out");
        return m_library.findDefinitions(name);
    }
    assets::IAssetDefinitionList* findDefinitionsOfType(const UTF8String& type) const override {
        return m_library.findDefinitionsOfType(type);
    }
    void releaseDefinitions(assets::IAssetDefinitionList* list) const override {
        calls.push_back("release");
        m_library.releaseDefinitions(list);
    }
    assets::IAssetInstance* createInstance(
        const assets::IAssetDefinition* definition) const override {
        return m_library.createInstance(definition);
    }

    // Mutable because the interface's methods are const and still have to add their notes.
    mutable std::vector<std::string> calls;

private:
    const assets::AssetLibrary& m_library;
};

class ReplaceWithCorvel2Materials : public scene_processor_test::LegacySceneTest {
protected:
    // Runs the replacement of a single object without the document search of Process, so the flags
    // and the asset library are whatever the test has set on the processor.
    void Replace(KVyxObject* object, const char* name) {
        SceneProcessorTestAccess::ReplaceWithCorvel2Materials(*processor, object, name);
    }
};

// With an empty name the object's own name, here "Checker", selects the asset.
TEST_F(ReplaceWithCorvel2Materials, EmptyNameLooksTheObjectsOwnNameUp) {
    Replace(libraryChecker, "");

    KVyxObject* checker = legacyLibrary->FindSrcObject("Checker");
    ASSERT_NE(checker, nullptr);
    EXPECT_NE(checker, libraryChecker);
    EXPECT_TRUE(ReadValue<bool>(checker, "texture_URepeat", eVyxBool));
    EXPECT_EQ(scene_processor_test::CountNamed(legacyLibrary, "Checker"), 1)
        << "the legacy one is gone";
}

// No asset is named "Bumpmap"; the texture becomes a "UnifiedBitmap" and the prefix of its old
// properties follows its own name. So bumpmap_UOffset at 0.4 becomes texture_UOffset, while a
// rename of bitmap_UOffset would bring in 0.9.
TEST_F(ReplaceWithCorvel2Materials, LegacyBitmapsBecomeUnifiedBitmapsWithTheirPrefix) {
    KVyxTexture* bumpmap = KVyxTexture::Create(scene, "Bumpmap");
    AddValue(bumpmap, DTDouble, "bumpmap_UOffset", 0.4);
    AddValue(bumpmap, DTDouble, "bitmap_UOffset", 0.9);  // another bitmap's, not renamed

    Replace(bumpmap, "");

    KVyxObject* unified = scene->FindSrcObject("Bumpmap");
    ASSERT_NE(unified, nullptr);
    EXPECT_TRUE(unified->FindProperty("unifiedbitmap_Bitmap").IsValid());
    EXPECT_EQ(ReadValue<double>(unified, "texture_UOffset", eVyxDouble), 0.4);
}

// A lookup without a result must leave both the object and its legacy property names as they were.
// A texture has no "Generic" to fall back on.
TEST_F(ReplaceWithCorvel2Materials, UnknownNameLeavesTheObject) {
    Replace(tiles, "No such asset");
    EXPECT_EQ(scene->FindSrcObject("Tiles"), tiles);
    EXPECT_TRUE(tiles->FindProperty("checker_RepeatX").IsValid());
}

TEST_F(ReplaceWithCorvel2Materials, StandardMaterialsFallBackToGenericOnRequest) {
    struct Case {
        bool includeStandardMaterials;
        const char* name;
        bool replaced;
    };
    // The third row shows that the fallback depends on the class as well as on the flag: a texture
    // without an asset stays even with the flag on.
    const Case cases[] = {
        {true, "Phong", true},   {true, "Lambert", true},   {true, "Texture", false},
        {false, "Phong", false}, {false, "Lambert", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.includeStandardMaterials ? " with" : " without"));
        KVyxObject* object = nullptr;
        if (std::string(c.name) == "Phong")
            object = KVyxSurfacePhong::Create(scene, "Unknown");
        if (std::string(c.name) == "Lambert")
            object = KVyxSurfaceLambert::Create(scene, "Unknown");
        if (std::string(c.name) == "Texture")
            object = KVyxTexture::Create(scene, "Unknown");
        // The first flag is the attachment to the scene, the second includeStandardMaterials.
        SceneProcessorTestAccess::SetFlags(*processor, false, c.includeStandardMaterials);

        Replace(object, "");

        KVyxObject* now = scene->FindSrcObject("Unknown");
        ASSERT_NE(now, nullptr);
        // Only the address of the old object is compared, since it no longer exists after a
        // replacement.
        EXPECT_EQ(now != object, c.replaced);
        EXPECT_EQ(now->FindProperty("generic_diffuse").IsValid(), c.replaced);
        // After a replacement `object` is dangling and only `now` may be destroyed.
        if (now == object)
            object->Destroy();  // the next case starts with no "Unknown"
        else
            now->Destroy();
    }
}

TEST_F(ReplaceWithCorvel2Materials, StandardMaterialGivesItsListBackBeforeAskingForGeneric) {
    const ListCallRecorder recorder(*library);
    processor->SetAssetLibrary(&recorder);
    SceneProcessorTestAccess::SetFlags(*processor, false, true);

    Replace(redPlastic, "");

    // The "0 out" of the second lookup is the point: the list for "Red plastic" is released before
    // "Generic" is asked for, so no two lists are open at once. The last release returns the list
    // for "Generic".
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"find Red plastic, 0 out", "release",
                                                        "find Generic, 0 out", "release"}));
    KVyxObject* plastic = scene->FindSrcObject("Red plastic");
    ASSERT_NE(plastic, nullptr);
    EXPECT_TRUE(plastic->FindProperty("generic_diffuse").IsValid()) << "replaced by Generic";
}

TEST_F(ReplaceWithCorvel2Materials, NothingHappensWithoutObjectOrLibrary) {
    // The null object is tried while a library is still set, and the null library with a real
    // object, so each condition is tested alone.
    Replace(nullptr, "Checker");
    processor->SetAssetLibrary(nullptr);
    Replace(libraryChecker, "Checker");
    EXPECT_EQ(legacyLibrary->FindSrcObject("Checker"), libraryChecker);
}

}  // namespace
