import errno
import logging
import os
import subprocess
import sys
from pathlib import Path

import pytest

from child import run_into_closed_pipe
from plixa.py import var_cli
from var_cli_fixtures import catalogue, record  # noqa: F401

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tables" / "var_catalog"))
from catalogue_homes import CatalogueHome  # noqa: E402

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[3] / "build"))
PLIXA_VARS = BUILD / "bin" / "plixa-vars"

EXAMPLES = """
Examples:
  # Search for variables
  plixa-vars search ozone
  plixa-vars search PM2.5 --source ifs
  
  # List available sources
  plixa-vars list --sources
  
  # List variables for a source
  plixa-vars list --source ifs
  plixa-vars list --source ebas --limit 20
  
  # Show detailed info
  plixa-vars info O3
  plixa-vars info pl:O3
  plixa-vars info sfc_PM2.5
  
  # Validate config
  plixa-vars validate workflow.conf
"""


@pytest.fixture
def run_main(monkeypatch):
    """run_main(*words) -> main()'s status for `plixa-vars words...`; the
    root logger is put back afterwards."""
    root = logging.getLogger()
    handlers, level = list(root.handlers), root.level

    def run(*words):
        monkeypatch.setattr(sys, "argv", ["plixa-vars", *words])
        return var_cli.main()
    yield run
    for handler in list(root.handlers):
        if handler not in handlers:
            root.removeHandler(handler)
    root.setLevel(level)


@pytest.mark.parametrize("words", [[], ["-v"]])
def test_without_a_sub_command_the_help_and_status_2(run_main, capsys, catalogue, words):
    from plixa.py.version import PLIXA_VERSION

    fake = catalogue()
    assert run_main(*words) == 2
    out = capsys.readouterr().out
    assert out.startswith("usage: plixa-vars [-h] [-v] [--version] {search,list,info,validate}")
    assert f"PLIXA Variable Discovery and Management Tool (v{PLIXA_VERSION})" in out
    assert out.endswith(EXAMPLES)
    assert fake.calls == []


@pytest.mark.parametrize("words", [["nothing"], ["info"], ["info", "O3", "-v"],
                                   ["list", "--limit", "x"], ["list", "--limit=-1"],
                                   ["search", "o3", "--unknown"], ["list"],
                                   ["list", "--source=", "--limit=3"]])
def test_rejected_command_lines_exit_2(run_main, capsys, catalogue, words):
    fake = catalogue()
    with pytest.raises(SystemExit) as exit_info:
        run_main(*words)
    assert exit_info.value.code == 2
    captured = capsys.readouterr()
    assert captured.out == "" and "error:" in captured.err
    assert fake.calls == []


def test_the_version_is_the_package_version(run_main, capsys):
    from plixa.py.version import PLIXA_VERSION

    with pytest.raises(SystemExit) as exit_info:
        run_main("--version")
    assert exit_info.value.code == 0
    assert capsys.readouterr().out == f"plixa-vars {PLIXA_VERSION}\n"


def test_the_handler_status_is_the_exit_status(run_main, capsys, catalogue):
    catalogue(resolved={"O3": record("sfc_O3")})
    assert run_main("info", "O3") == 0
    assert run_main("info", "XYZ") == 1
    assert run_main("list", "--limit", "0", "--source", "ifs") == 1


@pytest.mark.parametrize("verbose", [False, True])
def test_errors_inside_a_handler(run_main, capsys, catalogue, verbose):
    catalogue(resolved={"a:b:c": ValueError("two ':' in 'a:b:c'")})
    words = ["-v"] * verbose + ["info", "a:b:c"]
    assert run_main(*words) == 1
    captured = capsys.readouterr()
    assert captured.out == "ERROR: two ':' in 'a:b:c'\n"
    assert ("Traceback" in captured.err) is verbose


def test_a_catalogue_that_cannot_be_built_is_an_error(run_main, capsys, monkeypatch):
    def broken():
        raise OSError("no home")
    monkeypatch.setattr(var_cli, "get_var_catalog_manager", broken)
    assert run_main("search", "o3") == 1
    assert capsys.readouterr().out == "ERROR: no home\n"


def test_ctrl_c_exits_130(run_main, capsys, catalogue):
    catalogue(resolved={"O3": KeyboardInterrupt()})
    assert run_main("info", "O3") == 130
    assert capsys.readouterr().out == "\nInterrupted by user\n"


