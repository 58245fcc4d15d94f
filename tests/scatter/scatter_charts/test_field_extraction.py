import logging

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import scatter_charts as sc

from scatter_data import field_dataset

NAN = np.nan


def extract(datasets, exp="a", variable="O3", use_burden=False, bounds=None, debug=False):
    return sc._extract_experiment_data(datasets, exp, variable, use_burden, bounds, debug)


def levels_field(dtype=float):
    """time x level x lat x lon: level 2 is the surface; the second time step
    of the surface is missing at one point."""
    values = np.arange(2 * 3 * 2 * 2, dtype=float).reshape(2, 3, 2, 2)
    values[1, 2, 0, 0] = NAN
    return field_dataset(values.astype(dtype), dims=("time", "level", "lat", "lon"),
                         time=pd.date_range("2023-01-01", periods=2))


@pytest.mark.parametrize("datasets, message", [
    ({}, "Experiment a not found in datasets_mod_by_exp"),
    ({"a": []}, "No datasets found for experiment a"),
    ({"a": None}, "No datasets found for experiment a"),
    ({"a": [field_dataset([[1.0]], variable="NO2")]}, "Variable O3 not found in dataset for a"),
])
def test_missing_inputs_warn_and_give_none(datasets, message, caplog):
    with caplog.at_level(logging.DEBUG):
        assert extract(datasets) is None
    assert [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING] == [message]


def test_surface_is_the_last_level_averaged_over_time(caplog):
    ds = levels_field(np.float32)
    with caplog.at_level(logging.DEBUG):
        values = extract({"a": [ds]})
    surface = ds["O3"].isel(level=-1).mean("time").values.ravel()
    np.testing.assert_array_equal(values, surface)
    assert values.dtype == np.float32
    assert values[0] == ds["O3"].values[0, 2, 0, 0]  # the one valid time step
    assert "Selecting surface level for a" in caplog.messages
    assert "Averaging over time for a" in caplog.messages
    assert caplog.messages[-1] == "Extracted 4 valid data points for a"


@pytest.mark.parametrize("plev, surface", [([100.0, 500.0, 1000.0], 2), ([1000.0, 850.0, 500.0], 0),
                                           ([10000.0, 50000.0, 92500.0], 2)])
def test_surface_of_pressure_levels_is_the_level_nearest_the_ground(plev, surface):
    values = np.arange(12.0).reshape(3, 2, 2)
    ds = field_dataset(values, dims=("plev", "lat", "lon"), plev=np.array(plev))
    np.testing.assert_array_equal(extract({"a": [ds]}), values[surface].ravel())


def test_level_wins_over_plev():
    both = field_dataset(np.arange(16.0).reshape(2, 2, 2, 2), dims=("level", "plev", "lat", "lon"))
    assert extract({"a": [both]}).size == 8  # every plev entry stays


def test_burden_sums_levels_and_an_empty_column_stays_missing(caplog):
    values = np.ones((3, 2, 2))
    values[:, 0, 0] = NAN          # a column without any value
    values[0, 1, 1] = NAN          # one missing layer: the others are summed
    ds = field_dataset(values, dims=("level", "lat", "lon"))
    with caplog.at_level(logging.DEBUG):
        result = extract({"a": [ds]}, use_burden=True)
    np.testing.assert_array_equal(result, [3.0, 3.0, 2.0])
    assert "Computing burden (vertical integral) for a" in caplog.messages


def test_burden_without_vertical_dimension_is_refused(caplog):
    with caplog.at_level(logging.DEBUG):
        assert extract({"a": [field_dataset(np.ones((2, 2)))]}, use_burden=True) is None
    warning, = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert warning.startswith("No vertical dimension ('level' or 'plev') to sum for the burden of a")


def grid(lat, lon):
    return field_dataset(np.arange(len(lat) * len(lon), dtype=float).reshape(len(lat), len(lon)),
                         lat=np.asarray(lat, float), lon=np.asarray(lon, float))


@pytest.mark.parametrize("bounds, lats, lons", [
    ((35, 70, 350, 40), [40, 60], [0, 20, 350]),
    ((30, 60, -20, 40), [40, 60], [0, 20, 350]),          # lon_min shifted to 340
    ((40, 60, 20, 180), [40, 60], [20, 180]),             # points on the bounds stay
    ((45, 65, -180, 180), [60], [0, 20, 180, 350]),       # a band over every longitude
    ((70, 30, 0, 40), [], []),                            # reversed latitudes: nothing
])
def test_region_filter(bounds, lats, lons, caplog):
    ds = grid([20, 40, 60, 80], [0, 20, 180, 350])
    with caplog.at_level(logging.DEBUG):
        values = extract({"a": [ds]}, bounds=bounds)
    field = ds["O3"]
    expected = field.sel(lat=lats, lon=sorted(lons)).values.ravel() if lats else []
    np.testing.assert_array_equal(np.sort(values), np.sort(expected))
    assert "Applying region bounds for a" in caplog.messages
    assert "[a] Data shape before region filter: (4, 4)" in caplog.messages


@pytest.mark.parametrize("bounds", [(-90, 90, -180, 180), (-90, 90, 0, 360), (-85, 85, 0, 340)])
def test_global_bounds_filter_nothing(bounds, caplog):
    with caplog.at_level(logging.DEBUG):
        assert extract({"a": [grid([20, 40], [0, 350])]}, bounds=bounds).size == 4
    assert "Applying region bounds for a" not in caplog.messages


