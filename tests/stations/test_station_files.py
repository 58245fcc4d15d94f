"""The station coordinate file and the station time-series file."""

import logging
import math

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import plixa.py.stations as stations

pytestmark = pytest.mark.usefixtures("catalog")

HOURS = list(pd.date_range("2024-01-01", periods=3, freq="H"))


def csv_text(path):
    with open(path) as handle:
        return handle.read().splitlines()


# ---------------------------------------------------------------- coordinate file

def test_coordinate_file_rows_in_list_order(tmp_path):
    records = [{"site_id": "A", "site_name": "a", "lat": 45.5, "lon": 7.0, "elevation": 10.0,
                "time": HOURS, "O3": [1.0]},
               {"site_id": "A", "site_name": "a", "lat": 45.5, "lon": 7.0, "elevation": 10.0},
               {"site_id": "G0001", "lat": 1.0, "lon": -3.0}]
    stations.save_station_coordinates(records, str(tmp_path / "out" / "run"), "csv",
                                      suffix="ebas_EU", exp="a1")
    assert csv_text(tmp_path / "out" / "run_ebas_EU.csv") == [
        "station_number,site_id,site_name,lat,lon,elevation_m",
        "1,A,a,4.550000000000e+01,7.000000000000e+00,1.000000000000e+01",
        "2,A,a,4.550000000000e+01,7.000000000000e+00,1.000000000000e+01",
        "3,G0001,,1.000000000000e+00,-3.000000000000e+00,"]


def test_coordinate_file_with_other_coordinate_keys_as_netcdf(tmp_path):
    records = [{"site_id": "A", "latitude": 45.0, "longitude": 7.0}]
    stations.save_station_coordinates(records, str(tmp_path / "run"), "nc",
                                      coords_mapping={"lat": "latitude", "lon": "longitude"},
                                      global_attributes={"title": "Stations"})
    with xr.open_dataset(tmp_path / "run.nc") as ds:
        assert list(ds.data_vars) == ["station_number", "site_id", "site_name", "latitude",
                                      "longitude", "elevation_m"]
        assert ds.latitude.values.tolist() == [45.0] and ds.attrs["title"] == "Stations"


def test_no_station_to_save(tmp_path, caplog):
    stations.save_station_coordinates([], str(tmp_path / "run"))
    assert caplog.messages == ["No station data to save."]
    assert list(tmp_path.iterdir()) == []


# ---------------------------------------------------------------- series file

def series(tmp_path, records, time_average="raw", name="run", fmt="csv", **options):
    options.setdefault("data_type", "ebas")
    stations.save_station_time_series(records, str(tmp_path / name), fmt,
                                      time_average=time_average, **options)
    return tmp_path / f"{name}.{fmt}"


def test_step_rows_one_per_step_and_value_key(tmp_path):
    records = [{"site_id": "A", "site_name": "a", "lat": 45.0, "lon": 7.0, "elevation": 1.0,
                "time": HOURS, "O3": [1.0, float("nan"), None, 4.0], "variable": "O3",
                "PM10": [2.0, 3.0]}]
    path = series(tmp_path, records, variable="O3")
    assert csv_text(path) == [
        "time,site_id,site_name,lat,lon,elevation_m,O3,PM10,average_type,n_valid",
        "2024-01-01 00:00:00,A,a,4.500000000000e+01,7.000000000000e+00,1.000000000000e+00,"
        "1.000000000000e+00,,raw,1",
        "2024-01-01 01:00:00,A,a,4.500000000000e+01,7.000000000000e+00,1.000000000000e+00,,,raw,0",
        "2024-01-01 02:00:00,A,a,4.500000000000e+01,7.000000000000e+00,1.000000000000e+00,,,raw,0",
        "2024-01-01 00:00:00,A,a,4.500000000000e+01,7.000000000000e+00,1.000000000000e+00,"
        ",2.000000000000e+00,raw,1",
        "2024-01-01 01:00:00,A,a,4.500000000000e+01,7.000000000000e+00,1.000000000000e+00,"
        ",3.000000000000e+00,raw,1"]


def test_mean_writes_list_series_step_by_step(tmp_path):
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS, "O3": [1.0, 2.0, 3.0]}]
    table = pd.read_csv(series(tmp_path, records, "mean"))
    assert table["O3"].tolist() == [1.0, 2.0, 3.0]
    assert set(table["average_type"]) == {"mean"} and table["n_valid"].tolist() == [1, 1, 1]


