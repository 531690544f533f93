// SPDX-License-Identifier: Apache-2.0
// Object addresses follow the objects' own history: objects rise in creation order, a freed place
// is not taken again (its memory goes back to the system), and the same history gives the same
// addresses whatever else the process allocates.

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VyxTestSupport.h"
#include "vyx/ObjectMemory.h"

namespace {

using vyx_test::ManagerPtr;
using Maker = KVyxObject* (*)(KVyxSdkManager*);

#define VYX_MAKER(Class) [](KVyxSdkManager* m) -> KVyxObject* { return Class::Create(m, #Class); }

/// One maker for every class of the SDK.
const std::vector<Maker>& EveryClass() {
    static const std::vector<Maker> makers = {
        VYX_MAKER(KVyxObject),          VYX_MAKER(KVyxBindingTable),
        VYX_MAKER(KVyxCamera),          VYX_MAKER(KVyxDocument),
        VYX_MAKER(KVyxDocumentInfo),    VYX_MAKER(KVyxEnvironment),
        VYX_MAKER(KVyxExposureControl), VYX_MAKER(KVyxImageProcess),
        VYX_MAKER(KVyxImageProcessSimpleToneMapper),
        VYX_MAKER(KVyxImplementation),  VYX_MAKER(KVyxLayerContainer),
        VYX_MAKER(KVyxLibrary),         VYX_MAKER(KVyxLight),
        VYX_MAKER(KVyxMesh),            VYX_MAKER(KVyxNode),
        VYX_MAKER(KVyxNodeAttribute),   VYX_MAKER(KVyxNull),
        VYX_MAKER(KVyxProceduralGeometry), VYX_MAKER(KVyxScene),
        VYX_MAKER(KVyxSceneEffect),     VYX_MAKER(KVyxSurfaceLambert),
        VYX_MAKER(KVyxSurfaceMaterial), VYX_MAKER(KVyxSurfacePhong),
        VYX_MAKER(KVyxSwatchScene),     VYX_MAKER(KVyxTexture),
    };
    return makers;
}

std::uintptr_t Address(const KVyxObject* object) { return reinterpret_cast<std::uintptr_t>(object); }

/// Heap blocks of many sizes, some kept and some freed, between two object creations.
class HeapNoise {
public:
    explicit HeapNoise(unsigned seed) : mState(seed) {}
    void Stir() {
        for (int i = 0; i < 8; ++i) {
            mState = mState * 1103515245u + 12345u;
            const std::size_t size = 16 + (mState >> 8) % 700;
            if ((mState & 3) == 0 && !mKept.empty()) mKept.erase(mKept.begin());
            mKept.push_back(std::make_unique<char[]>(size));
        }
    }

private:
    unsigned mState;
    std::vector<std::unique_ptr<char[]>> mKept;
};

constexpr const char* kFreshProcess = "QUENASSET_TEST_FRESH_PROCESS";

/// Runs the test named `name` again in a new process of this program (so that no object was
/// made or destroyed before it), where `kFreshProcess` is set; true when it passed there.
bool PassesInFreshProcess(const std::string& name) {
    // The program's own path (under valgrind /proc/self/exe itself is the tool's).
    char program[4096] = {};
    if (::readlink("/proc/self/exe", program, sizeof program - 1) <= 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(kFreshProcess, "1", 1);
        std::string filter = "--gtest_filter=" + name;
        char* argv[] = {program, filter.data(), nullptr};
        ::execv(program, argv);
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

/// Runs the rest of the calling test in a new process of this program; true in that process.
#define VYX_IN_FRESH_PROCESS()                                                          \
    do {                                                                                \
        if (std::getenv(kFreshProcess) == nullptr) {                                    \
            const ::testing::TestInfo* test =                                           \
                ::testing::UnitTest::GetInstance()->current_test_info();               \
            EXPECT_TRUE(PassesInFreshProcess(std::string(test->test_suite_name()) + "." + \
                                             test->name()));                            \
            return;                                                                     \
        }                                                                               \
    } while (false)

TEST(ObjectAddressTest, ObjectsRiseInCreationOrderAndFreedPlacesAreNotTakenAgain) {
    VYX_IN_FRESH_PROCESS();
    ManagerPtr manager(KVyxSdkManager::Create());
    HeapNoise noise(7);
    std::vector<KVyxObject*> objects;
    const auto expectAboveAll = [&objects](KVyxObject* object) {
        ASSERT_NE(object, nullptr);
        if (!objects.empty()) {
            ASSERT_GT(Address(object), Address(objects.back()))
                << object->GetTypeName() << " made after " << objects.back()->GetTypeName();
        }
        objects.push_back(object);
    };
    for (int round = 0; round < 3; ++round) {
        for (Maker make : EveryClass()) {
            noise.Stir();
            expectAboveAll(make(manager.get()));
        }
        // Objects of every class destroyed on the way: the next ones still rise above all.
        for (std::size_t i = objects.size() - EveryClass().size(); i < objects.size(); i += 3) {
            noise.Stir();
            objects[i]->Destroy();
        }
    }
    for (int i = 0; i < 3; ++i) {
        noise.Stir();
        expectAboveAll(KVyxNode::Create(manager.get(), "again"));
        expectAboveAll(objects[1]->Clone());
    }
}

/// Bytes the arena says it holds, as its block observer is told.
std::ptrdiff_t gHeldBytes = 0;
void CountHeld(std::ptrdiff_t bytes) { gHeldBytes += bytes; }

/// True when the page holding `address` is in memory.
bool Resident(std::uintptr_t address) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    unsigned char state = 0;
    if (::mincore(reinterpret_cast<void*>(address & ~(page - 1)), 1, &state) != 0) return false;
    return (state & 1) != 0;
}

TEST(ObjectAddressTest, MemoryOfAnEmptiedStretchGoesBackToTheSystem) {
    VYX_IN_FRESH_PROCESS();
    vyx_memory::SetObjectBlockObserver(&CountHeld);
    ManagerPtr manager(KVyxSdkManager::Create());
    // Enough nodes for many stretches of the range; the first and the last are kept.
    constexpr std::size_t kUnit = 64 * 1024;
    std::vector<KVyxObject*> nodes;
    while (nodes.empty() || Address(nodes.back()) - Address(nodes.front()) < 8 * kUnit)
        nodes.push_back(KVyxNode::Create(manager.get(), "node"));
    const std::uintptr_t middle = Address(nodes[nodes.size() / 2]);
    ASSERT_TRUE(Resident(middle));
    const std::ptrdiff_t heldBefore = gHeldBytes;
    for (std::size_t i = 1; i + 1 < nodes.size(); ++i) nodes[i]->Destroy();
    // Every whole stretch between the two kept nodes went back (six at least), no more.
    EXPECT_LE(gHeldBytes, heldBefore - static_cast<std::ptrdiff_t>(6 * kUnit));
    EXPECT_GT(gHeldBytes, 0);
    EXPECT_FALSE(Resident(middle));
    EXPECT_TRUE(Resident(Address(nodes.front())));
    EXPECT_TRUE(Resident(Address(nodes.back())));
    EXPECT_STREQ(nodes.back()->GetName(), "node");  // the kept ones are intact

    // The range moved past them: a new node lies above the last.
    EXPECT_GT(Address(KVyxNode::Create(manager.get(), "new")), Address(nodes.back()));
    manager.reset();
    EXPECT_EQ(gHeldBytes, 0);  // every object gone: all of it went back
    vyx_memory::SetObjectBlockObserver(nullptr);
}

/// Addresses of a short history: a manager, a scene, nodes, some destroyed, more made.
std::vector<std::uintptr_t> ShortHistory() {
    ManagerPtr manager(KVyxSdkManager::Create());
    std::vector<std::uintptr_t> addresses;
    KVyxScene* scene = KVyxScene::Create(manager.get(), "Scene");
    addresses.push_back(Address(scene));
    std::vector<KVyxNode*> nodes;
    for (int i = 0; i < 50; ++i) {
        nodes.push_back(KVyxNode::Create(manager.get(), "node"));
        addresses.push_back(Address(nodes.back()));
    }
    for (std::size_t i = 0; i < nodes.size(); i += 2) nodes[i]->Destroy();
    for (int i = 0; i < 10; ++i) addresses.push_back(Address(KVyxMesh::Create(manager.get(), "m")));
    return addresses;
}

TEST(ObjectAddressTest, AProcessWhoseObjectsAreAllGoneGivesTheSameAddressesAgain) {
    VYX_IN_FRESH_PROCESS();
    const std::vector<std::uintptr_t> first = ShortHistory();
    HeapNoise noise(3);
    noise.Stir();
    EXPECT_EQ(ShortHistory(), first);
}

/// The addresses of objects made and destroyed in a fixed history (every class, clones, objects
/// destroyed and made again), with `noise` heap activity between every step, written to `out`.
void RecordHistory(unsigned noiseSeed, int out) {
    ManagerPtr manager(KVyxSdkManager::Create());
    HeapNoise noise(noiseSeed);
    std::vector<std::uintptr_t> addresses;
    std::vector<KVyxObject*> live;
    for (int round = 0; round < 4; ++round) {
        for (Maker make : EveryClass()) {
            if (noiseSeed != 0) noise.Stir();
            live.push_back(make(manager.get()));
            addresses.push_back(Address(live.back()));
        }
        for (std::size_t i = live.size(); i-- > 0;) {
            if ((i * 7 + static_cast<std::size_t>(round)) % 3 != 0) continue;
            if (noiseSeed != 0) noise.Stir();
            live[i]->Destroy();
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        KVyxObject* clone = live.front()->Clone();
        addresses.push_back(Address(clone));
        live.push_back(clone);
    }
    const auto* bytes = reinterpret_cast<const char*>(addresses.data());
    std::size_t left = addresses.size() * sizeof(std::uintptr_t);
    while (left > 0) {
        const ssize_t written = ::write(out, bytes, left);
        if (written <= 0) ::_exit(3);
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

/// The addresses `RecordHistory(noiseSeed)` gives in a process forked from this one.
std::vector<std::uintptr_t> HistoryInChild(unsigned noiseSeed) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        RecordHistory(noiseSeed, pipeEnds[1]);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::vector<std::uintptr_t> addresses;
    std::uintptr_t value = 0;
    while (::read(pipeEnds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
        addresses.push_back(value);
    ::close(pipeEnds[0]);
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    return addresses;
}

TEST(ObjectAddressTest, SameHistoryGivesSameAddressesWhateverElseIsAllocated) {
    // Both children start from this process's state; only their other heap use differs.
    const std::vector<std::uintptr_t> quiet = HistoryInChild(0);
    ASSERT_FALSE(quiet.empty());
    for (unsigned seed : {1u, 99u, 12345u}) {
        EXPECT_EQ(HistoryInChild(seed), quiet) << "heap noise " << seed;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define VYX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYX_TEST_ASAN 1
#endif
#endif

TEST(ObjectAddressDeathTest, TouchingADestroyedObjectIsReportedUnderAddressSanitizer) {
#if defined(VYX_TEST_ASAN)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ManagerPtr manager(KVyxSdkManager::Create());
            KVyxObject* object = KVyxNode::Create(manager.get(), "gone");
            object->Destroy();
            volatile const unsigned char* byte = reinterpret_cast<const unsigned char*>(object);
            std::printf("%u\n", static_cast<unsigned>(byte[sizeof(void*)]));
        },
        "use-after-poison|use-after-free");
#else
    GTEST_SKIP() << "only an AddressSanitizer build sees freed objects";
#endif
}

}  // namespace
