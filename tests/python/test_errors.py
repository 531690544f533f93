# SPDX-License-Identifier: Apache-2.0
"""Every error class, with the command line's message."""

import os

import pytest

import quenasset


def test_error_classes():
    for error in (quenasset.FileError, quenasset.FormatError, quenasset.UsageError):
        assert issubclass(error, quenasset.Error) and issubclass(error, Exception)


@pytest.mark.parametrize("content, error", [
    (None, quenasset.FileError),                          # no such file
    ("folder", quenasset.FileError),                      # a folder
    ("{", quenasset.FormatError),                         # not JSON
    ('{"format": "quenasset-scene", "version": 9, "objects": []}', quenasset.FormatError),
    ("library", quenasset.FormatError),                   # a library where a scene is read
])
def test_a_scene_that_cannot_be_read(files, tool, content, error):
    path = files / "in.json"
    if content == "folder":
        path.mkdir()
    elif content == "library":
        path.write_bytes((files / "default_library.json").read_bytes())
    elif content is not None:
        path.write_text(content)
    with pytest.raises(error) as raised:
        quenasset.load_scene(path)
    if content == "folder":
        return  # the command line walks a folder it is given
    # The command line gives the same message for the same file.
    code, _, err = tool("convert", "in.json", "--library", "default_library.json", cwd=files)
    assert code != 0
    assert f"quenasset: {str(raised.value).replace(str(files) + '/', '')}\n" in err


def test_a_library_that_cannot_be_read(files):
    with pytest.raises(quenasset.FormatError, match="not an asset-library file"):
        quenasset.load_library(files / "sample_scene.json")
    with pytest.raises(quenasset.FileError, match="cannot open"):
        quenasset.load_library(files / "missing.json")


def test_writes_that_fail_and_arguments_that_are_refused(files):
    scene = quenasset.sample_scene()
    with pytest.raises(quenasset.FileError):
        scene.save(files / "no" / "such" / "folder.json")
    with pytest.raises(quenasset.FileError):
        quenasset.default_library().save(files / "no" / "such" / "folder.json")
    for call in (lambda: quenasset.load_scene(""), lambda: scene.save("")):
        with pytest.raises(quenasset.UsageError):
            call()
    with pytest.raises(TypeError):
        quenasset.load_scene(12)
    with pytest.raises(TypeError):
        quenasset.convert(scene, "default_library.json")


def test_batch_arguments_the_command_line_refuses(files):
    library = files / "default_library.json"
    for kwargs in (dict(jobs=0), dict(command="translate"), dict(force=True, retry_failed=True)):
        with pytest.raises(quenasset.UsageError):
            quenasset.convert_files(files / "sample_scene.json", library, files / "out", **kwargs)
    translated, _ = quenasset.translate(quenasset.load_library(library))
    assert translated.path is None
    for held in (quenasset.default_library(), translated):
        with pytest.raises(quenasset.UsageError, match="save"):
            quenasset.convert_files(files, held, files / "out")
    assert not os.path.exists(files / "out")
    # A file that cannot be read fails in the batch, as on the command line.
    report = quenasset.convert_files(files / "missing.json", library, files / "out")
    assert not report.ok
    assert [(t.code, t.files) for t in report.batch.failed] == [("file-unreadable", 1)]
