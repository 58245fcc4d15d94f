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


def run_into_closed_pipe(command, timeout=120, env=None):
    """Runs ``command`` (an argument list) with its standard output a pipe
    whose reader has already gone, as after ``command | head -1``; returns
    the CompletedProcess (standard error as text, standard output None)."""
    reader, writer = os.pipe()
    os.close(reader)
    try:
        return subprocess.run(list(map(str, command)), stdout=writer, stderr=subprocess.PIPE,
                              text=True, timeout=timeout, env=env)
    finally:
        os.close(writer)
