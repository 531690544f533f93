#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Converts every scene file of a folder with one asset library and writes, per scene, what was
left alone and why as a CSV file: one row per object left alone that the conversion was about,
and one row per scene that failed.

    python3 pipeline.py SCENES_FOLDER LIBRARY OUTPUT_FOLDER REASONS_CSV
"""

import csv
import pathlib
import sys

import quenasset


def main(scenes, library_path, output, reasons_csv):
    library = quenasset.load_library(library_path)
    output = pathlib.Path(output)
    output.mkdir(parents=True, exist_ok=True)
    rows = []
    converted = failed = 0
    for path in sorted(pathlib.Path(scenes).rglob("*.json")):
        relative = path.relative_to(scenes)
        try:
            scene = quenasset.load_scene(path, library)  # a converted scene refers to it
        except quenasset.Error as error:  # not a scene file, or not readable
            rows.append([str(relative), "", "", error.__class__.__name__, str(error)])
            failed += 1
            continue
        report = quenasset.convert(scene, library)
        for change in report.left_alone:
            if change.subject:  # the conversion was about it, and left it alone
                rows.append([str(relative), change.name, change.class_name,
                             change.reason_code, change.reason])
        target = output / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        scene.save(target)
        converted += 1
    with open(reasons_csv, "w", newline="", encoding="utf-8") as file:
        writer = csv.writer(file)
        writer.writerow(["scene", "object", "class", "reason code", "reason"])
        writer.writerows(rows)
    print(f"{converted} converted, {failed} failed, {len(rows)} rows in {reasons_csv}")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