def test_averaged_rows_through_the_utility(tmp_path):
    times = list(pd.date_range("2024-01-01", periods=48, freq="H"))
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": times,
                "O3": [1.0] * 24 + [3.0] * 23 + [float("nan")]},
               {"site_id": "short", "lat": 1.0, "lon": 2.0, "time": times[:1], "O3": [1.0]},
               {"site_id": "empty", "lat": 1.0, "lon": 2.0, "time": times[:2],
                "O3": [float("nan"), None]}]
    table = pd.read_csv(series(tmp_path, records, "daily"))
    assert table[["time", "site_id", "O3", "average_type", "n_valid"]].values.tolist() == [
        ["2024-01-01 00:00:00", "A", 1.0, "daily", 24],
        ["2024-01-02 00:00:00", "A", 3.0, "daily", 23]]


@pytest.mark.parametrize("result, rows", [
    (7.5, [["2024-01-01 01:00:00", 7.5, 2]]),     # a number: one period row
    ([{"time": pd.Timestamp("2024-01-01"), "value": float("nan")},
      {"time": pd.Timestamp("2024-02-01"), "value": 2.0}],
     [["2024-01-01 00:00:00", None, 0], ["2024-02-01 00:00:00", 2.0, 1]]),
    (None, []),
    ([], []),
    ("text", []),
])
def test_what_the_averaging_returns(tmp_path, monkeypatch, caplog, result, rows):
    calls = []

    def averaging(data, averaging, data_type, debug):
        calls.append((list(data["time"]), data["value"], averaging, data_type))
        return result

    monkeypatch.setattr(stations, "compute_time_average", averaging)
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS, "O3": [1.0, None, 3.0]},
               {"site_id": "B", "lat": 1.0, "lon": 2.0, "elevation": 5, "PM10": 1.0}]
    path = series(tmp_path, records, "monthly", debug=True)
    table = pd.read_csv(path)
    got = table[table.site_id == "A"][["time", "O3", "n_valid"]]
    assert [[t, None if math.isnan(v) else v, n] for t, v, n in got.values.tolist()] == rows
    assert calls == [(HOURS, [1.0, None, 3.0], "monthly", "ebas")]
    if result == "text":
        assert "Unexpected format returned by compute_time_average for A, var=O3" in caplog.text


@pytest.mark.parametrize("time_average", ["daily", "weekly", "monthly", "annual"])
def test_platform_averaging_computed_directly_matches_the_python_call(tmp_path, monkeypatch,
                                                                     time_average):
    from plixa.py import utils

    hours = list(pd.date_range("1969-12-20", periods=24 * 45, freq="3H"))
    rng = np.random.default_rng(3)
    values = rng.normal(40.0, 10.0, len(hours))
    values[rng.random(len(hours)) < 0.3] = np.nan
    gaps = list(hours)
    gaps[4], gaps[50] = None, pd.NaT
    records = [
        {"site_id": "A", "lat": 1.0, "lon": 2.0, "time": hours, "O3": values.tolist()},
        {"site_id": "B", "lat": 3.0, "lon": 4.0, "time": gaps, "O3": (values * 2).tolist(),
         "NO2": [float("nan")] * 30 + values[30:].tolist()},
        {"site_id": "C", "lat": 5.0, "lon": 6.0, "time": hours,
         "O3": [None if i % 3 else v for i, v in enumerate(values.tolist())]},
    ]
    direct = csv_text(series(tmp_path, records, time_average, name="direct"))
    monkeypatch.setattr(stations, "compute_time_average",
                        lambda *args, **kwargs: utils.compute_time_average(*args, **kwargs))
    through_python = csv_text(series(tmp_path, records, time_average, name="python"))
    assert len(direct) > 5 and direct == through_python


def test_an_averaging_failure_leaves_the_other_stations(tmp_path, monkeypatch, caplog):
    def averaging(data, averaging, data_type, debug):
        if data["value"][0] == 0.0:
            raise ValueError("bad series")
        return 1.0

    monkeypatch.setattr(stations, "compute_time_average", averaging)
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS, "O3": [0.0, 1.0]},
               {"site_id": "B", "lat": 1.0, "lon": 2.0, "time": HOURS, "O3": [2.0, 1.0]}]
    table = pd.read_csv(series(tmp_path, records, "weekly"))
    assert table["site_id"].tolist() == ["B"]
    assert caplog.messages[0] == "Failed averaging for station A, var=O3: bad series"


def test_single_values(tmp_path):
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS, "O3": 5.0, "flag": "ok"},
               {"site_id": "B", "lat": 1.0, "lon": 2.0, "O3": float("nan")},
               {"site_id": "C", "lat": 1.0, "lon": 2.0, "time": "2024-03-01 12:00", "O3": 1}]
    table = pd.read_csv(series(tmp_path, records, "daily"), keep_default_na=False)
    assert table[["time", "site_id", "O3", "flag", "average_type", "n_valid"]].values.tolist() == [
        ["2024-01-01 00:00:00", "A", "5.000000000000e+00", "", "mean", 1],
        ["2024-01-01 00:00:00", "A", "", "ok", "mean", 1],
        ["", "B", "", "", "mean", 0],
        ["2024-03-01 12:00:00", "C", "1.000000000000e+00", "", "mean", 1]]


