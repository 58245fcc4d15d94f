import time
from datetime import datetime

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import utils


def test_global_attributes_describe_the_run():
    config = {"experiments": "exp1,exp2", "region": "EU", "start_date": "2020-01-01",
              "end_date": "", "obs_type": None, "exp_labels": ["A", "B"], "debug": True}
    attributes = utils.get_global_attributes(config, subtitle="Europe: O3 obs")
    assert list(attributes) == ["title", "subtitle", "summary", "source", "history",
                                "experiments", "exp_labels", "region", "start_date",
                                "references", "Conventions"]
    assert attributes["subtitle"] == "Europe: O3 obs"
    assert attributes["experiments"] == "exp1,exp2"
    assert attributes["exp_labels"] == "A,B"
    assert attributes["Conventions"] == "CF-1.8"
    time.strptime(attributes["history"], "Created on %Y-%m-%d %H:%M:%S")
    assert all(isinstance(value, str) for value in attributes.values())


def test_each_call_gives_a_new_mapping_callers_may_extend():
    first = utils.get_global_attributes(None, subtitle=None)
    first["valid_station_count"] = "3 Sites"
    second = utils.get_global_attributes({}, "title")
    assert "valid_station_count" not in second
    assert first["subtitle"] == "" and second["subtitle"] == "title"


# ---------------------------------------------------------------- file-name dates



@pytest.mark.parametrize("name, expected", [
    ("castnet_2020.csv", ((2020, 1, 1), (2020, 12, 31, 23, 59, 59, 999999))),
    ("x_202002.csv", ((2020, 2, 1), (2020, 2, 29, 23, 59, 59, 999999))),
    ("AMoN_2020-12.csv", ((2020, 12, 1), (2020, 12, 31, 23, 59, 59, 999999))),
    ("ebas_20200101_20200131.nc", ((2020, 1, 1), (2020, 1, 31, 23, 59, 59, 999999))),
    ("a_2019-12-30_2020-01-02.csv", ((2019, 12, 30), (2020, 1, 2, 23, 59, 59, 999999))),
    ("obs_2020013112.nc", ((2020, 1, 31, 12), (2020, 1, 31, 12, 59, 59, 999999))),
    ("/some/dir_2001/site_20200105.csv", ((2020, 1, 5), (2020, 1, 5, 23, 59, 59, 999999))),
    ("station_12345678.nc", None),      # not a date
    ("PM2.5_1000.csv", None),           # outside the years of observations
    ("site_list.csv", None),
    ("x_20200230.csv", None),           # no such day
])
def test_dates_in_file_names(name, expected):
    result = utils.extract_date_from_filename(name, debug=False)
    if expected is None:
        assert result is None
    else:
        assert result == (datetime(*expected[0]), datetime(*expected[1]))


# ---------------------------------------------------------------- longitudes

def station_dataset(lon_name="longitude", as_coord=False):
    ds = xr.Dataset({lon_name: ("station", np.array([-5.0, 10.0, -180.0]),
                                {"units": "degrees_east", "long_name": "station longitude"}),
                     "O3": ("station", np.arange(3.0))},
                    attrs={"_time_decoded": True})
    return ds.set_coords(lon_name) if as_coord else ds


@pytest.mark.parametrize("lon_name, as_coord", [
    ("longitude", False), ("lon", True), ("LONGITUDE", True), ("Lon", False)])
def test_longitudes_move_onto_0_360_keeping_attributes(lon_name, as_coord):
    ds = station_dataset(lon_name, as_coord)
    result = utils.normalize_longitude_to_0_360(ds, debug=True)
    assert result[lon_name].values.tolist() == [355.0, 10.0, 180.0]
    assert result[lon_name].attrs == ds[lon_name].attrs
    assert result.attrs == {"_time_decoded": True}
    assert (lon_name in result.coords) == as_coord
    assert ds[lon_name].values.tolist() == [-5.0, 10.0, -180.0]  # the input stays


def test_a_longitude_dimension_is_sorted_and_named_longitudes_win():
    grid = xr.Dataset({"T": ("x", np.arange(4.0))},
                      coords={"x": ("x", [-90.0, 0.0, 90.0, 180.0], {"units": "degrees_east"})})
    result = utils.normalize_longitude_to_0_360(grid, lon_coord="x")
    assert result["x"].values.tolist() == [0.0, 90.0, 180.0, 270.0]
    assert result["T"].values.tolist() == [1.0, 2.0, 3.0, 0.0]
    assert result["x"].attrs == {"units": "degrees_east"}
    # Found by its units when no name says longitude.
    assert utils.normalize_longitude_to_0_360(grid)["x"].values.tolist() == [0, 90, 180, 270]


