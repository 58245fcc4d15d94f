"""Decoding one observation file: CSV tables with their network's time
column and the date window, NetCDF station files with their own time
decoding and the region test. Driven through load_observations on trees
holding the one file."""

import logging
from datetime import datetime

import netCDF4
import numpy as np
import pandas as pd
import pytest

from obs_archive import (version_dir, write_amon_csv, write_castnet_csv, write_nndmn_csv,
                         write_station_nc)
from plixa.py import obs_reader

JAN1 = datetime(2020, 1, 1)
JAN31 = datetime(2020, 1, 31)


def only_dataset(base, obs_type, start=JAN1, end=JAN31, **kwargs):
    datasets = obs_reader.load_observations(base, start, end, obs_type, "latest", **kwargs)
    assert len(datasets) <= 1
    return next(iter(datasets.values()), None)


def network_folder(base, obs_type):
    lower = obs_type.lower()
    parts = lower.split("_", 1) if "_" in lower else [lower]
    return version_dir(base, *parts, "latest", "202001")


def warnings_of(caplog):
    return [r.message for r in caplog.records if r.levelno == logging.WARNING]


# ---------------------------------------------------------------- tables

@pytest.mark.parametrize("obs_type", ["castnet", "CASTNET", "Castnet"])
def test_castnet_tables_get_their_coordinates_and_time_units_in_any_case(tmp_path, obs_type):
    write_castnet_csv(network_folder(tmp_path, obs_type) / "castnet_202001.csv",
                      ["2020-01-07 09:00", "2020-01-14 09:00"], lon=-105.5)
    ds = only_dataset(tmp_path, obs_type)
    assert ds["time"].values.tolist() == pd.to_datetime(
        ["2020-01-07 09:00", "2020-01-14 09:00"]).values.tolist()
    assert set(ds.coords) == {"time", "LATITUDE", "LONGITUDE"}
    assert ds["LONGITUDE"].values.tolist() == [254.5, 254.5]
    assert ds["time"].attrs == {"units": "days since 1980-01-01 00:00:00", "calendar": "standard"}
    metadata = ds.attrs["metadata"]
    assert list(metadata) == ["units", "coords", "variables"]
    assert metadata["units"] == {"time": "days since 1980-01-01 00:00:00"}
    assert metadata["coords"]["time"] == "DATEON" and metadata["variables"] == {}
    assert ds["SO2_CONC"].values.tolist() == [1.0, 2.0]


@pytest.mark.parametrize("obs_type", ["AMoN", "amon", "AMON"])
def test_amon_tables_parse_start_dates_in_any_case(tmp_path, obs_type):
    write_amon_csv(network_folder(tmp_path, obs_type) / "amon_202001.csv",
                   ["2020-01-07 09:30"])
    ds = only_dataset(tmp_path, obs_type)
    assert ds["time"].values.tolist() == [pd.Timestamp("2020-01-07 09:30").value]
    assert set(ds.coords) == {"time", "LATITUDE", "LONGITUDE"}
    assert ds["time"].attrs["units"] == "days since 1980-01-01 00:00:00"


@pytest.mark.parametrize("obs_type", ["amon_weekly", "castnet_amon"])
def test_types_containing_amon_take_the_amon_time_rule(tmp_path, obs_type):
    write_amon_csv(network_folder(tmp_path, obs_type) / "amon_202001.csv",
                   ["2020-01-07 09:30"])
    ds = only_dataset(tmp_path, obs_type)
    assert ds["time"].values.tolist() == [pd.Timestamp("2020-01-07 09:30").value]


def test_nndmn_tables_parse_their_date_column(tmp_path):
    write_nndmn_csv(network_folder(tmp_path, "NNDMN") / "nndmn_202001.csv",
                    ["2020-01-05", "2020-01-06"])
    ds = only_dataset(tmp_path, "NNDMN")
    expected = pd.to_datetime(["2020-01-05", "2020-01-06"])
    assert ds["time"].values.tolist() == expected.values.tolist()
    assert ds["Con_NH3"].values.tolist() == [0.0, 1.0]


def test_other_networks_take_the_mapping_time_column(tmp_path):
    folder = network_folder(tmp_path, "ebas")
    pd.DataFrame({"time": ["2020-01-03 00:00", "bad"], "latitude": [50.0, 50.0],
                  "longitude": [-3.0, -3.0], "O3": [1.0, 2.0]}).to_csv(
        folder / "ebas_202001.CSV", index=False)
    ds = only_dataset(tmp_path, "ebas")
    assert ds["time"].values.tolist() == [pd.Timestamp("2020-01-03").value]
    assert set(ds.coords) == {"time", "latitude", "longitude"}
    assert ds["longitude"].values.tolist() == [357.0]


