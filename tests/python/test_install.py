# SPDX-License-Identifier: Apache-2.0
"""cmake --install puts the module where the install says, and the installed module converts,
its batch run by the installed tool."""

import os
import re
import subprocess
import sys

import pytest

from conftest import PRELOAD

BUILD = os.environ.get("QUENASSET_BUILD_DIR")
CMAKE = os.environ.get("QUENASSET_CMAKE", "cmake")


@pytest.mark.skipif(not BUILD, reason="QUENASSET_BUILD_DIR names no build to install")
def test_the_installed_module_runs_from_the_folder_the_install_prints(tmp_path, files):
    prefix = tmp_path / "prefix"
    done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", str(prefix)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    found = re.search(r"set PYTHONPATH=(\S+) for", done.stdout)
    assert found, done.stdout
    site = found.group(1)
    assert site == str(prefix / "lib" / f"python{sys.version_info[0]}.{sys.version_info[1]}"
                       / "dist-packages") or site.startswith(str(prefix))
    assert os.path.exists(os.path.join(site, "quenasset.pyi"))
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("PYTHONPATH", "QUENASSET_TOOL")}
    environment["PYTHONPATH"] = site
    if PRELOAD:
        environment["LD_PRELOAD"] = PRELOAD
    script = (
        "import os, sys\n"
        "os.environ.pop('LD_PRELOAD', None)  # the workers are the tool, which has its own\n"
        "import quenasset\n"
        "assert quenasset.__file__.startswith(sys.argv[1]), quenasset.__file__\n"
        "report = quenasset.convert_files(sys.argv[2], sys.argv[3], sys.argv[4], jobs=1)\n"
        "print(report.batch.totals['converted'])\n")
    run = subprocess.run([sys.executable, "-c", script, site, str(files / "sample_scene.json"),
                          str(files / "default_library.json"), str(tmp_path / "out") + "/"],
                         capture_output=True, text=True, env=environment)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["1"]
    assert (tmp_path / "out" / "sample_scene.json").exists()
