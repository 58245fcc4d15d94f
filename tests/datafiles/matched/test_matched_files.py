import logging
import os
from datetime import datetime

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import io as station_io
from plixa.py import matched

SAVE_START = "Start: ************************ save_matched_data ************************"
SAVE_END = "End:   ************************ save_matched_data ************************"
LOAD_START = "Start: ************************ load_matched_data ************************"
LOAD_END = "End:   ************************ load_matched_data ************************"


def records(key="station_id"):
    return [
        {key: "A", "time": datetime(2020, 1, 1), "O3": 30.5, "lat": 48.0},
        {key: "B", "time": datetime(2020, 1, 2), "O3": 41.0, "lat": 52.0},
    ]


def test_module_binds_the_station_table_operations():
    assert matched.read_data is station_io.read_data
    assert matched.save_data is station_io.save_data


def test_empty_list_writes_nothing(tmp_path, capsys, caplog):
    for empty in ([], None):
        with caplog.at_level(logging.DEBUG):
            assert matched.save_matched_data(empty, tmp_path / "m", "csv", debug=True) is None
        assert capsys.readouterr().out == "[WARN] No matched data to save.\n"
    assert caplog.messages == [SAVE_START, SAVE_START]
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("word, name", [
    ("csv", "m.csv"), ("CSV", "m.csv"), ("Csv", "m.csv"),
    ("nc", "m.nc"), ("NC", "m.nc"), ("netcdf", "m.nc"), ("NetCDF", "m.nc"),
])
def test_format_word_in_any_case(tmp_path, word, name):
    matched.save_matched_data(records(), tmp_path / "m", word)
    assert os.listdir(tmp_path) == [name]


@pytest.mark.parametrize("word", ["xls", "", None, "c sv"])
def test_unknown_format_word_is_refused(tmp_path, capsys, word):
    assert matched.save_matched_data(records(), tmp_path / "m", word) is None
    out = capsys.readouterr().out
    assert out.startswith(f"[ERROR] Unsupported matched data format: {word!r} (use 'csv' or 'nc')")
    assert os.listdir(tmp_path) == []


def test_csv_holds_the_union_of_the_keys(tmp_path):
    rows = [{"station_id": "A", "time": "2020-01-01", "O3": 1.5},
            {"station_id": "B", "NO2": 7, "time": "2020-01-02"}]
    matched.save_matched_data(rows, tmp_path / "m")
    assert (tmp_path / "m.csv").read_text().splitlines() == [
        "station_id,time,O3,NO2",
        "A,2020-01-01,1.5,",
        "B,2020-01-02,,7.0",
    ]


@pytest.mark.parametrize("word", ["csv", "nc"])
def test_site_id_records_are_saved_under_station_id(tmp_path, word):
    given = records("site_id")
    matched.save_matched_data(given, tmp_path / "m", word)

    assert given == records("site_id")
    table = matched.load_matched_data(tmp_path / f"m.{word}")
    assert list(table.columns) == ["station_id", "time", "O3", "lat"]
    assert sorted(table.dropna()["station_id"]) == ["A", "B"]


def test_records_mixing_both_keys(tmp_path):
    rows = [{"site_id": "A", "time": datetime(2020, 1, 1), "O3": 1.0},
            {"station_id": "B", "time": datetime(2020, 1, 1), "O3": 2.0},
            {"station_id": "C", "site_id": "c-site", "time": datetime(2020, 1, 1), "O3": 3.0}]
    matched.save_matched_data(rows, tmp_path / "m", "csv")
    table = matched.load_matched_data(tmp_path / "m.csv")
    assert list(table.columns) == ["station_id", "time", "O3", "site_id"]
    assert list(table["station_id"]) == ["A", "B", "C"]
    assert table["site_id"].fillna("").tolist() == ["", "", "c-site"]


def test_csv_round_trip_parses_times(tmp_path):
    matched.save_matched_data(records(), tmp_path / "m", "csv")
    table = matched.load_matched_data(str(tmp_path / "m.csv"))
    expected = pd.DataFrame(records())
    pd.testing.assert_frame_equal(table, expected)


