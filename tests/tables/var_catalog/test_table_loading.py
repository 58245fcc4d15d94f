import logging
import sys
import threading
import types

import pytest

from catalogue_homes import catalogue_home, debug_log, messages  # noqa: F401
from plixa.py import param_tables, var_catalog
from plixa.py.var_catalog import VarCatalogManager

O3 = ("Ozone", "O3", "kg/kg", "203")


def chain_home(home, fallbacks, defining=("a", "b", "c")):
    """Tables a, b, c whose registry fallbacks are given as {key: fallback}."""
    rows = []
    for key in ("a", "b", "c"):
        rows.append((key, f"{key}.csv", "IFSParameterTable", fallbacks.get(key), f"table {key}"))
        records = [(f"{key} ozone", "O3", f"unit-{key}", "203")] if key in defining else []
        home.ifs_table(f"{key}.csv", records + [(f"only {key}", f"only_{key}", "1", "9")])
    home.registry(rows).ghost_marker()
    return home


def test_a_table_is_read_once(catalogue_home, debug_log):
    chain_home(catalogue_home, {})
    catalogue = VarCatalogManager(catalogue_home.root)
    first = catalogue._load_table_by_key("a")
    assert isinstance(first, param_tables.IFSParameterTable)
    assert catalogue._load_table_by_key("a") is first
    assert catalogue.model_tables == {"a": first}
    assert messages(debug_log)[-1] == "Table 'a' already loaded"
    assert "Loaded a: 2 variables from a.csv" in messages(debug_log)


def test_fallback_cycle_loads_each_table_once(catalogue_home, debug_log):
    chain_home(catalogue_home, {"a": "b", "b": "a"})
    catalogue = VarCatalogManager(catalogue_home.root)
    table = catalogue._load_table_by_key("a")
    assert list(catalogue.model_tables) == ["a", "b"]
    assert catalogue.model_tables["a"] is table
    log = messages(debug_log)
    assert log.index("Table 'a' has fallback: 'b'") < log.index("Table 'b' has fallback: 'a'")
    assert log[-1] == "Table 'a' already loaded"


def test_missing_fallback_key_still_returns_the_table(catalogue_home, debug_log):
    chain_home(catalogue_home, {"a": "zz"})
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue._load_table_by_key("a") is not None
    assert "Table key 'zz' not found in registry" in messages(debug_log, logging.WARNING)


@pytest.mark.parametrize("fallbacks, defining, winner", [
    ({"a": "b"}, "ab", "unit-a"),
    ({"a": "b", "b": "c"}, "abc", "unit-a"),   # the primary table wins along the whole chain
    ({"a": "b", "b": "c"}, "bc", "unit-b"),
    ({"a": "b", "b": "c"}, "c", "unit-c"),
    ({}, "a", "unit-a"),
])
def test_the_table_asked_for_wins_over_its_fallbacks(catalogue_home, fallbacks, defining, winner):
    chain_home(catalogue_home, fallbacks, defining)
    catalogue = VarCatalogManager(catalogue_home.root)
    catalogue._load_table_by_key("a")
    assert catalogue._master_index["o3"].unit == winner
    # Identifiers only a fallback defines are indexed too.
    for key in "abc":
        if key == "a" or key in str(fallbacks):
            assert catalogue._master_index[f"only_{key}"].display_name == f"only {key}"


@pytest.mark.parametrize("fallback, winner", [(None, "ug/m3"), ("b", "unit-a")])
def test_model_table_with_fallback_replaces_observation_record(catalogue_home, fallback, winner):
    chain_home(catalogue_home, {"a": fallback} if fallback else {})
    catalogue_home.obs_table("ebas_variables.csv", [("o3", "O3", "ug/m3")])
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue._master_index["o3"].source_type == "obs"
    catalogue._load_table_by_key("a")
    assert catalogue._master_index["o3"].unit == winner


@pytest.mark.parametrize("registry, message", [
    ([("a", "a.csv", "ParameterTable", None, "")], "Unknown table class: ParameterTable"),
    ([("a", "a.csv", "ObservationTable", None, "")], "Unknown table class: ObservationTable"),
])
def test_unknown_table_class(catalogue_home, debug_log, registry, message):
    catalogue_home.registry(registry).ifs_table("a.csv", [O3]).ghost_marker()
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue._load_table_by_key("a") is None
    assert catalogue._load_table_by_key("a") is None
    assert messages(debug_log, logging.ERROR) == [message, message]
    assert catalogue.model_tables == {}


def test_missing_key_file_and_unreadable_table(catalogue_home, debug_log):
    catalogue_home.registry([("gone", "gone.csv", "IFSParameterTable", None, ""),
                             ("bad", "bad.csv", "IFSCompoHAMM7Table", None, "")]).ghost_marker()
    (catalogue_home.model_dir / "bad.csv").write_text("number,name,grib\n1,x\n1,2,3,4,5\n")
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue._load_table_by_key("nope") is None
    assert catalogue._load_table_by_key("gone") is None
    assert catalogue._load_table_by_key("bad") is None
    warnings = messages(debug_log, logging.WARNING)
    assert "Table key 'nope' not found in registry" in warnings
    assert f"Table file not found: {catalogue_home.model_dir / 'gone.csv'}" in warnings
    errors = messages(debug_log, logging.ERROR)
    failed = [e for e in errors if e.startswith("Failed to load table 'bad' from ")]
    assert len(failed) == 1
    assert errors[errors.index(failed[0]) + 1].rstrip().endswith(failed[0].rsplit(": ", 1)[-1])
    assert "bad" not in catalogue.model_tables


