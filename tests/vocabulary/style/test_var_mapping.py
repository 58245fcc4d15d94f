import logging
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

from plixa.py import style

NETWORK_COORDS = {"time": "time", "lat": "latitude", "lon": "longitude", "lev": "unknown"}
DEFAULT_COORDS = {"time": "time", "lat": "lat", "lon": "lon", "lev": "plev"}
CASTNET_COORDS = {"lat": "LATITUDE", "lon": "LONGITUDE", "lev": "unknown",
                  "elevation": "ELEVATION", "site_id": "SITE_ID", "time": "DATEON"}
AMON_COORDS = {**CASTNET_COORDS, "time": "startDate"}
NNDMN_COORDS = {"lat": "LATITUDE", "lon": "LONGITUDE", "site_id": "SITE_ID",
                "site_name": "SITE_NAME", "time": "Date"}
VER0D_COORDS = {"site_id": "site_ids", "lat": "site_lats", "lon": "site_lons", "lev": "sfc",
                "step": "steps", "time": "time"}
DAYS_1980 = "days since 1980-01-01 00:00:00"

CATALOGUE_FORM = {"mapped_name": "go3", "variable": "O3", "unit": "kg/kg", "unit_model": "kg/kg",
                  "unit_obs": "ug/m3", "obs_var": "ozone", "unit_to": "ppb", "levels": "sfc",
                  "coords": {"time": "time", "lat": "lat", "lon": "lon", "lev": "plev"}}


def mapping(mapped_name, variable, unit, levels, coords):
    return {"mapped_name": mapped_name, "variable": variable, "unit": unit, "levels": levels,
            "coords": coords}


def warnings_of(caplog):
    return [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]


def messages_at(caplog, level):
    return [r.getMessage() for r in caplog.records if r.levelno == level]


# -- the catalogue answers ---------------------------------------------------

def test_a_catalogue_answer_is_returned_unchanged(catalogue, caplog):
    manager = catalogue(answer=CATALOGUE_FORM)
    with caplog.at_level(logging.DEBUG):
        result = style.get_var_catalog("ebas", "EU", "O3|go3|ozone|ppb", unit="x", levels="y",
                                       model_name="ifs")
    assert result is CATALOGUE_FORM
    assert manager.calls == [("O3|go3|ozone|ppb", "ebas", "EU", "ifs")]
    assert caplog.messages == []


def test_an_empty_catalogue_answer_falls_back_silently(catalogue, caplog):
    catalogue(answer={})
    with caplog.at_level(logging.WARNING):
        result = style.get_var_catalog("airnow", variable="O3")
    assert result == mapping("OZONE", "O3", "ppb", "unknown", NETWORK_COORDS)
    assert caplog.messages == []


def test_a_coordinate_mapping_never_asks_the_catalogue(catalogue, caplog):
    manager = catalogue(error=AssertionError("must not be asked"))
    with caplog.at_level(logging.DEBUG):
        result = style.get_var_catalog("ebas")
    assert result == mapping(None, None, "unknown", "unknown", NETWORK_COORDS)
    assert manager.calls == []
    assert caplog.messages == ["get_var_catalog called without variable for ebas "
                               "(coordinate mapping)"]


# -- the catalogue is down: the built-in table ---------------------------------

def test_catalogue_failure_warns_and_uses_the_table(catalogue_down, caplog):
    with caplog.at_level(logging.DEBUG):
        result = style.get_var_catalog("ebas", None, "O3")
    assert result == mapping("ozone_density", "O3", "ug/m3", "unknown", NETWORK_COORDS)
    assert list(result) == ["mapped_name", "variable", "unit", "levels", "coords"]
    assert list(result["coords"]) == ["time", "lat", "lon", "lev"]
    assert caplog.messages == [
        "Table-based mapping failed for O3 (ebas), using legacy mapping: down",
        "✓ Variable mapping (legacy): 'O3' → 'ozone_density' (ebas) [unit: ug/m3]",
    ]


