"""The per-file model loader: the dispatch by extension, the station CSV
table and its region filter, station-based and gridded NetCDF files (level
report, forecast steps, base and valid times), the metadata export and the
cut to the period."""

import json
import logging
from datetime import datetime

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from model_files import experiment_dir, write_gridded_nc, write_station_csv, write_station_nc
from plixa.py import model_reader

KEY = datetime(2018, 1, 1)


def load_file(path, var="O3", **kwargs):
    result = model_reader._load_single_dataset((KEY, str(path)), var, **kwargs)
    if result is None:
        return None
    key, ds = result
    assert key is KEY
    return ds


def warnings_of(caplog):
    return [r.getMessage() for r in caplog.records if r.levelno >= logging.WARNING]


def test_dispatch_by_extension_in_any_case(tmp_path, caplog):
    csv = write_station_csv(tmp_path / "i3bw_20180101-20180101_O3.CSV")
    assert list(load_file(csv).data_vars) == ["SITE", "O3", "LATITUDE", "LONGITUDE"]

    other = tmp_path / "i3bw_20180101-20180101_O3.nc4"
    other.write_bytes(b"")
    assert load_file(other) is None
    assert warnings_of(caplog) == []
    with caplog.at_level(logging.DEBUG):
        assert load_file(other, debug=True) is None
    assert warnings_of(caplog) == [f"Unsupported file format: {other}"]


@pytest.mark.parametrize("argument", [(KEY,), (KEY, "a.nc", "b.nc"), 42])
def test_an_input_that_is_not_a_pair_raises(argument):
    with pytest.raises((TypeError, ValueError)):
        model_reader._load_single_dataset(argument, "O3")


def test_a_file_that_cannot_be_read_is_reported_and_skipped(tmp_path, caplog):
    broken = tmp_path / "i3bw_20180101-20180101_O3.nc"
    broken.write_text("not a NetCDF file")
    assert load_file(broken) is None
    (warning,) = warnings_of(caplog)
    assert warning.startswith(f"Failed to load {broken}: ")


def test_a_corrupt_netcdf3_file_is_skipped_before_the_library_opens_it(tmp_path):
    from child import run_child

    bad = tmp_path / "i3bw_20180101-20180101_O3.nc"
    bad.write_bytes(b"CDF\x02" + bytes(4) + b"\x00\x00\x00\x0a\x00\x00\x00\x01"
                    + b"\x7f\xff\xff\xff" + bytes(16))  # a 2 GB name in a 36-byte file
    script = ("import sys\nfrom datetime import datetime\nfrom plixa.py import model_reader\n"
              "print(model_reader._load_single_dataset((datetime(2018, 1, 1), sys.argv[1]), 'O3'))")
    child = run_child(script, bad)
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines()[-1] == "None"
    assert f"Failed to load {bad}: Corrupt NetCDF file {bad}: a dimension name longer than" \
        in child.stderr


@pytest.mark.parametrize("bounds, kept_lons", [
    (None, [-5.0, 40.0, 45.0]),
    ((-90, 90, -180, 180), [355.0, 40.0, 45.0]),
    ((35, 70, 350, 40), [355.0, 40.0]),
    ((35, 70, -10, 40), [355.0, 40.0]),
    ((50, 50, 40, 45), [40.0, 45.0]),
], ids=["no region", "globe", "across the seam", "negative bounds", "edges included"])
def test_csv_region_filter(tmp_path, bounds, kept_lons):
    csv = write_station_csv(tmp_path / "m_20180101-20180101_O3.csv")
    ds = load_file(csv, region_bounds=bounds)
    assert ds["LONGITUDE"].values.tolist() == kept_lons
    assert list(ds.dims) == ["DATEON"]


def test_csv_without_positions_or_without_stations_in_the_region(tmp_path, caplog):
    no_positions = write_station_csv(tmp_path / "a_20180101-20180101_O3.csv",
                                     with_position=False)
    assert load_file(no_positions, region_bounds=(0, 1, 0, 1)).sizes["DATEON"] == 3

    outside = write_station_csv(tmp_path / "b_20180101-20180101_O3.csv")
    assert load_file(outside, region_bounds=(0, 10, 100, 110)) is None
    assert caplog.messages == []
    with caplog.at_level(logging.DEBUG):
        assert load_file(outside, region_bounds=(0, 10, 100, 110), debug=True) is None
    assert "Skipping b_20180101-20180101_O3.csv: no stations in selected region." in \
        caplog.messages

    short_box = write_station_csv(tmp_path / "c_20180101-20180101_O3.csv")
    assert load_file(short_box, region_bounds=(0, 10, 100)) is None
    assert warnings_of(caplog)[-1].startswith(f"Failed to load {short_box}: ")


