"""Station metadata of CSV and NetCDF observation files, and their merge
into one row per station."""

import logging

import netCDF4
import numpy as np
import pandas as pd
import pytest

from site_archives import (console, messages, station_frame, tool, write_csv,  # noqa: F401
                           write_station_nc)

COLUMNS = ["site_id", "site_name", "latitude", "longitude", "altitude"]


def rows_of(table):
    return [tuple(None if isinstance(v, float) and np.isnan(v) else v for v in row)
            for row in table.itertuples(index=False)]


def test_csv_time_series_gives_each_station_once_with_its_first_row(tmp_path):
    path = write_csv(tmp_path / "o3.csv", ["time", "SITE_ID", "SITE_NAME", "LATITUDE",
                                           "LONGITUDE", "ELEVATION", "o3"], [
        ["2019-01-01", "ST1", "Hill", 47.5, 8.25, 500, 30],
        ["2019-01-01", "ST2", "Vale", 46.0, 7.0, 300, 31],
        ["2019-01-02", "ST1", "Hill moved", 47.6, 8.3, 510, 32],
        ["2019-01-02", "ST3", "Lake", 45.0, 6.0, 200, 33],
    ])
    table = tool.extract_sites_from_csv(str(path))
    assert list(table.columns) == COLUMNS
    assert rows_of(table) == [("ST1", "Hill", 47.5, 8.25, 500.0), ("ST2", "Vale", 46.0, 7.0, 300.0),
                              ("ST3", "Lake", 45.0, 6.0, 200.0)]
    assert list(table.index) == [0, 1, 3]
    assert table.latitude.dtype == np.float64


def test_csv_identifiers_and_names_are_text_as_written(tmp_path, console):
    path = write_csv(tmp_path / "sites.csv", ["SITE_NUM", "site_name", "lat", "lon"], [
        ["101", "", 40.0, -100.0],
        ["007", "NA", 41.0, -101.0],
        ["", "no id", 42.0, -102.0],
        ["102", "Ridge", "", ""],
    ])
    table = tool.extract_sites_from_csv(str(path))
    assert rows_of(table) == [("101", "101", 40.0, -100.0, None), ("007", "NA", 41.0, -101.0, None),
                              ("102", "Ridge", None, None, None)]
    assert messages(console, logging.WARNING) == []


def test_csv_cells_that_are_not_numbers_become_missing_with_one_warning(tmp_path, console):
    path = write_csv(tmp_path / "bad.csv", ["SITE_ID", "LATITUDE", "LONGITUDE", "ALTITUDE"], [
        ["A", "47.5", "8.0", "n/a"],
        ["B", "north", "7.0", "300"],
        ["C", " 45.25 ", "east", "1e2"],
    ])
    table = tool.extract_sites_from_csv(str(path))
    assert rows_of(table) == [("A", "A", 47.5, 8.0, None), ("B", "B", None, 7.0, 300.0),
                              ("C", "C", 45.25, None, 100.0)]
    assert [r.levelno for r in console.records] == [logging.WARNING]
    assert "bad.csv" in console.records[0].getMessage()
    assert table.latitude.dtype == np.float64


@pytest.mark.parametrize("header, row, field, expected", [
    (["SITE_ID", "site_id", "lat"], ["x1", "x2", "1"], "site_id", "x1"),
    (["site_id", "LATITUDE", "LAT"], ["s", "1", "2"], "latitude", 1.0),
    (["site_id", "ELEVATION", "altitude"], ["s", "1", "2"], "altitude", 1.0),
    (["site_id", "SITE_NAME", "site_name"], ["s", "n1", "n2"], "site_name", "n1"),
])
def test_csv_aliases_are_tried_in_order(tmp_path, header, row, field, expected):
    path = write_csv(tmp_path / "a.csv", header, [row])
    assert list(tool.extract_sites_from_csv(str(path))[field]) == [expected]


