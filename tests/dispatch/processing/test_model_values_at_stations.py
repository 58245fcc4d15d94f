import math

import numpy as np
import pandas as pd
import pytest
import xarray as xr

DATE = pd.Timestamp("2023-01-01")
MAPPING = {"mapped_name": "go3", "unit": "kg kg-1"}
KEYS = ["time", "O3", "lat", "lon", "site_id", "site_name", "elevation"]


def grid(step=0.5, west=0.0, dtype="float64", lat_descending=False, seed=0, extra=("time",)):
    lat = np.arange(-90, 90 + step / 2, step)
    if lat_descending:
        lat = lat[::-1]
    lon = np.arange(west, west + 360, step)
    rng = np.random.default_rng(seed)
    shape = {"time": 3, "level": 2}
    dims = list(extra) + ["latitude", "longitude"]
    values = rng.random([shape[d] for d in extra] + [lat.size, lon.size]).astype(dtype)
    values[values < 0.05] = np.nan
    return xr.Dataset({"go3": (dims, values)}, coords={"latitude": lat, "longitude": lon})


def station(lat, lon, name="S"):
    return {"lat": lat, "lon": lon, "site_id": name, "site_name": f"{name} town",
            "elevation": 100.0}


def plain_mean(ds, slat, slon, radius):
    """The window as a mask over the grid, longitudes compared round the circle."""
    distance = abs(ds.longitude - slon) % 360
    distance = xr.where(distance > 180, 360 - distance, distance)
    mask = (abs(ds.latitude - slat) <= radius) & (distance <= radius)
    selected = ds.go3.where(mask, drop=True)
    if selected.size == 0 or not bool(selected.notnull().any()):
        return None
    return float(selected.mean())


def values_at(processing, ds, stations, radius=0.5, bounds=(35, 70, 350, 40), mapping=MAPPING,
              requested="O3", debug=False):
    return processing.process_single_variable(ds, DATE, stations, list(bounds), mapping,
                                              requested, radius, debug=debug)


def test_window_means_of_each_station_western_and_seam_stations_included(processing):
    ds = grid()
    stations = [station(48.2, 16.4, "vienna"), station(51.5, -0.1, "london"),
                station(10.0, 359.9, "seam"), station(-33.9, -70.6, "santiago"),
                station(90.0, 0.0, "pole"), station(0.25, 180.0, "dateline")]
    records = values_at(processing, ds, stations)
    assert [r["site_id"] for r in records] == [s["site_id"] for s in stations]
    for record, given in zip(records, stations):
        assert list(record) == KEYS
        assert record["time"] is DATE
        assert record["O3"] == pytest.approx(plain_mean(ds, given["lat"], given["lon"], 0.5),
                                             rel=1e-13)
        assert record["lat"] is given["lat"]
    assert [r["lon"] for r in records][1:4] == [359.9, 359.9, 289.4]
    seam = ds.go3.isel(latitude=slice(199, 202), longitude=[0, 719])
    assert records[2]["O3"] == pytest.approx(float(seam.mean()), rel=1e-13)


def test_a_grid_with_lat_and_lon_axes_gives_the_same_records(processing):
    ds = grid(step=5.0)
    stations = [station(48.2, 16.4, "vienna"), station(51.5, -0.1, "london")]
    renamed = ds.rename({"latitude": "lat", "longitude": "lon"})
    assert values_at(processing, renamed, stations) == values_at(processing, ds, stations)
    [region] = values_at(processing, renamed, None)
    assert region["O3"] == values_at(processing, ds, None)[0]["O3"]


@pytest.mark.parametrize("west, stored, expected", [
    (0.0, -5, 355.0), (0.0, 355, 355), (-180.0, -5, -5), (-180.0, 355.0, -5.0),
])
def test_record_longitude_in_the_grids_convention(processing, west, stored, expected):
    [record] = values_at(processing, grid(step=1.0, west=west), [station(45.0, stored)])
    assert record["lon"] == expected and type(record["lon"]) is type(expected)
    assert record["O3"] == pytest.approx(plain_mean(grid(step=1.0, west=west), 45.0, stored, 0.5))


