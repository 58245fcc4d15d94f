"""Station value extraction: one series and one mean per station, worked once
per dataset, equal to what the per-station operations give."""

import logging
import math
import sys

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import plixa.py.stations as stations
from station_datasets import hourly, model_grid, record_dataset, station_dataset

pytestmark = pytest.mark.usefixtures("catalog")


def values(datasets, station_list, variable="O3", data_type="ebas", period=("2024-01-01",
           "2024-01-02"), per_station=False, **options):
    extract = (stations._extract_station_values_per_station if per_station
               else stations.extract_station_values)
    return extract(datasets, station_list, variable, period[0], period[1], data_type, **options)


def assert_same(fast, reference):
    """Both results hold the same stations, instants and values."""
    assert len(fast[0]) == len(reference[0]) and len(fast[1]) == len(reference[1])
    for got, want in zip(fast[0], reference[0]):
        assert list(got) == list(want)
        assert got["time"] == want["time"], got["site_id"]
        np.testing.assert_array_equal(got["O3"], want["O3"])
    for got, want in zip(fast[1], reference[1]):
        assert list(got) == list(want) and got["time"] == want["time"]
        assert got["O3"] == pytest.approx(want["O3"], nan_ok=True, rel=1e-12)


def random_stations(n, seed=1, lon_range=(-180, 360), lat_range=(-89, 89)):
    rng = np.random.default_rng(seed)
    return [{"site_id": f"S{i:03d}", "lat": float(rng.uniform(*lat_range)),
             "lon": float(rng.uniform(*lon_range)), "site_name": f"site {i}",
             "elevation": float(i)} for i in range(n)]


# ---------------------------------------------------------------- results and records

def test_no_variable_returns_the_station_list_itself(capsys):
    station_list = [{"site_id": "A", "lat": 1.0, "lon": 2.0}]
    for variable in (None, "", "None"):
        result = values([model_grid()], station_list, variable=variable)
        assert result[0] is station_list and result[1] == []
    assert capsys.readouterr().err == ""  # no progress bar


def test_records_copy_the_station_and_add_series_and_mean(catalog):
    ds = model_grid(hours=4, dtype="float64")
    station = {"site_id": 7, "lat": 10.0, "lon": 40.0, "site_name": "x", "elevation": None,
               "network": "n1"}
    series, means = values([ds], [station], data_type="mod", period=("2024-01-01",
                                                                      "2024-01-01"))
    expected = ds.O3.sel(lat=10, lon=40, method="nearest").values
    assert list(series[0]) == ["site_id", "lat", "lon", "site_name", "elevation", "network",
                               "time", "O3"]
    assert series[0]["site_id"] == "7" and station["site_id"] == 7
    assert series[0]["time"] == list(hourly("2024-01-01", 4))
    assert all(isinstance(v, float) for v in series[0]["O3"])
    assert series[0]["O3"] == expected.tolist()
    assert list(means[0]) == ["site_id", "lat", "lon", "site_name", "elevation", "network",
                              "plev", "time", "O3"]
    assert means[0]["site_id"] == 7 and means[0]["plev"] == "7"
    assert means[0]["time"] == pd.Timestamp("2024-01-01 01:30")
    assert means[0]["O3"] == pytest.approx(expected.mean())
    assert catalog == [{"data_type": "mod", "variable": "O3", "model_name": None},
                       {"data_type": "mod", "model_name": None}]


def test_the_value_key_is_the_display_name_of_a_specification():
    series, means = values([model_grid(hours=2)], [{"site_id": "A", "lat": 0.0, "lon": 0.0}],
                           variable="O3 | o3 | O3 | ppb", data_type="mod")
    assert "O3" in series[0] and "O3" in means[0]


def test_without_datasets_every_station_has_an_empty_series():
    station_list = [{"site_id": "A", "lat": 1.0, "lon": 2.0},
                    {"site_id": "B", "lat": None, "lon": 2.0},
                    {"site_id": "C", "lon": 3.0}]
    series, means = values([], station_list, period=("2018-02-01", "2018-02-03"))
    assert [s["site_id"] for s in series] == ["A"] and [m["site_id"] for m in means] == ["A"]
    assert series[0]["time"] == [] and series[0]["O3"] == []
    assert math.isnan(means[0]["O3"])
    # The middle of 1 February 00:00 .. 3 February 23:59:59.
    assert means[0]["time"] == pd.Timestamp("2018-02-02 11:59:59.500")
    assert means[0]["unknown"] == "A"


