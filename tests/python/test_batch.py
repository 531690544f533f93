# SPDX-License-Identifier: Apache-2.0
"""convert_files: the command line's batch, its report, journal and resume."""

import json
import shutil

import pytest

import quenasset


@pytest.fixture
def tree(files):
    """A folder of scenes (one not a scene file), the library beside it."""
    root = files / "scenes"
    (root / "sub").mkdir(parents=True)
    shutil.copy(files / "sample_scene.json", root / "a.json")
    shutil.copy(files / "studio.scene.json", root / "sub" / "b.json")
    (root / "notes.txt").write_text("not a scene")
    (root / "sub" / "broken.json").write_text("{")
    return root


def test_the_batch_report_and_files_are_the_command_line_batch(files, tree, tool_json):
    library = files / "default_library.json"
    code, expected = tool_json("convert", tree, "--library", library, "-o", files / "cli",
                               "-j", "1")
    report = quenasset.convert_files(tree, library, files / "py", jobs=1)
    document = json.loads(json.dumps(report.to_dict()).replace(str(files / "py"),
                                                               str(files / "cli")))
    assert document == expected
    assert code == 1 and not report.ok  # broken.json fails
    for name in ("a.json", "sub/b.json"):
        assert (files / "py" / name).read_bytes() == (files / "cli" / name).read_bytes()
    batch = report.batch
    assert batch.totals["files"] == 3 and batch.totals["failed"] == 1
    assert [f.input for f in batch.files] == [e["input"] for e in expected["batch"]["files"]]
    assert [r.code for r in batch.reasons] == [r["code"] for r in expected["batch"]["reasons"]]
    assert len(report.files) == 3 and {f.file for f in report.files} >= {str(tree / "a.json")}


def test_progress_resume_and_force(files, tree):
    library = quenasset.load_library(files / "default_library.json")
    calls = []
    first = quenasset.convert_files([tree], library, files / "out", jobs=2,
                                    exclude="broken.json",
                                    progress=lambda done, total, path: calls.append((done, total)))
    assert first.ok and first.batch.totals["converted"] == 2
    assert calls == [(1, 2), (2, 2)]
    assert first.batch.journal and (files / "out" / "quenasset-journal.jsonl").exists()
    again = quenasset.convert_files(tree, library, files / "out", exclude=["broken.json"])
    assert again.batch.totals["resumed"] == 2 and all(f.resumed for f in again.batch.files)
    forced = quenasset.convert_files(tree, library, files / "out", exclude="broken.json",
                                     force=True)
    assert forced.batch.totals["resumed"] == 0 and forced.batch.totals["converted"] == 2


def test_an_exception_in_progress_is_raised_once_the_batch_is_over(files, tree):
    def progress(done, total, path):
        raise RuntimeError("stop")

    with pytest.raises(RuntimeError, match="stop"):
        quenasset.convert_files(tree, files / "default_library.json", files / "out",
                                include="a.json", progress=progress)
    assert (files / "out" / "a.json").exists()


def test_check_converts_and_writes_nothing(files, tree, tool_json):
    _, expected = tool_json("check", tree, "--library", files / "default_library.json")
    report = quenasset.convert_files(tree, files / "default_library.json", command="check")
    assert report.to_dict() == expected
    assert not (files / "out").exists()
