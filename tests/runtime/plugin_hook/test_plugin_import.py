import json
import logging
import os
import subprocess
import sys
from pathlib import Path

import pytest

from plixa.py import plugin_hook

BUILD = Path(plugin_hook.__file__).resolve().parents[2]


@pytest.fixture
def plugin_dir(home, monkeypatch):
    """~/plixa/plugin in a fresh home, made the plug-in directory; plug-ins
    loaded from it are dropped from sys.modules afterwards."""
    folder = home / "plixa" / "plugin"
    folder.mkdir(parents=True)
    monkeypatch.setattr(plugin_hook, "PLUGIN_MODULE_PATH", os.path.expanduser("~/plixa/plugin"))
    before = set(sys.modules)
    yield folder
    for name in set(sys.modules) - before:
        del sys.modules[name]


@pytest.fixture
def plugin_log(caplog):
    caplog.set_level(logging.INFO)
    return lambda: [(record.levelno, record.getMessage()) for record in caplog.records
                    if "[PLUGIN]" in record.getMessage()]


def planted(path, marker):
    """A module file that leaves `marker` behind if it is ever run."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"open({str(marker)!r}, 'w').close()\n")
    return path


def test_plugin_directory_is_under_the_home_at_load(tmp_path):
    result = subprocess.run(
        [sys.executable, "-c",
         "import plixa.py.plugin_hook as hook; print(hook.PLUGIN_MODULE_PATH)"],
        capture_output=True, text=True, check=True,
        env=dict(os.environ, HOME=str(tmp_path), PYTHONPATH=str(BUILD)))
    assert result.stdout.strip() == str(tmp_path / "plixa" / "plugin")


def test_a_plugin_loads_runs_and_is_registered(plugin_dir, plugin_log):
    (plugin_dir / "hello.py").write_text(
        "GREETING = 'hello'\n"
        "def greet(name):\n"
        "    return f'{GREETING}, {name}'\n")
    module = plugin_hook.try_import_plugin_module("hello")
    assert module.greet("plixa") == "hello, plixa"
    assert module.__name__ == "hello"
    assert module.__file__ == str(plugin_dir / "hello.py")
    assert sys.modules["hello"] is module
    assert plugin_log() == [(logging.INFO, "[PLUGIN] Loaded plugin module: hello")]


def test_a_plugin_importing_its_own_name_gets_the_module_being_loaded(plugin_dir):
    (plugin_dir / "selfish.py").write_text(
        "import selfish\n"
        "IS_ITSELF = selfish.__dict__ is globals()\n")
    assert plugin_hook.try_import_plugin_module("selfish").IS_ITSELF


def test_each_call_loads_the_file_afresh(plugin_dir):
    (plugin_dir / "counted.py").write_text("open(__file__ + '.runs', 'a').write('x')\n")
    first = plugin_hook.try_import_plugin_module("counted")
    second = plugin_hook.try_import_plugin_module("counted")
    assert first is not second
    assert sys.modules["counted"] is second
    assert (plugin_dir / "counted.py.runs").read_text() == "xx"


def test_the_directory_is_read_from_the_module_attribute_at_each_call(
        plugin_dir, tmp_path, monkeypatch):
    other = tmp_path / "elsewhere"
    other.mkdir()
    (other / "moved.py").write_text("WHERE = 'elsewhere'\n")
    monkeypatch.setattr(plugin_hook, "PLUGIN_MODULE_PATH", str(other))
    assert plugin_hook.try_import_plugin_module("moved").WHERE == "elsewhere"


@pytest.mark.parametrize("make", [
    pytest.param(lambda folder: None, id="no file"),
    pytest.param(lambda folder: (folder / "absent.py").mkdir(), id="a directory"),
    pytest.param(lambda folder: (folder / "absent.txt").write_text("X = 1\n"), id="other suffix"),
])
def test_a_missing_plugin_is_one_info_line(plugin_dir, plugin_log, make):
    make(plugin_dir)
    assert plugin_hook.try_import_plugin_module("absent") is None
    assert "absent" not in sys.modules
    assert plugin_log() == [
        (logging.INFO, f"[PLUGIN] Module 'absent' not found in {plugin_dir}")]


@pytest.mark.parametrize("source, error_type, text", [
    ("raise ValueError('no stations configured')\n", ValueError, "no stations configured"),
    ("import plixa_no_such_dependency\n", ModuleNotFoundError,
     "No module named 'plixa_no_such_dependency'"),
    ("def broken(:\n", SyntaxError, "invalid syntax"),
])
def test_a_failing_plugin_is_a_warning_with_traceback_and_is_unregistered(
        plugin_dir, caplog, source, error_type, text):
    (plugin_dir / "faulty.py").write_text(source)
    caplog.set_level(logging.INFO)
    assert plugin_hook.try_import_plugin_module("faulty") is None
    assert "faulty" not in sys.modules
    (failure,) = caplog.records
    assert failure.levelno == logging.WARNING
    assert failure.getMessage().startswith(f"[PLUGIN] Failed to load plugin module 'faulty': {text}")
    assert failure.exc_info[0] is error_type
    assert "Traceback (most recent call last)" in caplog.text


@pytest.mark.parametrize("statement, exception", [
    ("raise SystemExit(3)", SystemExit),
    ("import sys; sys.exit()", SystemExit),
    ("raise KeyboardInterrupt", KeyboardInterrupt),
])
def test_exit_requests_and_interrupts_pass_to_the_caller(
        plugin_dir, plugin_log, statement, exception):
    (plugin_dir / "quitter.py").write_text(statement + "\n")
    with pytest.raises(exception):
        plugin_hook.try_import_plugin_module("quitter")
    assert plugin_log() == []
    assert "quitter" not in sys.modules


@pytest.mark.parametrize("name", [
    "../outside", "..", "sub/inner", "sub.inner", "dotted.name", "/abs/olute", "with-dash", "",
    " hello", "hello\n[PLUGIN] Loaded plugin module: forged", None, 42, b"hello",
])
def test_a_name_that_is_not_a_plain_identifier_is_refused(plugin_dir, plugin_log, name):
    marker = plugin_dir.parent / "ran"
    for path in ("../outside.py", "sub/inner.py", "sub.inner.py", "dotted.name.py",
                 "with-dash.py", " hello.py", "hello.py"):
        planted(plugin_dir / path, marker)
    modules = dict(sys.modules)
    assert plugin_hook.try_import_plugin_module(name) is None
    assert not marker.exists()
    assert sys.modules == modules
    assert plugin_log() == [(logging.WARNING,
                             f"[PLUGIN] Refused plugin module name {name!r}: only a plain module "
                             "name (an identifier, without dots or path separators) is accepted")]


def test_a_name_loaded_from_elsewhere_is_refused(plugin_dir, plugin_log):
    marker = plugin_dir / "ran"
    planted(plugin_dir / "json.py", marker)
    assert plugin_hook.try_import_plugin_module("json") is None
    assert sys.modules["json"] is json
    assert not marker.exists()
    assert plugin_log() == [(logging.WARNING, "[PLUGIN] Refused plugin module 'json': a module "
                                              "of that name is already loaded from elsewhere")]


def test_a_file_that_resolves_outside_the_directory_is_refused(plugin_dir, plugin_log):
    marker = plugin_dir.parent / "ran"
    target = planted(plugin_dir.parent / "elsewhere.py", marker)
    (plugin_dir / "linked.py").symlink_to(target)
    assert plugin_hook.try_import_plugin_module("linked") is None
    assert not marker.exists()
    assert "linked" not in sys.modules
    assert plugin_log() == [(logging.WARNING, f"[PLUGIN] Refused plugin module 'linked': its file "
                                              f"resolves to {target}, outside {plugin_dir}")]


def test_a_link_within_the_directory_is_followed(plugin_dir):
    (plugin_dir / "real_impl.py").write_text("KIND = 'real'\n")
    (plugin_dir / "alias.py").symlink_to(plugin_dir / "real_impl.py")
    assert plugin_hook.try_import_plugin_module("alias").KIND == "real"