@pytest.mark.parametrize("name, content, message", [
    ("no_alias.csv", " SITE_ID,Site_Id,lat\n1,2,3\n", "  No station ID column found in no_alias.csv"),
    ("missing.csv", None, "  Error extracting from CSV missing.csv: "),
    ("latin.csv", "SITE_ID\n\xe9\n".encode("latin-1"), "  Error extracting from CSV latin.csv: "),
])
def test_csv_files_that_cannot_be_used_give_the_empty_table(tmp_path, caplog, name, content,
                                                            message):
    caplog.set_level(logging.DEBUG)
    path = tmp_path / name
    if isinstance(content, str):
        path.write_text(content)
    elif content is not None:
        path.write_bytes(content)
    table = tool.extract_sites_from_csv(str(path))
    assert table.shape == (0, 0)
    (record,) = caplog.records
    assert record.levelno == logging.DEBUG and record.getMessage().startswith(message)


def test_csv_path_given_to_the_netcdf_reader(tmp_path):
    path = write_csv(tmp_path / "UPPER.CSV", ["site_id", "lat", "lon"], [["Q1", 1.5, 2.5]])
    assert rows_of(tool.extract_sites_from_netcdf(str(path))) == [("Q1", "Q1", 1.5, 2.5, None)]


def test_netcdf_stations_in_stored_order(tmp_path):
    path = write_station_nc(tmp_path / "s.nc", ["AB01", "Cé2", "AB01"], lat=[1.0, -999.0, 3.0],
                            lon=[10.0, 20.0, 30.0], alt=[5.0, 6.0, 7.0],
                            names=["Hill", "Vale", "Hill"], id_kind="char", lat_fill=-999.0)
    table = tool.extract_sites_from_netcdf(str(path))
    assert list(table.columns) == COLUMNS
    assert rows_of(table) == [("AB01", "Hill", 1.0, 10.0, 5.0), ("Cé2", "Vale", None, 20.0, 6.0),
                              ("AB01", "Hill", 3.0, 30.0, 7.0)]
    assert list(table.index) == [0, 1, 2]


@pytest.mark.parametrize("ids, kind, expected", [
    ([12, 13], "int", ["12", "13"]),
    (["S1", "S2"], "str", ["S1", "S2"]),
])
def test_netcdf_identifier_kinds_and_missing_names(tmp_path, ids, kind, expected):
    path = write_station_nc(tmp_path / "s.nc", ids, lat=[1.0, 2.0], id_kind=kind,
                            id_name="site_id")
    table = tool.extract_sites_from_netcdf(str(path))
    assert list(table.site_id) == expected == list(table.site_name)
    assert table.longitude.isna().all() and table.altitude.isna().all()


def test_netcdf_identifier_variable_priority(tmp_path):
    path = tmp_path / "both.nc"
    with netCDF4.Dataset(path, "w") as ds:
        ds.createDimension("n", 1)
        ds.createVariable("station_id", str, ("n",))[0] = "second"
        ds.createVariable("station", str, ("n",))[0] = "first"
    assert list(tool.extract_sites_from_netcdf(str(path)).site_id) == ["first"]


def write_two_dimensional_lat(path):
    with netCDF4.Dataset(path, "w") as ds:
        ds.createDimension("station", 2)
        ds.createDimension("time", 3)
        ds.createVariable("station", "i4", ("station",))[:] = [1, 2]
        ds.createVariable("lat", "f8", ("station", "time"))[:] = np.ones((2, 3))


def write_invalid_utf8(path):
    with netCDF4.Dataset(path, "w") as ds:
        ds.createDimension("station", 1)
        ds.createDimension("strlen", 2)
        ds.createVariable("station", "S1", ("station", "strlen"))[:] = np.array([[b"\xff", b"A"]])


def write_without_id(path):
    with netCDF4.Dataset(path, "w") as ds:
        ds.createDimension("station", 1)
        ds.createVariable("lat", "f8", ("station",))[:] = [1.0]