@pytest.mark.parametrize("verbose, level", [(False, logging.INFO), (True, logging.DEBUG)])
def test_logging_set_up(verbose, level):
    code = ("import logging; from plixa.py import var_cli; "
            f"var_cli.setup_logging({verbose}); logging.debug('d'); logging.info('i'); "
            "logging.getLogger().handlers[0].stream.write('|'); "
            "print(logging.getLogger().level, len(logging.getLogger().handlers))")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            env=dict(os.environ, PYTHONPATH=str(BUILD)), check=True)
    assert result.stdout == f"{level} 1\n"
    assert result.stderr == ("d\n" if verbose else "") + "i\n|"


# ----------------------------------------------------------------------------
# The installed command on the real catalogue of a small runtime home
# ----------------------------------------------------------------------------

@pytest.fixture
def plixa_vars(tmp_path):
    home = CatalogueHome(tmp_path / "plixa")
    home.registry([("ifs", "ifs.csv", "IFSParameterTable", None, "")])
    home.model_names([("ifs", "ifs")])
    home.ifs_table("ifs.csv", [("Ozone mass mixing ratio", "go3", "kg kg**-1", "210203"),
                               ("Ozone", "O3", "kg kg**-1", "206.210"),
                               ("Temperature", "t", "K", "130")])
    home.obs_table("ebas_variables.csv", [("O3", "ozone", "ug/m3"), ("NO2", "no2", "ug/m3")])
    home.ghost_marker()
    env = dict(os.environ, HOME=str(tmp_path))

    def run(*words):
        return subprocess.run([str(PLIXA_VARS), *words], capture_output=True, text=True, env=env,
                              timeout=120)
    run.env = env
    return run


def test_installed_command(plixa_vars, tmp_path):
    sources = plixa_vars("list", "--sources")
    assert sources.returncode == 0
    assert sources.stdout.splitlines()[-2:] == [
        "model:ifs                      3", "obs:ebas                       2"]

    search = plixa_vars("search", "o3")
    assert search.returncode == 0
    assert search.stdout.splitlines()[4] == "=" * 110
    assert "O3                        ebas                 N/A             ug/m3" in search.stdout

    missing = plixa_vars("info", "XYZ")
    assert missing.returncode == 1
    assert missing.stdout == (
        "Variable not found: XYZ\n\nTry searching: plixa-vars search <pattern>\n")
    assert "Variable not found: XYZ" in missing.stderr

    assert plixa_vars("info", "O3", "-v").returncode == 2
    assert plixa_vars().returncode == 2
    assert plixa_vars("list").returncode == 2

    # <model>:<name> is the model table's record; a bare name keeps the
    # catalogue's order (the network's record comes first)
    model = plixa_vars("info", "ifs:O3")
    assert model.returncode == 0, model.stdout + model.stderr
    assert "GRIB Parameter:  206.210" in model.stdout
    assert "Source Type:     model" in model.stdout and "Data Source:     ifs" in model.stdout
    assert "Source Type:     obs" in plixa_vars("info", "O3").stdout
    missing = plixa_vars("info", "ifs:no2")
    assert missing.returncode == 1 and missing.stdout.startswith("Variable not found: ifs:no2\n")

    workflow = tmp_path / "wf.conf"
    workflow.write_text(f"touch {tmp_path / 'was-run'}\nreturn 0\n[VARIABLE_REGISTRY]\n"
                        "o3 = sfc:O3,206.210,Ozone\n[MARS_DEFAULTS]\nclass = rd\n")
    validation = plixa_vars("validate", str(workflow))
    assert validation.returncode == 0, validation.stdout
    assert "  \u2713 o3: sfc:O3 -> " in validation.stdout
    assert validation.stdout.endswith("\u2713 Validation PASSED - All checks successful!\n")
    assert not (tmp_path / "was-run").exists()


@pytest.mark.parametrize("words", [["list", "--source", "ifs"], ["search", "o3"]])
def test_a_listing_whose_reader_stops_early_ends_quietly(plixa_vars, words):
    # plixa-vars list --source ifs | head -1
    done = run_into_closed_pipe([PLIXA_VARS, *words], env=plixa_vars.env)
    assert (done.returncode, done.stderr) == (errno.EPIPE, "")


def test_the_tool_does_not_load_without_the_catalogue():
    code = ("import sys; sys.modules['plixa.py.var_catalog'] = None\n"
            "try:\n    import plixa.py.var_cli\nexcept ImportError:\n    print('refused')\n")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            env=dict(os.environ, PYTHONPATH=str(BUILD)), check=True)
    assert result.stdout == "refused\n"
