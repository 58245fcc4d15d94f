import os
import subprocess
import sys
from pathlib import Path

import pytest

from plixa.py import var_cli
from var_cli_fixtures import args, catalogue, record  # noqa: F401

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[3] / "build"))

WORKFLOW = """\
#!/bin/bash
SUBSCRIPT_NAMES=("A1-MARS")
touch {marker}
return 0
[VARIABLE_REGISTRY]
O3,sfc_O3,206.210,Ozone
no2 = sfc:NO2,210121,Nitrogen dioxide
co: sfc:CO, 210123, Carbon monoxide
bad = only_a_spec
lost = sfc_XX,1,Nothing
broken = a:b:c,1,Bad spec

[VARIABLE_GROUPS]
chem = o3; NO2,sfc_NO2 ; pm,pm25 ; @missing
plain = o3,no2
empty =

[MARS_DEFAULTS]
CLASS = rd
grid = 0.75/0.75
colour = red
"""

RECORDS = {
    "sfc_O3": record("sfc_O3", netcdf_name="go3", grib_param="206.210"),
    "sfc:NO2": record("sfc_NO2", netcdf_name="no2", grib_param="210121"),
    "sfc:CO": record("sfc_CO", netcdf_name="co"),
    "pm25": record("sfc_pm25", netcdf_name="pm2p5", grib_param="210073"),
    "a:b:c": ValueError("Invalid variable specification 'a:b:c'"),
    "@missing": None,
}


@pytest.fixture
def workflow_file(tmp_path):
    def write(text):
        path = tmp_path / "wf.conf"
        path.write_text(text.format(marker=tmp_path / "was-run"))
        return path
    return write


def validate(path):
    return var_cli.cmd_validate(args(config=str(path)))


def test_the_report_line_by_line(catalogue, capsys, workflow_file, tmp_path):
    path = workflow_file(WORKFLOW)
    fake = catalogue(resolved=RECORDS)
    assert validate(path) == 1
    assert capsys.readouterr().out.splitlines() == [
        f"Validating configuration: {path}",
        "=" * 70,
        "",
        "Validating [VARIABLE_REGISTRY]:",
        "-" * 70,
        "  \u2713 o3: sfc_O3 -> go3 (GRIB: 206.210)",
        "  \u2713 no2: sfc:NO2 -> no2 (GRIB: 210121)",
        "  \u2713 co: sfc:CO -> co (GRIB: None)",
        "  \u2717 bad: Invalid format",
        "  \u2717 lost: sfc_XX (NOT FOUND)",
        "  \u2717 broken: a:b:c (ERROR: Invalid variable specification 'a:b:c')",
        "",
        "Validating [VARIABLE_GROUPS]:",
        "-" * 70,
        "",
        "  Group: @chem (4 variables)",
        "    \u2713 o3 (defined in VARIABLE_REGISTRY)",
        "    \u2713 NO2 -> sfc_NO2 (defined in VARIABLE_REGISTRY)",
        "    \u2713 pm -> pm2p5 (GRIB: 210073) (rename: pm -> pm25)",
        "    \u26a0 @missing (NOT FOUND)",
        "    Summary: 3 valid, 1 issues",
        "",
        "  Group: @plain (2 variables)",
        "    \u2713 o3 (defined in VARIABLE_REGISTRY)",
        "    \u2713 no2 (defined in VARIABLE_REGISTRY)",
        "",
        "  Group: @empty (0 variables)",
        "",
        "Validating [MARS_DEFAULTS]:",
        "-" * 70,
        "  \u2713 class = rd",
        "  \u2713 grid = 0.75/0.75",
        "  \u26a0 colour = red (unknown parameter)",
        "",
        "=" * 70,
        "VALIDATION SUMMARY",
        "=" * 70,
        "Variables checked: 6",
        "  Valid: 3",
        "  Invalid: 3",
        "  Status: \u2717 3 ERRORS FOUND",
        "",
        "Warnings: 2",
        "  \u26a0 @chem: Variable '@missing' not found",
        "  \u26a0 MARS_DEFAULTS: Unknown parameter 'colour'",
        "",
        "Errors: 3",
        "  \u2717 bad: Invalid format (expected: var_spec,grib_param,description)",
        "  \u2717 lost: Could not resolve 'sfc_XX'",
        "  \u2717 broken: Invalid variable specification 'a:b:c'",
        "=" * 70,
        "",
        "\u2717 Validation FAILED with 3 error(s)",
    ]
    assert ("resolve_variable_for_mars", "sfc:CO") in fake.calls
    assert not (tmp_path / "was-run").exists()


def test_warnings_alone_pass_and_lists_stop_at_ten(catalogue, capsys, workflow_file):
    keywords = "\n".join(f"unknown{i} = {i}" for i in range(12))
    path = workflow_file(f"return 0\n[MARS_DEFAULTS]\n{keywords}\nstep = 0\n")
    catalogue()
    assert validate(path) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[-16:] == (
        ["", "Warnings: 12"]
        + [f"  \u26a0 MARS_DEFAULTS: Unknown parameter 'unknown{i}'" for i in range(10)]
        + ["  ... and 2 more warnings", "=" * 70, "",
           "\u26a0 Validation completed with 12 warning(s)"])
    assert not any(line.startswith("Variables checked") for line in lines)


def test_no_sections_pass(catalogue, capsys, workflow_file):
    path = workflow_file("X=1\n  return 0  \n[OTHER]\nkey = value\n")
    catalogue()
    assert validate(path) == 0
    assert capsys.readouterr().out.splitlines() == [
        f"Validating configuration: {path}", "=" * 70, "", "=" * 70, "VALIDATION SUMMARY",
        "=" * 70, "=" * 70, "", "\u2713 Validation PASSED - All checks successful!"]


