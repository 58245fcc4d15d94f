"""Stations and grid points found in the datasets inside the region."""

import logging

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import plixa.py.stations as stations
from station_datasets import hourly, model_grid, record_dataset, station_dataset

pytestmark = pytest.mark.usefixtures("catalog")

GLOBE = (-90, 90, 0, 360)


def coords(datasets, bounds=GLOBE, data_type="ebas", **options):
    return stations.get_station_coords_from_obs(datasets, data_type, bounds, "EU", "O3",
                                                **options)


def test_station_layout_records(caplog):
    caplog.set_level(logging.DEBUG)
    ds = station_dataset([b"AT01\x00", "DE02"], [47.0, 50.0], [-5.0, 10.0],
                         hourly("2024-01-01", 2))
    ds["site_name"] = ("station", np.array([b"Vienna", b"Berlin"]))
    ds["altitude"] = ("station", [180.0, 34.0])
    assert coords([ds]) == [
        {"lat": 47.0, "lon": 355.0, "site_id": "AT01", "site_name": "Vienna", "elevation": 180.0},
        {"lat": 50.0, "lon": 10.0, "site_id": "DE02", "site_name": "Berlin", "elevation": 34.0}]
    # Both mapping lines are logged whatever debug says.
    assert "[Mapping] data_type=ebas, variable=O3 -> var_field=O3, lat_field=latitude, " \
           "lon_field=longitude, unit=ppb, levels=unknown" in caplog.messages


@pytest.mark.parametrize("bounds, inside", [
    ((35, 70, 350, 40), ["A", "C"]),        # across the zero meridian
    ((-90, 90, -180, 180), ["A", "B", "C", "D"]),  # the whole circle
    ((-90, 90, 0, 360), ["A", "B", "C", "D"]),
    ((45, 60, -10, 20), ["A", "C"]),         # latitude bound included, -10 as 350
    ((-90, 90, 100, 300), ["B", "D"]),
])
def test_region_test_by_the_longitude_rule(bounds, inside):
    ds = station_dataset(["A", "B", "C", "D"], [45.0, 10.0, 60.0, -30.0],
                         [-5.0, 200.0, 10.0, -100.0], hourly("2024-01-01", 1), id_name="site_id")
    assert [r["site_id"] for r in coords([ds], bounds)] == inside


def test_one_station_per_rounded_position_across_datasets():
    first = record_dataset(["A", "A", "B"], [45.000001, 45.000001, 45.000004],
                           [7.0, 7.0, 7.0], hourly("2024-01-01", 3), [1, 2, 3])
    second = record_dataset(["C", "D"], [45.0, 46.0], [367.0 - 360, 8.0],
                            hourly("2024-01-01", 2), [1, 2])
    found = coords([first, None, second])
    assert [(r["site_id"], r["lat"]) for r in found] == [("A", 45.000001), ("D", 46.0)]


def test_identifiers_without_an_identifier_variable():
    ds = station_dataset(["x", "y"], [1.0, 2.0], [1.0, 2.0], hourly("2024-01-01", 1),
                         id_name=None)
    points = record_dataset(["x"] * 1, [3.0], [3.0], hourly("2024-01-01", 1), [1.0])
    points = points.drop_vars("site_id")
    found = coords([ds, points])
    assert [r["site_id"] for r in found] == ["S000", "S001", "S000"]
    assert all(r["site_name"] is None and r["elevation"] is None for r in found)


def test_model_grid_points_inside_the_region():
    grid = model_grid(lat=[40.0, 50.0, 60.0], lon=[-10.0, 0.0, 10.0, 20.0])
    found = coords([grid, grid], bounds=(45, 60, 350, 10), data_type="mod")
    assert [(r["site_id"], r["lat"], r["lon"]) for r in found] == [
        ("G0000", 50.0, -10.0), ("G0001", 50.0, 0.0), ("G0002", 50.0, 10.0),
        ("G0003", 60.0, -10.0), ("G0004", 60.0, 0.0), ("G0005", 60.0, 10.0)]


