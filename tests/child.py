"""Code that may crash or hang the interpreter, run in a child process with a
time limit: the child sees the build tree as the tests do, and a hang fails
the test (its child is killed) instead of stopping the suite."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

TESTS = Path(__file__).resolve().parent
BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", TESTS.parent / "build")).resolve()


def run_child(code, *args, timeout=120, cwd=None, env=None):
    """Runs ``code`` (dedented) in a fresh interpreter with ``args`` in
    sys.argv[1:]; returns the CompletedProcess (text output). A child still
    running after ``timeout`` seconds fails the calling test."""
    environment = dict(os.environ, **(env or {}))
    environment["PYTHONPATH"] = os.pathsep.join(
        [str(BUILD), str(TESTS), environment.get("PYTHONPATH", "")])
    try:
        return subprocess.run([sys.executable, "-c", textwrap.dedent(code), *map(str, args)],
                              capture_output=True, text=True, errors="backslashreplace",
                              timeout=timeout, cwd=cwd, env=environment)
    except subprocess.TimeoutExpired as expired:
        raise AssertionError(f"the child process still ran after {timeout} s:\n"
                             f"{expired.stderr!r}") from None