def test_an_end_with_a_time_of_day_stays_as_given():
    series, means = values([], [{"site_id": "A", "lat": 1.0, "lon": 2.0}],
                           period=("2018-02-01", "2018-02-03 12:00"))
    assert means[0]["time"] == pd.Timestamp("2018-02-02 06:00")


# ---------------------------------------------------------------- observations

def obs_records(ids, lat, lon, hours=24, start="2024-01-01", seed=0):
    n = len(ids)
    times = hourly(start, hours)
    rng = np.random.default_rng(seed)
    return record_dataset(np.repeat(ids, hours), np.repeat(lat, hours), np.repeat(lon, hours),
                          np.tile(times, n), rng.normal(size=n * hours))


def test_a_listed_identifier_matches_however_far_away():
    ds = obs_records(["A", "B"], [10.0, 50.0], [10.0, 50.0])
    series, _ = values([ds], [{"site_id": "B", "lat": -80.0, "lon": 300.0}])
    np.testing.assert_array_equal(series[0]["O3"], ds.O3.values[24:].astype("float32"))


@pytest.mark.parametrize("station, found", [
    ({"site_id": "x", "lat": 10.0, "lon": 10.1}, "A"),     # exactly at the radius
    ({"site_id": "x", "lat": 10.0, "lon": 10.1000001}, None),
    ({"site_id": "x", "lat": 10.0, "lon": 350.0}, "C"),    # C is stored at -10
    ({"site_id": "x", "lat": 30.0, "lon": 30.05}, "D"),    # equally near D and E: the first
])
def test_the_nearest_station_within_the_radius(station, found):
    ds = obs_records(["A", "B", "C", "D", "E"], [10.0, 20.0, 10.0, 30.0, 30.0],
                     [10.0, 20.0, -10.0, 30.0, 30.1])
    ids = ds.site_id.values
    for per_station in (False, True):
        series, _ = values([ds], [station], per_station=per_station, station_radius=0.1)
        if found is None:
            assert series[0]["O3"] == []
        else:
            expected = ds.O3.values[ids == found].astype("float32")
            np.testing.assert_array_equal(series[0]["O3"], expected)


@pytest.mark.parametrize("per_station", [False, True])
def test_positions_under_the_files_own_names_and_the_stations_not_placed(per_station, caplog):
    # The network's coordinate mapping says lat/lon while the files hold
    # latitude/longitude: the nearest-station search still reads the
    # positions, and the stations no file places are named in one line.
    ds = obs_records(["A", "B"], [10.0, 20.0], [10.0, 20.0])
    ds.encoding["source"] = "net.nc"
    station_list = [{"site_id": "x", "lat": 10.0, "lon": 10.05},
                    {"site_id": "far1", "lat": 60.0, "lon": 10.0},
                    {"site_id": "far2", "lat": -60.0, "lon": 10.0}]
    # A second file holds far1: only far2 is in no dataset.
    other = obs_records(["C"], [60.0], [10.0])
    series, _ = values([ds, other], station_list, data_type="othernet", station_radius=0.1,
                       per_station=per_station)
    np.testing.assert_array_equal(series[0]["O3"], ds.O3.values[:24].astype("float32"))
    assert len(series[1]["O3"]) == 24 and series[2]["O3"] == []
    assert [m for m in caplog.messages if "in no dataset" in m] == [
        "1 of 3 stations are in no dataset of othernet (no identifier matches, no position "
        "within 0.1 degrees): far2"]


def test_record_observations_equal_the_per_station_path():
    rng = np.random.default_rng(5)
    n = 60
    lat, lon = rng.uniform(-60, 60, n), rng.uniform(-180, 180, n)
    ds = obs_records([f"ID{i}" for i in range(n)], lat, lon, hours=36, start="2023-12-31 18:00")
    ds["O3"].values[rng.random(ds.O3.size) < 0.2] = np.nan
    listed = [{"site_id": f"ID{i}", "lat": 0.0, "lon": 0.0} for i in range(0, n, 2)]
    near = [{"site_id": f"unlisted{i}", "lat": float(lat[i]) + 0.01,
             "lon": float(lon[i]) % 360 - 0.02} for i in range(1, n, 2)]
    far = [{"site_id": "nowhere", "lat": 89.0, "lon": 1.0}]
    station_list = listed + near + far
    fast = values([ds], station_list, station_radius=0.05)
    assert_same(fast, values([ds], station_list, station_radius=0.05, per_station=True))
    assert all(len(s["O3"]) == 30 for s in fast[0][:-1]) and fast[0][-1]["O3"] == []


