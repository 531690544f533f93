#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks bench/figures.py on small fixtures: the callgrind files it reads and the JSON it writes.
Times nothing."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import figures  # noqa: E402

# The shape of a callgrind dump: header, per-function costs, totals.
DUMP = """# callgrind format
version: 1
creator: callgrind-3.19.0
pid: 4242
cmd:  bench_ProcessBench --max_objects=10000
part: {part}

desc: I1 cache:
desc: Timerange: Basic block 0 - 1000
desc: Trigger: {trigger}

positions: line
events: {events}
summary: {summary}

fl=(1) Process.cpp
fn=(1) Run
12 {summary}

totals: {totals}
"""


def dump(trigger, events="Ir", summary="0", totals="0", part=1):
    return DUMP.format(trigger=trigger, events=events, summary=summary, totals=totals, part=part)


class CallgrindFiles(unittest.TestCase):
    def test_totals_by_event_with_summary_as_fallback(self):
        trigger, counts = figures.read_callgrind_totals(
            dump("Client Request: bench:Process/10000", events="Ir Dr Dw", totals="500 20"))
        self.assertIn("bench:Process/10000", trigger)
        self.assertEqual(counts, {"Ir": 500, "Dr": 20, "Dw": 0})
        no_totals = dump("Program termination", summary="77").replace("totals: 0\n", "")
        self.assertEqual(figures.read_callgrind_totals(no_totals)[1], {"Ir": 77})
        with self.assertRaises(ValueError):
            figures.read_callgrind_totals("# not callgrind\n")

    def test_folder_gives_each_timed_run_and_whole_processes_per_object(self):
        files = {
            # The benchmark program's own closing dump: nothing collected, left out.
            "Process.4242": dump("Program termination"),
            "Process.4242.1": dump("Client Request: bench:Process/10000", totals="4250000000"),
            "Process.4242.2": dump("Client Request: bench:Process_floor_materialisation/10000",
                                   totals="2000000000"),
            # The tool, counted whole under a callgrind of its own.
            "process.ToolConvert.10000.out": dump("Program termination", totals="30000000000"),
            "notes.txt": "not a callgrind file\n",
        }
        with tempfile.TemporaryDirectory() as folder:
            for name, text in files.items():
                with open(os.path.join(folder, name), "w") as out:
                    out.write(text)
            found = figures.instructions_of_folder(folder)
        self.assertEqual(found, {
            ("Process", 10000): 425000.0,
            ("Process_floor_materialisation", 10000): 200000.0,
            ("ToolConvert", 10000): 3000000.0,
        })


def program(conversions, benchmarks):
    return {"conversions": conversions, "benchmarks": benchmarks}


def run(objects, ns, allocations=10.0, peak=100.0):
    return {"objects": objects, "ns_per_object": ns, "allocations_per_object": allocations,
            "peak_heap_bytes_per_object": peak, "extra": {}}


class Gathering(unittest.TestCase):
    def setUp(self):
        self.files = program(
            [{"key": "load_scene", "benchmark": "LoadScene", "floor": "LoadScene_simdjson",
              "floor_target": 4.0}],
            {
                "LoadScene": [run(1000, 100.0), run(10000, 120.0), run(100000, 132.0),
                              {"objects": 1000000, "skipped": "skipped: needs about 9.0 GiB"}],
                "LoadScene_simdjson": [run(1000, 4.0), run(10000, 5.0), run(100000, 6.0)],
            })
        self.instructions = {("LoadScene", 10000): 578000.0, ("LoadScene_simdjson", 10000): 17000.0}

    def test_figures_at_the_largest_size_measured_and_scaling_per_step(self):
        entry = figures.conversion_figures("load_scene", True, [self.files], self.instructions)
        self.assertEqual(entry["objects"], 100000)
        self.assertEqual(entry["ns_per_object"], 132.0)
        self.assertAlmostEqual(entry["floor_ratio"], 22.0)
        self.assertEqual(entry["simdjson_ratio"], entry["floor_ratio"])
        self.assertEqual(entry["instructions_per_object"], 578000.0)
        self.assertAlmostEqual(entry["floor_instructions_ratio"], 34.0)
        ratios = [(step["objects"], step["ratio"]) for step in entry["scaling"]]
        self.assertEqual([objects for objects, _ in ratios], [10000, 100000, 1000000])
        self.assertAlmostEqual(ratios[0][1], 1.2)
        self.assertAlmostEqual(ratios[1][1], 1.1)
        # The size skipped for memory: no ratio, and why.
        self.assertIsNone(ratios[2][1])
        self.assertIn("9.0 GiB", entry["scaling"][2]["reason"])
        self.assertEqual(entry["reasons"], {})

    def test_every_field_of_every_conversion_is_there_null_with_a_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "one.json")
            with open(path, "w") as out:
                json.dump(self.files, out)
            written = os.path.join(folder, "figures.json")
            with open(os.devnull, "w") as quiet:
                stdout, sys.stdout = sys.stdout, quiet
                try:
                    figures.main(["json", "--out", written, path])
                finally:
                    sys.stdout = stdout
            with open(written) as handle:
                result = json.load(handle)["conversions"]
        self.assertEqual(sorted(result), sorted(key for key, _ in figures.CONVERSIONS))
        fields = ["ns_per_object", "floor_ratio", "scaling", "allocations_per_object",
                  "instructions_per_object", "peak_heap_bytes_per_object"]
        for key, is_file in figures.CONVERSIONS:
            entry = result[key]
            for field in fields + (["simdjson_ratio"] if is_file else []):
                self.assertIn(field, entry, key)
                if entry[field] is None or entry[field] == []:
                    self.assertIn(field, entry["reasons"], (key, field))
        # No instruction file given: counted nowhere, and said so.
        self.assertIsNone(result["load_scene"]["instructions_per_object"])
        self.assertIn("callgrind", result["load_scene"]["reasons"]["instructions_per_object"])
        self.assertEqual(result["process"]["reasons"]["ns_per_object"], "not run in this run")

    def test_a_floor_too_big_for_memory_at_the_largest_size_gives_the_ratio_below_it(self):
        files = program([{"key": "load_scene", "benchmark": "LoadScene",
                          "floor": "LoadScene_simdjson"}],
                        {"LoadScene": [run(10000, 20.0), run(100000, 30.0), run(1000000, 40.0)],
                         "LoadScene_simdjson": [run(10000, 2.0), run(100000, 3.0),
                                                {"objects": 1000000,
                                                 "skipped": "not enough memory for this size"}]})
        entry = figures.conversion_figures("load_scene", True, [files], {})
        self.assertEqual(entry["objects"], 1000000)
        self.assertEqual(entry["floor_ratio_objects"], 100000)
        self.assertAlmostEqual(entry["floor_ratio"], 10.0)
        self.assertAlmostEqual(entry["simdjson_ratio"], 10.0)
        self.assertIn("at 100000", entry["reasons"]["simdjson_ratio"])

    def test_a_conversion_whose_every_size_was_skipped_gives_the_skip_as_reason(self):
        files = program([{"key": "process", "benchmark": "Process", "floor": ""}],
                        {"Process": [{"objects": 1000, "skipped": "skipped: not enough memory"}]})
        entry = figures.conversion_figures("process", False, [files], {})
        self.assertIsNone(entry["ns_per_object"])
        self.assertEqual(entry["reasons"]["ns_per_object"], "skipped: not enough memory")
        self.assertEqual(entry["reasons"]["peak_heap_bytes_per_object"],
                         "skipped: not enough memory")


if __name__ == "__main__":
    unittest.main()
