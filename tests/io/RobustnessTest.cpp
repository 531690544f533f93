// SPDX-License-Identifier: Apache-2.0
// No input crashes the readers: the fixtures cut short and with bytes changed, inserted and
// removed at random (a fixed seed, so a failure repeats) either load or fail with a message,
// and a failed load leaves the manager as it was.

#include <cstdlib>
#include <random>

#include <nlohmann/json.hpp>

#include "IoTestSupport.h"
#include "assets/ReferenceLedger.h"

namespace {

using namespace io_test;

/// Damaged copies per fixture; QUENASSET_ROBUSTNESS_ROUNDS asks for more in a long run.
int Rounds() {
    const char* wanted = std::getenv("QUENASSET_ROBUSTNESS_ROUNDS");
    // atoi gives 0 for text that is not a number, so an unset, unreadable, zero or negative
    // setting all end at 500 rounds.
    const int rounds = wanted ? std::atoi(wanted) : 0;
    return rounds > 0 ? rounds : 500;
}

/// Structural damage: a value somewhere in the document replaced by another of any kind.
std::string MutateValue(const std::string& text, std::mt19937& random) {
    // parse throws on malformed text, so this needs a whole fixture and not one whose bytes are
    // already damaged.
    nlohmann::json document = nlohmann::json::parse(text);
    std::vector<nlohmann::json*> nodes;
    std::vector<nlohmann::json*> stack{&document};
    while (!stack.empty()) {
        nlohmann::json* node = stack.back();
        stack.pop_back();
        nodes.push_back(node);
        // Arrays and objects are opened further, other values are leaves. Iterating an object
        // yields its member values, so keys are not candidates for replacement.
        if (node->is_structured()) {
            for (auto& child : *node)
                stack.push_back(&child);
        }
    }
    const nlohmann::json replacements[] = {nullptr,
                                           true,
                                           0,
                                           -1,
                                           1,
                                           2,
                                           3,
                                           7,
                                           4294967296LL,
                                           -9223372036854775807LL - 1,
                                           1.5,
                                           1e308,
                                           "",
                                           "KVyxNode",
                                           "Double",
                                           "a|b",
                                           "NaN",
                                           nlohmann::json::array(),
                                           nlohmann::json::object(),
                                           nlohmann::json::array({1, 2}),
                                           nlohmann::json::array({nlohmann::json::array({1})}),
                                           nlohmann::json{{"object", 1}, {"property", "x"}},
                                           nlohmann::json{{"library", "Materials"}},
                                           nlohmann::json{{"base64", "/w=="}}};
    // The remainder is 0 to 2, so one to three values are replaced in each copy.
    const int count = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < count; ++e) {
        // The root is in the list too, so the list is not empty and the whole document can become,
        // say, a bare null.
        nlohmann::json* node = nodes[random() % nodes.size()];
        *node = replacements[random() % (sizeof replacements / sizeof replacements[0])];
        // Assigning to a node destroys what was below it, so pointers collected earlier may
        // dangle: an array of five replaced by 1 leaves five dead entries. The walk starts again
        // from the root, which also makes the children of a new array or object candidates for the
        // next replacement.
        nodes.clear();
        stack.assign(1, &document);
        while (!stack.empty()) {
            nlohmann::json* next = stack.back();
            stack.pop_back();
            nodes.push_back(next);
            if (next->is_structured()) {
                for (auto& child : *next)
                    stack.push_back(&child);
            }
        }
    }
    // The result is still well-formed JSON, so this kind of damage gets past the syntax and
    // reaches the reader's checks of kinds, ids and names.
    return document.dump();
}

// The generator is passed by reference and advances with each draw, so the choice made here also
// shifts all later damage.
std::string Damage(const std::string& text, std::mt19937& random) {
    return random() % 2 == 0 ? DamageBytes(text, random) : MutateValue(text, random);
}

// One generator runs through all fixtures, so repeating a failure takes the same fixtures in the
// same order and the same number of rounds, besides the seed.
TEST(Robustness, DamagedScenesLoadOrFailCleanly) {
    std::mt19937 random(20240611);
    int failures = 0;
    for (const auto& fixture : FixturesEndingWith(".scene.json")) {
        const std::string text = ReadFileBytes(fixture);
        for (int round = 0; round < Rounds(); ++round) {
            ManagerPtr manager = NewManager();
            LoadLibrariesOf(manager.get(), fixture);
            // Counted after the libraries are loaded: a failed scene load has to take back its own
            // objects but leave those of the libraries.
            const int objects = manager->GetObjectCount();
            const int documents = manager->GetDocumentCount();
            const std::string damaged = Damage(text, random);
            const auto loaded = quenasset::io::LoadSceneFromText(manager.get(), damaged, "damaged");
            // Some damage leaves a file that is still valid, so success is accepted without
            // further checks.
            if (loaded.ok)
                continue;
            ++failures;
            // rfind with position 0 matches only at the start, so the message has to begin with
            // the source name given to the load.
            EXPECT_EQ(loaded.message.rfind("damaged", 0), 0u) << loaded.message;
            ASSERT_EQ(manager->GetObjectCount(), objects) << loaded.message << "\n" << damaged;
            ASSERT_EQ(manager->GetDocumentCount(), documents) << loaded.message;
        }
    }
    // If no copy had failed, for example because no fixture was found, the checks above would not
    // have run at all.
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(morvane::platform::assets::GetReferenceLedger().isBalanced());
}

TEST(Robustness, DamagedLibrariesLoadOrFailCleanly) {
    std::mt19937 random(77);
    for (const auto& fixture : FixturesEndingWith(".library.json")) {
        const std::string text = ReadFileBytes(fixture);
        for (int round = 0; round < Rounds(); ++round) {
            ManagerPtr manager = NewManager();
            const std::string damaged = Damage(text, random);
            const auto loaded =
                quenasset::io::LoadLibraryFromText(manager.get(), damaged, "damaged");
            if (loaded.ok)
                continue;
            // No libraries are loaded beforehand, so the state to return to is an empty manager
            // and both counts are compared with zero.
            ASSERT_EQ(manager->GetObjectCount(), 0) << loaded.message << "\n" << damaged;
            ASSERT_EQ(manager->GetDocumentCount(), 0) << loaded.message;
        }
    }
    EXPECT_TRUE(morvane::platform::assets::GetReferenceLedger().isBalanced());
}

}  // namespace
