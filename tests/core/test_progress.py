"""core's progress bar on the console (live on a terminal, one line
elsewhere; log records never on the bar's line) and the stage parts a
caller times apart. The console cases run in a child process whose
standard error is a pipe or a terminal (pty)."""

import contextlib
import fcntl
import os
import pty
import re
import struct
import subprocess
import sys
import termios
from pathlib import Path

import pytest

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
sys.path.insert(0, str(BUILD.resolve() / "tests" / "core"))
import _core_probe as probe  # noqa: E402

CHILD = """
import logging, sys
sys.path[:0] = [{build!r}, {probe!r}]
import _core_probe as probe
logging.basicConfig(level=logging.INFO, format="[%(levelname)s] %(message)s")
def step(i):
    if i % 2:
        logging.warning("record %d", i)
probe.progress(6, step, leave={leave})
logging.info("after, through the %s", type(logging.getLogger().handlers[0]).__name__)
"""


def run_child(leave, terminal):
    code = CHILD.format(build=str(BUILD), probe=str(BUILD / "tests" / "core"), leave=leave)
    env = dict(os.environ, COLUMNS="100", LINES="30")
    if not terminal:
        result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                                env=env, timeout=60)
        assert result.returncode == 0, result.stderr
        return result.stdout, result.stderr
    try:
        main, child_side = pty.openpty()
    except OSError as error:  # a root without /dev/pts (a bare chroot)
        pytest.skip(f"no pseudo-terminal here: {error}")
    fcntl.ioctl(child_side, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    with subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                          stderr=child_side, env=env) as child:
        os.close(child_side)
        chunks = []
        while True:
            try:
                chunk = os.read(main, 4096)
            except OSError:  # the terminal's other side closed
                break
            if not chunk:
                break
            chunks.append(chunk)
        out = child.stdout.read().decode()
        assert child.wait(timeout=60) == 0
    os.close(main)
    return out, b"".join(chunks).decode()


RECORDS = ["[WARNING] record 1", "[WARNING] record 3", "[WARNING] record 5"]
AFTER = "[INFO] after, through the StreamHandler"


@pytest.mark.parametrize("leave, summary", [(True, [r"Probing: 6/6 in \d+\.\d s"]), (False, [])])
def test_off_a_terminal_no_bar_is_drawn_and_a_kept_bar_ends_with_one_line(leave, summary):
    out, err = run_child(leave, terminal=False)
    assert out == ""
    assert "\x1b" not in err and "\r" not in err
    lines = err.splitlines()
    assert len(lines) == len(RECORDS) + len(summary) + 1
    assert lines[:3] == RECORDS and lines[-1] == AFTER
    assert all(re.fullmatch(pattern, line) for pattern, line in zip(summary, lines[3:-1]))


def test_on_a_terminal_the_bar_is_live_in_colour_and_records_have_lines_of_their_own():
    out, err = run_child(True, terminal=True)
    assert out == ""
    assert "\x1b[32m" in err  # the bar's colour
    # What each terminal line shows at the end: the text after its last
    # carriage return.
    shown = [line.rsplit("\r", 1)[-1].strip() for line in err.replace("\r\n", "\n").split("\n")]
    shown = [line for line in shown if line]
    assert [line for line in shown if "record" in line] == RECORDS
    assert AFTER in shown
    assert shown[-2].startswith("Probing: 100%") and "6/6" in shown[-2]


def test_a_stage_part_runs_in_the_listener_s_context_when_one_is_set(monkeypatch):
    import plixa.py

    assert probe.in_stage_part("figures", lambda: 7) == 7
    seen = []

    @contextlib.contextmanager
    def listener(name):
        seen.append(("enter", name))
        try:
            yield
        finally:
            seen.append(("exit", name))

    monkeypatch.setattr(plixa.py, "_stage_listener", listener, raising=False)
    assert probe.in_stage_part("figures", lambda: seen.append("body") or 8) == 8
    assert seen == [("enter", "figures"), "body", ("exit", "figures")]
    with pytest.raises(ZeroDivisionError):
        probe.in_stage_part("figures", lambda: 1 / 0)
    assert seen[-2:] == [("enter", "figures"), ("exit", "figures")]
