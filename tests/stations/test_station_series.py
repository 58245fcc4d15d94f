"""One station's series from one observation dataset, in each layout."""

import logging
import math

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import plixa.py.stations as stations
from station_datasets import hourly, model_grid, record_dataset, station_dataset

JANUARY = ("2024-01-01", "2024-01-31")


def extract(ds, idx=0, site_id="A", lat=45.0, lon=7.0, time_field="time", var_field="O3",
            lat_field="latitude", lon_field="longitude", radius=0.1, period=JANUARY,
            model_level=None, config=None, debug=False):
    return stations.extract_station_timeseries(
        ds, idx, time_field, var_field, lat, lon, lat_field, lon_field, site_id, "O3", radius,
        period[0], period[1], model_level, config=config, debug=debug)


EDGE_TIMES = pd.to_datetime(["2023-12-31 23:59:59", "2024-01-01 00:00:00",
                             "2024-01-31 23:59:59", "2024-02-01 00:00:00"])


def layouts(times):
    """The same station (id "A" at 45N 7E, values 0, 1, 2, ...) in the four
    observation layouts."""
    n = len(times)
    values = np.arange(n, dtype=float)
    as_station = station_dataset(["B", "A"], [50.0, 45.0], [8.0, 7.0], times,
                                 values=np.column_stack([values + 100, values]))
    as_records = record_dataset(["A"] * n + ["B"] * n, [45.0] * n + [50.0] * n,
                                [7.0] * n + [8.0] * n, list(times) * 2,
                                np.concatenate([values, values + 100]))
    as_table = as_records.rename({"record": "row", "site_id": "SITE_ID"})
    as_points = xr.Dataset({"O3": ("obs", values)},
                           coords={"time": ("obs", times), "latitude": ("obs", [45.0] * n),
                                   "longitude": ("obs", [7.0] * n)})
    return {"station": (as_station, 1), "record": (as_records, 0), "tabular": (as_table, 0),
            "scattered": (as_points, 0)}


@pytest.mark.parametrize("layout", ["station", "record", "tabular", "scattered"])
def test_the_period_runs_to_the_last_second_of_the_end_day(layout):
    ds, idx = layouts(EDGE_TIMES)[layout]
    result = extract(ds, idx=idx)
    assert list(result) == ["time", "site_id", "lat", "lon", "variable", "value"]
    assert result["time"] == list(EDGE_TIMES[1:3])
    assert result["value"] == [1.0, 2.0]
    assert result["site_id"] == ["A", "A"] and result["variable"] == ["O3", "O3"]
    assert result["lat"] == [45.0, 45.0] and result["lon"] == [7.0, 7.0]
    assert result["missing key"] == []  # a list-default mapping


@pytest.mark.parametrize("layout", ["station", "record", "tabular", "scattered"])
def test_no_time_in_the_period_gives_none(layout, caplog):
    ds, idx = layouts(EDGE_TIMES)[layout]
    assert extract(ds, idx=idx, period=("2025-01-01", "2025-01-02"), debug=True) is None
    assert caplog.messages == [
        f"Failed to extract time series for station A (idx={idx}): "
        "Expected time range not found in dataset."]


def test_both_orders_of_a_station_variable_give_one_series():
    times = hourly("2024-01-01", 4)
    values = np.arange(8.0).reshape(4, 2)
    by_time = station_dataset(["B", "A"], [0, 1], [0, 1], times, values=values)
    by_station = station_dataset(["B", "A"], [0, 1], [0, 1], times, values=values.T,
                                 order=("station", "time"))
    assert extract(by_time, idx=1)["value"] == extract(by_station, idx=1)["value"] == [
        1.0, 3.0, 5.0, 7.0]


def test_station_identifiers_match_in_normalised_form():
    times = hourly("2024-01-01", 2)
    ds = station_dataset([b"X ", b"A\x00", b"A"], [0, 1, 2], [0, 1, 2], times,
                         values=np.arange(6.0).reshape(2, 3))
    assert extract(ds, idx=0)["value"] == [1.0, 4.0]  # the first match, not idx


def test_without_a_matching_identifier_the_station_at_idx_is_taken():
    times = hourly("2024-01-01", 2)
    values = np.arange(6.0).reshape(2, 3)
    named = station_dataset(["X", "Y", "Z"], [0, 1, 2], [0, 1, 2], times, values=values)
    anonymous = station_dataset(["X", "Y", "Z"], [0, 1, 2], [0, 1, 2], times, values=values,
                                id_name=None)
    assert extract(named, idx=2, site_id="S002")["value"] == [2.0, 5.0]
    assert extract(anonymous, idx=1, site_id="S001")["value"] == [1.0, 4.0]


def test_missing_values_stay_and_an_all_missing_station_gives_none():
    times = hourly("2024-01-01", 3)
    ds = station_dataset(["A", "B"], [0, 1], [0, 1], times,
                         values=[[1.0, np.nan], [np.nan, np.nan], [3.0, np.nan]])
    assert str(extract(ds, site_id="A")["value"]) == "[1.0, nan, 3.0]"
    assert extract(ds, idx=1, site_id="B") is None


