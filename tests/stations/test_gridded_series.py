"""One station's series from a gridded model dataset."""

import logging

import numpy as np
import pytest

import plixa.py.stations as stations
from station_datasets import model_grid

pytestmark = pytest.mark.usefixtures("catalog")


def series(ds, lat, lon, model_level=None, lat_name="lat", lon_name="lon", config=None,
           debug=False):
    return stations.extract_gridded_timeseries(ds, "O3", lat, lon, model_level, lat_name,
                                               lon_name, config, debug)


def test_the_cell_of_xarrays_nearest_selection(caplog):
    caplog.set_level(logging.DEBUG)
    ds = model_grid(lon=np.arange(0, 360, 0.5))
    table = series(ds, 40.2, -3.5, debug=True)
    assert list(table.columns) == ["time", "value"]
    expected = ds.O3.sel(lat=40.2, lon=356.5, method="nearest")
    assert table["value"].tolist() == expected.values.tolist()
    assert table["time"].tolist() == list(ds.time.to_index())
    assert "  Converted longitude -3.5° to 356.5° for 0-360 grid" in caplog.messages


def test_a_grid_on_minus_180_to_180_takes_the_longitude_as_it_is():
    ds = model_grid(lon=np.arange(-180, 180, 0.5))
    table = series(ds, 10.0, -3.5)
    assert table["value"].tolist() == ds.O3.sel(lat=10, lon=-3.5, method="nearest").values.tolist()


def test_a_longitude_under_another_name_is_not_converted(caplog):
    ds = model_grid().rename({"lon": "longitude"})
    assert series(ds, 10.0, -3.5) is None
    assert caplog.messages[-1].startswith("Failed to extract gridded timeseries for O3 at (10.0,-3.5): ")


@pytest.mark.parametrize("level_dim, levels, model_level, expected", [
    ("plev", [1000, 925, 850, 500, 100], None, 1000),        # stored surface first
    ("plev", [100, 500, 850, 925, 1000], None, 1000),
    ("plev", [10000, 50000, 92500, 100000], None, 100000),  # Pa
    ("plev", [100, 500, 850], 0, 100),
    ("isobaricInhPa", [1000, 850], None, 1000),
    ("level", [1, 60, 137], None, 137),
    ("mlev", [1, 60, 90], None, 90),                         # no 137: the last
    ("hybrid", [1, 2, 3], None, 3),
])
def test_the_surface_level_as_the_model_loader_takes_it(level_dim, levels, model_level, expected):
    ds = model_grid(levels=levels, level_dim=level_dim)
    table = series(ds, 0.0, 20.0, model_level=model_level)
    picked = ds.O3.sel({level_dim: expected}).sel(lat=0.0, lon=20.0, method="nearest")
    assert table["value"].tolist() == picked.values.tolist()


def test_plev_wins_over_level():
    ds = model_grid(levels=[850, 1000], level_dim="plev")
    ds = ds.expand_dims(level=[137]).transpose("time", "level", "plev", "lat", "lon")
    table = series(ds, 0.0, 20.0)
    # "level" is not selected: the value column would be two-dimensional.
    assert table is None


@pytest.mark.parametrize("model_level, message", [
    (9, "model_level 9 out of bounds"), ("x", "Invalid model_level type")])
def test_a_model_level_that_does_not_fit_reaches_the_caller(model_level, message):
    ds = model_grid(levels=[1000, 850], level_dim="plev")
    with pytest.raises(ValueError, match=message):
        series(ds, 0.0, 20.0, model_level=model_level)


def test_the_time_column_comes_from_the_time_coordinate(caplog):
    ds = model_grid().rename({"time": "valid_time"})
    assert series(ds, 0.0, 20.0) is None
    assert "Failed to extract gridded timeseries for O3 at (0.0,20.0): " in caplog.text


def test_interpolation_methods(catalog):
    ds = model_grid(dtype="float64")
    table = series(ds, 5.0, 30.0, config={"spatial_interp_method": "linear"})
    expected = ds.O3.interp(lat=5.0, lon=30.0, method="linear")
    np.testing.assert_allclose(table["value"], expected.values)
