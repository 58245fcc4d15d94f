import os
import re
import subprocess
import sys
import time
from pathlib import Path

import pytest

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[3] / "build"))


def run_python(code, **environment):
    env = {name: value for name, value in os.environ.items() if not name.startswith("PLIXA_")}
    env.update(PYTHONPATH=str(BUILD), **environment)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=env, check=True)


@pytest.fixture
def user_home(home, monkeypatch):
    monkeypatch.delenv("PLIXA_HOME", raising=False)
    monkeypatch.delenv("VIRTUAL_ENV", raising=False)
    monkeypatch.setattr(sys, "executable", "/usr/bin/python3")
    return home


@pytest.mark.parametrize("value", ["", "~/elsewhere", "relative/$HOME"])
def test_plixa_home_is_taken_as_it_stands(launcher, user_home, monkeypatch, value):
    monkeypatch.setenv("PLIXA_HOME", value)
    monkeypatch.setenv("VIRTUAL_ENV", "/opt/plixa-dev")
    (user_home / "plixa-dev-run").mkdir()
    assert launcher.detect_plixa_runtime() == (value, "explicit")


@pytest.mark.parametrize("venv, interpreter, dev_home_exists, kind", [
    ("/opt/venv/plixa-dev", "/usr/bin/python3", True, "dev"),
    ("/opt/venv/plixa-dev", "/usr/bin/python3", False, "production"),
    ("/opt/venv/plixa-development", "/usr/bin/python3", True, "dev"),
    ("/opt/venv/PLIXA-DEV", "/usr/bin/python3", True, "production"),
    (None, "/opt/venv/plixa-dev/bin/python", True, "dev"),
    ("", "/usr/bin/python3", True, "production"),
])
def test_development_home_inside_a_development_environment(
        launcher, user_home, monkeypatch, venv, interpreter, dev_home_exists, kind):
    if venv is not None:
        monkeypatch.setenv("VIRTUAL_ENV", venv)
    monkeypatch.setattr(sys, "executable", interpreter)
    if dev_home_exists:
        (user_home / "plixa-dev-run").mkdir()
    name = "plixa-dev-run" if kind == "dev" else "plixa"
    assert launcher.detect_plixa_runtime() == (str(user_home / name), kind)


def test_production_home_need_not_exist(launcher, user_home):
    home, kind = launcher.detect_plixa_runtime()
    assert (home, kind) == (str(user_home / "plixa"), "production")
    assert not os.path.exists(home)


def test_time_stamp_is_the_local_time_to_the_second(launcher):
    before = time.strftime("%Y-%m-%d %H:%M:%S")
    stamp = launcher._log_timestamp()
    after = time.strftime("%Y-%m-%d %H:%M:%S")
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", stamp)
    assert stamp in (before, after)


def test_loading_sends_warnings_of_any_logger_to_stdout_and_nothing_below():
    result = run_python(
        "import logging, sys\n"
        "logging.basicConfig(stream=sys.stderr, level=logging.DEBUG)\n"
        "from plixa.py import launcher\n"
        "logging.getLogger('some.library').warning('careful')\n"
        "logging.getLogger('other').info('chatter')\n"
        "logging.error('bad')\n"
        "print(len(logging.getLogger().handlers), logging.getLogger().level)\n")
    assert result.stdout.splitlines() == [
        "WARNING:some.library:careful", "ERROR:root:bad", "1 30"]
    assert result.stderr == ""


def test_loading_imports_no_numerical_library():
    result = run_python("import sys; from plixa.py import launcher; "
                        "print(sorted({'numpy', 'pandas', 'xarray'} & set(sys.modules)))")
    assert result.stdout.strip() == "[]"
