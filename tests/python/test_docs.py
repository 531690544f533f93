# SPDX-License-Identifier: Apache-2.0
"""docs/python.md runs as shown, and the module documents itself."""

import ast
import os
import re
import subprocess
import sys

import pytest

import quenasset
from conftest import module_environment


def shell_blocks(source):
    return re.findall(r"```sh\n(.*?)```", (source / "docs" / "python.md").read_text(), re.S)


def test_the_pipeline_runs_as_shown(source, tmp_path):
    block = next(b for b in shell_blocks(source) if "pipeline.py" in b)
    commands = [line for line in block.splitlines() if line and not line.startswith("#")]
    shown = [line[2:] for line in block.splitlines() if line.startswith("# ")]
    # The commands run from the repository: a scratch folder that has its docs and data.
    for name in ("docs", "data"):
        os.symlink(source / name, tmp_path / name)
    done = subprocess.run(["bash", "-ec", "\n".join(commands)], cwd=tmp_path, text=True,
                          capture_output=True, env=module_environment())
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == shown
    rows = (tmp_path / "reasons.csv").read_text().splitlines()
    assert rows[0] == "scene,object,class,reason code,reason"
    assert any(row.startswith("sample_scene.json,Hearth Stone,KVyxSurfacePhong,no-definition,")
               for row in rows)
    assert sorted(os.listdir(tmp_path / "converted")) == ["sample_scene.json", "studio.scene.json"]
    # A converted scene is read with the library it refers to.
    library = quenasset.load_library(source / "docs" / "examples" / "studio.library.json")
    with pytest.raises(quenasset.FormatError, match="no asset library named"):
        quenasset.load_scene(tmp_path / "converted" / "studio.scene.json")
    again = quenasset.load_scene(tmp_path / "converted" / "studio.scene.json", library)
    assert quenasset.convert(again, library).changes == []


def test_the_sample_report_command_prints_the_demo_scene_report(source, tool_json):
    block = next(b for b in shell_blocks(source) if "python3 -c" in b)
    line = next(l for l in block.splitlines() if l.startswith("PYTHONPATH="))
    code = re.search(r'python3 -c "(.*)"$', line).group(1)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=module_environment())
    assert done.returncode == 0, done.stderr
    _, demo = tool_json("demo")
    assert ast.literal_eval(done.stdout)["scenes"] == demo["scenes"]


def test_help_and_the_stub_cover_the_module():
    text = subprocess.run([sys.executable, "-c", "import quenasset; help(quenasset)"],
                          capture_output=True, text=True, env=module_environment(),
                          check=True).stdout
    public = {name for name in dir(quenasset) if not name.startswith("_")}
    for name in public - {"REPORT_VERSION"}:
        assert name in text
        assert getattr(quenasset, name).__doc__, name
    stub_path = os.path.join(os.path.dirname(quenasset.__file__), "quenasset.pyi")
    stub = ast.parse(open(stub_path).read())
    declared = {node.name for node in stub.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    declared |= {target.id for node in stub.body if isinstance(node, ast.AnnAssign)
                 for target in [node.target]}
    assert public <= declared
    for node in stub.body:
        if isinstance(node, ast.ClassDef) and hasattr(getattr(quenasset, node.name), "__dict__"):
            members = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
            runtime = {name for name in vars(getattr(quenasset, node.name))
                       if not name.startswith("_")}
            assert runtime <= members, node.name
