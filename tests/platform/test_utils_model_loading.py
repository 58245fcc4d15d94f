"""The model-loading helpers of the utils stand-in: date ranges of model
file names, the inclusive overlap, dataset summaries that read no data, the
JSON metadata export, and the station-based model file reader."""

import json
import logging
import threading
from datetime import datetime

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import utils


@pytest.mark.parametrize("name, start, end", [
    ("i3bw_20180101-20181231_O3.nc", datetime(2018, 1, 1), datetime(2018, 12, 31)),
    ("i3bw_20180101-20180131_O3_tavg.nc", datetime(2018, 1, 1), datetime(2018, 1, 31)),
    ("/data/i3bw/i3bw_20200229-20200301_T2.grib", datetime(2020, 2, 29), datetime(2020, 3, 1)),
    ("i3bw_2018010106-2018010218_T2.grb", datetime(2018, 1, 1, 6), datetime(2018, 1, 2, 18)),
    ("i3bw_201801-201802_O3.nc", datetime(2018, 1, 1), datetime(2018, 2, 28)),
    ("i3bw_201812-201812_O3.nc", datetime(2018, 12, 1), datetime(2018, 12, 31)),
    ("i3bw_20181231_00.nc", datetime(2018, 12, 31), datetime(2018, 12, 31)),
    ("i3bw_latest_O3.nc", None, None),
    ("i3bw_20180230-20180301_O3.nc", None, None),
    ("i3bw_20181231-20180101_O3.nc", None, None),
    ("i3bw_30180101-30181231_O3.nc", None, None),
    ("run123456789_O3.nc", None, None),
], ids=lambda value: value if isinstance(value, str) else None)
def test_date_range_of_a_model_file_name(name, start, end):
    assert utils.extract_date_range_from_filename(name) == (start, end)
    assert utils.extract_date_range_from_filename(name, debug=True) == (start, end)


@pytest.mark.parametrize("start, end, overlaps", [
    (datetime(2018, 1, 1), datetime(2018, 1, 31), True),
    (datetime(2017, 12, 1), datetime(2018, 1, 10), True),   # ends on the period's first day
    (datetime(2018, 1, 20), datetime(2018, 2, 1), True),    # starts on its last day
    (datetime(2017, 12, 1), datetime(2018, 1, 9), False),
    (datetime(2018, 1, 21), datetime(2018, 2, 1), False),
    (None, datetime(2018, 2, 1), False),
])
def test_overlap_is_inclusive(start, end, overlaps):
    period = (datetime(2018, 1, 10), datetime(2018, 1, 20))
    assert utils.file_overlaps_date_range(start, end, *period) is overlaps
    assert utils.file_overlaps_date_range(start, end, *(pd.Timestamp(p) for p in period)) is \
        overlaps


def write_field(path, times):
    ds = xr.Dataset({"O3": (("time", "lat"), np.arange(len(times) * 2.0).reshape(-1, 2),
                            {"units": "ppb", "long_name": "ozone"})},
                    coords={"time": times, "lat": [40.0, 50.0]}, attrs={"title": "test"})
    ds.to_netcdf(path)
    return path


def test_summary_describes_a_file_opened_without_time_decoding_and_reads_no_data(tmp_path):
    path = write_field(tmp_path / "m_20180101-20180103_O3.nc",
                       pd.date_range("2018-01-01", periods=3))
    with xr.open_dataset(path, decode_times=False) as ds:
        summary = utils.summarize_model_data_dataset(ds, "mod", str(path))
        assert not ds["O3"].variable._in_memory
    assert summary["file"] == "m_20180101-20180103_O3.nc" and summary["data_type"] == "mod"
    assert summary["dimensions"] == {"time": 3, "lat": 2}
    assert summary["variables"]["O3"] == {"dims": ["time", "lat"], "shape": [3, 2],
                                          "dtype": "float64", "units": "ppb",
                                          "long_name": "ozone"}
    assert summary["coordinates"]["lat"]["range"] == [40.0, 50.0]
    assert summary["time_range"] == {"start": "2018-01-01 00:00:00",
                                     "end": "2018-01-03 00:00:00", "steps": 3}
    assert summary["attributes"] == {"title": "test"}
    json.dumps(summary)


