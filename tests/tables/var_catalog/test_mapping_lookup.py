import logging

import pytest

from catalogue_homes import catalogue_home, debug_log, messages  # noqa: F401
from plixa.py.var_catalog import VarCatalogManager

KEYS = ["mapped_name", "variable", "unit", "unit_model", "unit_obs", "obs_var", "unit_to",
        "levels", "coords"]
MODEL_COORDS = {"time": "time", "lat": "latitude", "lon": "longitude", "lev": "plev"}
PLAIN_COORDS = {"time": "time", "lat": "lat", "lon": "lon", "lev": "plev"}
OBS_COORDS = {"time": "time", "lat": "latitude", "lon": "longitude", "lev": "unknown"}


def form(mapped, variable, unit, unit_model, unit_obs, obs_var, unit_to, levels, coords):
    return dict(zip(KEYS, [mapped, variable, unit, unit_model, unit_obs, obs_var, unit_to, levels,
                           coords]))


@pytest.fixture
def home(catalogue_home):
    h = catalogue_home
    h.registry([("ifs", "ifs.csv", "IFSParameterTable", None, "IFS"),
                ("compo", "compo.csv", "IFSParameterTable", "ifs", "compo with IFS fallback"),
                ("broken", "compo.csv", "IFSParameterTable", "gone", "fallback without table"),
                ("gone", "missing.csv", "IFSParameterTable", None, "")])
    h.model_names([("exp-compo", "compo"), ("exp-broken", "broken")])
    h.ifs_table("ifs.csv", [("Ozone", "go3", "kg/kg", "203"), ("2 metre temperature", "2t", "K",
                                                                  "167")])
    h.ifs_table("compo.csv", [("Nitrogen dioxide", "no2", "kg/kg", "210121")])
    h.obs_table("ebas_variables.csv", [
        ("O3", "ozone", "µg/m3", "time", "lat_e", "lon_e", "lev_e", "ozone"),
        ("sfc_nh3", "ammonia", "ug/m3"),
        ("NO2", "nitrogen_dioxide", "ug/m3")] +
        [(f"V{i}", f"v{i}", "1") for i in range(12)])
    h.obs_table("airbase_variables.csv", [("O3", "O3", "ug/m3-airbase")])
    h.obs_table("ghost_ebas_variables.csv", [("sconco3", "sconco3", "ppbv")])
    h.obs_dir.joinpath("extra.csv").write_text("variable,native_name,unit\nY,y,1\n")
    return h


@pytest.fixture
def catalogue(home):
    return VarCatalogManager(home.root)


def test_observation_variable(catalogue, debug_log):
    result = catalogue.get_var_catalog("O3", "ebas")
    assert list(result) == KEYS
    assert result == form("O3", "O3", "ug/m3", None, "ug/m3", "O3", None, "unknown",
                          {"time": "time", "lat": "lat_e", "lon": "lon_e", "lev": "lev_e"})
    record = catalogue.obs_tables["ebas"].get_by_name("O3")
    assert result["coords"] is record.coordinates
    assert catalogue._used_variables == {"O3"}
    assert catalogue._loaded_obs_tables == {"ebas"}
    info = messages(debug_log, logging.INFO)
    assert "Using observation table: ebas (15 variables)" in info
    assert "Obs variable: O3 -> 'ozone' (ebas) [unit: ug/m3]" in info
    catalogue.get_var_catalog("O3", "ebas")
    assert messages(debug_log, logging.INFO).count("Using observation table: ebas (15 variables)") == 1


def test_unknown_variable_gets_the_last_resort(catalogue, debug_log):
    result = catalogue.get_var_catalog("XYZ|xyz|xyz|ppb", "ebas")
    assert result == form("XYZ", "XYZ", "unknown", None, None, "xyz", "ppb", "unknown",
                          PLAIN_COORDS)
    warnings = messages(debug_log, logging.WARNING)
    assert "Variable mapping: 'xyz' not found in ebas table (searched 15 variables)" in warnings
    assert warnings[-1] == ("Using fallback mapping for 'XYZ' (ebas): assuming variable name "
                            "unchanged [unit: unknown]")
    assert ("Available variables in ebas: ['O3', 'sfc_nh3', 'NO2', 'V0', 'V1', 'V2', 'V3', 'V4', "
            "'V5', 'V6']") in messages(debug_log, logging.DEBUG)


