// SPDX-License-Identifier: Apache-2.0
#pragma once

/// A batch split into shares, one for each task of a cluster job array: `--shard K/N` converts
/// the K-th of N shares of the inputs. The shares depend on the inputs alone (their mirrored
/// paths and sizes), so every machine that walks the same archive computes the same ones, and
/// together they hold every input exactly once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/engine/InputTree.h"

namespace quenasset_tool {

/// One share of a batch: `index` of `count` (1 <= index <= count); 0 of 0 is the whole batch.
struct Shard {
    int index = 0;
    int count = 0;
};

/// Reads `--shard`'s value: `K/N`, or `slurm` for the share of the job array's task, taken from
/// `SLURM_ARRAY_TASK_ID`, `SLURM_ARRAY_TASK_MIN` and `SLURM_ARRAY_TASK_COUNT` (and, when set,
/// `SLURM_ARRAY_TASK_STEP` and `SLURM_ARRAY_TASK_MAX`, which must make the array one range of
/// tasks) as `environment` gives them (empty: not set). False with `message` when the value or
/// the variables are missing, malformed or inconsistent.
bool ParseShard(const std::string& text,
                const std::function<std::string(const char*)>& environment, Shard& shard,
                std::string& message);

/// The process's environment, for `ParseShard`.
std::string ProcessEnvironment(const char* name);

/// The share (1 to `count`) of each of `sizes.size()` inputs, identified by `keys` (unique),
/// weighed by `sizes`: the inputs taken largest first (equal sizes in the order of their keys),
/// each given to the share with the fewest bytes so far (then the fewest files, then the lowest
/// number).
std::vector<int> AssignShares(const std::vector<std::string>& keys,
                              const std::vector<std::uint64_t>& sizes, int count);

/// `AssignShares` over a batch's inputs: keyed by the path they are mirrored to, weighed by
/// their size on the disk (0 when it cannot be read).
std::vector<int> AssignShares(const std::vector<BatchInput>& inputs, int count);

}  // namespace quenasset_tool
