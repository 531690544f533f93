// SPDX-License-Identifier: Apache-2.0
#pragma once

/// What every benchmark program shares: the object counts, a heap counter, timed runs that build
/// their scene untimed, and the closing table of ratios.
///
/// Each bench/*.cpp is a program of its own and includes this header once. A program registers
/// its conversions and their floors with `RegisterConversion` and hands `main` to `RunBenchmarks`.
///
/// What the table shows, per conversion:
/// - time per object at each N (information only: machines differ);
/// - the scaling ratio t(10N) / (10 t(N)): 1.0 is linear;
/// - the ratio to its floor at each N, the floor being the work the conversion cannot avoid,
///   measured in the same run;
/// - peak heap per object: the most heap in use while the work ran (the scene it works on
///   included), divided by N;
/// - heap allocations per object: the calls of operator new the timed work made, divided by N;
/// - instructions per object and their ratio to the floor's, at 10,000 objects, when bench/run
///   hands over the counts of its callgrind pass (`--instructions=FILE`).
///
/// Under valgrind's callgrind (started with --instr-atstart=no) every timed run is instrumented
/// alone and its counts dumped as "bench:<name>/<N>": set-up and tear-down count nothing.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <valgrind/callgrind.h>

#include "vyx/ObjectMemory.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUENASSET_BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENASSET_BENCH_SANITIZED 1
#endif
#endif

namespace quenasset_bench {

// ---- heap counter -----------------------------------------------------------------------------

/// Bytes handed out by operator new and not yet given back, and the most seen since the last
/// `ResetPeak`, each block counted as the allocator's chunk for it. Sanitizer builds keep their
/// own allocator: there the counter stays at zero.
struct HeapCounter {
    static std::size_t& Current() {
        static std::size_t current = 0;
        return current;
    }
    static std::size_t& Peak() {
        static std::size_t peak = 0;
        return peak;
    }
    static void ResetPeak() { Peak() = Current(); }
    /// Blocks handed out so far.
    static unsigned long long& Allocations() {
        static unsigned long long allocations = 0;
        return allocations;
    }
    static bool Enabled() {
#ifdef QUENASSET_BENCH_SANITIZED
        return false;
#else
        return true;
#endif
    }
};

// ---- object counts ----------------------------------------------------------------------------

/// The object counts every conversion runs at, smallest first.
inline const std::vector<long>& ObjectCounts() {
    static const std::vector<long> counts = {1000, 10000, 100000, 1000000};
    return counts;
}

/// Available memory in bytes (MemAvailable), or 0 when it cannot be read.
inline std::size_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::size_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:")
            return kilobytes * 1024;
    }
    return 0;
}

/// Frees what the allocator keeps cached, so that the next scene starts from a lean heap.
inline void TrimHeap() { malloc_trim(0); }

/// Makes the allocator keep what is freed (no trimming, no separate mappings), so that memory
/// touched once stays mapped for the next allocations.
inline void KeepFreedMemory() {
    static const bool kept = [] {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, -1);  // never trim
        return true;
    }();
    (void)kept;
}

/// Heap the allocator has taken from the system (main arena) and the part of it at the top that
/// is free, in bytes; both 0 where the allocator does not say (sanitizer builds).
struct HeapExtent {
    std::size_t arena = 0;
    std::size_t freeTop = 0;
};

inline HeapExtent CurrentHeapExtent() {
#ifdef QUENASSET_BENCH_SANITIZED
    return HeapExtent();
#else
    const struct mallinfo2 info = mallinfo2();
    return HeapExtent{info.arena, info.keepcost};
#endif
}

/// Bytes of fresh heap (never handed out before, so pages not yet touched) that were taken
/// between `before` and `after`: what the arena grew by plus what was used of its free top.
inline std::size_t FreshHeapBetween(const HeapExtent& before, const HeapExtent& after) {
    const double taken = static_cast<double>(after.arena) - static_cast<double>(before.arena) +
                         static_cast<double>(before.freeTop) - static_cast<double>(after.freeTop);
    return taken > 0 ? static_cast<std::size_t>(taken) : 0;
}

