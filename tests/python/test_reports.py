# SPDX-License-Identifier: Apache-2.0
"""The module's reports and files are the command line's for the same run."""

import json
import subprocess
import sys

import pytest

import quenasset
from conftest import module_environment


def test_convert_of_the_sample_is_the_demo_scene_report(tool_json):
    code, demo = tool_json("demo")
    assert code == 0
    report = quenasset.convert(quenasset.sample_scene(), quenasset.default_library())
    document = report.to_dict()
    assert document["scenes"] == demo["scenes"]
    assert {key: document[key] for key in ("format", "version", "toolVersion")} == \
        {key: demo[key] for key in ("format", "version", "toolVersion")}
    assert document["command"] == "convert" and document["libraries"] == []
    assert report.ok
    # A fresh dict each call: changing one leaves the report as it was.
    document["scenes"].clear()
    assert report.to_dict()["scenes"] == demo["scenes"]


# The converters module orders the objects it replaces by their place in memory, so that a
# process's later conversions may make the same replacements in another order (the command line
# converting several files in one run does the same): the round trip runs in a fresh interpreter,
# as the command line runs in a fresh process.
ROUND_TRIP = """
import json, sys, quenasset
scene = quenasset.load_scene(sys.argv[2])
report = getattr(quenasset, sys.argv[1])(scene, quenasset.load_library(sys.argv[3]))
scene.save(sys.argv[4])
print(json.dumps(report.to_dict()))
"""


@pytest.mark.parametrize("command", ["upgrade", "lights", "convert"])
@pytest.mark.parametrize("scene, library", [
    ("sample_scene.json", "default_library.json"),
    ("studio.scene.json", "studio.library.json"),
])
def test_load_convert_save_is_the_command_line_output(files, tool_json, command, scene, library):
    code, expected = tool_json(command, scene, "--library", library, "-o", "cli.json", cwd=files)
    done = subprocess.run([sys.executable, "-c", ROUND_TRIP, command, scene, library, "py.json"],
                          cwd=files, capture_output=True, text=True, env=module_environment())
    assert done.returncode == 0, done.stderr
    assert (files / "py.json").read_bytes() == (files / "cli.json").read_bytes()
    # The module writes nothing itself: the report says no file was written.
    for entry in expected["scenes"]:
        entry["written"] = None
    assert json.loads(done.stdout) == expected
    assert code == 0


def test_a_second_conversion_converts_nothing_again():
    scene = quenasset.sample_scene()
    library = quenasset.default_library()
    first = quenasset.convert(scene, library)
    assert first.changes
    text = scene.to_text()
    second = quenasset.convert(scene, library)
    summary = second.files[0].summary
    assert summary["left alone"] > 0 and second.changes == []
    assert all(summary[kind] == 0 for kind in ("replaced", "converted", "created", "removed"))
    assert scene.to_text() == text


def test_strict_fails_as_the_command_line_and_leaves_the_scene(files, tool_json):
    code, expected = tool_json("convert", "sample_scene.json", "--library",
                               "default_library.json", "--strict", cwd=files)
    assert code == 1
    scene = quenasset.load_scene(files / "sample_scene.json")
    before = scene.to_text()
    report = quenasset.convert(scene, quenasset.load_library(files / "default_library.json"),
                               strict=True)
    expected["scenes"][0]["file"] = str(files / "sample_scene.json")
    expected["scenes"][0]["error"] = expected["scenes"][0]["error"].replace(
        "sample_scene.json", str(files / "sample_scene.json"), 1)
    assert report.to_dict() == expected
    assert not report.ok and report.files[0].error_code == "strict-left-alone"
    assert scene.to_text() == before


def test_translate_is_the_command_line_translation(files, tool_json):
    _, expected = tool_json("translate", "studio.library.json", "-o", "cli.library.json",
                            cwd=files)
    translated, report = quenasset.translate(
        quenasset.load_library(files / "studio.library.json"))
    expected["libraries"][0]["file"] = str(files / "studio.library.json")
    expected["libraries"][0]["written"] = None
    assert report.to_dict() == expected
    translated.save(files / "py.library.json")
    assert (files / "py.library.json").read_bytes() == \
        (files / "cli.library.json").read_bytes()
    # The translated library converts scenes as the file the command line wrote does.
    assert quenasset.load_library(files / "py.library.json").name.endswith("py.library.json")


def test_report_objects_are_the_json_entries():
    report = quenasset.convert(quenasset.sample_scene(), quenasset.default_library())
    entries = report.to_dict()["scenes"][0]["objects"]
    objects = report.changes + report.left_alone
    assert len(objects) == len(entries)
    by_kind = {}
    for change in objects:
        by_kind.setdefault(change.kind, []).append(change)
    assert all(change.kind == "left alone" for change in report.left_alone)
    assert "left alone" not in {change.kind for change in report.changes}
    assert report.files[0].changes == report.changes
    for entry, change in zip([e for e in entries if e["change"] != "left alone"],
                             report.changes):
        assert (change.kind, change.id, change.name, change.class_name) == \
            (entry["change"], entry["id"], entry["name"], entry["class"])
        assert [p.name for p in change.properties] == [p["name"] for p in entry.get("properties", [])]
        assert [(p.value_before, p.value_after) for p in change.properties] == \
            [(p.get("valueBefore"), p.get("valueAfter")) for p in entry.get("properties", [])]
    replaced = by_kind["replaced"][0]
    assert replaced.id is None and replaced.replaced.id is not None
    assert replaced.replaced.name == replaced.name
    for change in report.left_alone:
        entry = next(e for e in entries if e["change"] == "left alone" and e["id"] == change.id)
        assert (change.reason, change.reason_code, change.subject) == \
            (entry["reason"], entry["reasonCode"], entry["subject"])
    assert any(c.reason_code == "no-definition" and c.subject for c in report.left_alone)
    assert [n.code for n in report.files[0].notes] == \
        [n["reasonCode"] for n in report.to_dict()["scenes"][0]["notes"]]
