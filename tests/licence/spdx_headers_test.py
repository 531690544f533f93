#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""scripts/spdx-headers on a scratch tree (no git there, so it walks the folders): the licence
line goes first in sources and headers, after the `#!` line (and an encoding line) in scripts,
into nothing else; modes are kept; --check names what lacks the line."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "spdx-headers")
LINE = "SPDX-License-Identifier: Apache-2.0"

FILES = {
    "src/a.cpp": ("#include <a>\n", "// " + LINE + "\n#include <a>\n"),
    "src/a.h": ("#pragma once\n", "// " + LINE + "\n#pragma once\n"),
    "scripts/run": ("#!/bin/sh\necho\n", "#!/bin/sh\n# " + LINE + "\necho\n"),
    "tool.py": ("#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\nx = 1\n",
                "#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n# " + LINE + "\nx = 1\n"),
    "CMakeLists.txt": ("project(x)\n", "# " + LINE + "\nproject(x)\n"),
    "exports.map.in": ("{ local: *; };\n", "/* " + LINE + " */\n{ local: *; };\n"),
    "kept.cpp": ("// " + LINE + "\nint x;\n", "// " + LINE + "\nint x;\n"),
    "data.json": ("{}\n", "{}\n"),
    "README.md": ("# x\n", "# x\n"),
    "tests/fixtures/f.cpp": ("int f;\n", "int f;\n"),
    "corpus": ("not a script\n", "not a script\n"),
}


def main():
    failures = []
    scratch = tempfile.mkdtemp(prefix="spdx-headers-")
    try:
        os.makedirs(os.path.join(scratch, "scripts"))
        script = os.path.join(scratch, "scripts", "spdx-headers")
        shutil.copy(SCRIPT, script)
        for path, (before, _) in FILES.items():
            full = os.path.join(scratch, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as handle:
                handle.write(before)
        os.chmod(os.path.join(scratch, "scripts", "run"), 0o755)

        check = subprocess.run([sys.executable, script, "--check"], capture_output=True, text=True)
        if check.returncode != 1 or "src/a.cpp: no" not in check.stdout or "kept.cpp" in check.stdout:
            failures.append("--check before: %d %r" % (check.returncode, check.stdout))

        subprocess.run([sys.executable, script], check=True, capture_output=True)
        for path, (_, after) in FILES.items():
            with open(os.path.join(scratch, path)) as handle:
                got = handle.read()
            if got != after:
                failures.append("%s: %r, expected %r" % (path, got, after))
        mode = stat.S_IMODE(os.stat(os.path.join(scratch, "scripts", "run")).st_mode)
        if mode != 0o755:
            failures.append("scripts/run mode %o" % mode)

        # Run again: nothing changes, and the check passes.
        subprocess.run([sys.executable, script], check=True, capture_output=True)
        with open(os.path.join(scratch, "src", "a.cpp")) as handle:
            if handle.read() != FILES["src/a.cpp"][1]:
                failures.append("a second run changed src/a.cpp")
        check = subprocess.run([sys.executable, script, "--check"], capture_output=True, text=True)
        if check.returncode != 0:
            failures.append("--check after: %d %r" % (check.returncode, check.stdout))
    finally:
        shutil.rmtree(scratch)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
