"""One version text for every command: the package's version (the one the
run banner shows), from plixa.py.version."""

import os
import subprocess
from pathlib import Path

import pytest

from plixa.py.version import PLIXA_VERSION

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))


@pytest.mark.parametrize("command", ["plixa", "plixa-py", "plixa-vars", "plixa-extract-sites"])
def test_every_command_shows_the_package_version(tmp_path, command):
    result = subprocess.run([str(BUILD / "bin" / command), "--version"], capture_output=True,
                            text=True, timeout=60, cwd=tmp_path,
                            env=dict(os.environ, HOME=str(tmp_path)))
    assert (result.returncode, result.stdout, result.stderr) == (
        0, f"{command} {PLIXA_VERSION}\n", "")
    assert list(tmp_path.iterdir()) == []