@pytest.mark.parametrize("end, kept", [
    (datetime(2020, 1, 31), ["2020-01-01 00:00:00", "2020-01-31 12:00:00", "2020-01-31 12:00:01",
                             "2020-01-31 23:59:59", "2020-01-31 23:59:59.500000"]),
    (datetime(2020, 1, 31, 12), ["2020-01-01 00:00:00", "2020-01-31 12:00:00"]),
])
def test_date_window_ends_at_the_requested_end(tmp_path, end, kept):
    times = ["2019-12-31 23:59:59", "2020-01-01 00:00:00", "2020-01-31 12:00:00",
             "2020-01-31 12:00:01", "2020-01-31 23:59:59", "2020-01-31 23:59:59.5",
             "2020-02-01 00:00:00"]
    pd.DataFrame({"time": times, "v": range(len(times))}).to_csv(
        network_folder(tmp_path, "ebas") / "a_202001.csv", index=False)
    ds = only_dataset(tmp_path, "ebas", end=end)
    assert [str(t) for t in pd.DatetimeIndex(ds["time"].values)] == kept


def test_unparsable_times_drop_out_of_the_window(tmp_path):
    write_castnet_csv(network_folder(tmp_path, "castnet") / "c_202001.csv",
                      ["2020-01-07", "2020-01-14"])
    path = network_folder(tmp_path, "castnet") / "c_202001.csv"
    table = pd.read_csv(path)
    table.loc[1, "DATEON"] = "2020-01-14 00:00"  # not month/day/year
    table.to_csv(path, index=False)
    ds = only_dataset(tmp_path, "castnet")
    assert ds.sizes["time"] == 1


def test_a_table_outside_the_period_or_without_its_time_column_yields_nothing(tmp_path, caplog):
    folder = network_folder(tmp_path, "castnet")
    write_castnet_csv(folder / "c_202001.csv", ["2020-03-07"])
    with caplog.at_level(logging.DEBUG):
        assert only_dataset(tmp_path, "castnet", debug=True) is None
    assert "Skipping c_202001.csv: no data in selected date range." in caplog.messages

    write_amon_csv(folder / "c_202001.csv", ["2020-01-07 09:00"])
    assert only_dataset(tmp_path, "castnet") is None
    assert warnings_of(caplog)[-1] == f"Failed to load {folder / 'c_202001.csv'}: 'DATEON'"


@pytest.mark.parametrize("debug", [False, True])
def test_unsupported_files_are_skipped_with_a_warning_in_debug(tmp_path, caplog, debug):
    path = network_folder(tmp_path, "ebas") / "notes_202001.txt"
    path.write_text("nothing\n")
    assert only_dataset(tmp_path, "ebas", debug=debug) is None
    assert warnings_of(caplog) == ([f"Unsupported file format: {path}"] if debug else [])


# ---------------------------------------------------------------- NetCDF

@pytest.mark.parametrize("suffix", [".nc", ".netcdf"])
def test_station_times_decode_through_the_calendar(tmp_path, suffix):
    write_station_nc(network_folder(tmp_path, "ebas") / f"o3_site{suffix}", [50.0], [8.0],
                     [0.0, 1.0, 58.5, 1.75 / 86400], units="days since 2020-02-28",
                     calendar="noleap")
    ds = only_dataset(tmp_path, "ebas", start=datetime(2020, 2, 1), end=datetime(2020, 2, 29))
    assert ds.attrs["_time_decoded"] is True
    # No 29 February in this calendar; fractions of a second are dropped.
    assert [str(t) for t in ds.attrs["_decoded_time_values"]] == [
        "2020-02-28 00:00:00", "2020-03-01 00:00:00", "2020-04-27 12:00:00",
        "2020-02-28 00:00:01"]
    assert ds["time"].values.tolist() == [0.0, 1.0, 58.5, 1.75 / 86400]


def test_days_the_standard_calendar_lacks_are_left_out_with_one_warning(tmp_path, caplog):
    write_station_nc(network_folder(tmp_path, "ebas") / "o3_202001.nc", [50.0], [8.0],
                     [57.0, 59.0, 60.0], units="days since 2020-01-01", calendar="360_day")
    ds = only_dataset(tmp_path, "ebas")
    # 28 February, 30 February (no time stamp: NaT, so no series takes it),
    # 1 March.
    assert [str(t) for t in ds.attrs["_decoded_time_values"]] == [
        "2020-02-28 00:00:00", "NaT", "2020-03-01 00:00:00"]
    assert warnings_of(caplog) == ["Left out 1 of 3 time steps of o3_202001.nc: their dates "
                                   "(calendar 360_day) are not in the standard calendar"]