@pytest.mark.parametrize("layout", ["station_first", "time_first", "tabular", "scattered"])
def test_other_observation_layouts_equal_the_per_station_path(layout):
    rng = np.random.default_rng(2)
    n, hours = 12, 30
    ids = [f"ST{i}" for i in range(n)]
    lat, lon = rng.uniform(-50, 50, n), rng.uniform(0, 360, n)
    times = hourly("2023-12-31 20:00", hours)
    if layout in ("station_first", "time_first"):
        order = ("station", "time") if layout == "station_first" else ("time", "station")
        ds = station_dataset(ids, lat, lon, times, id_name="station_name", order=order)
    else:
        records = obs_records(ids, lat, lon, hours=hours, start="2023-12-31 20:00")
        if layout == "tabular":
            ds = records.rename({"record": "row", "site_id": "STATION_ID"})
        else:
            ds = records.drop_vars("site_id").rename({"record": "obs"}).set_coords(
                ["time", "latitude", "longitude"])
    station_list = [{"site_id": f"ST{i}", "lat": float(lat[i]) + 0.005,
                     "lon": float(lon[i]) - 0.005} for i in range(n)]
    station_list.append({"site_id": "elsewhere", "lat": 0.0, "lon": 0.0})
    options = dict(station_radius=0.05)
    fast = values([ds, ds.isel({ds.O3.dims[-1]: slice(None, None, -1)})], station_list,
                  **options)
    assert_same(fast, values([ds, ds.isel({ds.O3.dims[-1]: slice(None, None, -1)})],
                             station_list, per_station=True, **options))
    assert sum(len(s["O3"]) > 0 for s in fast[0]) == n


def test_ghost_variables_under_a_prefiltered_name():
    ds = obs_records(["A"], [1.0], [1.0]).rename({"O3": "O3_prefiltered_v2"})
    series, _ = values([ds], [{"site_id": "A", "lat": 1.0, "lon": 1.0}], data_type="ghost_ebas")
    assert len(series[0]["O3"]) == 24
    series, _ = values([ds], [{"site_id": "A", "lat": 1.0, "lon": 1.0}], data_type="ebas")
    assert series[0]["O3"] == []


def test_a_failing_dataset_is_reported_and_the_others_kept(caplog):
    good = obs_records(["A"], [1.0], [1.0])
    bad = good.copy()
    bad["site_id"] = ("record", np.array([b"\xff"] * 24))
    bad.encoding["source"] = "bad.nc"
    series, _ = values([good, bad], [{"site_id": "A", "lat": 1.0, "lon": 1.0}])
    assert len(series[0]["O3"]) == 24
    assert caplog.messages[0].startswith("Could not process station A in dataset bad.nc: ")


def test_the_nearest_search_over_many_positions():
    # Enough positions and unmatched stations for the k-d tree.
    rng = np.random.default_rng(9)
    n = 21000
    lat, lon = rng.uniform(-80, 80, n), rng.uniform(-180, 180, n)
    ds = station_dataset([f"P{i}" for i in range(n)], lat, lon, hourly("2024-01-01", 2),
                         id_name=None)
    picks = rng.choice(n, 1000, replace=False)
    station_list = [{"site_id": f"S{k}", "lat": float(lat[i]) + 0.001,
                     "lon": float(lon[i]) % 360} for k, i in enumerate(picks)]
    station_list.append({"site_id": "seam", "lat": float(lat[0]), "lon": float(lon[0]) + 360.0})
    fast = values([ds], station_list, station_radius=0.01)
    for record, i in zip(fast[0], list(picks) + [0]):
        np.testing.assert_array_equal(record["O3"], ds.O3.values[:, i].astype("float32"))


# ---------------------------------------------------------------- joining and the grid