def test_csv_rows_keep_their_order_and_repeated_times(tmp_path):
    times = ["2018-01-01 06:00", "2018-01-01 00:00", "2018-01-01 06:00"]
    csv = write_station_csv(tmp_path / "m_20180101-20180101_O3.csv", times=times)
    ds = load_file(csv)
    assert list(ds.indexes["DATEON"]) == list(pd.to_datetime(times))


@pytest.mark.parametrize("name, levels, line", [
    ("plev", [100000, 85000, 50000], "  Using level index 0 (pressure: 100000.0) for surface"),
    ("plev", [1000, 850, 500], "  Using level index 0 (pressure: 1000.0) for surface"),
    ("isobaricInhPa", [500, 850, 1000], "  Using level index 2 (pressure: 1000.0) for surface"),
    ("level", list(range(1, 61)), "  Using level index -1 (level: 60.0) for surface"),
    ("level", list(range(1, 138)), "  Using level index 136 (level: 137.0) for surface"),
    ("hybrid", [1, 2, 3], "  Using last level 3.0 for surface"),
])
def test_gridded_level_report_keeps_every_level(tmp_path, caplog, name, levels, line):
    nc = write_gridded_nc(tmp_path / "m_20180101-20180103_O3.nc", levels=levels,
                          level_name=name)
    with caplog.at_level(logging.DEBUG):
        ds = load_file(nc, debug=True)
    assert f"Pressure/level data detected. Dimension: {name}" in caplog.messages
    assert line in caplog.messages
    assert ds.sizes[name] == len(levels)


def test_gridded_file_without_variables_gives_none(tmp_path, caplog):
    import xarray as xr

    empty = tmp_path / "m_20180101-20180101_O3.nc"
    xr.Dataset(coords={"lat": [1.0, 2.0]}).to_netcdf(empty)
    assert load_file(empty) is None
    assert [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR] == [
        f"No data variables found in {empty}"]


H = np.timedelta64(1, "h")


@pytest.mark.parametrize("steps, units, hours, warned", [
    ([0, 24, 72], None, [0, 24, 72], "hours"),
    ([0, 3600, 7200], None, [0, 1, 2], "seconds"),
    ([0, 10800, 21600], None, [0, 10800, 21600], "hours"),
    ([0, 3, 6], "hours", [0, 3, 6], None),
    ([0, 1, 2], " Days ", [0, 24, 48], None),
    ([0, 6], "hours since start", [0, 6], None),
    ([0, 90], "minutes", [0, 1.5], None),
], ids=["small numbers", "seconds by size", "undetermined", "hours", "days", "hours since",
        "minutes"])
def test_forecast_steps_become_the_time_axis_of_valid_times(tmp_path, caplog, steps, units,
                                                           hours, warned):
    nc = write_gridded_nc(tmp_path / "m_20180101-20180101_O3.nc", steps=steps,
                          step_units=units, times=["2018-01-01 00:00"])
    ds = load_file(nc)
    assert list(ds["O3"].dims) == ["time", "lat", "lon"]
    base = pd.Timestamp("2018-01-01")
    assert list(ds.indexes["time"]) == [base + pd.Timedelta(hours=h) for h in hours]
    if warned is None:
        assert warnings_of(caplog) == []
    else:
        assert warnings_of(caplog) == [
            f"Forecast steps 'step' of m_20180101-20180101_O3.nc carry no unit: taken as "
            f"{warned} from the size of the values"]


def test_undetermined_step_units_are_reported_in_debug_lines(tmp_path, caplog):
    nc = write_gridded_nc(tmp_path / "m_20180101-20180101_O3.nc", steps=[0, 10800, 21600],
                          step_units=None, times=["2018-01-01 00:00"])
    with caplog.at_level(logging.DEBUG):
        load_file(nc, debug=True)
    assert "  WARNING: Could not determine step units, assuming hours" in caplog.messages
    assert "Found forecast step dimension: step" in caplog.messages


