// SPDX-License-Identifier: Apache-2.0
#pragma once

// Shared by the file tests: fixture paths, managers, and the load-save-load round trip.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/LibraryFile.h"
#include "io/SceneCompare.h"
#include "io/SceneFile.h"
#include "vyx/KVyxSdkManager.h"

namespace io_test {

using ManagerPtr = std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter>;

inline ManagerPtr NewManager() { return ManagerPtr(KVyxSdkManager::Create()); }

/// The folder of the JSON fixtures (tests/fixtures).
inline std::filesystem::path FixtureFolder() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";
}

inline std::string Fixture(const std::string& name) { return (FixtureFolder() / name).string(); }

/// Every fixture file whose name ends with `suffix`, sorted.
inline std::vector<std::filesystem::path> FixturesEndingWith(const std::string& suffix) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FixtureFolder())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(entry.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// The bytes of the file at `path` (empty when it cannot be read).
inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Bytes that make plausible damage in JSON.
constexpr char kNoise[] = "{}[],:\"0123456789-.eE+truefalsnl \\u\xff\x00|";

/// `text` with one to four bytes changed, inserted or removed at random, or cut short.
inline std::string DamageBytes(const std::string& text, std::mt19937& random) {
    std::string out = text;
    std::uniform_int_distribution<int> edits(1, 4);
    const int count = edits(random);
    for (int e = 0; e < count && !out.empty(); ++e) {
        std::uniform_int_distribution<std::size_t> at(0, out.size() - 1);
        std::uniform_int_distribution<std::size_t> noise(0, sizeof kNoise - 2);
        const std::size_t position = at(random);
        switch (random() % 4) {
            case 0:
                out[position] = kNoise[noise(random)];
                break;
            case 1:
                out.insert(position, 1, kNoise[noise(random)]);
                break;
            case 2:
                out.erase(position, 1 + random() % 8);
                break;
            default:
                out.resize(position);
                break;
        }
    }
    return out;
}

/// The libraries a scene fixture "x.scene.json" needs: "x.library.json" and "x.<n>.library.json"
/// beside it, in name order.
inline std::vector<std::filesystem::path> LibrariesOf(const std::filesystem::path& scene) {
    const std::string name = scene.filename().string();
    const std::string stem = name.substr(0, name.size() - std::string(".scene.json").size());
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(scene.parent_path())) {
        const std::string other = entry.path().filename().string();
        const bool plain = other == stem + ".library.json";
        const bool numbered = other.rfind(stem + ".", 0) == 0 && other.size() > stem.size() + 14 &&
                              other.compare(other.size() - 13, 13, ".library.json") == 0 &&
                              other.find('.', stem.size() + 1) == other.size() - 13;
        if (plain || numbered)
            out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// Loads the libraries `scene` needs into `manager`.
inline void LoadLibrariesOf(KVyxSdkManager* manager, const std::filesystem::path& scene) {
    for (const auto& library : LibrariesOf(scene)) {
        const auto loaded = quenasset::io::LoadLibrary(manager, library.string());
        ASSERT_TRUE(loaded.ok) << loaded.message;
    }
}

}  // namespace io_test
