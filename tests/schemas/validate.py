#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Validates JSON files against the schemas of docs/schemas.

    validate.py SCHEMA_FOLDER SCHEMA_NAME FILE...   each FILE against SCHEMA_NAME
    validate.py SCHEMA_FOLDER libraries+scene FILE... each FILE as library files and a scene
                                                    file joined by zero bytes (the conversion seeds)
    validate.py SCHEMA_FOLDER --tool TOOL PROJECT   the tool's outputs (reports, scenes,
                                                    libraries) of several runs on the files
                                                    of the source tree PROJECT, in a scratch
                                                    folder of its own

Exits with 0 when every file is valid, 1 (with the errors) otherwise, 2 for a wrong call.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema


def load_schemas(folder):
    schemas = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".schema.json"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                schemas[name[: -len(".schema.json")]] = json.load(f)
    for schema in schemas.values():
        jsonschema.Draft202012Validator.check_schema(schema)
    return schemas


def errors_of(schema, document):
    validator = jsonschema.Draft202012Validator(schema)
    return sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))


def check(schemas, schema_name, label, text):
    try:
        document = json.loads(text)
    except ValueError as error:
        return [f"{label}: not JSON: {error}"]
    problems = []
    for error in errors_of(schemas[schema_name], document)[:10]:
        where = "/" + "/".join(str(p) for p in error.absolute_path)
        problems.append(f"{label}: {where}: {error.message[:300]}")
    return problems


def check_files(schemas, schema_name, files):
    problems = []
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        if schema_name == "libraries+scene":
            # Libraries, then the scene, joined by zero bytes.
            parts = data.split(b"\0")
            if len(parts) < 2:
                problems.append(f"{path}: no zero byte between the libraries and the scene")
                continue
            for number, part in enumerate(parts[:-1], 1):
                problems += check(schemas, "library", f"{path} (library {number})",
                                  part.decode("utf-8"))
            problems += check(schemas, "scene", path + " (scene)", parts[-1].decode("utf-8"))
        else:
            problems += check(schemas, schema_name, path, data.decode("utf-8"))
    return problems


def check_tool(schemas, tool, scratch, project):
    """Runs the tool as a script would and validates every report and file it writes."""
    data = os.path.join(project, "data")
    scene = os.path.join(data, "sample_scene.json")
    library = os.path.join(data, "default_library.json")
    examples = os.path.join(project, "docs", "examples")
    broken = os.path.join(scratch, "broken.scene.json")
    with open(broken, "w", encoding="utf-8") as f:
        f.write('{"format": "quenasset-scene", "version": 1, "objects": [{"id": 1}]}')
    missing = os.path.join(scratch, "missing.json")
    archive = os.path.join(scratch, "archive")
    os.makedirs(os.path.join(archive, "rooms"))
    shutil.copy(scene, os.path.join(archive, "rooms", "sample_scene.json"))
    shutil.copy(broken, os.path.join(archive, "broken.json"))
    shutil.copy(library, os.path.join(archive, "library.json"))
    runs = [
        (["demo"], [("scene", "demo.scene.json")]),
        (["upgrade", scene, "--library", library, "--standard-materials"], [("scene", "upgrade.json")]),
        (["lights", scene, "--library", library], [("scene", "lights.json")]),
        (["convert", scene, os.path.join(examples, "studio.scene.json"), "--library", library],
         [("scene", "convert/sample_scene.json"), ("scene", "convert/studio.scene.json")]),
        (["convert", os.path.join(examples, "studio.scene.json"), "--library",
          os.path.join(examples, "studio.library.json")], [("scene", "studio.json")]),
        (["upgrade", scene, broken, missing, "--library", library], [("scene", "partly/sample_scene.json")]),
        (["upgrade", scene, "--library", library, "--strict"], []),
        (["convert", archive, "--library", library, "-j", "2"],
         [("scene", "batch/rooms/sample_scene.json")]),
        (["check", archive, "--library", library], []),
        (["translate", library], [("library", "translated.json")]),
        (["translate", broken], []),
    ]
    problems = []
    for number, (arguments, written) in enumerate(runs):
        out = written[0][1].split("/")[0] if written else None
        command = [tool] + arguments + ["--report", "json"]
        if out is not None:
            command += ["-o", os.path.join(scratch, out)]
        run = subprocess.run(command, cwd=scratch, capture_output=True, text=True,
                             errors="surrogateescape")
        label = " ".join(["quenasset"] + arguments)
        if run.returncode not in (0, 1):
            problems.append(f"{label}: exit {run.returncode}: {run.stderr.strip()}")
            continue
        problems += check(schemas, "report", label, run.stdout)
        for schema_name, name in written:
            path = os.path.join(scratch, name)
            if not os.path.exists(path):
                problems.append(f"{label}: wrote no {name}")
                continue
            with open(path, encoding="utf-8") as f:
                problems += check(schemas, schema_name, f"{label}: {name}", f.read())
        # The same report through --report-file, at every level.
        report_file = os.path.join(scratch, f"report-{number}.json")
        run = subprocess.run(command[: len(command) - (2 if out else 0)] +
                             ["--report-file", report_file, "--quiet"],
                             cwd=scratch, capture_output=True, text=True)
        if run.stdout:
            problems.append(f"{label} --quiet --report-file: wrote to standard output")
        with open(report_file, encoding="utf-8") as f:
            problems += check(schemas, "report", label + " --report-file", f.read())
    return problems


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    schemas = load_schemas(argv[1])
    if argv[2] == "--tool":
        if len(argv) != 5:
            print(__doc__, file=sys.stderr)
            return 2
        scratch = tempfile.mkdtemp(prefix="quenasset-schemas-")
        try:
            problems = check_tool(schemas, argv[3], scratch, argv[4])
        finally:
            shutil.rmtree(scratch)
    else:
        if argv[2] not in schemas and argv[2] != "libraries+scene":
            print(f"no schema {argv[2]!r} in {argv[1]}", file=sys.stderr)
            return 2
        problems = check_files(schemas, argv[2], argv[3:])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