def test_cells_exactly_one_radius_away_are_inside(processing):
    lat, lon = np.array([9.5, 10.0, 10.5, 11.0]), np.array([19.75, 20.0, 20.25])
    values = np.arange(12.0).reshape(4, 3)
    ds = xr.Dataset({"go3": (("latitude", "longitude"), values)},
                    coords={"latitude": lat, "longitude": lon})
    [record] = values_at(processing, ds, [station(10.0, 20.0)], radius=0.5)
    assert record["O3"] == values[:3, :].mean()
    [record] = values_at(processing, ds, [station(10.0, 20.0)], radius=0.25)
    assert record["O3"] == values[1, :].mean()


def test_stations_without_coordinates_or_valid_cells_are_left_out(processing):
    lat, lon = np.array([0.0, 1.0, 2.0]), np.array([0.0, 1.0, 2.0])
    values = np.array([[np.nan, np.nan, 7.0], [np.nan, np.nan, np.nan], [1.0, 2.0, 3.0]])
    ds = xr.Dataset({"go3": (("latitude", "longitude"), values)},
                    coords={"latitude": lat, "longitude": lon})
    stations = [{"lat": None, "lon": 1.0, "site_id": "no-lat"}, {"lat": 1.0, "site_id": "no-lon"},
                station(0.0, 0.0, "all-missing"), station(0.0, 2.0, "one-valid"),
                station(20.0, 2.0, "outside"), {"lat": 2.0, "lon": 1.0}]
    records = values_at(processing, ds, stations, radius=0.5)
    assert [(r["site_id"], r["O3"]) for r in records] == [("one-valid", 7.0), (None, 2.0)]
    assert records[1]["site_name"] is None and records[1]["elevation"] is None


def test_every_other_dimension_is_averaged_in_any_order(processing):
    ds = grid(step=2.0, extra=("time", "level"))
    moved = ds.transpose("longitude", "time", "latitude", "level")
    stations = [station(30.0, 100.0), station(-60.0, 359.5)]
    for dataset in (ds, moved, ds.isel(longitude=slice(None, None, -1)), grid(
            step=2.0, extra=("time", "level"), lat_descending=True)):
        got = [r["O3"] for r in values_at(processing, dataset, stations, radius=1.0)]
        want = [plain_mean(dataset, 30.0, 100.0, 1.0), plain_mean(dataset, -60.0, 359.5, 1.0)]
        assert None not in want and got == pytest.approx(want, rel=1e-13)


def test_curvilinear_and_unordered_coordinates_give_the_same_windows(processing):
    ds = grid(step=2.0)
    stations = [station(30.0, 100.0), station(-60.0, 359.5), station(10.0, -1.0)]
    expected = [r["O3"] for r in values_at(processing, ds, stations, radius=2.0)]
    shuffled = ds.isel(longitude=np.random.default_rng(1).permutation(ds.longitude.size))
    assert [r["O3"] for r in values_at(processing, shuffled, stations, radius=2.0)] == \
        pytest.approx(expected, rel=1e-13)
    lat2, lon2 = xr.broadcast(ds.latitude, ds.longitude)
    curvilinear = xr.Dataset(
        {"go3": (("time", "y", "x"), ds.go3.values)},
        coords={"latitude": (("y", "x"), lat2.values), "longitude": (("y", "x"), lon2.values)})
    records = values_at(processing, curvilinear, stations, radius=2.0)
    assert [r["O3"] for r in records] == pytest.approx(expected, rel=1e-13)
    assert records[2]["lon"] == 359.0


def test_float32_fields_average_to_float32_values(processing):
    ds = grid(step=1.0, dtype="float32")
    [record] = values_at(processing, ds, [station(45.3, 7.7)], radius=1.0)
    assert record["O3"] == float(np.float32(record["O3"]))
    assert record["O3"] == pytest.approx(plain_mean(ds, 45.3, 7.7, 1.0), rel=1e-6)


