#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Gathers the figures of a bench/run into one JSON file.

    figures.py instructions FOLDER OUT
        Reads the callgrind files of FOLDER and writes OUT, one "<benchmark> <N> <instructions per
        object>" a line. A file dumped by a benchmark program holds one timed run (its trigger
        says "bench:<benchmark>/<N>"); a file named process.<benchmark>.<N>.out holds a whole
        process (the tool).

    figures.py json --out FILE [--instructions I] [--note TEXT] [--batch B] FIGURES...
        Reads the figures the benchmark programs wrote (--figures=) and the instruction counts,
        writes FILE: an object per conversion (see CONVERSIONS) and prints a summary table. With
        --batch, the figures bench/batch.py wrote ("batch", "batch_resume") join them as they are.

Every field is there for every conversion; one that was not measured is null, and "reasons" says
why.
"""

import argparse
import json
import os
import re
import sys

# The conversions of the JSON file, in order, and whether each reads or writes a scene file (those
# have simdjson's parse and walk as their floor).
CONVERSIONS = [
    ("process", False),
    ("translation", False),
    ("lights", False),
    ("load_scene", True),
    ("save_scene", True),
    ("tool_convert", True),
]

# The one size callgrind runs at.
COUNTED_OBJECTS = 10000

_TRIGGER = re.compile(r"^desc:\s*Trigger:\s*Client Request:\s*bench:(?P<name>.+)/(?P<objects>\d+)\s*$")
_PROCESS_FILE = re.compile(r"^process\.(?P<name>[^.]+)\.(?P<objects>\d+)\.out(\.\d+)?$")


def read_callgrind_totals(text):
    """The events of a callgrind file and their totals: (trigger, {event: count}).

    The totals are the "totals:" line, or failing that the "summary:" line; the trigger is the
    text of the "desc: Trigger:" line. Raises ValueError for a file without either."""
    events = None
    totals = None
    summary = None
    trigger = None
    for line in text.splitlines():
        if line.startswith("events:"):
            events = line.split(":", 1)[1].split()
        elif line.startswith("totals:"):
            totals = line.split(":", 1)[1].split()
        elif line.startswith("summary:"):
            summary = line.split(":", 1)[1].split()
        elif line.startswith("desc:") and "Trigger:" in line:
            trigger = line
    counts = totals if totals is not None else summary
    if events is None or counts is None:
        raise ValueError("not a callgrind file: no events or totals")
    # Trailing events with no count are zero.
    values = [int(value) for value in counts] + [0] * (len(events) - len(counts))
    return trigger, dict(zip(events, values))


def instructions_of_folder(folder):
    """{(benchmark, N): instructions per object} from the callgrind files of `folder`."""
    found = {}
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        try:
            trigger, counts = read_callgrind_totals(text)
        except ValueError:
            continue
        whole = _PROCESS_FILE.match(entry)
        match = _TRIGGER.match(trigger or "")
        if match:
            name, objects = match.group("name"), int(match.group("objects"))
        elif whole and (trigger is None or "Program termination" in trigger):
            name, objects = whole.group("name"), int(whole.group("objects"))
        else:
            continue  # a benchmark program's own closing dump: set-up only, collected nothing
        if "Ir" not in counts:
            continue
        found[(name, objects)] = counts["Ir"] / objects
    return found


def _measured(runs):
    return [run for run in runs if not run.get("skipped")]


def conversion_figures(key, is_file, programs, instructions):
    """The JSON object of the conversion `key`, from the benchmark programs' figures."""
    fields = {
        "ns_per_object": None,
        "floor_ratio": None,
        "scaling": [],
        "allocations_per_object": None,
        "instructions_per_object": None,
        "peak_heap_bytes_per_object": None,
    }
    if is_file:
        fields["simdjson_ratio"] = None
    reasons = {}
    conversion = None
    benchmarks = {}
    for program in programs:
        for candidate in program.get("conversions", []):
            if candidate.get("key") == key:
                conversion = candidate
                benchmarks = program.get("benchmarks", {})
    if conversion is None:
        for field in fields:
            reasons[field] = "not run in this run"
        return dict(fields, reasons=reasons)

    name = conversion["benchmark"]
    floor = conversion.get("floor") or ""
    runs = benchmarks.get(name, [])
    floor_runs = {run["objects"]: run for run in _measured(benchmarks.get(floor, []))}
    measured = _measured(runs)
    result = dict(fields)
    result["benchmark"] = name
    result["floor"] = floor or None
    result["floor_target"] = conversion.get("floor_target") or None

    sizes = []
    previous = None
    for run in runs:
        objects = run["objects"]
        size = {"objects": objects}
        if run.get("skipped"):
            size["skipped"] = run["skipped"]
            result["scaling"].append({"objects": objects, "ratio": None, "reason": run["skipped"]})
            previous = None
            sizes.append(size)
            continue
        size["ns_per_object"] = run["ns_per_object"]
        floor_run = floor_runs.get(objects)
        size["floor_ns_per_object"] = floor_run["ns_per_object"] if floor_run else None
        size["floor_ratio"] = (run["ns_per_object"] / floor_run["ns_per_object"]
                               if floor_run and floor_run["ns_per_object"] > 0 else None)
        size["allocations_per_object"] = run.get("allocations_per_object")
        size["peak_heap_bytes_per_object"] = run.get("peak_heap_bytes_per_object")
        size["extra"] = run.get("extra", {})
        if previous is not None and previous["ns_per_object"] > 0:
            result["scaling"].append({"objects": objects,
                                      "ratio": run["ns_per_object"] / previous["ns_per_object"]})
        previous = run
        sizes.append(size)
    result["sizes"] = sizes

    if not measured:
        reason = runs[-1]["skipped"] if runs else "no size was measured"
        for field in ("ns_per_object", "floor_ratio", "allocations_per_object",
                      "peak_heap_bytes_per_object"):
            reasons[field] = reason
    else:
        largest = measured[-1]
        last = next(size for size in sizes if size["objects"] == largest["objects"])
        result["objects"] = largest["objects"]
        result["ns_per_object"] = largest["ns_per_object"]
        result["floor_ratio"] = last["floor_ratio"]
        result["floor_ratio_objects"] = largest["objects"]
        if result["floor_ratio"] is None:
            # The floor may not fit in memory at the largest size (simdjson's DOM of a file of
            # a million objects): the ratio is then taken at the largest size both were measured.
            both = [size for size in sizes if size.get("floor_ratio") is not None]
            if both:
                result["floor_ratio"] = both[-1]["floor_ratio"]
                result["floor_ratio_objects"] = both[-1]["objects"]
                reasons["floor_ratio"] = ("the floor was not measured at %d objects; the ratio is"
                                          " at %d" % (largest["objects"], both[-1]["objects"]))
            else:
                result["floor_ratio_objects"] = None
                reasons["floor_ratio"] = ("no floor" if not floor
                                          else "the floor was not measured at %d objects"
                                          % largest["objects"])
        result["allocations_per_object"] = largest.get("allocations_per_object")
        if result["allocations_per_object"] is None:
            reasons["allocations_per_object"] = "not counted (a sanitizer build keeps its own allocator, or the process wrote no count)"
        result["peak_heap_bytes_per_object"] = largest.get("peak_heap_bytes_per_object")
        if result["peak_heap_bytes_per_object"] is None:
            reasons["peak_heap_bytes_per_object"] = "not counted (a sanitizer build keeps its own allocator, or the process wrote no count)"
    if not result["scaling"]:
        reasons["scaling"] = "fewer than two sizes measured"

    counted = instructions.get((name, COUNTED_OBJECTS))
    result["instructions_per_object"] = counted
    if counted is None:
        reasons["instructions_per_object"] = "no callgrind count at %d objects in this run" % COUNTED_OBJECTS
    floor_counted = instructions.get((floor, COUNTED_OBJECTS)) if floor else None
    result["floor_instructions_per_object"] = floor_counted
    if counted is not None and floor_counted:
        result["floor_instructions_ratio"] = counted / floor_counted

    if is_file:
        result["simdjson_ratio"] = result["floor_ratio"]
        if result["simdjson_ratio"] is None or "floor_ratio" in reasons:
            reasons["simdjson_ratio"] = reasons.get("floor_ratio", "simdjson was not measured")
    result["reasons"] = reasons
    return result