def test_no_longitude_coordinate_means_no_filter(caplog):
    ds = xr.Dataset({"O3": (("lat", "x"), np.ones((2, 3)))}, coords={"lat": [10.0, 80.0]})
    with caplog.at_level(logging.DEBUG):
        assert extract({"a": [ds]}, bounds=(30, 60, 0, 40)).size == 6
    assert "Applying region bounds for a" in caplog.messages
    assert not any("Data shape" in m for m in caplog.messages)


def test_all_missing_inside_region_gives_an_empty_array(caplog):
    ds = field_dataset(np.full((2, 2), NAN))
    with caplog.at_level(logging.DEBUG):
        values = extract({"a": [ds]})
    assert values is not None and values.size == 0
    assert caplog.messages[-1] == "Extracted 0 valid data points for a"


@pytest.mark.parametrize("datasets, bounds", [
    ({"a": [field_dataset(np.ones((2, 2)))]}, (30, 60, 0)),
    ("not a mapping", None),
])
def test_errors_are_logged_with_their_traceback(datasets, bounds, caplog):
    with caplog.at_level(logging.DEBUG):
        assert extract(datasets, bounds=bounds) is None
    errors = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    assert len(errors) == 2 and errors[0].startswith("Error extracting data for a: ")
    message = errors[0].removeprefix("Error extracting data for a: ")
    assert errors[1].rstrip().endswith(message)  # the formatted traceback


def test_result_is_a_copy():
    ds = field_dataset(np.ones((2, 2)))
    values = extract({"a": [ds]})
    values[:] = 5.0
    assert float(ds["O3"].sum()) == 4.0


# --- observation column ----------------------------------------------------

STATIONS = pd.DataFrame({
    "lat": [50.0, 30.0, 50.0, 50.0, 80.0, NAN],
    "lon": [355.0, 20.0, 100.0, 40.0, 20.0, 20.0],
    "O3_obs": [1.0, 2.0, 3.0, NAN, 5.0, 6.0],
    "O3": [10.0, 20.0, 30.0, 40.0, 50.0, 60.0],
})


def observations(table=STATIONS, bounds=None, debug=False, variable="O3"):
    return sc._extract_observation_data(table, variable, bounds, debug)


def test_observation_column_is_preferred_and_the_plain_column_serves_silently(caplog):
    np.testing.assert_array_equal(observations(), [1.0, 2.0, 3.0, 5.0, 6.0])
    with caplog.at_level(logging.DEBUG):
        np.testing.assert_array_equal(observations(STATIONS.drop(columns="O3_obs")),
                                      [10.0, 20.0, 30.0, 40.0, 50.0, 60.0])
    assert caplog.messages == []


def test_observation_region_across_the_zero_meridian(caplog):
    with caplog.at_level(logging.DEBUG):
        values = observations(bounds=(30, 70, -10, 40), debug=True)
    np.testing.assert_array_equal(values, [1.0, 2.0])    # the row at lon 40 has no value
    assert caplog.messages[:2] == [
        "[OBS] Applied region bounds: lat=[30, 70], lon=[350, 40] (0-360)",
        "[OBS] Filtered from 6 to 3 observations"]
    assert caplog.messages[2] == "Extracted 2 observation values for O3"


@pytest.mark.parametrize("table, bounds, expected", [
    (STATIONS, (-90, 90, -180, 180), [1.0, 2.0, 3.0, 5.0, 6.0]),
    (STATIONS.drop(columns="lon"), (30, 70, 10, 40), [1.0, 2.0, 3.0, 5.0, 6.0]),
    (STATIONS, (30.0, 70.0, 335.0, 45.0), [1.0, 2.0]),
])
def test_observation_region_skipped_or_stored_on_0_360(table, bounds, expected):
    np.testing.assert_array_equal(observations(table, bounds), expected)


@pytest.mark.parametrize("table, bounds, level, messages", [
    (None, None, logging.WARNING, ["No observation data available"]),
    (STATIONS.iloc[:0], None, logging.WARNING, ["No observation data available"]),
    (STATIONS[["lat", "lon"]], None, logging.ERROR,
     ["Neither 'O3_obs' nor 'O3' found in observation data",
      "Available columns: ['lat', 'lon']"]),
    (STATIONS.assign(O3_obs=NAN), None, logging.WARNING, ["No valid observation values for O3"]),
    (STATIONS, (30, 70, 10), logging.ERROR,
     ["Error extracting observation data: not enough values to unpack (expected 4, got 3)"]),
])
def test_observation_failures_give_none(table, bounds, level, messages, caplog):
    with caplog.at_level(logging.DEBUG):
        assert observations(table, bounds) is None
    assert [r.getMessage() for r in caplog.records if r.levelno == level] == messages


def test_observation_error_traceback_in_debug(caplog):
    with caplog.at_level(logging.DEBUG):
        observations(STATIONS.assign(O3_obs=["x"] * 6), debug=True)
    errors = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    assert errors[0] == "Error extracting observation data: could not convert string to float: 'x'"
    assert errors[1].rstrip().endswith("ValueError: could not convert string to float: 'x'")


def test_observation_values_are_a_copy():
    table = STATIONS.copy()
    observations(table)[:] = -1.0
    assert table["O3_obs"].iloc[0] == 1.0