@pytest.mark.parametrize("longitudes", [
    np.arange(-10.0, 40.0, 2.5),       # crosses the zero meridian: a rotation
    np.arange(-180.0, 180.0, 30.0),    # starts at -180: a rotation
    np.array([10.0, -20.0, 30.0, -5.0, 0.0]),   # unordered: sorted
    np.array([-30.0, -20.0, -10.0]),   # all west: moved up, order kept
], ids=["europe", "global", "unordered", "west"])
@pytest.mark.parametrize("from_file", [False, True], ids=["in memory", "from a file"])
def test_a_gridded_longitude_gives_what_sorting_gives(tmp_path, longitudes, from_file):
    rng = np.random.default_rng(2)
    grid = xr.Dataset(
        {"O3": (("time", "lat", "lon"), rng.random((3, 2, longitudes.size)), {"units": "ppb"}),
         "mask": (("lon", "lat"), rng.random((longitudes.size, 2)) > 0.5),
         "level": ("time", np.arange(3.0))},
        coords={"lon": ("lon", longitudes, {"units": "degrees_east"}), "lat": [40.0, 50.0],
                "cell": ("lon", np.arange(longitudes.size)), "time": np.arange(3)},
        attrs={"title": "grid"})
    if from_file:
        grid.to_netcdf(tmp_path / "grid.nc")
        grid = xr.open_dataset(tmp_path / "grid.nc")
    shifted = grid.assign_coords(lon=grid["lon"].where(grid["lon"] >= 0, grid["lon"] + 360))
    expected = shifted.sortby("lon")

    result = utils.normalize_longitude_to_0_360(grid, lon_coord="lon")

    xr.testing.assert_identical(result, expected)
    assert repr(result["O3"].encoding) == repr(expected["O3"].encoding)  # NaN fill values
    assert np.all(np.diff(result["lon"].values) > 0)


def test_datasets_without_longitudes_come_back_unchanged():
    ds = xr.Dataset({"O3": ("station", np.arange(2.0))})
    assert utils.normalize_longitude_to_0_360(ds) is ds


# ---------------------------------------------------------------- transformation

@pytest.mark.parametrize("operation, factor, values", [
    ("*", 2, [2.0, 4.0]), ("+", 1.5, [2.5, 3.5]), ("-", 1, [0.0, 1.0]), (":", 4, [0.25, 0.5])])
def test_transformation_keeps_name_and_attributes(operation, factor, values):
    data = xr.DataArray([1.0, 2.0], dims="time", name="O3", attrs={"units": "ppb"})
    result = utils.apply_data_transformation(data, operation, factor)
    assert result.values.tolist() == values
    assert result.name == "O3" and result.attrs == {"units": "ppb"}


@pytest.mark.parametrize("operation, factor, error", [
    ("/", 2, ValueError), (":", 0, ZeroDivisionError)])
def test_transformation_refuses_what_it_cannot_do(operation, factor, error):
    with pytest.raises(error):
        utils.apply_data_transformation(xr.DataArray([1.0]), operation, factor)


@pytest.mark.parametrize("unit, operation, factor, label", [
    ("kg/m3", "*", 1e9, "ug/m3"),
    ("K", "-", 273.15, "degC"),
    ("Pa", ":", 100, "hPa"),
    ("ppb", "*", 1, "ppb"),
    ("ppb", "+", 5, "ppb"),
    ("ppb", "*", 2, "ppb*2"),
    ("ppb", ":", 1e3, "ppb/1000"),
    (None, "*", 2, "unknown*2"),
])
def test_transformed_unit_labels(unit, operation, factor, label):
    assert utils.get_transformed_unit_label(unit, operation, factor, variable_spec="x|y|z") == label


# --- Maps -------------------------------------------------------------------

@pytest.mark.parametrize("lons, bounds, expected", [
    ([0, 10, 40, 41, 350, 355], (350, 40), [True, True, True, False, True, True]),
    ([-10, -5, 0, 45], (350, 40), [True, True, True, False]),
    ([0, 90, 180, 270], (0, 360), [True, True, True, True]),
    ([0, 90, 180, 270], (-180, 180), [True, True, True, True]),
    ([10, 20, 30], (15, 30), [False, True, True]),
    ([np.nan, 10], (0, 360), [False, True]),
])
def test_create_longitude_mask(lons, bounds, expected):
    mask = utils.create_longitude_mask(np.array(lons, float), *bounds, debug=True, exp_name="e")
    assert mask.dtype == bool and mask.tolist() == expected


def test_select_label_stations_by_density():
    stations = pd.DataFrame({"lat": np.arange(10.0), "lon": np.arange(10.0)})
    chosen = utils.select_label_stations_by_density(station_df=stations, density=0.4,
                                                    min_labels=1, max_labels=100)
    assert len(chosen) == 4 and set(chosen.index) <= set(stations.index)
    assert len(utils.select_label_stations_by_density(stations, density=0.0, min_labels=2)) == 2
    assert len(utils.select_label_stations_by_density(stations.iloc[:0])) == 0