@pytest.mark.parametrize("calendar", ["standard", "julian"])  # julian: through netCDF4
def test_fill_values_of_stored_times_decode_as_missing(tmp_path, calendar):
    path = network_folder(tmp_path, "ebas") / "o3_202001.nc"
    path.parent.mkdir(parents=True, exist_ok=True)
    with netCDF4.Dataset(path, "w") as nc:
        nc.createDimension("station", 1)
        nc.createDimension("time", 3)
        time = nc.createVariable("time", "i4", ("time",), fill_value=-999)
        time.units, time.calendar = "hours since 2020-01-01", calendar
        time[:] = np.ma.masked_array([6, -999, 18], mask=[False, True, False])
        for name, value in (("latitude", 50.0), ("longitude", 8.0)):
            nc.createVariable(name, "f8", ("station",))[:] = [value]
        nc.createVariable("O3", "f4", ("station", "time"))[:] = [[1.0, 2.0, 3.0]]
    ds = only_dataset(tmp_path, "ebas")
    assert ds.attrs["_time_decoded"] is True
    assert [str(t) for t in ds.attrs["_decoded_time_values"]] == [
        "2020-01-01 06:00:00", "NaT", "2020-01-01 18:00:00"]


@pytest.mark.parametrize("units, message", [
    ("days", "Time units 'days' without 'since', will use decode_obs_time() fallback"),
    (None, "No time units in o3_202001.nc, will use decode_obs_time() fallback"),
])
def test_times_without_since_units_are_left_to_the_consumers(tmp_path, caplog, units, message):
    write_station_nc(network_folder(tmp_path, "ebas") / "o3_202001.nc", [50.0], [8.0], [1, 2],
                     units=units)
    with caplog.at_level(logging.DEBUG):
        ds = only_dataset(tmp_path, "ebas", debug=True)
    assert ds.attrs["_time_decoded"] is False
    assert "_decoded_time_values" not in ds.attrs
    assert message in caplog.messages


def test_a_file_without_time_gets_neither_attribute(tmp_path):
    write_station_nc(network_folder(tmp_path, "ebas") / "o3_202001.nc", [50.0], [8.0], None)
    ds = only_dataset(tmp_path, "ebas")
    assert "_time_decoded" not in ds.attrs and "_decoded_time_values" not in ds.attrs


@pytest.mark.parametrize("times, accepted", [([3.0, 3.0, 3.0], False), ([3.0], True)])
def test_times_that_all_decode_to_one_instant_reject_the_file(tmp_path, caplog, times, accepted):
    write_station_nc(network_folder(tmp_path, "ebas") / "o3_202001.nc", [50.0], [8.0], times)
    assert (only_dataset(tmp_path, "ebas") is not None) == accepted
    if not accepted:
        assert [r.message for r in caplog.records if r.levelno == logging.ERROR] == [
            "Time decoding failed for o3_202001.nc: all times are identical (2020-01-04 00:00:00)."]


@pytest.mark.parametrize("bounds, longitudes, inside", [
    ((35, 70, 350, 40), [355.0], True),
    ((35, 70, 350, 40), [10.0], True),
    ((35, 70, 350, 40), [-5.0], True),
    ((35, 70, 350, 40), [100.0], False),
    ((35, 70, -10, 40), [-5.0], True),
    ((35, 70, -10, 40), [100.0], False),
    ((35, 70, -10, 40), [40.0], True),          # on the bound
    ((35, 70, 10, 40), [100.0, 20.0], True),    # one station inside is enough
    ((35, 70, 10, 40), [np.nan], False),
    ((-80, 89, 0, 359), [359.5], False),        # latitude span 169: not global
    ((40, 60, -180, 180), [100.0], True),       # full circle after the shift
    ((40, 60, 0, 360), [-100.0], True),
    ((40, 60, -10, 350), [100.0], True),        # equal bounds after the shift
    ((60, 70, -180, 180), [100.0], False),      # the latitude still counts
])
def test_region_test_over_stations(tmp_path, bounds, longitudes, inside):
    write_station_nc(network_folder(tmp_path, "ebas") / "o3_202001.nc",
                     [50.0] * len(longitudes), longitudes, [1, 2])
    ds = only_dataset(tmp_path, "ebas", region_bounds=bounds)
    assert (ds is not None) == inside


def test_a_global_box_reads_no_coordinates(tmp_path, caplog):
    write_station_nc(network_folder(tmp_path, "ebas") / "o3_202001.nc", [50.0], [8.0], [1, 2],
                     lat_name="y", lon_name="x")
    assert only_dataset(tmp_path, "ebas", region_bounds=(-90, 90, -180, 180)) is not None