def test_an_error_of_the_manager_method_is_caught_too(catalogue, caplog):
    catalogue(error=KeyError("O3"))
    with caplog.at_level(logging.WARNING):
        result = style.get_var_catalog("ebas", variable="O3")
    assert result["mapped_name"] == "ozone_density"
    assert caplog.messages == [
        "Table-based mapping failed for O3 (ebas), using legacy mapping: 'O3'"]


@pytest.mark.parametrize("data_type, variable, kwargs, expected", [
    ("ebas", "NOx", {}, ("NOx_as_nitrogen_density", "ug N/m3", "unknown", NETWORK_COORDS)),
    ("ebas_hourly", "AOD_500.5", {},
     ("aerosol_optical_depth_500.5nm", "", "unknown", NETWORK_COORDS)),
    ("ebas_daily", "Scatt_525", {},
     ("aerosol_light_scattering_coefficient_525nm", "1/Mm", "unknown", NETWORK_COORDS)),
    ("ebas", "Backscatt_700", {},
     ("aerosol_light_backscattering_coefficient_700nm", "1/Mm", "unknown", NETWORK_COORDS)),
    ("ebas", "Abs_522", {}, ("aerosol_absorption_coefficient_522nm", "1/Mm", "unknown",
                             NETWORK_COORDS)),
    ("ebas", "PM10_Sulphate_Corrected_S",
     {}, ("PM10_sulphate_corrected_as_sulphur_density", "ug S/m3", "unknown", NETWORK_COORDS)),
    ("ebas", "CO", {}, ("carbon_monoxide_mole_fraction", "nmol/mol", "unknown",
                        NETWORK_COORDS)),
    ("ebas", "Temperature", {"levels": "sfc"}, ("temperature", "K", "unknown", NETWORK_COORDS)),
    ("airbase", "PM2.5", {}, ("PM2.5", "ug/m3", "unknown", NETWORK_COORDS)),
    ("airbase_ineris", "CO", {"unit": "mg/m3"}, ("CO", "ug/m3", "unknown", NETWORK_COORDS)),
    ("china_gsv", "SO2", {}, ("SO2", "ug/m3", "unknown", NETWORK_COORDS)),
    ("china_aq", "O3", {}, ("O3", "ug/m3", "unknown", NETWORK_COORDS)),
    # The row's unit wins over the argument; a variable the rows lack keeps it.
    ("airnow", "O3", {"unit": "ug/m3"}, ("OZONE", "ppb", "unknown", NETWORK_COORDS)),
    ("airnow", "NH3", {"unit": "ug/m3"}, ("NH3", "ug/m3", "unknown", NETWORK_COORDS)),
    ("airnow", "UV_Aethalometer", {}, ("UV-AETH", "ug/m3", "unknown", NETWORK_COORDS)),
    ("castnet", "NH4_as", {}, ("NH4_CONC", "ug/m3", "unknown", CASTNET_COORDS)),
    ("castnet", "Cl", {}, ("CL_CONC", "ug/m3", "unknown", CASTNET_COORDS)),
    ("AMoN", "NH3", {}, ("CONC", "ug/m3", "unknown", AMON_COORDS)),
    ("NNDMN", "NO3_as", {}, ("Con_pNO3", "µg N/m3", "unknown", NNDMN_COORDS)),
    ("NNDMN", "B_NO3", {}, ("BDEP_NO3", "kg N/ha/yr", "unknown", NNDMN_COORDS)),
    ("NNDMN", "Precip", {}, ("Precip", "mm/month", "unknown", NNDMN_COORDS)),
    # Model entries keep the caller's levels and (gridded files) default coordinates.
    ("mod", "NO3", {"levels": "pl"}, ("NO3a", "kg/kg", "pl", DEFAULT_COORDS)),
    ("mod", "PM1", {}, ("PM1", "kg/m3", "unknown", DEFAULT_COORDS)),
    ("mod_tavg", "N_cs", {"levels": "ml"}, ("N_cs", "N/m3", "ml", DEFAULT_COORDS)),
    ("mod_tavg", "T2m", {"default_coords": {"lat": "y", "lon": "x"}},
     ("T2m", "K", "unknown", {"lat": "y", "lon": "x"})),
    ("mod_ver0d", "O3", {"levels": "sfc"}, ("go3", "kg/kg", "sfc", VER0D_COORDS)),
    ("mod_ver0d", "LNSP", {}, ("lnsp", "~", "unknown", VER0D_COORDS)),
])
def test_builtin_table_rows(catalogue_down, data_type, variable, kwargs, expected):
    result = style.get_var_catalog(data_type, variable=variable, **kwargs)
    assert result == mapping(expected[0], variable, *expected[1:])
    assert list(result["coords"]) == list(expected[3])