/// Maps and touches `bytes` of heap and frees them again, so that the work timed next does not
/// pay for the first touch of its pages. A size that runs once would otherwise pay for every
/// page it fills while a size that runs several times pays only in its first run; faulting the
/// pages in beforehand makes the sizes comparable.
///
/// The heap is taken in blocks of 256 MiB (the kernel refuses one very large extension beside a
/// large scene), never more than the memory available leaves room for; given back, the blocks
/// join the free top of the heap, which the allocator keeps (`KeepFreedMemory`).
inline void PrefaultHeap(std::size_t bytes) {
    constexpr std::size_t kBlock = std::size_t(256) << 20;
    constexpr std::size_t kRoomLeft = std::size_t(512) << 20;
    const std::size_t available = AvailableMemory();
    if (available != 0)
        bytes = std::min(bytes, available > kRoomLeft ? available - kRoomLeft : 0);
    std::vector<void*> blocks;
    for (std::size_t taken = 0; taken < bytes; taken += kBlock) {
        const std::size_t size = std::min(kBlock, bytes - taken);
        void* block = std::malloc(size);
        if (block == nullptr)
            break;
        volatile unsigned char* pages = static_cast<volatile unsigned char*>(block);
        for (std::size_t offset = 0; offset < size; offset += 4096)
            pages[offset] = 0;
        blocks.push_back(block);
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        std::free(*block);
}

// ---- timed runs -------------------------------------------------------------------------------

/// What a process the work ran measured of itself; a figure it could not give is negative.
struct ProcessFigures {
    double allocations = -1;
    double peakHeapBytes = -1;
    double maxResidentBytes = -1;
};

/// One prepared run: `work` is the timed part, the rest of the object (the scene) is built before
/// and destroyed after it, untimed.
class Prepared {
public:
    virtual ~Prepared() = default;
    /// The work whose time is measured.
    virtual void Run() = 0;
    /// Checks, untimed, that `Run` did the work it stands for: null when it did, otherwise what
    /// is wrong (the benchmark then reports an error instead of a figure).
    virtual const char* Verify() const { return nullptr; }
    /// Figures of work done in another process (the tool): null for work done in this one,
    /// whose heap this program counts itself. Read after `Run`.
    virtual const ProcessFigures* OtherProcess() const { return nullptr; }
};

using Preparation = std::function<std::unique_ptr<Prepared>(long objectCount)>;

/// What one benchmark measured at one N.
struct Measurement {
    /// Not run: the scene would not fit in the memory available (`skipNote` says by how much).
    bool skipped = false;
    std::string skipNote;
    double nanosecondsPerObject = 0;
    double sceneBytesPerObject = 0;
    double peakBytesPerObject = 0;
    /// Fresh heap the timed work took per object (its first run at this size): what the next
    /// size faults in beforehand. 0 when the allocator does not say.
    double freshBytesPerObject = 0;
    /// Heap allocations of the timed work per object; negative when not counted.
    double allocationsPerObject = -1;
    /// The work ran in another process: the heap figures are that process's own.
    bool otherProcess = false;
    std::map<std::string, double> extra;  // figures a program adds (bytes per property, ...)
};

/// Results by benchmark name and N, filled while the benchmarks run.
inline std::map<std::string, std::map<long, Measurement>>& Results() {
    static std::map<std::string, std::map<long, Measurement>> results;
    return results;
}

/// Extra figures a preparation reports for the scene it built (set before `Run`).
inline std::map<std::string, double>& PendingExtras() {
    static std::map<std::string, double> extras;
    return extras;
}

inline std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// Number of timed iterations at `objectCount`: enough objects in all for a stable figure,
/// one run from 100,000 objects up.
inline int IterationsFor(long objectCount, int most = 300) {
    const long target = 300000;
    return static_cast<int>(std::max(1L, std::min(static_cast<long>(most), target / objectCount)));
}

/// Processor time the process has used so far, in seconds.
inline double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Bytes of `level` above `base` (0 when below: a preparation may free what was there before).
inline double BytesAbove(std::size_t level, std::size_t base) {
    return level > base ? static_cast<double>(level - base) : 0.0;
}

/// Runs `prepare`d work once per iteration with manual timing and records the figures.
inline void RunTimed(benchmark::State& state, const std::string& name, const Preparation& prepare) {
    const long objectCount = state.range(0);

    // Skip a size whose scene would not fit: the figure per object at the previous size, with a
    // margin, times this size.
    auto& byCount = Results()[name];
    if (!byCount.empty() && !byCount.rbegin()->second.skipped) {
        const Measurement& previous = byCount.rbegin()->second;
        const double needed = previous.peakBytesPerObject * static_cast<double>(objectCount) * 1.3;
        const std::size_t available = AvailableMemory();
        if (available != 0 && needed > static_cast<double>(available)) {
            Measurement skipped;
            skipped.skipped = true;
            skipped.skipNote = "skipped: needs about " + Fixed(needed / 1073741824.0, 1) +
                               " GiB, " + Fixed(static_cast<double>(available) / 1073741824.0, 1) +
                               " GiB available";
            byCount[objectCount] = skipped;
            state.SkipWithError("not enough memory for this size");
            return;
        }
    } else if (!byCount.empty()) {
        Measurement skipped;
        skipped.skipped = true;
        skipped.skipNote = "skipped: a smaller size did not fit";
        byCount[objectCount] = skipped;
        state.SkipWithError("not enough memory for this size");
        return;
    }

    // The fresh heap the work takes, estimated from the previous size, is faulted in before
    // each timed run: the first touch of a page is the kernel's work, not the conversion's, and
    // a size that runs once would otherwise pay for all of it while one that runs several times
    // pays in its first run only. The estimate is the fresh heap the previous size's work took,
    // allocator overhead included; failing that, what it added to its scene's peak.
    // Work done in another process takes its heap there: nothing to fault in here.
    std::size_t workBytes = 0;
    if (!byCount.empty() && !byCount.rbegin()->second.otherProcess) {
        const Measurement& previous = byCount.rbegin()->second;
        const double added = previous.freshBytesPerObject > 0
                                 ? previous.freshBytesPerObject * 1.25
                                 : (previous.peakBytesPerObject - previous.sceneBytesPerObject) * 1.1;
        if (added > 0)
            workBytes = static_cast<std::size_t>(added * static_cast<double>(objectCount));
    }
    double freshBytes = 0;

    double seconds = 0;
    double cpuSeconds = 0;
    double sceneBytes = 0;
    double peakBytes = 0;
    double allocations = 0;  // the most of one run
    double processAllocations = -1;
    double processPeak = -1;
    double processResident = -1;
    bool inProcess = true;
    std::map<std::string, double> extras;
    KeepFreedMemory();
    TrimHeap();
    for (auto _ : state) {
        const std::size_t base = HeapCounter::Current();
        HeapCounter::ResetPeak();
        PendingExtras().clear();
        std::unique_ptr<Prepared> prepared = prepare(objectCount);
        const double built = BytesAbove(HeapCounter::Current(), base);
        sceneBytes = std::max(sceneBytes, built);
        // A preparation that counts the scene's scalar properties gets the scene's bytes per
        // scalar property.
        const auto scalars = PendingExtras().find("scalar_properties");
        if (scalars != PendingExtras().end() && scalars->second > 0 && HeapCounter::Enabled())
            PendingExtras()["scene_B_per_scalar_property"] = built / scalars->second;
        PrefaultHeap(workBytes);
        // The peak of the run: the scene (still held) and what the work adds to it.
        HeapCounter::ResetPeak();
        const HeapExtent extentBefore = CurrentHeapExtent();
        const unsigned long long allocationsBefore = HeapCounter::Allocations();
        const bool counted = RUNNING_ON_VALGRIND != 0;
        if (counted) {
            CALLGRIND_START_INSTRUMENTATION;
            CALLGRIND_ZERO_STATS;
        }
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        prepared->Run();
        const auto stop = std::chrono::steady_clock::now();
        if (counted) {
            CALLGRIND_STOP_INSTRUMENTATION;
            const std::string label = "bench:" + name + "/" + std::to_string(objectCount);
            CALLGRIND_DUMP_STATS_AT(label.c_str());
        }
        allocations = std::max(
            allocations, static_cast<double>(HeapCounter::Allocations() - allocationsBefore));
        if (const ProcessFigures* process = prepared->OtherProcess()) {
            processAllocations = std::max(processAllocations, process->allocations);
            processPeak = std::max(processPeak, process->peakHeapBytes);
            processResident = std::max(processResident, process->maxResidentBytes);
        }
        // What the work took of fresh heap, beyond what was faulted in for it.
        freshBytes = std::max(freshBytes,
                              static_cast<double>(FreshHeapBetween(extentBefore, CurrentHeapExtent())));
        const double elapsed = std::chrono::duration<double>(stop - start).count();
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        peakBytes = std::max(peakBytes, BytesAbove(HeapCounter::Peak(), base));
        inProcess = prepared->OtherProcess() == nullptr;
        if (const char* problem = prepared->Verify()) {
            state.SkipWithError(problem);
            break;
        }
        for (const auto& extra : PendingExtras())
            extras[extra.first] = extra.second;
        prepared.reset();
    }

    if (state.error_occurred())
        return;
    Measurement measurement;
    const double iterations = static_cast<double>(state.iterations());
    measurement.nanosecondsPerObject =
        seconds * 1e9 / iterations / static_cast<double>(objectCount);
    measurement.sceneBytesPerObject = sceneBytes / static_cast<double>(objectCount);
    measurement.peakBytesPerObject = peakBytes / static_cast<double>(objectCount);
    measurement.freshBytesPerObject = freshBytes / static_cast<double>(objectCount);
    if (inProcess) {
        if (HeapCounter::Enabled())
            measurement.allocationsPerObject = allocations / static_cast<double>(objectCount);
    } else {
        // The work ran in another process: its own figures stand for the heap.
        measurement.otherProcess = true;
        measurement.allocationsPerObject =
            processAllocations < 0 ? -1 : processAllocations / static_cast<double>(objectCount);
        measurement.peakBytesPerObject =
            processPeak < 0 ? -1 : processPeak / static_cast<double>(objectCount);
        if (processResident >= 0)
            extras["peak_rss_B_per_object"] = processResident / static_cast<double>(objectCount);
    }
    measurement.extra = extras;
    byCount[objectCount] = measurement;

    // Share of the timed wall-clock time the process spent on a processor: well below 1 means
    // it waited (for the kernel to find memory, for another program).
    state.counters["cpu_share"] = seconds > 0 ? cpuSeconds / seconds : 0.0;
    state.counters["ns_per_object"] = measurement.nanosecondsPerObject;
    state.counters["peak_B_per_object"] = measurement.peakBytesPerObject;
    state.counters["allocs_per_object"] = measurement.allocationsPerObject;
    for (const auto& extra : extras)
        state.counters[extra.first] = extra.second;
}

// ---- registration and the closing table -------------------------------------------------------

/// A conversion and its floor, both measured at every N.
struct Conversion {
    std::string title;       // the table's heading
    std::string name;        // benchmark name of the conversion
    std::string floorName;   // benchmark name of its floor (empty: none)
    double floorTarget = 0;  // highest ratio to the floor allowed (0: none)
    std::string key;         // its name in bench/run's JSON file (empty: a table for information)
};

inline std::vector<Conversion>& Conversions() {
    static std::vector<Conversion> conversions;
    return conversions;
}

/// Iterations of every benchmark when set (> 0): the callgrind pass runs each once.
inline int& IterationsOverride() {
    static int iterations = 0;
    return iterations;
}

/// Registers one benchmark per N: `name`/N runs `prepare`d work timed, at most `mostIterations`
/// times (fewer for the larger sizes).
inline void RegisterTimed(const std::string& name, Preparation prepare, long maxObjects,
                          int mostIterations = 300) {
    for (long count : ObjectCounts()) {
        if (count > maxObjects)
            break;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, prepare](benchmark::State& state) {
                                         RunTimed(state, name, prepare);
                                     })
            ->Arg(count)
            ->UseManualTime()
            ->Iterations(IterationsOverride() > 0 ? IterationsOverride()
                                                   : IterationsFor(count, mostIterations))
            ->Unit(benchmark::kMillisecond);
    }
}