def test_tabular_index_past_the_identifiers_gives_none(caplog):
    ds, _ = layouts(EDGE_TIMES)["tabular"]
    assert extract(ds, idx=len(ds.row), debug=True) is None
    assert caplog.messages == []


def test_scattered_points_within_the_radius_nearest_first():
    times = pd.to_datetime(["2024-01-02", "2024-01-03", "2024-01-02", "2024-01-04"])
    ds = xr.Dataset({"O3": ("obs", [1.0, 2.0, 3.0, 4.0])},
                    coords={"time": ("obs", times),
                            "latitude": ("obs", [45.05, 45.05, 45.02, 46.0]),
                            "longitude": ("obs", [7.0, 7.0, 7.0, 7.0])})
    result = extract(ds)
    assert result["value"] == [3.0, 1.0, 2.0]
    assert result["time"] == [times[2], times[0], times[1]]


def test_scattered_radius_measures_longitudes_the_short_way(caplog):
    ds = xr.Dataset({"O3": ("obs", [5.0])},
                    coords={"time": ("obs", pd.to_datetime(["2024-01-02"])),
                            "latitude": ("obs", [45.0]), "longitude": ("obs", [-0.02])})
    assert extract(ds, lon=359.99)["value"] == [5.0]
    assert extract(ds, lon=359.0) is None
    assert caplog.messages == ["[NO MATCH] No records within radius for station A"]


def test_time_field_falls_back_to_a_date_time_dimension(caplog):
    ds, idx = layouts(EDGE_TIMES)["station"]
    renamed = ds.rename({"time": "date"})
    assert extract(renamed, idx=idx)["value"] == [1.0, 2.0]
    numbered = ds.assign_coords(time=np.arange(4)).rename({"time": "date"})
    assert extract(numbered, idx=idx, debug=True) is None
    assert caplog.messages[-1].endswith("Time field 'time' not found in dataset.")


def test_units_reach_the_decoder_with_a_full_reference_time(monkeypatch):
    seen = []

    def decoder(values, units):
        seen.append(units)
        return pd.to_datetime(["2024-01-02"] * len(values))

    monkeypatch.setattr(stations, "decode_obs_time", decoder)
    ds, idx = layouts(EDGE_TIMES)["station"]
    ds = ds.assign_coords(time=("time", np.arange(4.0), {"units": "days since 2000-1-1"}))
    assert extract(ds, idx=idx)["value"] == [0.0, 1.0, 2.0, 3.0]
    assert seen == ["days since 2000-01-01 00:00:00"]


def test_missing_units_give_none(caplog):
    ds, idx = layouts(EDGE_TIMES)["station"]
    ds = ds.assign_coords(time=np.arange(4.0))
    assert extract(ds, idx=idx, debug=True) is None
    assert caplog.messages[-1].endswith(
        "Missing 'units' attribute on time field 'time', and no fallback in metadata.")


def test_gridded_layouts_keep_every_time_of_the_point():
    ds = model_grid(hours=48)
    result = extract(ds, lat=10.0, lon=40.0, period=("2024-01-02", "2024-01-02"))
    assert len(result["time"]) == 48
    assert result["value"] == ds.O3.sel(lat=10, lon=40, method="nearest").values.tolist()


def test_level_grid_takes_the_surface():
    ds = model_grid(levels=[1000.0, 850.0, 500.0])
    result = extract(ds, lat=10.0, lon=40.0)
    assert result["value"] == ds.O3.sel(plev=1000).sel(
        lat=10, lon=40, method="nearest").values.tolist()


def test_unsupported_structure(caplog):
    ds = xr.Dataset({"O3": ("x", [1.0])}, coords={"time": ("x", pd.to_datetime(["2024-01-02"]))})
    assert extract(ds) is None
    assert caplog.messages == [
        "[FATAL] Cannot extract data for station A — unsupported coordinate structure."]


@pytest.mark.parametrize("argument, value, message", [
    ("lat", "45", "lat must be a number"),
    ("time_field", None, "time_field must be a str, got NoneType"),
    ("idx", "3", "idx must be an int"),
    ("config", {"a": 1}.items(), "config must be a dict or None"),
    ("radius", [0.1], "station_radius must be a number"),
])
def test_argument_types_are_refused(argument, value, message):
    ds, _ = layouts(EDGE_TIMES)["station"]
    with pytest.raises(TypeError, match=message):
        extract(ds, **{argument: value})


def test_a_float_index_is_taken_as_an_integer():
    ds, _ = layouts(EDGE_TIMES)["record"]
    assert extract(ds, idx=0.0)["value"] == [1.0, 2.0]
    assert not math.isnan(extract(ds, idx=np.int64(0))["value"][0])