def test_a_registry_file_name_too_long_for_the_file_system_is_a_missing_table(catalogue_home,
                                                                              debug_log):
    long_name = "t" * 300 + ".csv"  # beyond the 255 bytes of a file name
    catalogue_home.registry([("long", long_name, "IFSParameterTable", None, "")]).ghost_marker()
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue._load_table_by_key("long") is None
    assert f"Table file not found: {catalogue_home.model_dir / long_name}" in \
        messages(debug_log, logging.WARNING)
    assert catalogue._load_obs_table_on_demand("o" * 300) is None


@pytest.mark.parametrize("key", [None, 3, b"a"])
def test_table_key_must_be_text(catalogue_home, key):
    catalogue = VarCatalogManager(catalogue_home.root)
    with pytest.raises(TypeError, match="table_key must be str"):
        catalogue._load_table_by_key(key)


def test_observation_pass_names_and_failures(catalogue_home, debug_log, monkeypatch):
    home = catalogue_home
    home.obs_table("ebas_variables.csv", [("O3", "ozone", "µg/m3")])
    home.obs_table("ghost_ebas_variables.csv", [("sconco3", "sconco3", "ppbv")])
    home.obs_table("ebas_daily_variables.csv", [("PM10", "pm10", "ug/m3")])
    home.obs_table("broken_variables.csv", [("X", "x", "1")])
    home.obs_table("notes.csv", [("N", "n", "1")])
    real = var_catalog.ObservationTable

    def observation_table(path, network_name):
        if network_name == "broken":
            raise ValueError("unreadable")
        return real(path, network_name)

    monkeypatch.setattr(var_catalog, "ObservationTable", observation_table)
    catalogue = VarCatalogManager(home.root)
    assert list(catalogue.obs_tables) == ["ebas_daily", "ebas", "ghost-ebas"]
    assert catalogue.obs_tables["ebas"].network_name == "ebas"
    assert catalogue._obs_tables_fully_loaded is True
    assert catalogue._loaded_obs_tables == set()
    assert catalogue._master_index["o3"].unit == "ug/m3"
    assert "Loaded 1 variables from ghost-ebas obs table" in messages(debug_log)
    assert messages(debug_log, logging.WARNING)[-1:] == [
        "Failed to load broken obs table from broken_variables.csv: unreadable"]


def test_observation_pass_without_tables_warns_and_retries(catalogue_home, debug_log):
    catalogue_home.ghost_marker()
    catalogue = VarCatalogManager(catalogue_home.root)
    warning = f"No observation variable tables found in {catalogue_home.obs_dir}"
    assert messages(debug_log, logging.WARNING)[-1] == warning
    assert not hasattr(catalogue, "_obs_tables_fully_loaded")
    catalogue_home.obs_table("airnow_variables.csv", [("O3", "OZONE", "ppb")])
    catalogue._load_obs_tables(catalogue.obs_dir)
    assert list(catalogue.obs_tables) == ["airnow"]


def test_on_demand_candidates_and_warning(catalogue_home, debug_log):
    catalogue_home.ghost_marker()
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue._load_obs_table_on_demand("EBAS Daily") is None
    assert messages(debug_log, logging.WARNING)[-1] == (
        "Could not find obs table file for 'EBAS Daily' (tried patterns: "
        "['ebas_daily_variables.csv', 'ebas_daily.csv', 'ebas-daily_variables.csv', "
        "'ebas-daily.csv'])")
    catalogue_home.obs_table("ebas-daily.csv", [("PM10", "pm10", "ug/m3")])
    table = catalogue._load_obs_table_on_demand("EBAS Daily")
    assert table.network_name == "ebas_daily"
    assert catalogue.obs_tables["ebas_daily"] is table
    assert catalogue._loaded_obs_tables == {"ebas_daily"}
    assert catalogue._load_obs_table_on_demand("ebas daily") is table
    assert "pm10" in catalogue._master_index


def test_ghost_table_is_one_table_under_both_spellings(catalogue_home):
    catalogue_home.obs_table("ghost_ebas_variables.csv", [("sconco3", "sconco3", "ppbv")])
    catalogue = VarCatalogManager(catalogue_home.root)
    constructed = catalogue.obs_tables["ghost-ebas"]
    assert catalogue._load_obs_table_on_demand("ghost_ebas") is constructed
    assert list(catalogue.obs_tables) == ["ghost-ebas"]