def test_the_unit_conversion_sees_each_window_and_its_result_is_averaged(processing,
                                                                         monkeypatch):
    seen, checked = [], []

    def convert_units(data, unit_from, unit_to, variable, *rest):
        seen.append((data.sizes["latitude"], data.sizes["longitude"], unit_from, unit_to,
                     variable, rest))
        return data * 2

    monkeypatch.setattr(processing, "convert_units", convert_units)
    monkeypatch.setattr(processing, "check_variable_exists",
                        lambda **kwargs: checked.append(kwargs))
    ds = grid(step=1.0)
    records = values_at(processing, ds, [station(45.0, 7.0), station(10.0, 359.8)], radius=1.0,
                        requested="ozone", debug=1)
    assert seen == [(3, 3, "kg kg-1", "unknown", "ozone", ()),
                    (3, 2, "kg kg-1", "unknown", "ozone", ())]  # 359 and 0 at the seam
    assert checked == [{"ds": ds, "mapped_name": "go3", "var_requested": "ozone", "debug": 1}]
    assert records[0]["ozone"] == pytest.approx(2 * plain_mean(ds, 45.0, 7.0, 1.0))


def test_values_stay_in_the_unit_of_the_mapping(processing):
    ds = grid(step=1.0)
    mapping = {"mapped_name": "go3", "unit": "kg kg-1"}
    [record] = values_at(processing, ds, [station(45.0, 7.0)], mapping=mapping)
    assert record["O3"] == pytest.approx(plain_mean(ds, 45.0, 7.0, 0.5))


def test_a_dataset_without_coordinates_gives_one_record_with_its_warning(processing, log):
    ds = xr.Dataset({"go3": (("time", "cell"), [[1.0, np.nan], [3.0, 5.0]])})
    records = values_at(processing, ds, [station(1, 2), station(3, 4)])
    assert len(records) == 1 and records[0]["O3"] == 3.0
    assert math.isnan(records[0]["lat"]) and records[0]["site_id"] is None
    assert log() == [("WARNING", "Dataset has no lat/lon \u2014 using full dataset for go3")]


@pytest.mark.parametrize("bounds, lat_descending, select", [
    ((35, 70, 350, 40), False, lambda ds: ds.sel(latitude=slice(35, 70)).where(
        (ds.longitude >= 350) | (ds.longitude <= 40), drop=True)),
    ((35, 70, -10, 40), True, lambda ds: ds.sel(latitude=slice(70, 35)).where(
        (ds.longitude >= 350) | (ds.longitude <= 40), drop=True)),
    ((-90, 90, -180, 180), False, lambda ds: ds),
    ((10, 20, 100, 100), False, lambda ds: ds.sel(latitude=slice(10, 20))),
    ((10, 20, 100, 120), False, lambda ds: ds.sel(latitude=slice(10, 20),
                                                  longitude=slice(100, 120))),
], ids=["across-zero", "descending-latitudes", "global", "equal-bounds", "plain"])
def test_no_stations_give_one_record_of_the_region_box(processing, bounds, lat_descending,
                                                       select, log):
    ds = grid(step=2.0, lat_descending=lat_descending)
    for stations in ([], None):
        [record] = values_at(processing, ds, stations, bounds=bounds)
        assert list(record) == KEYS
        assert record["O3"] == pytest.approx(float(select(ds).go3.mean()), rel=1e-12)
        assert math.isnan(record["lat"]) and math.isnan(record["lon"])
        assert (record["site_id"], record["site_name"], record["elevation"]) == (None,) * 3
    assert log() == []


def test_a_region_without_cells_gives_nan_with_a_warning(processing, log):
    [record] = values_at(processing, grid(step=2.0), [], bounds=(10.5, 11.5, 0, 10))
    assert math.isnan(record["O3"])
    assert log.messages() == [
        "No grid cell of go3 lies in the region box [10.5, 11.5, 0, 10]; its mean is NaN"]


