#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The batch benchmarks: the tool converting a generated archive folder by folder.

    batch.py --tool TOOL --library LIB --scene SCENE [--files 1000] [--out FILE]

batch: FILES generated scene files of mixed sizes (the sample scene with 0 to 2,000 extra nodes)
converted with -j 1, 2, 4, 8 (up to the cores the process may use): files per second for each,
and the scaling efficiency, throughput at the largest N / (N x throughput at 1).

batch_resume: the same batch run again once it finished (every file skipped by its journal line),
as a share of the first run's time; and the journal's own cost: FILES lines appended and flushed
to the disk as the tool appends them (one write, fdatasync), as a share of the run at one worker.

Prints a table and writes the figures as JSON to FILE ({"batch": ..., "batch_resume": ...}).
Absolute figures depend on the machine and its load.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time


def make_archive(scene_path, root, files):
    with open(scene_path, encoding="utf-8") as f:
        sample = json.load(f)
    next_id = max(o["id"] for o in sample["objects"]) + 1
    scene_index = next(i for i, o in enumerate(sample["objects"]) if o["class"] == "KVyxScene")
    sizes = random.Random(15)
    for i in range(files):
        extra = sizes.choice((0, 0, 10, 100, 500, 2000))
        document = json.loads(json.dumps(sample))
        scene = document["objects"][scene_index]
        for k in range(extra):
            document["objects"].append({"id": next_id + k, "class": "KVyxNode",
                                        "name": "Extra%d" % k})
            scene.setdefault("sources", []).append(next_id + k)
        folder = os.path.join(root, "studio%02d" % (i % 10), "job%03d" % (i % 37))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "scene%04d.json" % i), "w", encoding="utf-8") as f:
            json.dump(document, f)


def run(tool, archive, library, out, jobs):
    start = time.perf_counter()
    done = subprocess.run([tool, "convert", archive, "--library", library, "-o", out,
                           "-j", str(jobs), "-q"], capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("batch.py: the tool failed (-j %d, exit %d): %s"
                         % (jobs, done.returncode, done.stderr.strip()))
    return elapsed


def journal_cost(folder, files):
    """FILES journal-sized lines appended and flushed as the tool appends them."""
    line = json.dumps({"input": "studio00/job000/scene0000.json", "output": "x" * 30,
                       "size": 123456, "hash": "0" * 32, "library": "0" * 32,
                       "toolVersion": "0.1.0", "options": "convert standard-materials=0 strict=0",
                       "outcome": "converted", "counts": {}, "reasons": []}) + "\n"
    path = os.path.join(folder, "journal-cost.jsonl")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    start = time.perf_counter()
    for _ in range(files):
        os.write(fd, line.encode())
        os.fdatasync(fd)
    elapsed = time.perf_counter() - start
    os.close(fd)
    return elapsed


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--scene", required=True)
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--out")
    options = parser.parse_args(arguments)

    cores = len(os.sched_getaffinity(0))
    workers = [n for n in (1, 2, 4, 8) if n <= max(cores, 1)]
    scratch = tempfile.mkdtemp(prefix="quenasset-batch-bench-")
    try:
        archive = os.path.join(scratch, "archive")
        make_archive(options.scene, archive, options.files)
        seconds = {}
        for n in workers:
            out = os.path.join(scratch, "out%d" % n)
            seconds[n] = run(options.tool, archive, options.library, out, n)
        files_per_second = {str(n): options.files / seconds[n] for n in workers}
        largest = workers[-1]
        efficiency = files_per_second[str(largest)] / (largest * files_per_second["1"])
        resumed = run(options.tool, archive, options.library, os.path.join(scratch, "out1"), 1)
        journal = journal_cost(scratch, options.files)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    figures = {
        "batch": {"files": options.files, "cores": cores, "files_per_second": files_per_second,
                  "efficiency": efficiency, "largest_workers": largest},
        "batch_resume": {"first_run_seconds": seconds[1], "resume_seconds": resumed,
                         "resume_ratio": resumed / seconds[1],
                         "journal_seconds": journal, "journal_ratio": journal / seconds[1]},
    }
    print("== batch: %d files, %d cores" % (options.files, cores))
    print("%-8s %12s" % ("workers", "files/s"))
    for n in workers:
        print("%-8d %12.1f" % (n, files_per_second[str(n)]))
    print("efficiency at %d workers: %.2f (at least 0.8 wanted)" % (largest, efficiency))
    print("== batch_resume: the second run takes %.1f %% of the first (at most 5 %% wanted); "
          "the journal adds %.2f %% (at most 2 %% wanted)"
          % (100 * figures["batch_resume"]["resume_ratio"],
             100 * figures["batch_resume"]["journal_ratio"]))
    if options.out:
        with open(options.out, "w", encoding="utf-8") as f:
            json.dump(figures, f, indent=2)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