def test_ghost_table_loaded_on_demand_is_not_read_again_by_the_pass(catalogue_home):
    catalogue_home.ghost_marker()
    catalogue = VarCatalogManager(catalogue_home.root)
    catalogue_home.obs_table("ghost_eanet_variables.csv", [("sconcso2", "sconcso2", "ppbv")])
    table = catalogue._load_obs_table_on_demand("ghost_eanet")
    assert list(catalogue.obs_tables) == ["ghost-eanet"]
    catalogue._load_obs_tables(catalogue.obs_dir)
    assert catalogue.obs_tables["ghost-eanet"] is table
    assert catalogue._master_index["sconcso2"] is table.variables[0]


@pytest.mark.parametrize("name", ["../secret", "a/b", "..", "x\\y", "sub/../../etc"])
def test_table_names_holding_paths_are_refused(catalogue_home, debug_log, name):
    catalogue_home.ghost_marker()
    (catalogue_home.root / "config" / "tables" / "secret_variables.csv").write_text(
        "variable,native_name,unit\nX,x,1\n")
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue._load_obs_table_on_demand(name) is None
    assert catalogue.obs_tables == {}
    assert "path separator" in messages(debug_log, logging.WARNING)[-1]


def test_ghost_check_skips_when_a_ghost_table_exists(catalogue_home, debug_log, monkeypatch):
    catalogue_home.ghost_marker()
    called = []
    fake = types.ModuleType("plixa.py.ghostkit")
    fake.integrate_ghost_with_plixa = lambda plixa_home: called.append(plixa_home)
    monkeypatch.setitem(sys.modules, "plixa.py.ghostkit", fake)
    VarCatalogManager(catalogue_home.root)
    assert called == []
    assert "GHOST tables not found, attempting to generate from GHOST standards..." not in \
        messages(debug_log)


@pytest.mark.parametrize("outcome, line", [
    (True, "GHOST tables generated successfully"),
    (False, "GHOST generation skipped (GHOST software not available)"),
    (RuntimeError("no standards"), "Could not generate GHOST tables: no standards"),
])
def test_ghost_check_outcomes(catalogue_home, debug_log, monkeypatch, outcome, line):
    catalogue_home.obs_dir.mkdir(parents=True)
    calls = []

    def integrate(plixa_home):
        calls.append(plixa_home)
        if isinstance(outcome, Exception):
            raise outcome
        if outcome:  # the generator writes into the catalogue's obs_dir
            (plixa_home / "config" / "tables" / "obs_database" / "ghost_ebas_variables.csv") \
                .write_text("variable,native_name,unit\nsconco3,sconco3,ppbv\n")
        return outcome

    fake = types.ModuleType("plixa.py.ghostkit")
    fake.integrate_ghost_with_plixa = integrate
    monkeypatch.setitem(sys.modules, "plixa.py.ghostkit", fake)
    catalogue = VarCatalogManager(catalogue_home.root)
    assert calls == [catalogue_home.root]
    assert line in messages(debug_log)
    assert ("ghost-ebas" in catalogue.obs_tables) is (outcome is True)
    # a home without GHOST tables says so only at debug level
    assert "GHOST tables not found, attempting to generate from GHOST standards..." in \
        messages(debug_log, logging.DEBUG)
    assert [m for m in messages(debug_log, logging.INFO) + messages(debug_log, logging.WARNING)
            if "GHOST" in m] == (["GHOST tables generated successfully"] if outcome is True
                                 else [])


def test_overrides_survive_later_table_loads(catalogue_home):
    chain_home(catalogue_home, {"a": "b"})
    catalogue = VarCatalogManager(catalogue_home.root,
                                  {"O3": {"unit": "ppb", "grib_param": "210.203"}})
    assert catalogue._master_index["o3"].data_source == "user-override"
    table = catalogue._load_table_by_key("a")
    record = catalogue._master_index["o3"]
    assert record is table.get_by_name("O3")
    assert (record.unit, record.grib_param) == ("ppb", "210.203")
    assert table.get_by_grib("210.203") is record


def test_concurrent_first_uses_index_the_stored_table(catalogue_home):
    chain_home(catalogue_home, {"a": "b"})
    catalogue = VarCatalogManager(catalogue_home.root)
    barrier = threading.Barrier(8)
    results = []

    def use():
        barrier.wait()
        results.append(catalogue._load_table_by_key("a"))

    threads = [threading.Thread(target=use) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    table = catalogue.model_tables["a"]
    assert all(r is table for r in results)
    assert catalogue._master_index["o3"] is table.get_by_name("o3")
    assert catalogue._master_index["only_b"] is catalogue.model_tables["b"].get_by_name("only_b")


def test_a_table_file_name_that_is_not_utf8_is_read_beside_the_others(catalogue_home):
    import os
    name = os.fsdecode(b"caf\xe9")
    catalogue_home.obs_table("ebas_variables.csv", [("O3", "ozone", "ppb")]).ghost_marker()
    catalogue_home.obs_table(f"{name}_variables.csv", [("X", "x", "1")])
    catalogue = VarCatalogManager(catalogue_home.root)
    assert sorted(catalogue.obs_tables) == sorted(["ebas", name])
    assert catalogue._load_obs_table_on_demand(name) is catalogue.obs_tables[name]
