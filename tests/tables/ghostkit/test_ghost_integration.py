import logging
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from ghost_fixtures import STANDARDS, write_ghost_software
from plixa.py import ghostkit
from plixa.py.ghostkit import generate_all_ghost_tables, integrate_ghost_with_plixa

NOT_FOUND = "GHOST software directory not found in any expected location"
BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[3] / "build"))


@pytest.fixture
def plixa_home(tmp_path):
    return tmp_path / "site" / "plixa"


@pytest.fixture
def no_candidates(home, tmp_path, monkeypatch):
    """No candidate directory exists unless a test creates one."""
    monkeypatch.setattr(ghostkit, "GHOST_HOME_SUBPATH", "ghost/software")
    monkeypatch.setattr(ghostkit, "GHOST_FALLBACK_DIR", str(tmp_path / "fallback" / "GHOST"))
    return home


def messages(caplog, level):
    return [r.message for r in caplog.records if r.levelno == level]


def test_integration_writes_one_table_per_reporting_network(tmp_path, plixa_home, caplog):
    caplog.set_level(logging.INFO)
    software = write_ghost_software(tmp_path / "GHOST")
    assert integrate_ghost_with_plixa(plixa_home, software) is True
    out = plixa_home / "config" / "tables" / "obs_database"
    names = ["ghost_ebas_variables.csv", "ghost_aqs_variables.csv", "ghost_airbase_variables.csv",
             "ghost_castnet_variables.csv", "ghost_naps_variables.csv",
             "ghost_uk_air_variables.csv", "ghost_japan_nies_variables.csv"]
    assert sorted(os.listdir(out)) == sorted(names[:6])  # japan_nies reports no species
    info = messages(caplog, logging.INFO)
    assert info[:3] == ["Integrating GHOST with PLIXA...", f"GHOST software: {software}",
                        f"Output directory: {out}"]
    assert info[-8:] == ["Generated 6 GHOST network tables",
                         "Successfully integrated GHOST: 6 network tables created"] + [
        "  - " + name for name in names[:6]]
    assert messages(caplog, logging.WARNING) == ["No variables found for network japan_nies"]


def test_no_ghost_software_anywhere_is_a_debug_line(no_candidates, plixa_home, caplog):
    caplog.set_level(logging.DEBUG)
    assert integrate_ghost_with_plixa(plixa_home) is False
    assert [(r.levelno, r.message) for r in caplog.records] == [
        (logging.DEBUG, NOT_FOUND), (logging.DEBUG, "Skipping GHOST integration")]
    assert not plixa_home.exists()


def test_a_given_directory_that_does_not_exist(tmp_path, plixa_home, caplog):
    caplog.set_level(logging.INFO)
    assert integrate_ghost_with_plixa(plixa_home, ghost_software_dir=tmp_path / "none") is False
    assert [(r.levelno, r.message) for r in caplog.records] == [
        (logging.WARNING, NOT_FOUND), (logging.INFO, "Skipping GHOST integration")]


def test_an_install_that_fails_still_warns(no_candidates, plixa_home, caplog):
    caplog.set_level(logging.INFO)
    (Path(ghostkit.GHOST_FALLBACK_DIR) / "processing_modules").mkdir(parents=True)
    assert integrate_ghost_with_plixa(plixa_home) is False
    assert messages(caplog, logging.WARNING) == ["No GHOST tables generated"]
    assert messages(caplog, logging.ERROR)[0].startswith("GHOST standards file not found: ")


def test_candidates_are_tried_in_order(no_candidates, tmp_path, plixa_home, caplog):
    caplog.set_level(logging.INFO)
    second = write_ghost_software(plixa_home.parent / "dev" / "ToDo" / "GHOST_software")
    write_ghost_software(Path(ghostkit.GHOST_FALLBACK_DIR))
    assert integrate_ghost_with_plixa(plixa_home) is True
    assert f"GHOST software: {second}" in caplog.messages
    first = write_ghost_software(no_candidates / "ghost" / "software")
    caplog.clear()
    assert integrate_ghost_with_plixa(plixa_home) is True
    assert f"GHOST software: {first}" in caplog.messages