def test_two_datasets_at_one_instant():
    times = hourly("2024-01-01", 3)
    first = station_dataset(["A"], [1.0], [1.0], times, values=[[1.0], [np.nan], [3.0]])
    second = station_dataset(["A"], [1.0], [1.0], times[1:], values=[[20.0], [30.0]])
    station = [{"site_id": "A", "lat": 1.0, "lon": 1.0}]
    series, _ = values([first, second], station)
    assert str(series[0]["O3"]) == "[1.0, nan, 3.0]"  # the earlier dataset's value
    series, _ = values([first, second], station, use_uniform_time_grid=True)
    assert series[0]["O3"][:3] == [1.0, 20.0, 30.0]  # the later one's where present
    assert len(series[0]["time"]) == 48


def test_the_uniform_grid_takes_values_within_one_step(caplog):
    caplog.set_level(logging.DEBUG)
    times = pd.date_range("2024-01-01 00:30", periods=47, freq="H")
    ds = station_dataset(["A"], [1.0], [1.0], times, values=np.arange(47.0)[:, None])
    series, means = values([ds], [{"site_id": "A", "lat": 1.0, "lon": 1.0}],
                           use_uniform_time_grid=True, debug=True)
    assert series[0]["time"] == list(hourly("2024-01-01", 48))
    assert series[0]["O3"][:47] == list(np.arange(47.0)) and math.isnan(series[0]["O3"][47])
    assert ("Created uniform time grid: 48 points from 2024-01-01 00:00:00 to "
            "2024-01-02 23:59:59 at 1H") in caplog.messages
    assert means[0]["time"] == pd.Timestamp("2024-01-01 23:30")


def test_daily_values_at_noon_fill_a_daily_grid():
    times = pd.date_range("2024-01-01 12:00", periods=5, freq="D")
    ds = station_dataset(["A"], [1.0], [1.0], times, values=np.arange(5.0)[:, None])
    series, _ = values([ds], [{"site_id": "A", "lat": 1.0, "lon": 1.0}],
                       period=("2024-01-01", "2024-01-05"), use_uniform_time_grid=True)
    assert series[0]["O3"] == [0.0, 1.0, 2.0, 3.0, 4.0]