/// Highest scaling ratio the table accepts from 10,000 objects up.
constexpr double kScalingTarget = 1.3;

inline std::string CountText(long count) {
    std::string digits = std::to_string(count);
    for (int position = static_cast<int>(digits.size()) - 3; position > 0; position -= 3)
        digits.insert(static_cast<std::size_t>(position), ",");
    return digits;
}

/// Instructions per object by benchmark name and N, from bench/run's callgrind pass.
inline std::map<std::string, std::map<long, double>>& Instructions() {
    static std::map<std::string, std::map<long, double>> instructions;
    return instructions;
}

/// Reads `path`: one "<benchmark name> <N> <instructions per object>" a line. False when the file
/// cannot be read.
inline bool ReadInstructions(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long count = 0;
        double perObject = 0;
        if (fields >> name >> count >> perObject)
            Instructions()[name][count] = perObject;
    }
    return true;
}

/// Instructions per object of `name` at `count`, or negative when not counted.
inline double InstructionsOf(const std::string& name, long count) {
    const auto byName = Instructions().find(name);
    if (byName == Instructions().end())
        return -1;
    const auto found = byName->second.find(count);
    return found == byName->second.end() ? -1 : found->second;
}

/// Prints the closing table of every registered conversion.
inline void PrintTable(std::FILE* out) {
    for (const Conversion& conversion : Conversions()) {
        const auto& runs = Results()[conversion.name];
        const auto* floorRuns =
            conversion.floorName.empty() ? nullptr : &Results()[conversion.floorName];
        std::fprintf(out, "\n== %s\n", conversion.title.c_str());
        std::fprintf(out, "%12s %12s %12s %10s %10s %14s %14s %13s %13s %13s\n", "objects",
                     "ns/object", "floor ns/obj", "floor x", "scaling", "floor scaling",
                     "peak B/object", "allocs/object", "instr/object", "floor instr x");
        const Measurement* previous = nullptr;
        const Measurement* previousFloor = nullptr;
        for (const auto& run : runs) {
            const Measurement& m = run.second;
            if (m.skipped) {
                std::fprintf(out, "%12s   %s\n", CountText(run.first).c_str(), m.skipNote.c_str());
                continue;
            }
            std::string floorTime = "-";
            std::string floorRatio = "-";
            std::string floorScaling = "-";
            const Measurement* floorRun = nullptr;
            if (floorRuns != nullptr) {
                const auto found = floorRuns->find(run.first);
                if (found != floorRuns->end() && found->second.nanosecondsPerObject > 0) {
                    floorRun = &found->second;
                    // The floor's own growth: where it grows as much as the conversion, the
                    // growth comes from the machine (caches, address translation), not from
                    // the conversion's own work.
                    if (previousFloor != nullptr) {
                        floorScaling = Fixed(floorRun->nanosecondsPerObject /
                                                 previousFloor->nanosecondsPerObject,
                                             2);
                    }
                    floorTime = Fixed(found->second.nanosecondsPerObject, 0);
                    const double ratio =
                        m.nanosecondsPerObject / found->second.nanosecondsPerObject;
                    floorRatio = Fixed(ratio, 2);
                    if (conversion.floorTarget > 0 && ratio > conversion.floorTarget)
                        floorRatio += "!";
                }
            }
            std::string scaling = "-";
            if (previous != nullptr && previous->nanosecondsPerObject > 0) {
                const double ratio = m.nanosecondsPerObject / previous->nanosecondsPerObject;
                scaling = Fixed(ratio, 2);
                if (run.first > 10000 && ratio > kScalingTarget)
                    scaling += "!";
            }
            const double instructions = InstructionsOf(conversion.name, run.first);
            const double floorInstructions =
                conversion.floorName.empty() ? -1 : InstructionsOf(conversion.floorName, run.first);
            std::fprintf(
                out, "%12s %12s %12s %10s %10s %14s %14s %13s %13s %13s\n",
                CountText(run.first).c_str(), Fixed(m.nanosecondsPerObject, 0).c_str(),
                floorTime.c_str(), floorRatio.c_str(), scaling.c_str(), floorScaling.c_str(),
                m.peakBytesPerObject >= 0 && (HeapCounter::Enabled() || m.allocationsPerObject >= 0)
                    ? Fixed(m.peakBytesPerObject, 0).c_str()
                    : "-",
                m.allocationsPerObject >= 0 ? Fixed(m.allocationsPerObject, 1).c_str() : "-",
                instructions >= 0 ? Fixed(instructions, 0).c_str() : "-",
                instructions >= 0 && floorInstructions > 0
                    ? Fixed(instructions / floorInstructions, 2).c_str()
                    : "-");
            previous = &m;
            previousFloor = floorRun;
        }
        // Figures a program adds, at the largest N measured.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (run->second.skipped)
                continue;
            for (const auto& extra : run->second.extra) {
                std::fprintf(out, "   %s at %s objects: %s\n", extra.first.c_str(),
                             CountText(run->first).c_str(), Fixed(extra.second, 1).c_str());
            }
            break;
        }
        std::fprintf(out, "   scaling = t(10N) / (10 t(N)), target <= %.1f from 10,000 up", kScalingTarget);
        if (conversion.floorTarget > 0)
            std::fprintf(out, "; floor x target <= %.1f", conversion.floorTarget);
        std::fprintf(out, "; ! marks a missed target\n");
    }
}

