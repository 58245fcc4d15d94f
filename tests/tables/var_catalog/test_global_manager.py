import threading

import pytest

from catalogue_homes import catalogue_home  # noqa: F401
from plixa.py import var_catalog


@pytest.fixture(autouse=True)
def fresh_global(monkeypatch):
    monkeypatch.setattr(var_catalog, "_global_manager", None)


def test_first_call_builds_from_the_default_home(home):
    first = var_catalog.get_var_catalog_manager()
    assert first.plixa_home == home / "plixa"
    assert var_catalog._global_manager is first
    assert var_catalog.get_var_catalog_manager(plixa_home="/elsewhere") is first


@pytest.mark.parametrize("flag", [True, 1, "yes"])
def test_force_reload_builds_a_new_catalogue(catalogue_home, flag):
    first = var_catalog.get_var_catalog_manager()
    second = var_catalog.get_var_catalog_manager(catalogue_home.root, {"X": {}}, force_reload=flag)
    assert second is not first and var_catalog._global_manager is second
    assert second.plixa_home == catalogue_home.root and "x" in second._master_index


def test_wrong_overrides_leave_the_global_unchanged():
    with pytest.raises(TypeError, match="config_overrides must be dict or None, got list"):
        var_catalog.get_var_catalog_manager(config_overrides=[])
    assert var_catalog._global_manager is None


def test_failed_construction_is_tried_again(catalogue_home):
    with pytest.raises(AttributeError):
        var_catalog.get_var_catalog_manager(catalogue_home.root, {1: {}})
    assert var_catalog._global_manager is None
    assert var_catalog.get_var_catalog_manager(catalogue_home.root) is var_catalog._global_manager


def test_eight_threads_share_one_catalogue(catalogue_home, monkeypatch):
    built = []
    real = var_catalog.VarCatalogManager

    class Counting(real):
        def __init__(self, *args):
            built.append(1)
            super().__init__(*args)

    monkeypatch.setattr(var_catalog, "VarCatalogManager", Counting)
    catalogue_home.obs_table("ebas_variables.csv", [("O3", "ozone", "ug/m3")])
    barrier = threading.Barrier(8)
    got = []

    def ask():
        barrier.wait()
        got.append(var_catalog.get_var_catalog_manager(catalogue_home.root))

    threads = [threading.Thread(target=ask) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(built) == 1 and len(got) == 8
    assert all(g is got[0] for g in got)


def test_style_answers_from_the_catalogue(catalogue_home, monkeypatch, home):
    style = pytest.importorskip("plixa.py.style")
    if not hasattr(style, "get_var_catalog"):
        pytest.skip("style has no variable mapping yet")
    monkeypatch.setattr(var_catalog, "_global_manager", None)
    catalogue_home.obs_table("ebas_variables.csv", [("O3", "ozone", "µg/m3")]).ghost_marker()
    catalogue = var_catalog.get_var_catalog_manager(catalogue_home.root)
    result = style.get_var_catalog("ebas", None, "O3")
    assert result["unit_obs"] == "ug/m3" and result["variable"] == "O3"
    assert "O3" in catalogue._used_variables


def test_self_test_main(catalogue_home):
    import subprocess
    import sys

    catalogue_home.registry([("ifs", "ifs.csv", "IFSParameterTable", None, "")])
    catalogue_home.ifs_table("ifs.csv", [("Ozone mass mixing ratio", "go3", "kg/kg", "203")])
    catalogue_home.obs_table("ebas_variables.csv", [("O3", "ozone", "µg/m3")]).ghost_marker()
    code = ("from plixa.py import var_catalog; var_catalog.main(); "
            "print(var_catalog._global_manager)")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env={"PYTHONPATH": ":".join(sys.path),
                               "HOME": str(catalogue_home.root.parent)})
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "Testing VarCatalogManager...", "",
        "Available sources:", "  obs:ebas: 1 variables", "",
        "Testing MARS resolution:",
        "  O3 -> sfc_O3 (GRIB: None, unit: ug/m3)",
        "  pl:O3 -> pl_O3 (GRIB: None, unit: ug/m3)",
        "  PM2.5 -> NOT FOUND",
        "  sfc_NH4_as -> NOT FOUND", "",
        "Testing obs-model mapping:",
        "  O3 (ebas): O3 [ug/m3]",
        "  PM2.5 (airnow): PM2.5 [unknown]",
        "  SO4 (castnet): SO4 [unknown]", "",
        "Searching for 'ozone':",
        "  go3 (ifs): Ozone mass mixing ratio [kg/kg]",
        "None"]
    assert "Variable not found: PM2.5 (searched as sfc:PM2.5)" in done.stderr