def test_debug_lines(processing, log):
    values_at(processing, grid(step=5.0), [station(0, 0)], debug=True)
    messages = log.messages()
    assert messages[0] == (
        "Start: ************************ process_single_variable ************************")
    assert messages[-1] == (
        "End:   ************************ process_single_variable ************************")


@pytest.mark.parametrize("mapping, error", [
    ({"mapped_name": "go3"}, KeyError), ({"unit": "ppb"}, KeyError),
    ({"mapped_name": "missing", "unit": "ppb"}, KeyError),
])
def test_bad_mappings_raise(processing, mapping, error):
    with pytest.raises(error):
        values_at(processing, grid(step=5.0), [station(0, 0)], mapping=mapping)


def test_arguments(processing):
    with pytest.raises(TypeError):
        processing.process_single_variable(grid(step=5.0), DATE, [], None, MAPPING, "O3")
    with pytest.raises(TypeError):
        processing.process_single_variable(grid(step=5.0), DATE, [], None, MAPPING, "O3", 0.5,
                                           False, None)


UNPLACEABLE = """
import json, logging, sys
import numpy as np, pandas as pd, xarray as xr
import plixa.py.style
import plixa.py.processing as processing

lines = []
handler = logging.Handler()
handler.emit = lambda record: lines.append((record.levelname, record.getMessage()))
logging.getLogger().addHandler(handler)
last = float(sys.argv[1])
lon = np.append(np.arange(0.0, 359.0, 1.0), last)
lat = np.arange(-90.0, 90.5, 1.0)
values = np.arange(lat.size * lon.size, dtype="float64").reshape(lat.size, lon.size)
ds = xr.Dataset({"go3": (("latitude", "longitude"), values)},
                coords={"latitude": lat, "longitude": lon})
stations = [{"lat": lat_, "lon": lon_, "site_id": name, "site_name": name + " town",
             "elevation": 1.0}
            for name, lat_, lon_ in json.loads(sys.argv[2])]
for date in pd.date_range("2024-01-01", periods=2):
    records = processing.process_single_variable(ds, date, stations, [35, 70, 350, 40],
                                                 {"mapped_name": "go3", "unit": "1"}, "O3", 0.5)
print(json.dumps({"records": [[r["site_id"], r["O3"]] for r in records], "lines": lines}))
"""


@pytest.mark.parametrize("last_longitude", [359.0, float("inf"), 9.97e36])
def test_stations_and_grid_axes_at_no_place_end_the_call(last_longitude):
    """Fill values and infinities in the station list or as the end of a
    longitude axis once searched whole turns for ever."""
    import json

    from child import run_child

    given = [("ok", 45.0, 10.0), ("huge", 45.0, 1e20), ("inf", 45.0, float("inf")),
             ("minus_inf", 45.0, float("-inf")), ("fill", 45.0, 9.97e36),
             ("north", float("inf"), 10.0), ("turns", 45.0, 720.0 + 10.0)]
    done = run_child(UNPLACEABLE, last_longitude, json.dumps(given), timeout=60)
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout)
    lat, lon = np.arange(-90.0, 90.5, 1.0), np.append(np.arange(0.0, 359.0), last_longitude)
    expected = float(np.mean([i * lon.size + j for i in (np.flatnonzero(lat == 45.0))
                              for j in np.flatnonzero(lon == 10.0)]))
    assert result["records"] == [["ok", expected], ["turns", expected]]
    warnings = [text for level, text in result["lines"] if level == "WARNING"]
    # One warning per station, though the call ran for two dates.
    assert len(warnings) == 5, warnings
    for name, slat, slon in given[1:6]:
        assert [w for w in warnings if w.startswith(f"Station {name} ({name} town) lies at lat "
                                                    f"{slat}, lon {slon}")], (name, warnings)