/// Writes every measurement and the registered conversions to `path` as JSON, for bench/run to
/// gather: {"conversions": [...], "benchmarks": {name: [{"objects": N, ...}, ...]}}. A figure
/// that was not measured is null, with the reason under "skipped" for a size not run.
inline bool WriteFigures(const std::string& path) {
    using nlohmann::json;
    const auto orNull = [](double value) { return value >= 0 ? json(value) : json(nullptr); };
    json figures;
    figures["conversions"] = json::array();
    for (const Conversion& conversion : Conversions()) {
        figures["conversions"].push_back({{"key", conversion.key},
                                          {"title", conversion.title},
                                          {"benchmark", conversion.name},
                                          {"floor", conversion.floorName},
                                          {"floor_target", conversion.floorTarget}});
    }
    figures["benchmarks"] = json::object();
    for (const auto& byName : Results()) {
        json runs = json::array();
        for (const auto& run : byName.second) {
            const Measurement& m = run.second;
            json entry = {{"objects", run.first}};
            if (m.skipped) {
                entry["skipped"] = m.skipNote;
            } else {
                const bool heap = HeapCounter::Enabled() || m.allocationsPerObject >= 0;
                entry["ns_per_object"] = m.nanosecondsPerObject;
                entry["allocations_per_object"] = orNull(m.allocationsPerObject);
                entry["peak_heap_bytes_per_object"] = heap ? orNull(m.peakBytesPerObject) : json();
                entry["scene_bytes_per_object"] =
                    HeapCounter::Enabled() ? json(m.sceneBytesPerObject) : json();
                entry["extra"] = json(m.extra);
            }
            runs.push_back(entry);
        }
        figures["benchmarks"][byName.first] = runs;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << figures.dump(2) << '\n';
    return static_cast<bool>(out.flush());
}

/// The program's main: `--max_objects=<n>` limits the sizes run (default 1,000,000);
/// `--iterations=<n>` runs every benchmark n times; `--figures=FILE` also writes the figures as
/// JSON; `--instructions=FILE` reads instruction counts for the table (see `ReadInstructions`).
/// The other arguments go to Google Benchmark. `registerAll` registers the program's benchmarks.
#ifndef QUENASSET_BENCH_SANITIZED
namespace detail {
inline void CountObjectBlock(std::ptrdiff_t bytes);
}
#endif

inline int RunBenchmarks(int argc, char** argv, const std::function<void(long)>& registerAll) {
#ifndef QUENASSET_BENCH_SANITIZED
    vyx_memory::SetObjectBlockObserver(&detail::CountObjectBlock);
#endif
    long maxObjects = ObjectCounts().back();
    std::string figuresPath;
    std::vector<char*> arguments;
    const auto valueOf = [](const char* argument, const char* flag) -> const char* {
        const std::size_t length = std::strlen(flag);
        return std::strncmp(argument, flag, length) == 0 ? argument + length : nullptr;
    };
    for (int i = 0; i < argc; ++i) {
        if (const char* value = valueOf(argv[i], "--max_objects=")) {
            maxObjects = std::atol(value);
        } else if (const char* value = valueOf(argv[i], "--iterations=")) {
            IterationsOverride() = std::atoi(value);
        } else if (const char* value = valueOf(argv[i], "--figures=")) {
            figuresPath = value;
        } else if (const char* value = valueOf(argv[i], "--instructions=")) {
            if (!ReadInstructions(value)) {
                std::fprintf(stderr, "cannot read the instruction counts %s\n", value);
                return 1;
            }
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    registerAll(maxObjects);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    PrintTable(stdout);
    if (!figuresPath.empty() && !WriteFigures(figuresPath)) {
        std::fprintf(stderr, "cannot write the figures to %s\n", figuresPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace quenasset_bench

// ---- operator new and delete, counted ---------------------------------------------------------
// Each benchmark program is one translation unit, so these replacements are defined once.

#ifndef QUENASSET_BENCH_SANITIZED

namespace quenasset_bench::detail {

// Each block carries its size in a header in front of it, so that counting costs no call into the
// allocator. What is counted is the block the allocator would have reserved without the header:
// glibc's chunk for `size` bytes (8 bytes of its own, rounded up to 16, at least 32).
constexpr std::size_t kHeader = 16;

inline std::size_t Footprint(std::size_t size) {
    const std::size_t chunk = (size + 8 + 15) & ~static_cast<std::size_t>(15);
    return chunk < 32 ? 32 : chunk;
}

inline void Count(std::size_t size) {
    ++HeapCounter::Allocations();
    std::size_t& current = HeapCounter::Current();
    current += Footprint(size);
    if (current > HeapCounter::Peak())
        HeapCounter::Peak() = current;
}

// Scene objects come from the scene SDK's own object range, not from operator new: the SDK
// reports each block, and it is counted as one allocation of its size.
inline void CountObjectBlock(std::ptrdiff_t bytes) {
    if (bytes > 0) {
        ++HeapCounter::Allocations();
        std::size_t& current = HeapCounter::Current();
        current += static_cast<std::size_t>(bytes);
        if (current > HeapCounter::Peak())
            HeapCounter::Peak() = current;
    } else {
        HeapCounter::Current() -= static_cast<std::size_t>(-bytes);
    }
}

inline void* CountedAllocate(std::size_t size) {
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr)
        throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    Count(size);
    return block + kHeader;
}

inline void CountedFree(void* pointer) noexcept {
    if (pointer == nullptr)
        return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    HeapCounter::Current() -= Footprint(size);
    std::free(block);
}

// Over-aligned blocks: the header sits in the `alignment` bytes in front of the block.
inline void* CountedAllocateAligned(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = std::max(kHeader, static_cast<std::size_t>(alignment));
    void* block = nullptr;
    if (posix_memalign(&block, align, size + align) != 0)
        throw std::bad_alloc();
    unsigned char* start = static_cast<unsigned char*>(block) + align;
    std::memcpy(start - sizeof size, &size, sizeof size);
    Count(size);
    return start;
}

inline void CountedFreeAligned(void* pointer, std::align_val_t alignment) noexcept {
    if (pointer == nullptr)
        return;
    const std::size_t align = std::max(kHeader, static_cast<std::size_t>(alignment));
    unsigned char* start = static_cast<unsigned char*>(pointer);
    std::size_t size = 0;
    std::memcpy(&size, start - sizeof size, sizeof size);
    HeapCounter::Current() -= Footprint(size);
    std::free(start - align);
}

}  // namespace quenasset_bench::detail

void* operator new(std::size_t size) { return quenasset_bench::detail::CountedAllocate(size); }
void* operator new[](std::size_t size) { return quenasset_bench::detail::CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return quenasset_bench::detail::CountedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return quenasset_bench::detail::CountedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return quenasset_bench::detail::CountedAllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return quenasset_bench::detail::CountedAllocateAligned(size, alignment);
}
void operator delete(void* block) noexcept { quenasset_bench::detail::CountedFree(block); }
void operator delete[](void* block) noexcept { quenasset_bench::detail::CountedFree(block); }
void operator delete(void* block, std::size_t) noexcept {
    quenasset_bench::detail::CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    quenasset_bench::detail::CountedFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    quenasset_bench::detail::CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    quenasset_bench::detail::CountedFree(block);
}
void operator delete(void* block, std::align_val_t alignment) noexcept {
    quenasset_bench::detail::CountedFreeAligned(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
    quenasset_bench::detail::CountedFreeAligned(block, alignment);
}
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
    quenasset_bench::detail::CountedFreeAligned(block, alignment);
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
    quenasset_bench::detail::CountedFreeAligned(block, alignment);
}

#endif  // QUENASSET_BENCH_SANITIZED
