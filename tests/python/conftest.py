# SPDX-License-Identifier: Apache-2.0
"""Shared fixtures of the Python module's tests: the tool of the same build (its output is what
the module must give), the repository's files, and scratch folders."""

import json
import os
import pathlib
import subprocess

import pytest

# The sanitizer runtime preloaded into this interpreter (sanitizer builds) is not for the tool
# the tests start, which carries its own; interpreters started by the tests get it back.
PRELOAD = os.environ.pop("LD_PRELOAD", None)

SOURCE = pathlib.Path(os.environ.get("QUENASSET_SOURCE_DIR",
                                     pathlib.Path(__file__).resolve().parents[2]))
TOOL = os.environ.get("QUENASSET_TEST_TOOL")


@pytest.fixture(scope="session")
def source():
    return SOURCE


@pytest.fixture(scope="session")
def tool():
    """Runs the command line with `args` in `cwd`; returns (exit code, stdout, stderr)."""
    if not TOOL:
        pytest.skip("QUENASSET_TEST_TOOL names no tool to compare with")

    def run(*args, cwd=None):
        done = subprocess.run([TOOL, *map(str, args)], cwd=cwd, capture_output=True, text=True,
                              timeout=120)
        return done.returncode, done.stdout, done.stderr

    return run


@pytest.fixture(scope="session")
def tool_json(tool):
    """The command line's JSON report of `args`."""

    def run(*args, cwd=None):
        code, out, err = tool(*args, "--report", "json", cwd=cwd)
        assert out, err
        return code, json.loads(out)

    return run


@pytest.fixture
def files(tmp_path, source):
    """A scratch folder holding the repository's sample scene and library and the manual's
    example pair."""
    for name in ("sample_scene.json", "default_library.json"):
        (tmp_path / name).write_bytes((source / "data" / name).read_bytes())
    for name in ("studio.scene.json", "studio.library.json"):
        (tmp_path / name).write_bytes((source / "docs" / "examples" / name).read_bytes())
    return tmp_path


def big_scene(path, nodes):
    """Writes a scene of `nodes` plain nodes below the root, each with a property: a scene whose
    load and conversion take a while."""
    ids = list(range(3, 3 + nodes))
    objects = [
        {"id": 1, "class": "KVyxScene", "name": "Big", "rootNode": 2, "sources": [2] + ids},
        {"id": 2, "class": "KVyxNode", "name": "RootNode", "sources": ids},
    ]
    objects += [{"id": i, "class": "KVyxNode", "name": f"Node {i}",
                 "properties": [{"name": "Weight", "type": "Double", "value": i * 0.5}]}
                for i in ids]
    path.write_text(json.dumps({"format": "quenasset-scene", "version": 1, "objects": objects}))
    return path


def module_environment():
    """The environment of a fresh interpreter that imports this module."""
    import quenasset

    environment = dict(os.environ)
    folder = os.path.dirname(os.path.abspath(quenasset.__file__))
    environment["PYTHONPATH"] = os.pathsep.join(
        [folder] + [p for p in environment.get("PYTHONPATH", "").split(os.pathsep) if p])
    if PRELOAD:
        environment["LD_PRELOAD"] = PRELOAD
    return environment