@pytest.mark.parametrize("days, warned", [(100000 // 24 + 1, True)])
def test_a_very_large_grid_is_warned_about(days, warned, caplog):
    ds = station_dataset(["A"], [1.0], [1.0], hourly("2024-01-01", 3))
    end = pd.Timestamp("2000-01-01") + pd.Timedelta(hours=100000 - 1)
    values([ds], [], period=("2000-01-01", str(end)), use_uniform_time_grid=True)
    assert not any("very large" in m for m in caplog.messages)
    end = end + pd.Timedelta(hours=1)
    values([ds], [], period=("2000-01-01", str(end)), use_uniform_time_grid=True)
    assert "Uniform time grid is very large (100001 points). Consider using " \
           "use_uniform_time_grid=false." in caplog.messages


# ---------------------------------------------------------------- model grids

@pytest.mark.parametrize("grid", [
    dict(),
    dict(lat=np.linspace(90, -90, 37)),                 # stored north to south
    dict(dtype="float64", lon=np.arange(-180, 180, 10.0)),
    dict(lat=np.linspace(30, 70, 9), lon=np.arange(-20, 40, 5.0)),  # regional
    dict(levels=[100.0, 500.0, 1000.0]),
    dict(levels=[1.0, 137.0], level_dim="level"),
])
def test_model_series_equal_xarrays_nearest_selection(grid):
    datasets = [model_grid(start=f"2024-01-0{d + 1}", seed=d, **grid) for d in range(2)]
    station_list = random_stations(80) + [
        {"site_id": "tie", "lat": 5.0, "lon": 10.0}, {"site_id": "west", "lat": 45.0,
                                                      "lon": -7.5}]
    fast = values(datasets, station_list, data_type="mod")
    assert_same(fast, values(datasets, station_list, data_type="mod", per_station=True))
    level = {"level": 137.0, "plev": 1000.0}
    for record in fast[0]:
        pieces = []
        for ds in datasets:
            field = ds.O3
            for dim, value in level.items():
                if dim in field.dims:
                    field = field.sel({dim: value})
            lon = record["lon"] + 360 if record["lon"] < 0 and ds.lon.min() >= 0 else record["lon"]
            pieces.append(field.sel(lat=record["lat"], lon=lon, method="nearest").values)
        assert record["O3"] == np.concatenate(pieces).tolist()


@pytest.mark.parametrize("per_station", [False, True])
def test_a_grid_with_latitude_and_longitude_axes(per_station):
    ds = model_grid(lat=np.linspace(30, 70, 9), lon=np.arange(0, 40, 5.0), hours=3)
    renamed = ds.rename({"lat": "latitude", "lon": "longitude"})
    station_list = [{"site_id": "a", "lat": 45.0, "lon": 10.0},
                    {"site_id": "b", "lat": 61.0, "lon": 33.0}]
    got = values([renamed], station_list, data_type="mod", per_station=per_station)
    assert_same(got, values([ds], station_list, data_type="mod"))
    assert got[0][1]["O3"] == ds.O3.sel(lat=60, lon=35).values.tolist()


def test_stations_outside_a_regional_grid_keep_the_edge_cell_with_one_warning(caplog):
    ds = model_grid(lat=np.linspace(30, 70, 9), lon=np.arange(-20, 40, 5.0), hours=3,
                    source="eu.nc")
    station_list = [{"site_id": "in", "lat": 45.0, "lon": 10.0},
                    {"site_id": "edge", "lat": 72.0, "lon": 10.0},   # within one step
                    {"site_id": "out", "lat": -10.0, "lon": 10.0},
                    {"site_id": "east", "lat": 45.0, "lon": 120.0}]
    series, _ = values([ds], station_list, data_type="mod")
    assert series[2]["O3"] == ds.O3.sel(lat=30, lon=10).values.tolist()
    assert series[3]["O3"] == ds.O3.sel(lat=45, lon=35).values.tolist()
    assert caplog.messages == ["2 of 4 stations lie more than one grid step outside the model "
                               "grid of eu.nc; they take the nearest edge cell."]


@pytest.mark.parametrize("per_station", [False, True])
def test_stations_at_no_place_get_no_model_values_with_one_warning(per_station, caplog):
    ds = model_grid(hours=3, source="world.nc")
    station_list = [{"site_id": "ok", "lat": 45.0, "lon": 10.0},
                    {"site_id": "fill", "lat": 45.0, "lon": 9.97e36},
                    {"site_id": "inf", "lat": 45.0, "lon": float("inf")},
                    {"site_id": "pole", "lat": -1e20, "lon": 10.0}]
    caplog.set_level(logging.WARNING)
    series, means = values([ds, ds], station_list, data_type="mod", per_station=per_station)
    assert series[0]["O3"] and [s["O3"] for s in series[1:]] == [[], [], []]
    assert all(math.isnan(m["O3"]) for m in means[1:])
    assert caplog.messages == [
        f"Station {name} lies at lat {lat}, lon {lon}, which is no place on the globe; it has "
        "no model values." for name, lat, lon in (("fill", 45.0, 9.97e36), ("inf", 45.0, "inf"),
                                                  ("pole", -1e20, 10.0))]


def test_linear_interpolation_equals_xarray():
    ds = model_grid(lon=np.arange(0, 360, 20.0), lat=np.linspace(-80, 80, 17))
    station_list = random_stations(40, lat_range=(-79, 79), lon_range=(0, 340))
    station_list.append({"site_id": "node", "lat": 10.0, "lon": 20.0})
    stations._spatial_interp_warning_shown = True  # the box was shown earlier
    config = {"spatial_interp_method": "linear"}
    fast = values([ds], station_list, data_type="mod", config=config)
    assert config["spatial_interp_method"] == "linear"
    reference = values([ds], station_list, data_type="mod", config=config, per_station=True)
    assert_same(fast, reference)
    for record in fast[0]:
        expected = ds.O3.interp(lat=record["lat"], lon=record["lon"]).values
        np.testing.assert_allclose(record["O3"], expected, rtol=1e-12)


def test_model_datasets_without_the_variable_are_skipped(caplog):
    caplog.set_level(logging.DEBUG)
    ds = model_grid(hours=2).rename({"O3": "NO2"})
    ds.encoding["source"] = "/m/a.nc"
    series, _ = values([ds], [{"site_id": "A", "lat": 0.0, "lon": 0.0}], data_type="mod",
                       debug=True)
    assert series[0]["O3"] == []
    assert "Skipping dataset /m/a.nc - variable 'O3' not found." in caplog.messages


def test_a_model_level_out_of_range_is_reported_per_station(caplog):
    ds = model_grid(levels=[1000.0, 850.0], hours=2)
    series, _ = values([ds], [{"site_id": "A", "lat": 0.0, "lon": 0.0}], data_type="mod",
                       model_level=5)
    assert series[0]["O3"] == []
    assert any(m.startswith("Could not process station A in dataset unknown: model_level 5")
               for m in caplog.messages)


# ---------------------------------------------------------------- settings and errors

def test_the_spatial_method_box_once_per_process(caplog):
    ds = model_grid(hours=2)
    station = [{"site_id": "A", "lat": 0.0, "lon": 0.0}]
    first = {"spatial_interp_method": "linear"}
    values([ds], station, data_type="mod", config=first)
    assert first["spatial_interp_method"] == "nearest"
    assert caplog.messages[:5] == [
        "=" * 80, "SPATIAL INTERPOLATION (NON-DEFAULT) IS CURRENTLY UNDER DEVELOPMENT",
        "Requested method: 'linear'",
        "Falling back to default behavior: 'nearest' (index-based selection)", "=" * 80]
    assert stations._spatial_interp_warning_shown is True
    caplog.clear()
    later = {"spatial_interp_method": "cubic"}
    values([ds], station, data_type="mod", config=later)
    assert later["spatial_interp_method"] == "cubic" and "SPATIAL" not in caplog.text


def test_an_unmappable_variable_gives_two_empty_lists(monkeypatch, caplog):
    def failing(**kwargs):
        raise KeyError("no table")

    monkeypatch.setattr(stations, "get_var_catalog", failing)
    assert values([model_grid()], [{"site_id": "A", "lat": 0, "lon": 0}]) == ([], [])
    assert caplog.messages == ["Could not map variable 'O3' for data_type 'ebas': 'no table'"]


@pytest.mark.parametrize("argument, value", [
    ("datasets", (1,)), ("station_coords", {}), ("variable", 3), ("start_date", None),
    ("data_type", b"ebas"), ("config", [1]), ("station_radius", "0.1")])
def test_argument_types(argument, value):
    arguments = dict(datasets=[], station_coords=[], variable="O3", start_date="2024-01-01",
                     end_date="2024-01-02", data_type="ebas")
    arguments[argument] = value
    with pytest.raises(TypeError, match=argument):
        stations.extract_station_values(**arguments)


def test_the_progress_bar_names_the_data_type_on_a_terminal_alone(capsys, monkeypatch):
    import io

    class Terminal(io.StringIO):
        def isatty(self):
            return True

    values([], [{"site_id": "A", "lat": 0.0, "lon": 0.0}], data_type="airbase")
    assert capsys.readouterr().err == ""  # a bar that is not kept leaves nothing elsewhere
    terminal = Terminal()
    monkeypatch.setattr(sys, "stderr", terminal)
    values([], [{"site_id": "A", "lat": 0.0, "lon": 0.0}], data_type="airbase")
    assert "Extracting airbase data" in terminal.getvalue()


def test_the_one_pass_reading_calls_no_per_station_operation(monkeypatch):
    rng = np.random.default_rng(4)
    lat, lon = rng.uniform(-50, 50, 6), rng.uniform(0, 360, 6)
    ids = [f"ST{i}" for i in range(6)]
    station_list = [{"site_id": f"ST{i}", "lat": float(lat[i]), "lon": float(lon[i])}
                    for i in range(6)]
    records = obs_records(ids, lat, lon)
    cases = [([model_grid(), model_grid(levels=[500.0, 1000.0])], "mod"),
             ([records, station_dataset(ids, lat, lon, hourly("2024-01-01", 5)),
               records.rename({"record": "row", "site_id": "STATION_ID"}),
               records.drop_vars("site_id").rename({"record": "obs"}).set_coords(
                   ["time", "latitude", "longitude"])], "ebas")]
    expected = [values(datasets, station_list, data_type=data_type, per_station=True)
                for datasets, data_type in cases]

    def refused(*args, **kwargs):
        raise AssertionError("called per station")

    monkeypatch.setattr(stations, "extract_gridded_timeseries", refused)
    monkeypatch.setattr(stations, "extract_station_timeseries", refused)
    for (datasets, data_type), reference in zip(cases, expected):
        result = values(datasets, station_list, data_type=data_type)
        assert_same(result, reference)
        assert all(len(record["O3"]) > 0 for record in result[0])