@pytest.mark.parametrize("write, message", [
    (write_two_dimensional_lat, "  Error reading bad.nc: "),
    (write_invalid_utf8, "  Error reading bad.nc: "),
    (write_without_id, "  No station ID variable found in bad.nc"),
    (lambda path: path.write_text("not netcdf"), "  Error reading bad.nc: "),
])
def test_netcdf_files_that_cannot_be_used_give_the_empty_table(tmp_path, caplog, write, message):
    caplog.set_level(logging.DEBUG)
    path = tmp_path / "bad.nc"
    write(path)
    table = tool.extract_sites_from_netcdf(str(path))
    assert table.shape == (0, 0)
    assert [r.levelno for r in caplog.records] == [logging.DEBUG]
    assert caplog.records[0].getMessage().startswith(message)


@pytest.mark.parametrize("call", [
    lambda: tool.extract_sites_from_csv(None),
    lambda: tool.extract_sites_from_netcdf(b"x.nc"),
    lambda: tool.merge_station_metadata(()),
])
def test_arguments_of_the_wrong_kind(call):
    with pytest.raises(TypeError):
        call()


def test_merge_keeps_the_southernmost_row_of_each_station():
    first = station_frame([("S", "north", 50.0, 1.0, 10.0), ("T", "no lat", np.nan, 1.0, 1.0),
                           ("U", "west", 10.0, 5.0, 0.0), ("V", "early", 5.0, 5.0, 1.0)],
                          index=[4, 5, 6, 7])
    second = station_frame([("S", "south", 40.0, 9.0, 20.0), ("T", "with lat", 60.0, 2.0, 2.0),
                            ("U", "east", 10.0, 4.0, 0.0), ("V", "late", 5.0, 5.0, 2.0)])
    merged = tool.merge_station_metadata([first, second])
    assert rows_of(merged) == [("S", "south", 40.0, 9.0, 20.0), ("T", "with lat", 60.0, 2.0, 2.0),
                               ("U", "east", 10.0, 4.0, 0.0), ("V", "early", 5.0, 5.0, 1.0)]
    assert list(first.site_name) == ["north", "no lat", "west", "early"]


def test_merge_orders_identifiers_by_code_point_from_csv_and_netcdf(tmp_path):
    csv = write_csv(tmp_path / "a.csv", ["SITE_ID", "LATITUDE", "LONGITUDE"],
                    [["9", 1, 1], ["a1", 2, 2], ["10", 3, 3]])
    nc = write_station_nc(tmp_path / "b.nc", ["A1", "9"], lat=[4.0, 0.5], lon=[4.0, 5.0])
    tables = [tool.extract_sites_from_csv(str(csv)), tool.extract_sites_from_netcdf(str(nc))]
    merged = tool.merge_station_metadata(tables)
    assert list(merged.site_id) == ["10", "9", "A1", "a1"]
    assert list(merged.index) == [0, 1, 2, 3]
    assert merged.set_index("site_id").loc["9", "longitude"] == 5.0


def test_merge_matches_pandas_on_many_tables():
    rng = np.random.default_rng(3)
    tables = []
    for k in range(40):
        ids = rng.integers(0, 120, 30).astype(str)
        lat = np.where(rng.random(30) < 0.2, np.nan, rng.integers(-3, 3, 30).astype(float))
        lon = np.where(rng.random(30) < 0.2, np.nan, rng.integers(-3, 3, 30).astype(float))
        tables.append(station_frame(list(zip(ids, [f"t{k}r{i}" for i in range(30)], lat, lon,
                                             rng.random(30)))))
    merged = tool.merge_station_metadata(tables)
    plain = (pd.concat(tables, ignore_index=True)
             .sort_values(["latitude", "longitude"], kind="mergesort", na_position="last")
             .drop_duplicates("site_id").sort_values("site_id").reset_index(drop=True))
    pd.testing.assert_frame_equal(merged, plain)


def test_merge_of_no_table():
    merged = tool.merge_station_metadata([])
    assert list(merged.columns) == COLUMNS and len(merged) == 0