@pytest.mark.parametrize("times, valid, base_line", [
    (["2018-01-01 06:00", "2018-01-01 12:00"], ["06:00", "12:00"],
     "  Calculated base_time: 2018-01-01 00:00:00"),
    # Times that already are valid times: one base (01:00), kept as they are.
    (["2018-01-01 07:00", "2018-01-01 13:00"], ["07:00", "13:00"],
     "  Calculated base_time: 2018-01-01 01:00:00"),
    # No common base; 07:00 - 6 h is no synoptic hour: the first time is the base.
    (["2018-01-01 07:00", "2018-01-01 08:00"], ["13:00", "19:00"],
     "  Using first time as base_time: 2018-01-01 07:00:00"),
    # 12:00 - 6 h is a synoptic hour.
    (["2018-01-01 12:00", "2018-01-01 12:30"], ["12:00", "18:00"],
     "  Calculated base_time: 2018-01-01 06:00:00"),
])
def test_base_time_of_a_time_axis_along_the_steps(tmp_path, caplog, times, valid, base_line):
    nc = write_gridded_nc(tmp_path / "m_20180101-20180101_O3.nc", steps=[6, 12],
                          times=times, time_along_step=True)
    with caplog.at_level(logging.DEBUG):
        ds = load_file(nc, debug=True)
    assert base_line in caplog.messages
    assert ds["time"].dt.strftime("%H:%M").values.tolist() == valid
    assert ds["step"].values.tolist() is not None and "time" in ds.dims and ds.sizes["time"] == 2


def test_a_base_time_coordinate_decides(tmp_path):
    import xarray as xr

    nc = write_gridded_nc(tmp_path / "a_20180101-20180101_O3.nc", steps=[0, 6],
                          times=["2018-01-01 07:00", "2018-01-01 13:00"], time_along_step=True)
    with xr.open_dataset(nc) as source:
        ds = source.assign_coords(base_time=np.datetime64("2018-01-01T18:00")).load()
    with_base = tmp_path / "b_20180101-20180101_O3.nc"
    ds.to_netcdf(with_base)
    assert load_file(with_base)["time"].dt.strftime("%d %H").values.tolist() == ["01 18",
                                                                                  "02 00"]


def test_a_step_coordinate_that_is_no_dimension_leaves_the_times(tmp_path):
    import xarray as xr

    nc = tmp_path / "m_20180101-20180101_O3.nc"
    times = pd.date_range("2018-01-01", periods=2, freq="6H")
    xr.Dataset({"O3": (("time", "lat"), np.ones((2, 1)))},
               coords={"time": times, "lat": [1.0], "step": 6}).to_netcdf(nc)
    assert list(load_file(nc).indexes["time"]) == list(times)


def test_several_base_times_beside_a_step_axis_are_refused_clearly(tmp_path, caplog):
    import xarray as xr

    nc = tmp_path / "m_20180101-20180101_O3.nc"
    xr.Dataset({"O3": (("time", "step", "lat"), np.ones((2, 3, 1)))},
               coords={"time": pd.date_range("2018-01-01", periods=2), "step": [0, 3, 6],
                       "lat": [1.0]}).to_netcdf(nc)
    assert load_file(nc) is None
    (warning,) = warnings_of(caplog)[-1:]
    assert "holds 2 base times beside its forecast steps 'step'" in warning


@pytest.mark.parametrize("end, last", [
    (datetime(2018, 1, 31), "2018-01-31 23:00"),
    (datetime(2018, 1, 31, 12), "2018-01-31 12:00"),
])
def test_the_cut_to_the_period(tmp_path, caplog, end, last):
    times = pd.date_range("2018-01-30", "2018-02-01 06:00", freq="H")
    nc = write_gridded_nc(tmp_path / "m_20180101-20180131_O3.nc", times=times)
    with caplog.at_level(logging.DEBUG):
        ds = load_file(nc, start_date=datetime(2018, 1, 31), end_date=end, debug=True)
    kept = ds["time"].dt.strftime("%Y-%m-%d %H:%M").values
    assert kept[0] == "2018-01-31 00:00" and kept[-1] == last
    assert any(m.startswith(f"  Filtered time: {len(times)} \u2192 {len(kept)} timesteps")
               for m in caplog.messages)