@pytest.mark.parametrize("data_type, coords, time_keys", [
    ("castnet", CASTNET_COORDS, ("%m/%d/%Y %H:%M:%S", DAYS_1980, "standard")),
    ("AMoN", AMON_COORDS, ("%Y-%m-%d %H:%M", DAYS_1980, "standard")),
    ("NNDMN", NNDMN_COORDS, ("%Y-%m-%d", DAYS_1980, "standard")),
    ("airnow", NETWORK_COORDS, None),
    ("mod_ver0d", VER0D_COORDS, None),
])
def test_coordinate_mappings_carry_the_time_keys(no_catalogue_needed, data_type, coords,
                                                 time_keys):
    result = style.get_var_catalog(data_type)
    expected = mapping(None, None, "unknown", "unknown", coords)
    if time_keys:
        expected.update(zip(("time_format", "time_units", "calendar"), time_keys))
    assert result == expected
    assert list(result) == list(expected)
    assert list(result["coords"]) == list(coords)


def test_a_variable_mapping_carries_no_time_keys(catalogue_down):
    result = style.get_var_catalog("castnet", variable="SO4")
    assert list(result) == ["mapped_name", "variable", "unit", "levels", "coords"]


@pytest.mark.parametrize("data_type, variable, warnings", [
    ("airnow", "O33", ["Variable 'O33' not found for 'airnow'. Did you mean 'O3'?"]),
    # Equal ratios: the key that sorts last wins, not the first in table order.
    ("airnow", "NO2X", ["Variable 'NO2X' not found for 'airnow'. Did you mean 'NOX'?"]),
    ("castnet", "SO3", ["Variable 'SO3' not found for 'castnet'. Did you mean 'SO4'?"]),
    ("ebas", "ozone", ["Variable 'ozone' not found for 'ebas'. Using as-is.",
                       "mapped_name 'ozone'"]),
])
def test_unknown_variables_warn_with_the_closest_key(catalogue, caplog, data_type, variable,
                                                     warnings):
    catalogue(answer={})
    with caplog.at_level(logging.WARNING):
        result = style.get_var_catalog(data_type, variable=variable, unit="ppb", levels="sfc")
    assert caplog.messages == warnings
    assert (result["mapped_name"], result["unit"], result["levels"]) == (variable, "ppb", "sfc")


@pytest.mark.parametrize("variable", ["n_valid", "average_type", "station_number"])
def test_station_metadata_columns_pass_unchanged(catalogue, caplog, variable):
    catalogue(answer={})
    with caplog.at_level(logging.DEBUG):
        result = style.get_var_catalog("ebas", variable=variable, unit="1")
    assert result == mapping(variable, variable, "1", "unknown", NETWORK_COORDS)
    assert caplog.messages == []


UNKNOWN_TYPE_WARNING = "No mapping found for data_type '{}' — check for typos or load ordering."