def test_records_without_value_keys_are_skipped(tmp_path, caplog):
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS, "variable": "O3",
                "extra": None, "arr": np.zeros(2), "pair": (1, 2)}]
    series(tmp_path, records, debug=True)
    assert caplog.messages[-1] == \
        "No processable data found for this combination of stations and variables."
    assert "No value keys found for station A. Skipping." in caplog.messages
    series(tmp_path, [])
    assert caplog.messages[-1] == "No station time series data to save."
    assert list(tmp_path.iterdir()) == []


def test_a_step_without_a_readable_time_is_left_out(tmp_path, caplog):
    caplog.set_level(logging.WARNING)  # whatever level an earlier test left the root at
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0,
                "time": [HOURS[0], None, "not a time", HOURS[2]], "O3": [1.0, 2.0, 3.0, 4.0]},
               {"site_id": "B", "lat": 1.0, "lon": 2.0, "time": HOURS[:1], "O3": [9.0]}]
    table = pd.read_csv(series(tmp_path, records))
    assert table[["site_id", "O3"]].values.tolist() == [["A", 1.0], ["A", 4.0], ["B", 9.0]]
    assert caplog.messages == [
        "Left out 2 step(s) of station A, var=O3: their time is missing or cannot be read."]


@pytest.mark.parametrize("variable, collocation, order", [
    ("O3", True, ["O3_obs", "O3_a", "O3_b"]),
    ("O3", False, ["O3_a", "O3_b", "O3_obs"]),
    (None, True, ["O3_a", "O3_b", "O3_obs"]),
    ("O3|o3|O3|ppb", True, ["O3_obs", "O3_a", "O3_b"]),
])
def test_lead_column_then_sorted_value_columns(tmp_path, variable, collocation, order):
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS[:1], "O3_b": [1.0],
                "O3_obs": [2.0], "O3_a": [3.0]}]
    table = pd.read_csv(series(tmp_path, records, variable=variable,
                               use_collocation=collocation, col_type=True))
    assert list(table.columns) == ["time", "site_id", "site_name", "lat", "lon", "elevation_m",
                                   *order, "average_type", "n_valid"]


def test_units_looked_up_per_value_column(tmp_path, catalog):
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS[:1], "PM10_OC": [1.0],
                "PM10_OC_obs": [2.0], "PM10_OC_a1": [3.0], "PM2.5": [4.0], "NO2_x": [5.0]}]
    path = series(tmp_path, records, fmt="nc", variable="PM10_OC|pm10oc|PM10_OC|ug/m3",
                  data_type="mod")
    assert [c["variable"] for c in catalog] == ["PM10_OC", "PM10_OC", "PM10_OC", "PM2.5", "NO2"]
    assert {c["data_type"] for c in catalog} == {"mod"}
    with xr.open_dataset(path) as ds:
        assert ds["PM10_OC_a1"].attrs["units"] == "ppb"
        assert list(ds.data_vars)[6] == "PM10_OC"


def test_given_units_are_used_as_they_are(tmp_path, catalog, caplog):
    caplog.set_level(logging.DEBUG)
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS[:1], "O3": [1.0],
                "NO2": [2.0]}]
    path = series(tmp_path, records, fmt="nc", variable_units={"O3": "ppb"}, debug=True)
    assert catalog == []
    assert "Using provided variable_units: {'O3': 'ppb'}" in caplog.messages
    with xr.open_dataset(path) as ds:
        assert ds.O3.attrs["units"] == "ppb" and "units" not in ds.NO2.attrs


def test_suffix_and_directory(tmp_path):
    records = [{"site_id": "A", "lat": 1.0, "lon": 2.0, "time": HOURS[:1], "O3": [1.0]}]
    stations.save_station_time_series(records, str(tmp_path / "new" / "run"), suffix="daily")
    assert (tmp_path / "new" / "run_daily.csv").exists()


# ---------------------------------------------------------------- title and attributes

def test_plot_title_and_attributes():
    title, attributes = stations.get_plot_title_and_attrs(
        {"experiments": "a1"}, "Europe", "ebas", "20240101", "20240131", "O3", None)
    assert title == "Europe: O3 ebas - [20240101 to 20240131] (None)"
    assert attributes["subtitle"] == title and attributes["experiments"] == "a1"