@pytest.mark.parametrize("dtype, encoding", [
    ("float32", {"zlib": True, "shuffle": True, "chunksizes": (7, 11, 13), "_FillValue": None}),
    ("float64", {"zlib": True, "shuffle": False, "chunksizes": (5, 40, 60), "_FillValue": None}),
    ("int16", {"zlib": True, "shuffle": True, "chunksizes": (9, 4, 60), "_FillValue": None}),
    ("float32", {"zlib": True, "chunksizes": (7, 11, 13), "_FillValue": -1.0}),  # decoded
    ("float32", {"contiguous": True, "_FillValue": None}),
], ids=["shuffled", "deflated", "integers", "fill-value", "contiguous"])
def test_compressed_fields_read_as_stored_whatever_their_chunks(tmp_path, dtype, encoding):
    # Large enough to be read chunk by chunk; the period starts and ends
    # inside chunks of the time axis.
    times = pd.date_range("2018-01-01", periods=128, freq="6H")
    rng = np.random.default_rng(5)
    values = (rng.random((times.size, 40, 60)) * 1000).astype(dtype)
    values[3, 4, 5] = -1
    grid = xr.Dataset({"O3": (("time", "lat", "lon"), values)},
                      coords={"time": times, "lat": np.linspace(35, 70, 40),
                              "lon": np.arange(60.0)})
    path = tmp_path / "m_20180101-20180131_O3.nc"
    grid.to_netcdf(path, encoding={"O3": encoding})
    start, end = datetime(2018, 1, 2, 6), datetime(2018, 1, 28)

    ds = load_file(path, start_date=start, end_date=end)

    with xr.open_dataset(path) as plain:
        expected = plain.sel(time=slice(start, datetime(2018, 1, 28, 23, 59))).load()
    np.testing.assert_array_equal(ds["O3"].values, expected["O3"].values)
    assert ds["O3"].dtype == expected["O3"].dtype
    assert ds["time"].values.tolist() == expected["time"].values.tolist()


def test_a_cut_that_leaves_nothing_is_a_warning(tmp_path, caplog):
    nc = write_gridded_nc(tmp_path / "m_20180101-20180103_O3.nc")
    assert load_file(nc, start_date=datetime(2019, 1, 1), end_date=datetime(2019, 1, 2)) is None
    assert warnings_of(caplog) == [
        "  Skipping m_20180101-20180103_O3.nc: no data in requested time range"]
    assert load_file(nc, start_date=None, end_date=datetime(2019, 1, 2)).sizes["time"] == 3


def _on_calendar(path, calendar, units, steps, **write):
    """A gridded file whose time axis counts ``steps`` in ``units`` on
    ``calendar``."""
    import netCDF4

    write_gridded_nc(path, times=pd.date_range("2018-01-01", periods=len(steps), freq="H"),
                     **write)
    with netCDF4.Dataset(path, "a") as data:
        time = data["time"]
        time.units, time.calendar = units, calendar
        time[:] = np.asarray(steps)
    return path


@pytest.mark.parametrize("calendar, units, steps, kept", [
    # Steps the standard calendar has keep their date-times (and values);
    # 29 February of a common year and 30 February are left out.
    ("noleap", "days since 2023-02-27", [0, 1, 2],
     {0: "2023-02-27 00:00", 1: "2023-02-28 00:00", 2: "2023-03-01 00:00"}),
    ("365_day", "hours since 2024-02-28 12:00", [0, 12, 24],
     {0: "2024-02-28 12:00", 1: "2024-03-01 00:00", 2: "2024-03-01 12:00"}),
    ("all_leap", "days since 2023-02-28", [0, 1, 2], {0: "2023-02-28 00:00", 2: "2023-03-01 00:00"}),
    ("366_day", "days since 2024-02-28", [0, 1, 2],
     {0: "2024-02-28 00:00", 1: "2024-02-29 00:00", 2: "2024-03-01 00:00"}),
    ("360_day", "days since 2023-02-28", [0, 1, 2, 3],
     {0: "2023-02-28 00:00", 3: "2023-03-01 00:00"}),
])
def test_time_axes_of_other_calendars_load_as_standard_dates(tmp_path, caplog, calendar, units,
                                                              steps, kept):
    nc = _on_calendar(tmp_path / "m_20230101-20241231_O3.nc", calendar, units, steps)
    ds = load_file(nc, start_date=datetime(2023, 1, 1), end_date=datetime(2024, 12, 31))
    assert ds["time"].dtype == np.dtype("datetime64[ns]")
    assert list(ds["time"].dt.strftime("%Y-%m-%d %H:%M").values) == list(kept.values())
    stored = write_gridded_nc(tmp_path / "plain.nc", times=pd.date_range("2018-01-01",
                                                                         periods=len(steps)))
    np.testing.assert_array_equal(ds["O3"].values, load_file(stored)["O3"].values[list(kept)])
    left_out = len(steps) - len(kept)
    lines = [m for m in warnings_of(caplog) if m.startswith("Left out")]
    assert lines == ([f"Left out {left_out} of {len(steps)} time steps of {nc.name}: their dates "
                      f"(calendar {calendar}) are not in the standard calendar"]
                     if left_out else [])