def test_netcdf_holds_every_station_and_time(tmp_path):
    matched.save_matched_data(records(), tmp_path / "m", "nc")

    dataset = xr.load_dataset(tmp_path / "m.nc")
    assert dict(dataset.sizes) == {"station_id": 2, "time": 2}
    assert dataset.attrs == {}
    table = matched.load_matched_data(tmp_path / "m.nc")
    assert list(table.columns) == ["station_id", "time", "O3", "lat"]
    assert len(table) == 4
    assert table["O3"].isna().tolist() == [False, True, True, False]


def test_csv_and_netcdf_files_pair_the_same_way(tmp_path):
    obs = [dict(r, O3=r["O3"] + 1) for r in records()]
    matched.save_matched_data(obs, tmp_path / "obs", "csv")
    matched.save_matched_data(records(), tmp_path / "mod", "nc")
    pairs = matched.load_matched_data(tmp_path / "obs.csv").merge(
        matched.load_matched_data(tmp_path / "mod.nc"), on=["station_id", "time"],
        suffixes=("_obs", "_mod"))
    assert pairs[["station_id", "O3_obs", "O3_mod"]].values.tolist() == [
        ["A", 31.5, 30.5], ["B", 42.0, 41.0]]


@pytest.mark.parametrize("rows, error", [
    ([{"time": datetime(2020, 1, 1), "O3": 1.0}], KeyError),
    ([{"station_id": "A", "O3": 1.0}], KeyError),
    ([{"station_id": "A", "time": datetime(2020, 1, 1), "O3": 1.0}] * 2, ValueError),
])
def test_netcdf_errors_reach_the_caller_and_write_nothing(tmp_path, rows, error):
    with pytest.raises(error):
        matched.save_matched_data(rows, tmp_path / "m", "nc")
    assert os.listdir(tmp_path) == []


def test_missing_folder_raises_and_leaves_nothing(tmp_path):
    with pytest.raises(FileNotFoundError):
        matched.save_matched_data(records(), tmp_path / "missing" / "m", "csv")
    assert os.listdir(tmp_path) == []


def test_existing_file_is_replaced(tmp_path):
    (tmp_path / "m.csv").write_text("old\n")
    matched.save_matched_data(records(), tmp_path / "m")
    assert (tmp_path / "m.csv").read_text().startswith("station_id,time,O3,lat\n")
    assert os.listdir(tmp_path) == ["m.csv"]


@pytest.mark.parametrize("name, exists, message", [
    ("absent.csv", False, "[ERROR] Matched data file not found: "),
    ("absent.txt", False, "[ERROR] Matched data file not found: "),
    ("folder.csv", None, "[ERROR] Matched data file not found: "),
    ("upper.CSV", True, "[ERROR] Unsupported file format: "),
    ("table.txt", True, "[ERROR] Unsupported file format: "),
])
def test_load_refuses_missing_and_unknown_files(tmp_path, capsys, caplog, name, exists, message):
    path = tmp_path / name
    if exists:
        path.write_text("station_id,time\nA,2020-01-01\n")
    elif exists is None:
        path.mkdir()
    with caplog.at_level(logging.DEBUG):
        assert matched.load_matched_data(path, debug=True) is None
    assert capsys.readouterr().out == f"{message}{path}\n"
    assert caplog.messages == [LOAD_START]


def test_debug_lines(tmp_path, caplog):
    with caplog.at_level(logging.DEBUG):
        matched.save_matched_data(records(), tmp_path / "m", "csv")
        matched.load_matched_data(tmp_path / "m.csv")
        assert caplog.messages == []
        matched.save_matched_data(records(), tmp_path / "m", "nc", debug=True)
        matched.load_matched_data(tmp_path / "m.nc", debug=True)
    assert caplog.messages == [
        SAVE_START, f"Saved matched data to {tmp_path / 'm'}.nc", SAVE_END,
        LOAD_START, f"Loaded matched data: {tmp_path / 'm'}.nc", LOAD_END,
    ]


def test_load_gives_a_new_table_each_time(tmp_path):
    matched.save_matched_data(records(), tmp_path / "m", "csv")
    first = matched.load_matched_data(tmp_path / "m.csv")
    first.loc[0, "O3"] = np.nan
    assert matched.load_matched_data(tmp_path / "m.csv")["O3"].notna().all()