@pytest.mark.parametrize("data_type, expected", [
    ("model", {"mapped_name": None, "variable": None, "unit": "unknown", "levels": "unknown",
               "coords": MODEL_COORDS}),
    ("IFS-Compo", {"mapped_name": None, "variable": None, "unit": "unknown", "levels": "unknown",
                   "coords": MODEL_COORDS}),
    ("EBAS", {"mapped_name": None, "variable": None, "unit": "unknown", "levels": "unknown",
              "coords": {"time": "time", "lat": "lat_e", "lon": "lon_e", "lev": "lev_e"}}),
    ("mod_tavg", form("", "", "unknown", "unknown", None, None, None, "unknown", MODEL_COORDS)),
    ("nowhere", form("", "", "unknown", None, None, "", None, "unknown", PLAIN_COORDS)),
])
def test_empty_variable(catalogue, debug_log, data_type, expected):
    result = catalogue.get_var_catalog("", data_type)
    assert result == expected and list(result) == list(expected)
    assert (f"get_var_catalog called without variable parameter for data_type '{data_type}'"
            in messages(debug_log, logging.DEBUG))


@pytest.mark.parametrize("args, name", [
    ((None, "ebas"), "variable must be str, got NoneType"),
    ((3, "ebas"), "variable must be str, got int"),
    (("O3", None), "data_type must be str, got NoneType"),
    (("O3", "ebas", 5), "region must be str or None, got int"),
    (("O3", "mod", None, ["m"]), "model_name must be str or None, got list"),
])
def test_argument_types(catalogue, args, name):
    with pytest.raises(TypeError, match=name):
        catalogue.get_var_catalog(*args)


def test_model_type_without_model_name(catalogue, debug_log):
    result = catalogue.get_var_catalog("O3", "mod")
    assert result == form("O3", "O3", "unknown", "unknown", None, "O3", None, "unknown",
                          MODEL_COORDS)
    debug = messages(debug_log, logging.DEBUG)
    assert debug[-2:] == ["Obs variable specified but no region provided, cannot look up obs unit",
                          "Model data type 'mod' - using fallback (no model_name or table not found)"]


def test_model_record_from_the_mapped_table(catalogue, debug_log):
    result = catalogue.get_var_catalog("Ozone|go3|O3|ppb", "MOD", None, "exp-ifs")
    assert result == form("Ozone", "Ozone", "ppb", "kg/kg", None, "O3", "ppb", "sfc",
                          MODEL_COORDS)
    assert catalogue._used_variables == {"go3"}
    assert catalogue._loaded_model_tables == {"ifs"}
    assert "Model variable: go3 [kg/kg] from ifs" in messages(debug_log, logging.INFO)


def test_model_record_from_the_fallback_table(catalogue, debug_log):
    result = catalogue.get_var_catalog("T|2t", "mod_ver0d", None, "exp-compo")
    assert (result["unit"], result["unit_model"], result["levels"]) == ("K", "K", "sfc")
    assert catalogue._loaded_model_tables == {"ifs"}
    assert "Model variable: 2t [K] from ifs (fallback)" in messages(debug_log, logging.INFO)
    assert ("Variable '2t' not found in compo table, trying fallback 'ifs'"
            in messages(debug_log, logging.DEBUG))


@pytest.mark.parametrize("model_name, warning", [
    ("exp-compo", "Variable 'xx' not found in compo or fallback ifs"),
    ("exp-ifs", "Variable 'xx' not found in ifs (no fallback defined)"),
    ("exp-broken", None),
])
def test_model_record_missing(catalogue, debug_log, model_name, warning):
    result = catalogue.get_var_catalog("xx", "mod", None, model_name)
    assert (result["unit"], result["unit_model"], result["levels"]) == ("unknown",) * 3
    if warning:
        assert warning in messages(debug_log, logging.WARNING)
    else:
        assert not [m for m in messages(debug_log, logging.WARNING) if "'xx' not found" in m]
    assert catalogue._used_variables == set()


def test_missing_model_table_is_an_error_line(home, debug_log):
    home.model_names([("exp", "gone")])
    catalogue = VarCatalogManager(home.root)
    result = catalogue.get_var_catalog("go3", "mod", None, "exp")
    assert result["unit_model"] == "unknown"
    assert "Failed to load model table for key 'gone'" in messages(debug_log, logging.ERROR)


@pytest.mark.parametrize("region, unit_obs", [
    ("EBAS", "ug/m3"),
    ("airbase", "ug/m3-airbase"),
    ("ghost", None),          # ghost-ebas is named, but holds no O3
    ("IR", None),             # a region code never selects a table by substring
    ("SE", None),
    ("ebas_daily", None),
    ("nowhere", None),
])
def test_region_hint_gives_the_observation_unit(catalogue, debug_log, region, unit_obs):
    result = catalogue.get_var_catalog("O3", "mod", region)
    assert result["unit_obs"] == unit_obs
    assert result["obs_var"] == "O3"
    if unit_obs is None:
        assert ("Could not find obs variable 'O3' in obs tables, unit unknown"
                in messages(debug_log, logging.DEBUG))
    assert catalogue._used_variables == set() and catalogue._loaded_obs_tables == set()