def test_gridded_metadata_is_attached_and_exported(tmp_path):
    nc = write_gridded_nc(tmp_path / "m_20180101-20180103_O3.nc")
    ds = load_file(nc, outdir=str(tmp_path / "out"), data_type="mod")
    assert ds.attrs["metadata"]["file"] == "m_20180101-20180103_O3.nc"
    assert ds.attrs["metadata"]["data_type"] == "mod"
    exported = json.loads((tmp_path / "out" / "metadata" /
                           "m_20180101-20180103_O3.nc.json").read_text())
    assert exported["time_range"] == {"start": "2018-01-01 00:00:00",
                                      "end": "2018-01-03 00:00:00", "steps": 3}
    assert exported["loaded"]["variables"] == ["O3"]


@pytest.fixture
def go3(monkeypatch):
    monkeypatch.setattr(model_reader, "resolve_variable_ver0d",
                        lambda data_type, variable: ("go3", "kg/kg"))


def test_station_file_keeps_the_stations_and_times_asked_for(tmp_path, go3):
    nc = write_station_nc(experiment_dir(tmp_path) / "i3bw_20181231_00.nc")
    ds = load_file(nc, use_ver0d_mod=True, data_type="mod_ver0d", region_bounds=(35, 70, 350, 40),
                   start_date=datetime(2018, 12, 31), end_date=datetime(2018, 12, 31, 12),
                   outdir=str(tmp_path / "out"))
    assert list(ds.data_vars) == ["O3", "station_name"]
    assert ds["station_name"].values.tolist() == ["S1", "S2"]
    assert ds["O3"].values.tolist() == [[0.0, 1.0, 2.0], [4.0, 5.0, 6.0]]
    assert ds.attrs["metadata"]["variables"]["go3"]["dims"] == ["station", "time"]
    exported = json.loads((tmp_path / "out" / "metadata" / "i3bw_20181231_00.nc.json").read_text())
    assert exported["loaded"]["variables"] == ["O3", "station_name"]


def test_station_file_without_stations_in_the_region_gives_none_quietly(tmp_path, caplog, go3):
    nc = write_station_nc(tmp_path / "i3bw_20181231_00.nc")
    assert load_file(nc, use_ver0d_mod=True, region_bounds=(0, 1, 0, 1)) is None
    assert warnings_of(caplog) == []


def test_station_file_with_a_variable_the_mapping_cannot_resolve(tmp_path, caplog, monkeypatch):
    def unresolved(data_type, variable):
        raise ValueError(f"Cannot resolve variable '{variable}' for data_type '{data_type}'")

    monkeypatch.setattr(model_reader, "resolve_variable_ver0d", unresolved)
    nc = write_station_nc(tmp_path / "i3bw_20181231_00.nc")
    assert load_file(nc, use_ver0d_mod=True, data_type="mod_ver0d") is None
    assert warnings_of(caplog) == [
        f"Failed to load {nc}: Cannot resolve variable 'O3' for data_type 'mod_ver0d'"]


def test_station_file_through_the_real_variable_mapping(tmp_path):
    nc = write_station_nc(tmp_path / "i3bw_20181231_00.nc", var="O3")
    ds = load_file(nc, use_ver0d_mod=True, data_type="mod_ver0d")
    assert ds["O3"].shape == (3, 4)