def test_the_fallback_directory_is_the_last_candidate(no_candidates, plixa_home, caplog):
    caplog.set_level(logging.INFO)
    fallback = write_ghost_software(Path(ghostkit.GHOST_FALLBACK_DIR))
    assert integrate_ghost_with_plixa(plixa_home) is True
    assert f"GHOST software: {fallback}" in caplog.messages


def test_default_locations_are_not_shared_folders():
    assert not os.path.isabs(ghostkit.GHOST_HOME_SUBPATH)
    fallback = Path(ghostkit.GHOST_FALLBACK_DIR)
    assert fallback.is_absolute()
    assert not str(fallback).startswith((tempfile.gettempdir(), "/tmp", "/var/tmp", "/dev/shm"))


@pytest.mark.parametrize("make, errors", [
    (lambda root: root.write_text("a plain file"), ["GHOST standards file not found: "]),
    (lambda root: write_ghost_software(root, "x = {}\n"), ["Failed to parse GHOST standards"]),
])
def test_unusable_software_directories(tmp_path, plixa_home, caplog, make, errors):
    root = tmp_path / "GHOST"
    make(root)
    assert integrate_ghost_with_plixa(plixa_home, root) is False
    found = messages(caplog, logging.ERROR)
    assert len(found) == 1 and found[0].startswith(errors[0])
    assert messages(caplog, logging.WARNING) == ["No GHOST tables generated"]
    assert not plixa_home.exists()


def test_an_undecodable_standards_file(tmp_path, plixa_home, caplog):
    root = write_ghost_software(tmp_path / "GHOST", b"{'O3': {'u': '\xb5'}}")
    assert integrate_ghost_with_plixa(plixa_home, root) is False
    assert messages(caplog, logging.ERROR)[0].startswith("Error integrating GHOST: 'utf-8' codec")
    with pytest.raises(UnicodeDecodeError):
        generate_all_ghost_tables(root, tmp_path / "out")


def test_a_failing_network_loses_only_its_table(tmp_path, plixa_home, caplog, monkeypatch):
    real = ghostkit.generate_ghost_network_table

    def failing(species_dict, network_name, network_mapping_key, output_dir):
        if network_name == "aqs":
            raise RuntimeError("disk full")
        return real(species_dict, network_name, network_mapping_key, output_dir)

    monkeypatch.setattr(ghostkit, "generate_ghost_network_table", failing)
    software = write_ghost_software(tmp_path / "GHOST")
    written = generate_all_ghost_tables(software, tmp_path / "out")
    assert [p.name for p in written] == ["ghost_ebas_variables.csv", "ghost_airbase_variables.csv",
                                         "ghost_castnet_variables.csv", "ghost_naps_variables.csv",
                                         "ghost_uk_air_variables.csv"]
    assert messages(caplog, logging.ERROR) == ["Error generating table for aqs: disk full"]


def test_an_unwritable_output_directory(tmp_path, plixa_home, caplog):
    caplog.set_level(logging.INFO)
    software = write_ghost_software(tmp_path / "GHOST")
    (plixa_home / "config" / "tables").mkdir(parents=True)
    (plixa_home / "config" / "tables" / "obs_database").write_text("not a folder")
    assert integrate_ghost_with_plixa(plixa_home, software) is False
    errors = messages(caplog, logging.ERROR)
    assert [e.split(":")[0] for e in errors] == [
        f"Error generating table for {n}" for n in
        ["ebas", "aqs", "airbase", "castnet", "naps", "uk_air", "japan_nies"]]
    assert "Generated 0 GHOST network tables" in caplog.messages
    assert messages(caplog, logging.WARNING)[-1] == "No GHOST tables generated"


def test_main_reports_success_and_failure(no_candidates, plixa_home, capsys):
    assert ghostkit.main([str(plixa_home)]) == 1
    assert capsys.readouterr().out == (f"Testing GHOST integration with PLIXA_HOME={plixa_home}\n"
                                       "\n✗ GHOST integration failed\n")
    write_ghost_software(plixa_home.parent / "dev" / "ToDo" / "GHOST_software")
    assert ghostkit.main([str(plixa_home)]) == 0
    assert capsys.readouterr().out.endswith("\n✓ GHOST integration successful!\n")