@pytest.mark.parametrize("data_type, obs_tables, warned", [
    ("EBAS", (), True),
    # The catalogue knows it as an observation table: no warning.
    ("EBAS", ("ebas",), False),
    ("ghost-ebas", ("ghost-ebas",), False),
    ("collocated_obs_mod", (), False),
    ("unknown", (), False),
    ("", (), False),
    ("Unknown", (), True),
])
def test_unknown_data_types(catalogue, caplog, data_type, obs_tables, warned):
    catalogue(error=RuntimeError("down"), obs_tables=obs_tables)
    with caplog.at_level(logging.WARNING):
        result = style.get_var_catalog(data_type, variable="O3")
    assert result == mapping("O3", "O3", "unknown", "unknown", DEFAULT_COORDS)
    expected = [UNKNOWN_TYPE_WARNING.format(data_type)] if warned else []
    assert caplog.messages[1:] == expected


def test_unknown_data_type_warns_when_the_catalogue_cannot_be_asked(catalogue_down, caplog):
    with caplog.at_level(logging.WARNING):
        result = style.get_var_catalog("nonet")
    assert result == mapping(None, None, "unknown", "unknown", DEFAULT_COORDS)
    assert caplog.messages == [UNKNOWN_TYPE_WARNING.format("nonet")]


def test_a_missing_catalogue_module_reaches_the_caller(no_catalogue):
    for variable in ("O3", None):
        with pytest.raises(ImportError):
            style.get_var_catalog("ebas", variable=variable)


@pytest.mark.parametrize("data_type", ["mod", "mod_tavg", "no_such_type"])
def test_caller_default_coords_are_copied(catalogue_down, data_type):
    passed = {"time": "t", "lat": "y", "lon": "x"}
    result = style.get_var_catalog(data_type, variable="O3", default_coords=passed)
    assert result["coords"] == passed and result["coords"] is not passed
    result["coords"]["lev"] = "changed"
    assert passed == {"time": "t", "lat": "y", "lon": "x"}


@pytest.mark.parametrize("data_type", ["ebas", "castnet", "mod", "mod_ver0d", "no_such_type"])
def test_changing_a_result_does_not_change_later_answers(catalogue_down, data_type):
    first = style.get_var_catalog(data_type)
    first["coords"]["lat"] = "changed"
    first["unit"] = "changed"
    second = style.get_var_catalog(data_type)
    assert second["coords"]["lat"] != "changed"
    assert second["unit"] == "unknown"


def test_worker_threads_get_consistent_answers(catalogue):
    catalogue(error=RuntimeError("down"), obs_tables=("ebas",))
    barrier = threading.Barrier(8)

    def ask(i):
        if i < 8:
            barrier.wait()
        kind = ("castnet", "ebas", "mod_ver0d", "EBAS")[i % 4]
        return kind, style.get_var_catalog(kind, variable=None if i % 2 else "O3")

    with ThreadPoolExecutor(max_workers=8) as pool:
        answers = list(pool.map(ask, range(400)))
    for kind, answer in answers:
        assert answer["coords"] == style.get_var_catalog(kind)["coords"]


# -- resolve_variable, resolve_variable_ver0d, get_unit_from_mapping ----------

@pytest.mark.parametrize("data_type", ["mod", "mod_tavg", "mod_ver0d"])
def test_resolve_variable_passes_model_variables_through(no_catalogue, data_type):
    assert style.resolve_variable(data_type, variable="T2m") == {
        "mapped_name": "T2m", "unit": None, "levels": None,
        "coords": {"lat": "lat", "lon": "lon", "lev": "lev"}}
    assert style.resolve_variable(data_type, "EU", "NO2", "kg/kg", "ml")["unit"] == "kg/kg"


def test_resolve_variable_asks_get_var_catalog_with_three_arguments(monkeypatch):
    calls = []
    monkeypatch.setattr(style, "get_var_catalog", lambda **kw: calls.append(kw) or {"a": 1})
    assert style.resolve_variable("MOD", "EU", "O3", "ppb", "sfc") == {"a": 1}
    assert calls == [{"data_type": "MOD", "variable": "O3", "region": "EU"}]


