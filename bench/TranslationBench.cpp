// SPDX-License-Identifier: Apache-2.0
/// Material translation: `GenericMaterialTranslator::TranslateMaterial` (the library manager's
/// translation hook running the schema table) on N material instances of the seventeen schemas,
/// against its floor, `CreateSchemaInstance(library, "Generic")` alone.

#include "BenchSupport.h"
#include "SceneGenerators.h"

#include "assets/IAssetLibraryManager.h"
#include "material_translation/TranslationSteps.h"
#include "quenasset_converters/GenericMaterialTranslator.h"

namespace {

using namespace quenasset_bench;
using morvane::platform::assets::IAssetInstance;
using quenasset_converters::GenericMaterialTranslator;

/// Installs the schema table as the library manager's translation hook while it lives.
class SchemaTableHook {
public:
    // The hook is a setting of the shared library manager, not of this object, so with two of
    // these alive at once the first one destroyed would remove the table for both.
    SchemaTableHook() {
        morvane::platform::assets::GetIAssetLibraryManager()->setTranslationHook(
            &quenasset_converters::TranslateToGenericBySchema);
    }
    ~SchemaTableHook() {
        morvane::platform::assets::GetIAssetLibraryManager()->setTranslationHook(nullptr);
    }
    // The destructor of a copy would remove the hook while the original still counts on it.
    SchemaTableHook(const SchemaTableHook&) = delete;
    SchemaTableHook& operator=(const SchemaTableHook&) = delete;
};

/// Every instance translated, each result given back once made.
class TranslateRun final : public Prepared {
public:
    explicit TranslateRun(long instanceCount)
        : mSet(instanceCount), mTranslator(*mSet.manager, *mSet.library) {}

    // Each result is released before the next is made, so results do not pile up over a large set.
    // `mTranslated` is not reset here, so `Verify` holds for one `Run` per object: 100 instances
    // run twice would count 200 against 100.
    void Run() override {
        for (morvane::platform::assets::AssetInstance* instance : mSet.instances) {
            IAssetInstance* generic = mTranslator.TranslateMaterial(*instance);
            if (generic != nullptr) {
                ++mTranslated;
                generic->release();
            }
        }
    }

    const char* Verify() const override {
        return mTranslated == static_cast<long>(mSet.instances.size())
                   ? nullptr
                   : "a material was not translated";
    }

private:
    // The order of these members matters: the hook goes in first and comes out last, and the
    // translator, built from the set's manager and library, is made after the set and destroyed
    // before it.
    SchemaTableHook mHook;
    MaterialInstanceSet mSet;
    GenericMaterialTranslator mTranslator;
    long mTranslated = 0;
};

/// What every translation cannot avoid: a new instance of "Generic", given back once made.
class GenericInstanceFloor final : public Prepared {
public:
    explicit GenericInstanceFloor(long instanceCount) : mSet(instanceCount) {}

    // The set's instances are counted but not read, so this loop makes as many results as
    // `TranslateRun` does for the same N, and the two times can be compared.
    void Run() override {
        for (std::size_t i = 0; i < mSet.instances.size(); ++i) {
            IAssetInstance* generic =
                quenasset_converters::detail::CreateSchemaInstance(*mSet.library, "Generic");
            if (generic != nullptr) {
                ++mMade;
                generic->release();
            }
        }
    }

    const char* Verify() const override {
        return mMade == static_cast<long>(mSet.instances.size()) ? nullptr
                                                                 : "no Generic instance was made";
    }

private:
    MaterialInstanceSet mSet;
    long mMade = 0;
};

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [](long maxObjects) {
        // The second and third texts repeat the names registered below, so a benchmark that is
        // renamed has to be renamed in both places.
        Conversions().push_back({"TranslateMaterial: N material instances of the seventeen "
                                 "schemas (one in four textured) to Generic",
                                 "Translate", "Translate_floor_generic_instance", 1.5,
                                 "translation"});
        RegisterTimed(
            "Translate",
            [](long n) -> std::unique_ptr<Prepared> { return std::make_unique<TranslateRun>(n); },
            maxObjects);
        RegisterTimed(
            "Translate_floor_generic_instance",
            [](long n) -> std::unique_ptr<Prepared> {
                return std::make_unique<GenericInstanceFloor>(n);
            },
            maxObjects);
    });
}