def read_instructions(path):
    found = {}
    if not path or not os.path.exists(path):
        return found
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            fields = line.split()
            if len(fields) == 3:
                found[(fields[0], int(fields[1]))] = float(fields[2])
    return found


def _text(value, decimals):
    return "-" if value is None else "%.*f" % (decimals, value)


def summary_table(figures):
    """The closing table of the JSON file, one line per conversion."""
    lines = ["%-14s %10s %12s %9s %12s %13s %13s %14s %11s" % (
        "conversion", "objects", "ns/object", "floor x", "max scaling", "allocs/object",
        "instr/object", "peak B/object", "simdjson x")]
    for key, _ in CONVERSIONS:
        entry = figures["conversions"][key]
        ratios = [step["ratio"] for step in entry["scaling"]
                  if step.get("ratio") is not None and step["objects"] > 10000]
        lines.append("%-14s %10s %12s %9s %12s %13s %13s %14s %11s" % (
            key, entry.get("objects", "-"), _text(entry["ns_per_object"], 0),
            _text(entry["floor_ratio"], 2), _text(max(ratios) if ratios else None, 2),
            _text(entry["allocations_per_object"], 1), _text(entry["instructions_per_object"], 0),
            _text(entry["peak_heap_bytes_per_object"], 0), _text(entry.get("simdjson_ratio"), 2)))
    return "\n".join(lines)


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    counting = commands.add_parser("instructions")
    counting.add_argument("folder")
    counting.add_argument("out")
    gathering = commands.add_parser("json")
    gathering.add_argument("--out", required=True)
    gathering.add_argument("--instructions")
    gathering.add_argument("--note", action="append", default=[])
    gathering.add_argument("--batch", help="the figures of bench/batch.py, taken as they are")
    gathering.add_argument("figures", nargs="*")
    options = parser.parse_args(arguments)

    if options.command == "instructions":
        found = instructions_of_folder(options.folder)
        with open(options.out, "w", encoding="utf-8") as out:
            for (name, objects), per_object in sorted(found.items()):
                out.write("%s %d %.1f\n" % (name, objects, per_object))
        return 0

    programs = []
    for path in options.figures:
        with open(path, encoding="utf-8") as handle:
            programs.append(json.load(handle))
    instructions = read_instructions(options.instructions)
    figures = {"instructions_counted_at": COUNTED_OBJECTS, "notes": options.note,
               "conversions": {}}
    for key, is_file in CONVERSIONS:
        figures["conversions"][key] = conversion_figures(key, is_file, programs, instructions)
    if options.batch:
        with open(options.batch, encoding="utf-8") as handle:
            figures.update(json.load(handle))
    with open(options.out, "w", encoding="utf-8") as out:
        json.dump(figures, out, indent=2)
        out.write("\n")
    print(summary_table(figures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