@pytest.mark.parametrize("data_type, table, line_type", [
    ("EBAS_Daily", "ebas", "ebas"),
    ("ebasHourly", "ebas", "ebas"),
    ("airbase_ineris", "airbase", "airbase"),
    ("ghost-ebas", "ghost-ebas", "ghost-ebas"),
    ("ghost_ebas", "ghost-ebas", "ghost_ebas"),
])
def test_table_of_a_data_type(catalogue, debug_log, data_type, table, line_type):
    variable = "sconco3" if "ghost" in data_type else "O3"
    result = catalogue.get_var_catalog(variable, data_type)
    assert result["unit_obs"] is not None
    assert catalogue._loaded_obs_tables == {table}
    assert any(m.startswith(f"Searching for obs variable '{variable}' (match type: auto) in "
                            f"{line_type} table") for m in messages(debug_log, logging.DEBUG))
    assert list(catalogue.obs_tables).count(table) == 1 and "ghost_ebas" not in catalogue.obs_tables


def test_data_type_with_a_blank(home, debug_log):
    home.obs_table("my_net_variables.csv", [("O3", "o3", "ppb")])
    catalogue = VarCatalogManager(home.root)
    result = catalogue.get_var_catalog("XX", "My Net")
    assert result["unit"] == "unknown"
    assert any("in my net table" in m for m in messages(debug_log, logging.WARNING))
    assert catalogue._loaded_obs_tables == {"my_net"}


@pytest.mark.parametrize("name", ["PLEV", "isobaricinhpa", "HybridLayer", "level"])
def test_model_only_coordinate(catalogue, name):
    result = catalogue.get_var_catalog(name, "ebas")
    assert result == form(name, name, "unknown", None, None, name, None, "unknown", PLAIN_COORDS)
    assert catalogue._used_variables == set()


def test_varname_search_and_explicit_match(catalogue, debug_log):
    result = catalogue.get_var_catalog("Ammonia|nh3|NH3|ppb", "ebas")
    assert (result["variable"], result["obs_var"], result["unit"], result["unit_obs"]) == (
        "sfc_nh3", "sfc_nh3", "ppb", "ug/m3")
    assert "Found variable 'NH3' via varname search: sfc_nh3" in messages(debug_log, logging.DEBUG)
    assert ("Obs variable: Ammonia -> sfc_nh3 (explicit) -> 'ammonia' (ebas) [unit: ug/m3]"
            in messages(debug_log, logging.INFO))


def test_table_loaded_on_demand_gives_no_first_use_line(home, debug_log):
    catalogue = VarCatalogManager(home.root)
    result = catalogue.get_var_catalog("Y", "extra")
    assert result["unit_obs"] == "1"
    assert catalogue._loaded_obs_tables == {"extra"}
    assert not [m for m in messages(debug_log, logging.INFO) if m.startswith("Using observation")]


def test_data_type_without_table(catalogue, debug_log, home):
    result = catalogue.get_var_catalog("O3", "castnet")
    assert result["unit"] == "unknown" and result["coords"] == PLAIN_COORDS
    line = [m for m in messages(debug_log, logging.WARNING) if m.startswith("Variable mapping:")]
    stems = sorted(p.stem for p in home.obs_dir.glob("*.csv"))
    assert line[0].startswith("Variable mapping: data_type 'castnet' not found. Available obs "
                              "tables: [")
    assert sorted(eval(line[0].split("tables: ")[1])) == stems


def test_malformed_spec_raises(catalogue):
    with pytest.raises(ValueError, match="Variable spec must be 1, 2, 3, or 4 parts, got 5"):
        catalogue.get_var_catalog("a|b|c|d|e", "ebas")


@pytest.mark.parametrize("data_type", ["../model_variables/ifs", "x/../../ebas_variables", ".."])
def test_data_type_naming_a_path_reads_no_file(catalogue, debug_log, data_type):
    result = catalogue.get_var_catalog("go3", data_type)
    assert result["unit"] == "unknown" and result["unit_obs"] is None
    assert set(catalogue.obs_tables) == {"airbase", "ebas", "ghost-ebas"}
    assert any("path separator" in m for m in messages(debug_log, logging.WARNING))