@pytest.mark.parametrize("text, reason", [
    ("SHELL=1\n[VARIABLE_REGISTRY]\no3 = a,b\n", "File contains no section headers."),
    ("return 0\n[VARIABLE_REGISTRY]\nno delimiter here\n", "Source contains parsing errors"),
    ("return 0\n[VARIABLE_REGISTRY]\nO3 = a,1\no3 = b,2\n", "already exists"),
])
def test_texts_the_parser_rejects(catalogue, capsys, workflow_file, text, reason):
    path = workflow_file(text)
    fake = catalogue()
    assert validate(path) == 1
    lines = capsys.readouterr().out.splitlines()
    assert lines[:2] == [f"Validating configuration: {path}", "=" * 70]
    assert lines[2].startswith("ERROR: Failed to parse configuration file: ")
    assert reason in "\n".join(lines[2:])
    assert fake.calls == []


@pytest.mark.parametrize("make, reason", [
    (lambda path: path.write_bytes(b"return 0\n\xff\xfe\n"), "'utf-8' codec can't decode"),
])
def test_a_file_that_cannot_be_read_as_text(catalogue, capsys, tmp_path, make, reason):
    path = tmp_path / "wf.conf"
    make(path)
    catalogue()
    assert validate(path) == 1
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == f"Validating configuration: {path}"
    assert lines[2].startswith(f"ERROR: Failed to parse configuration file: {reason}")


# Inputs that are no configuration file are refused with one line, without
# being read (a child process with a time limit: /dev/zero would be read
# until memory runs out, a FIFO would block for ever).
REFUSE_IN_CHILD = """
import argparse, sys
from plixa.py import var_cli
var_cli.get_var_catalog_manager = lambda: sys.exit("the catalogue was asked")
sys.exit(var_cli.cmd_validate(argparse.Namespace(config=sys.argv[1])))
"""


@pytest.mark.parametrize("make, refusal", [
    (lambda path: path.mkdir(), "is not a regular file"),
    (lambda path: os.mkfifo(path), "is not a regular file"),
    (lambda path: os.symlink("/dev/zero", path), "is not a regular file"),
    (lambda path: path.write_bytes(b"") or os.truncate(path, 16 * 2**20 + 1),
     "is larger than 16 MB (16777217 bytes): no workflow configuration"),
])
def test_what_is_no_configuration_file_is_refused_unread(tmp_path, make, refusal):
    path = tmp_path / "wf.conf"
    make(path)
    result = subprocess.run([sys.executable, "-c", REFUSE_IN_CHILD, str(path)],
                            capture_output=True, text=True, timeout=60,
                            env=dict(os.environ, PYTHONPATH=str(BUILD)))
    assert (result.returncode, result.stdout) == (1, f"ERROR: Configuration file {path} "
                                                     f"{refusal}\n")


def test_a_file_of_16_mb_is_read(catalogue, capsys, tmp_path):
    path = tmp_path / "wf.conf"
    head = "return 0\n[MARS_DEFAULTS]\nclass = rd\n"
    path.write_text(head + "#" * (16 * 2**20 - len(head)))
    assert path.stat().st_size == 16 * 2**20
    catalogue()
    assert validate(path) == 0
    assert capsys.readouterr().out.endswith("Validation PASSED - All checks successful!\n")


def test_a_missing_file_and_the_home_folder(catalogue, capsys, home):
    catalogue()
    assert var_cli.cmd_validate(args(config="~/nothing.conf")) == 1
    assert capsys.readouterr().out == f"ERROR: Configuration file not found: {home}/nothing.conf\n"
    (home / "wf.conf").write_text("return 0\n")
    assert var_cli.cmd_validate(args(config="~/wf.conf")) == 0
    assert capsys.readouterr().out.startswith(f"Validating configuration: {home}/wf.conf\n")


def test_a_catalogue_that_cannot_be_built(monkeypatch, capsys, workflow_file):
    def broken():
        raise RuntimeError("registry unreadable")
    monkeypatch.setattr(var_cli, "get_var_catalog_manager", broken)
    path = workflow_file("return 0\n")
    assert validate(path) == 1
    assert capsys.readouterr().out.splitlines()[2] == (
        "ERROR: Failed to initialize variable manager: registry unreadable")


def test_a_bare_percent_fails_the_read(catalogue, capsys, workflow_file):
    import configparser

    path = workflow_file("return 0\n[VARIABLE_REGISTRY]\nfirst = sfc_O3,1,x\npm = sfc_PM,1,100%\n")
    catalogue(resolved={"sfc_O3": record("sfc_O3")})
    with pytest.raises(configparser.InterpolationSyntaxError):
        validate(path)
    assert capsys.readouterr().out.splitlines()[-1].startswith("  \u2713 first: sfc_O3")


def test_defaults_reach_every_section(catalogue, capsys, workflow_file):
    path = workflow_file("return 0\n[DEFAULT]\nshared = sfc_O3,1,x\n"
                         "[VARIABLE_REGISTRY]\n[MARS_DEFAULTS]\n")
    catalogue(resolved={"sfc_O3": record("sfc_O3", netcdf_name="go3")})
    assert validate(path) == 0
    out = capsys.readouterr().out
    assert "  \u2713 shared: sfc_O3 -> go3 (GRIB: None)\n" in out
    assert "  \u26a0 shared = sfc_O3,1,x (unknown parameter)\n" in out