def test_grid_points_of_a_grid_with_latitude_and_longitude_axes():
    grid = model_grid(lat=[40.0, 50.0], lon=[0.0, 10.0])
    renamed = grid.rename({"lat": "latitude", "lon": "longitude"})
    assert coords([renamed], data_type="mod") == coords([grid], data_type="mod")
    assert len(coords([renamed], data_type="mod")) == 4


def test_wide_identifier_numbers():
    grid = model_grid(lat=np.linspace(-89.9, 89.9, 101), lon=np.arange(0, 360, 3.6))
    found = coords([grid], data_type="mod")
    assert len(found) == 10100 and found[-1]["site_id"] == "G10099"
    ds = station_dataset([str(i) for i in range(1001)], np.linspace(0, 10, 1001),
                         np.zeros(1001), hourly("2024-01-01", 1), id_name=None)
    assert coords([ds])[-1]["site_id"] == "S1000"


def test_a_failing_model_dataset_is_skipped(caplog):
    good = model_grid(lat=[0.0], lon=[0.0])
    bad = xr.Dataset({"O3": (("time", "y"), np.zeros((1, 2)))},
                     coords={"lat": (("time", "y"), np.zeros((1, 2))), "lon": ("y", [0.0, 1.0])})
    found = coords([bad, good], data_type="mod")
    assert [r["site_id"] for r in found] == ["G0000"]
    warning, = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert warning.startswith("[ModelCoordExtract] Skipping model dataset due to: ")


def test_the_specification_of_the_task_is_mapped(catalog, caplog):
    caplog.set_level(logging.DEBUG)
    ds = station_dataset(["A"], [1.0], [1.0], hourly("2024-01-01", 1))
    coords([ds], config={"var_spec": "O3|o3|O3|ppb"})
    assert catalog[0]["variable"] == "O3|o3|O3|ppb"
    assert any(m.startswith("[Mapping] data_type=ebas, variable=O3 ->") for m in caplog.messages)


def test_a_mapping_without_coords_uses_latitude_and_longitude(monkeypatch):
    monkeypatch.setattr(stations, "get_var_catalog", lambda **kw: {"mapped_name": "O3"})
    ds = station_dataset(["A"], [1.0], [1.0], hourly("2024-01-01", 1))
    assert [r["site_id"] for r in coords([ds])] == ["A"]


def test_a_failing_mapping_gives_no_station(monkeypatch, caplog):
    def failing(**kwargs):
        raise RuntimeError("catalogue down")

    monkeypatch.setattr(stations, "get_var_catalog", failing)
    ds = station_dataset(["A"], [1.0], [1.0], hourly("2024-01-01", 1))
    assert coords([ds]) == []
    assert caplog.messages == [
        "[MappingError] Could not resolve variable or coordinates for variable='O3', "
        "data_type='ebas': catalogue down"]


def test_bounds_need_four_values():
    with pytest.raises(ValueError, match="not enough values to unpack"):
        coords([], bounds=(1, 2, 3))


@pytest.mark.parametrize("layout", ["positions as data variables", "record", "coordinates"])
def test_the_files_own_identifiers_in_either_layout(layout):
    # Network files often keep latitude and longitude as data variables with
    # the identifiers as the "station" coordinate: the identifiers still name
    # the stations, not S000.
    times = hourly("2024-01-01", 2)
    if layout == "record":
        ds = record_dataset(["A", "B"], [45.0, 46.0], [7.0, 8.0], times, [1.0, 2.0],
                            id_name="station")
    else:
        ds = station_dataset(["A", "B"], [45.0, 46.0], [7.0, 8.0], times)
        if layout == "positions as data variables":
            ds = ds.reset_coords(["latitude", "longitude"]).set_coords("station")
    assert [r["site_id"] for r in coords([ds])] == ["A", "B"]


def test_an_identifier_that_does_not_run_along_the_positions_is_not_taken():
    ds = record_dataset(["A", "B"], [45.0, 46.0], [7.0, 8.0], hourly("2024-01-01", 2),
                        [1.0, 2.0]).drop_vars("site_id")
    ds["station"] = ("other", ["X"])
    assert [r["site_id"] for r in coords([ds])] == ["S000", "S001"]