def test_resolve_variable_turns_errors_into_value_errors(no_catalogue):
    with pytest.raises(ValueError) as raised:
        style.resolve_variable("ebas", variable="O3")
    assert str(raised.value).startswith(
        "[resolve_variable] Cannot resolve variable 'O3' for data_type 'ebas': ")
    assert str(raised.value).endswith(str(raised.value.__cause__))
    assert isinstance(raised.value.__cause__, ImportError)


def test_resolve_variable_returns_the_mapping_for_observations(catalogue):
    catalogue(answer=CATALOGUE_FORM)
    assert style.resolve_variable("ebas", variable="O3") is CATALOGUE_FORM


@pytest.mark.parametrize("answer, expected", [
    (None, ("go3", "kg/kg")),  # the built-in table of the station model files
    ({"mapped_name": "o3_sfc", "unit": "ppb", "levels": "sfc"}, ("o3_sfc", "ppb")),
    ({"mapped_name": "o3_sfc"}, ("o3_sfc", None)),
])
def test_resolve_variable_ver0d(catalogue, answer, expected):
    catalogue(answer=answer, error=RuntimeError("down") if answer is None else None)
    assert style.resolve_variable_ver0d("mod_ver0d", "O3") == expected


def test_resolve_variable_ver0d_refuses_an_empty_name(catalogue_down):
    with pytest.raises(ValueError) as raised:
        style.resolve_variable_ver0d(data_type="mod_ver0d", variable="")
    assert str(raised.value) == "Cannot resolve variable '' for data_type 'mod_ver0d'"


def test_resolve_variable_ver0d_lets_other_errors_through(no_catalogue):
    with pytest.raises(ImportError):
        style.resolve_variable_ver0d("mod_ver0d", "O3")


BOTH_UNITS = {"unit_model": "K", "unit_obs": "degC", "unit": "K"}


@pytest.mark.parametrize("mapping, data_type, expected", [
    (BOTH_UNITS, "MOD", "K"),
    (BOTH_UNITS, "castnet", "degC"),
    ({"unit_model": "", "unit_obs": "degC", "unit": "kelvin"}, "model", "kelvin"),
    ({"unit_model": "K", "unit_obs": None, "unit": "kelvin"}, "ebas", "kelvin"),
    ({"unit_model": "K", "unit": "kelvin"}, "Mod_Ver0d", "K"),
    ({"unit_model": "K", "unit": "kelvin"}, "mod_tavg", "K"),
    ({"unit_obs": "ppb"}, None, "ppb"),
    ({"unit_obs": "ppb"}, "", "ppb"),
    ({"unit_model": "K"}, "ebas", ""),
    ({"unit": None}, "ebas", ""),
    ({}, "mod", ""),
    (None, "mod", ""),
    (mapping("go3", "O3", "kg/kg", "sfc", {}), "mod_ver0d", "kg/kg"),
])
def test_get_unit_from_mapping(mapping, data_type, expected):
    assert style.get_unit_from_mapping(mapping, data_type) == expected


@pytest.fixture
def no_catalogue_needed(catalogue):
    """A catalogue that fails the test if a coordinate mapping consults it."""
    return catalogue(error=AssertionError("a coordinate mapping asked the catalogue"))


def test_names_that_are_not_utf8_are_looked_up_like_any_other(catalogue, caplog):
    import os
    name = os.fsdecode(b"caf\xe9")  # as Python holds such a command-line word
    catalogue(answer={})
    with caplog.at_level(logging.WARNING):
        result = style.get_var_catalog(name, variable=name)
        assert style.get_observation_type(name) == "unknown"
    assert result == mapping(name, name, "unknown", "unknown", DEFAULT_COORDS)
    assert warnings_of(caplog) == [f"No mapping found for data_type '{name}' \u2014 check for "
                                   "typos or load ordering."]
