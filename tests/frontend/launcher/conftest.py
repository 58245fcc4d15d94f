"""Fixtures of the front-end suites.

Loading the launcher reconfigures the root logger of the process; the
`launcher` fixture loads it once and puts the test process's logging back,
so later tests in the same worker are not affected. Tests that check what
loading does run it in a fresh interpreter."""

import logging
import os
import re
import sys
import types

import pytest

from launcher_fixtures import RecordingParser

CONSOLE_LINE = re.compile(r"\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\] \[(INFO|WARNING|ERROR)\] (.*)")


@pytest.fixture(scope="session")
def launcher():
    root = logging.getLogger()
    handlers, level = list(root.handlers), root.level
    from plixa.py import launcher as module

    for handler in list(root.handlers):
        if handler not in handlers:
            root.removeHandler(handler)
    for handler in handlers:
        if handler not in root.handlers:
            root.addHandler(handler)
    root.setLevel(level)
    return module


@pytest.fixture
def console(capsys):
    """console() -> [(level, text), ...] of the front-end messages printed
    since the last call; any other output fails the test."""
    def read():
        lines = capsys.readouterr().out.splitlines()
        messages = []
        for line in lines:
            match = CONSOLE_LINE.fullmatch(line)
            assert match, f"not a console message: {line!r}"
            messages.append((match[2], match[3]))
        return messages
    return read


@pytest.fixture
def environ(monkeypatch):
    """os.environ without any PLIXA_ variable; whatever the test sets is put
    back afterwards. Returns os.environ."""
    for name in [name for name in os.environ if name.startswith("PLIXA_")]:
        monkeypatch.delenv(name)
    saved = dict(os.environ)
    yield os.environ
    os.environ.clear()
    os.environ.update(saved)


@pytest.fixture
def parser(monkeypatch):
    """RecordingParser in place of plixa.py.var_parser_api for one test."""
    module = types.ModuleType("plixa.py.var_parser_api")
    module.VariableParser = RecordingParser
    monkeypatch.setitem(sys.modules, "plixa.py.var_parser_api", module)
    monkeypatch.setattr(RecordingParser, "instances", [])
    monkeypatch.setattr(RecordingParser, "variables", {})
    monkeypatch.setattr(RecordingParser, "requests", {})
    return RecordingParser


@pytest.fixture
def runtime_home(tmp_path):
    """An empty runtime home with its config/workflows folder; returns
    its path."""
    home = tmp_path / "plixa-home"
    (home / "config" / "workflows").mkdir(parents=True)
    return home
