"""The console commands when their reader stops early (``plixa --help | head
-1``): they end quietly with Python's status for a broken pipe."""

import errno
import os
from pathlib import Path

import pytest

from child import run_into_closed_pipe

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))


@pytest.mark.parametrize("command", [
    ["plixa", "--help"],                     # printed at once
    ["plixa", "--version"],                  # short: still buffered when main returns
    ["plixa-vars", "--help"],
    ["plixa-extract-sites", "--list-regions"],
    ["plixa-py", "--help"],
])
def test_a_closed_standard_output_ends_the_command_quietly(tmp_path, command):
    # Buffered, as on a user's machine: the text of --help is then still in
    # the buffer when argparse ends the program.
    env = {name: value for name, value in os.environ.items()
           if not name.startswith("PLIXA_") and name != "PYTHONUNBUFFERED"}
    env["HOME"] = str(tmp_path)
    done = run_into_closed_pipe([BUILD / "bin" / command[0], *command[1:]], env=env)
    assert (done.returncode, done.stderr) == (errno.EPIPE, "")