def run_launcher(name, *args, home):
    env = dict(os.environ, HOME=str(home))
    return subprocess.run([sys.executable, str(BUILD / "bin" / name), *args], env=env,
                          capture_output=True, text=True, timeout=60)


def test_launchers_run_the_main_programs(home, tmp_path):
    plixa_home = home / "plixa"
    write_ghost_software(plixa_home.parent / "dev" / "ToDo" / "GHOST_software", STANDARDS)
    done = run_launcher("ghostkit", home=home)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"Testing GHOST integration with PLIXA_HOME={plixa_home}\n")
    assert "INFO: Successfully integrated GHOST: 6 network tables created" in done.stderr

    tables = plixa_home / "config" / "tables" / "model_variables"
    tables.mkdir(parents=True)
    (tables / "ifs-param-db.csv").write_text("Name;Short name;Units;ID\nOzone;go3;kg kg**-1;210203\n")
    (tables / "ifs-bins_hamm7ver1.1.csv").write_text("number,type,name,long_name,grib\n1,t,a,A,2\n")
    done = run_launcher("param_tables", home=home)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[:2] == ["Testing IFS Parameter Database loader...", "Loaded 1 variables"]
    assert lines[2].startswith("Found O3: {'var_id': 'go3', 'display_name': 'Ozone'")
    assert lines[3:] == ["", "Testing IFS-COMPO HAMM7 loader...", "Loaded 1 variables"]


SIX_TABLES = sorted(["ghost_ebas_variables.csv", "ghost_aqs_variables.csv",
                     "ghost_airbase_variables.csv", "ghost_castnet_variables.csv",
                     "ghost_naps_variables.csv", "ghost_uk_air_variables.csv"])

# Runs an integration that is killed (SIGKILL) at the n-th call of `point`.
KILLED_RUN = """
import os, signal, sys
from plixa.py import ghostkit
point, n, home, software = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
owner, name = (ghostkit, "generate_ghost_network_table") if point == "table" else (os, "replace")
real, calls = getattr(owner, name), []
def step(*args):
    calls.append(1)
    if len(calls) == n:
        os.kill(os.getpid(), signal.SIGKILL)
    return real(*args)
setattr(owner, name, step)
ghostkit.integrate_ghost_with_plixa(home, software)
"""


@pytest.mark.parametrize("point, n", [("table", n) for n in (1, 2, 4, 7)] +
                         [("move", n) for n in (1, 2, 4, 6)])
def test_a_killed_integration_leaves_no_set_that_looks_complete(tmp_path, plixa_home, point, n):
    from plixa.py.var_catalog import VarCatalogManager
    software = write_ghost_software(plixa_home.parent / "dev" / "ToDo" / "GHOST_software")
    out = plixa_home / "config" / "tables" / "obs_database"
    out.mkdir(parents=True)  # the catalogue integrates into an existing table folder
    child = subprocess.run([sys.executable, "-c", KILLED_RUN, point, str(n), str(plixa_home),
                            str(software)], capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert child.returncode == -9, child.stderr
    assert len([p for p in os.listdir(out) if p.endswith(".csv")]) < 6
    # The catalogue, built afterwards, integrates again: every table, no staging left.
    VarCatalogManager(plixa_home)
    assert sorted(os.listdir(out)) == SIX_TABLES


def test_a_complete_set_is_not_generated_again(tmp_path, plixa_home, caplog):
    software = write_ghost_software(plixa_home.parent / "dev" / "ToDo" / "GHOST_software")
    assert integrate_ghost_with_plixa(plixa_home, software) is True
    from plixa.py.var_catalog import VarCatalogManager
    caplog.clear()
    with caplog.at_level(logging.INFO):
        VarCatalogManager(plixa_home)
    assert "GHOST tables not found, attempting to generate from GHOST standards..." not in \
        caplog.messages


def test_an_integration_into_a_home_whose_path_is_not_utf8(tmp_path):
    home = tmp_path / os.fsdecode(b"caf\xe9") / "plixa"
    software = write_ghost_software(tmp_path / os.fsdecode(b"GHOST\xff"))
    assert integrate_ghost_with_plixa(str(home), str(software)) is True
    assert sorted(os.listdir(home / "config" / "tables" / "obs_database")) == SIX_TABLES