def test_print_metadata_writes_only_with_debug(tmp_path, caplog):
    ds = xr.open_dataset(write_field(tmp_path / "m.nc", pd.date_range("2018-01-01", periods=2)))
    with caplog.at_level(logging.DEBUG):
        utils.print_metadata(ds, label="m.nc")
        assert caplog.messages == []
        utils.print_metadata(ds, label="m.nc", debug=True)
    assert caplog.messages[0] == "Model dataset m.nc:"
    assert "  Time range: 2018-01-01 00:00:00 to 2018-01-02 00:00:00 (2 steps)" in \
        caplog.messages
    ds.close()


def test_export_writes_one_complete_json_file_per_model_file(tmp_path):
    meta_dir = tmp_path / "out" / "metadata"
    datasets = []
    for day in range(1, 9):
        ds = xr.Dataset({"O3": ("time", [1.0])},
                        coords={"time": [np.datetime64(f"2018-01-{day:02d}")]})
        ds.attrs["metadata"] = utils.summarize_model_data_dataset(ds, "mod", f"f{day}.nc")
        datasets.append(ds)
    threads = [threading.Thread(target=utils.export_metadata,
                                kwargs={"ds": ds, "file": f"f{i + 1}.nc",
                                        "meta_dir": str(meta_dir) + "/"})
               for i, ds in enumerate(datasets)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert sorted(p.name for p in meta_dir.iterdir()) == [f"f{d}.nc.json" for d in range(1, 9)]
    content = json.loads((meta_dir / "f3.nc.json").read_text())
    assert content["time_range"]["start"] == "2018-01-03 00:00:00"
    assert content["loaded"] == {"dimensions": {"time": 1}, "variables": ["O3"]}

    # The file name is taken as a name only; the export stays in meta_dir.
    target = utils.export_metadata(ds=datasets[0], file="../../escape.nc", meta_dir=str(meta_dir))
    assert target == str(meta_dir / "escape.nc.json")


def write_stations(path):
    times = pd.date_range("2018-12-31", periods=4, freq="6H")
    ds = xr.Dataset({"go3": (("station", "time"), np.arange(12.0).reshape(3, 4)),
                     "station_name": ("station", ["S1", "S2", "S3"]),
                     "lat": ("station", [45.0, 48.0, -30.0]),
                     "lon": ("station", [5.0, -5.0, 150.0])},
                    coords={"time": times})
    ds.to_netcdf(path)
    return path


@pytest.mark.parametrize("bounds, end, names, values", [
    (None, None, ["S1", "S2", "S3"], [[0, 1, 2, 3], [4, 5, 6, 7], [8, 9, 10, 11]]),
    ((35, 70, 350, 40), datetime(2018, 12, 31), ["S1", "S2"], [[0, 1, 2, 3], [4, 5, 6, 7]]),
    ((-90, 0, 0, 360), datetime(2018, 12, 31, 6), ["S3"], [[8, 9]]),
])
def test_station_model_file_cut_to_region_and_period(tmp_path, bounds, end, names, values):
    path = write_stations(tmp_path / "i3bw_20181231_00.nc")
    start = datetime(2018, 12, 31) if end else None
    ds = utils.load_model_sites_to_dataframe([str(path)], variable="go3", region_bounds=bounds,
                                             start_date=start, end_date=end)
    assert ds["station_name"].values.tolist() == names
    assert ds["go3"].values.tolist() == values
    assert set(ds.coords) >= {"lat", "lon", "time"}


def test_station_model_file_with_nothing_left_or_no_such_variable(tmp_path):
    path = write_stations(tmp_path / "i3bw_20181231_00.nc")
    assert utils.load_model_sites_to_dataframe([str(path)], variable="go3",
                                               region_bounds=(0, 1, 0, 1)) is None
    assert utils.load_model_sites_to_dataframe(
        [str(path)], variable="go3", start_date=datetime(2019, 1, 1),
        end_date=datetime(2019, 1, 2)) is None
    with pytest.raises(KeyError, match="Variable 'no2' not found"):
        utils.load_model_sites_to_dataframe([str(path)], variable="no2")


def test_load_model_nc_files_joins_along_time(tmp_path):
    first = write_field(tmp_path / "a.nc", pd.date_range("2018-01-01", periods=2))
    second = write_field(tmp_path / "b.nc", pd.date_range("2018-01-03", periods=1))
    ds = utils.load_model_nc_files([str(first), str(second)], variable="O3")
    assert ds["time"].dt.day.values.tolist() == [1, 2, 3]
    assert utils.load_model_nc_files([]) is None
