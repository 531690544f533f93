// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/Shards.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <queue>
#include <tuple>

namespace quenasset_tool {

namespace {

// A whole number of 1 to 999,999,999, written plainly (no sign, space or leading zero).
bool Count(const std::string& text, long& value) {
    // Nine digits keep the value within a long and, later, an int, so std::stol cannot overflow
    // here. Refusing a leading zero also refuses "0" itself. On failure `value` is left as it was.
    if (text.empty() || text.size() > 9 || text[0] == '0')
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    value = std::stol(text);
    return true;
}

// The same for a task id, which may be 0.
bool TaskId(const std::string& text, long& value) {
    // "0" needs its own case because Count turns it down; "00" and "07" still fail there.
    if (text == "0") {
        value = 0;
        return true;
    }
    return Count(text, value);
}

}  // namespace

// An unset variable and an empty one both come back as "", which ParseShard takes as not set.
std::string ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Accepts "K/N" or "slurm" and looks up `environment` only for the latter. `shard` is written only
// on success and `message` only on failure.
bool ParseShard(const std::string& text,
                const std::function<std::string(const char*)>& environment, Shard& shard,
                std::string& message) {
    long index = 0;
    long count = 0;
    if (text == "slurm") {
        const std::string id = environment("SLURM_ARRAY_TASK_ID");
        const std::string min = environment("SLURM_ARRAY_TASK_MIN");
        const std::string tasks = environment("SLURM_ARRAY_TASK_COUNT");
        const std::string step = environment("SLURM_ARRAY_TASK_STEP");
        const std::string max = environment("SLURM_ARRAY_TASK_MAX");
        // Step and maximum may be absent: the stride then stays 1 and the check against the last
        // id is skipped.
        if (id.empty() || min.empty() || tasks.empty()) {
            message = "--shard slurm: SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and "
                      "SLURM_ARRAY_TASK_COUNT are not all set; run it as a task of a job array "
                      "(sbatch --array=1-N), or give the share as --shard K/N";
            return false;
        }
        long first = 0;
        long last = 0;
        long stride = 1;
        long value = 0;
        // Count refuses 0, so `stride` is at least 1 and the divisions below are defined.
        if (!TaskId(id, value) || !TaskId(min, first) || !Count(tasks, count) ||
            (!step.empty() && !Count(step, stride)) || (!max.empty() && !TaskId(max, last))) {
            message = "--shard slurm: the job array's variables are not whole numbers "
                      "(SLURM_ARRAY_TASK_ID=" + id + ", SLURM_ARRAY_TASK_MIN=" + min +
                      ", SLURM_ARRAY_TASK_COUNT=" + tasks + ")";
            return false;
        }
        // The ids must form one evenly spaced range. For 1-7:2 (count 4, step 2, maximum 7), task
        // 5 gives 4 / 2 = 2 < 4, and 7 - 1 equals 3 * 2. For the list 1,2,5 the span is 4 but (3 -
        // 1) * 1 is 2, so it is refused: positions could not be worked out from the ids.
        const bool range = value >= first && (value - first) % stride == 0 &&
                           (value - first) / stride < count &&
                           (max.empty() || last - first == (count - 1) * stride);
        if (!range) {
            message = "--shard slurm: task " + id + " of an array of " + tasks +
                      " tasks from " + min + (max.empty() ? "" : " to " + max) +
                      " is not one of a range of tasks; submit the array as one range "
                      "(sbatch --array=1-N)";
            return false;
        }
        // Shares count from 1 whatever the array's first id is: task 5 of 1-7:2 becomes share 3,
        // and task 0 of 0-7 becomes share 1.
        index = (value - first) / stride + 1;
    } else {
        // The split is at the first slash, so "2/8/3" leaves "8/3", which Count refuses.
        const std::string::size_type slash = text.find('/');
        if (slash == std::string::npos || !Count(text.substr(0, slash), index) ||
            !Count(text.substr(slash + 1), count)) {
            message = "--shard " + text + ": give the share as K/N, two whole numbers with "
                      "1 <= K <= N (--shard 2/8), or slurm";
            return false;
        }
        // Count has already ensured that K is at least 1, so only the upper bound is left to
        // check.
        if (index > count) {
            message = "--shard " + text + ": share " + std::to_string(index) + " of " +
                      std::to_string(count) + " does not exist; K is 1 to N";
            return false;
        }
    }
    shard.index = static_cast<int>(index);
    shard.count = static_cast<int>(count);
    return true;
}

// Gives each input, largest first, to the share with the fewest bytes so far. Sizes 7, 5, 4, 3
// over two shares yield 1, 2, 2, 1, with loads of 10 and 9. The result is in input order with
// shares numbered from 1, and `sizes` must have an entry for each key. The same arguments give the
// same split, so separate runs can each work it out alone.
std::vector<int> AssignShares(const std::vector<std::string>& keys,
                              const std::vector<std::uint64_t>& sizes, int count) {
    std::vector<int> shares(keys.size(), 1);
    if (count <= 1)
        return shares;
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // std::sort does not keep equal elements in order, so ties go by key and then by position,
        // which leaves no two inputs equal.
        if (sizes[a] != sizes[b])
            return sizes[a] > sizes[b];
        return std::tie(keys[a], a) < std::tie(keys[b], b);
    });
    // The lightest share on top: fewest bytes, then fewest files, then the lowest number.
    using Load = std::tuple<std::uint64_t, std::uint64_t, int>;
    // A priority_queue puts the greatest element on top; std::greater turns that round. The file
    // count spreads inputs of size 0, which add no bytes: three of them over two shares go to 1,
    // 2, 1.
    std::priority_queue<Load, std::vector<Load>, std::greater<Load>> loads;
    for (int share = 1; share <= count; ++share)
        loads.emplace(0, 0, share);
    for (const std::size_t input : order) {
        // The top is copied before the pop and pushed back with its new load, since an element
        // cannot be changed inside the queue.
        auto [bytes, files, share] = loads.top();
        loads.pop();
        shares[input] = share;
        loads.emplace(bytes + sizes[input], files + 1, share);
    }
    return shares;
}

std::vector<int> AssignShares(const std::vector<BatchInput>& inputs, int count) {
    std::vector<std::string> keys;
    std::vector<std::uint64_t> sizes;
    keys.reserve(inputs.size());
    sizes.reserve(inputs.size());
    for (const BatchInput& input : inputs) {
        struct stat status {};
        // Ties in size are settled by `mirrored`, while `path` serves only to read the size. An
        // input whose stat fails counts as 0 bytes and still gets a share.
        keys.push_back(input.mirrored);
        sizes.push_back(::stat(input.path.c_str(), &status) == 0
                            ? static_cast<std::uint64_t>(status.st_size)
                            : 0);
    }
    return AssignShares(keys, sizes, count);
}

}  // namespace quenasset_tool