@pytest.mark.parametrize("names", [("lat", "lon"), ("latitude", "longitude")])
def test_station_coordinates_may_be_named_lat_and_lon(tmp_path, names):
    write_station_nc(network_folder(tmp_path, "ebas") / "o3_202001.nc", [50.0], [-5.0], [1, 2],
                     lat_name=names[0], lon_name=names[1])
    ds = only_dataset(tmp_path, "ebas", region_bounds=(35, 70, -10, 40))
    assert ds[names[1]].values.tolist() == [355.0]
    assert only_dataset(tmp_path, "ebas", region_bounds=(35, 70, 10, 40)) is None


def test_station_coordinates_named_by_the_data_type_mapping(tmp_path, monkeypatch):
    asked = []

    def mapping(data_type):
        asked.append(data_type)
        return {"coords": {"lat": "site_lats", "lon": "site_lons"}}

    monkeypatch.setattr(obs_reader, "get_var_catalog", mapping)
    write_station_nc(network_folder(tmp_path, "sites") / "o3_202001.nc", [50.0], [5.0], [1, 2],
                     lat_name="site_lats", lon_name="site_lons")
    assert only_dataset(tmp_path, "sites", region_bounds=(35, 70, -10, 40)) is not None
    assert only_dataset(tmp_path, "sites", region_bounds=(35, 70, 10, 40)) is None
    assert asked == ["sites", "sites"]


def test_a_file_without_station_coordinates(tmp_path, caplog):
    path = network_folder(tmp_path, "ebas") / "o3_202001.nc"
    write_station_nc(path, [50.0], [5.0], [1, 2], lat_name="y", lon_name="x")
    assert only_dataset(tmp_path, "ebas") is not None
    assert warnings_of(caplog) == [
        "No station coordinates (latitude/longitude or lat/lon) in o3_202001.nc; the file is "
        "kept without station positions."]
    assert only_dataset(tmp_path, "ebas", region_bounds=(35, 70, -10, 40)) is None
    assert warnings_of(caplog)[-1] == (
        f"Failed to load {path}: no station coordinates (latitude/longitude or lat/lon) for the "
        "region test")


@pytest.mark.parametrize("bounds, message", [
    ((35, 70, 10), "not enough values to unpack (expected 4, got 3)"),
    ((35, 70, 10, 20, 30), "too many values to unpack (expected 4)"),
    (5, "cannot unpack non-iterable int object"),
])
def test_region_bounds_must_be_four_values(tmp_path, caplog, bounds, message):
    path = network_folder(tmp_path, "ebas") / "o3_202001.nc"
    write_station_nc(path, [50.0], [5.0], [1, 2])
    assert only_dataset(tmp_path, "ebas", region_bounds=bounds) is None
    assert warnings_of(caplog) == [f"Failed to load {path}: {message}"]


def test_tables_get_no_region_test(tmp_path):
    write_castnet_csv(network_folder(tmp_path, "castnet") / "c_202001.csv", ["2020-01-07"],
                      lat=-40.0)
    assert only_dataset(tmp_path, "castnet", region_bounds=(35, 70, -10, 40)) is not None


def test_a_corrupt_netcdf3_file_is_skipped_before_the_library_opens_it(tmp_path):
    from child import run_child

    folder = network_folder(tmp_path, "ebas")
    write_station_nc(folder / "o3_good.nc", [50.0], [8.0], [0.0, 1.0], units="days since 2020-01-02")
    bad = folder / "o3_bad.nc"
    bad.write_bytes(b"CDF\x01" + bytes(4) + b"\x00\x00\x00\x0a\x7f\xff\xff\xf0" + bytes(16))
    script = ("import sys, logging\nfrom datetime import datetime\n"
              "from plixa.py import obs_reader\n"
              "found = obs_reader.load_observations(sys.argv[1], datetime(2020, 1, 1), "
              "datetime(2020, 1, 31), 'ebas', 'latest')\nprint(len(found))\n")
    child = run_child(script, tmp_path)
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines()[-1] == "1"
    assert f"Failed to load {bad}: Corrupt NetCDF file {bad}: more dimensions than the file " \
           "can hold" in child.stderr


@pytest.mark.parametrize("debug", [False, True])
def test_a_file_name_that_is_not_utf8_is_read_like_any_other(tmp_path, debug):
    import os
    folder = network_folder(tmp_path, "castnet")
    write_castnet_csv(folder / (os.fsdecode(b"caf\xe9") + "_202001.csv"),
                      ["2020-01-07 09:00", "2020-01-08 09:00"])
    ds = only_dataset(tmp_path, "castnet", debug=debug)
    assert ds is not None and ds.sizes["time"] == 2
