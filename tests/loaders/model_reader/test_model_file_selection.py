"""Model file discovery and selection: the experiment directory in any
letter case, the file patterns of the three modes, the accepted extensions,
the exact / least-overhang / all-overlapping choice, files sharing a start,
and a map that does not depend on the order in which the workers finish."""

import logging
from datetime import datetime
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

from model_files import experiment_dir, write_gridded_nc, write_station_nc
from plixa.py import model_reader

JAN1, JAN10, JAN20, JAN31 = (datetime(2018, 1, d) for d in (1, 10, 20, 31))


def load(base, exp="i3bw", var="O3", start=JAN1, end=JAN31, **kwargs):
    return model_reader.load_model_data(exp, var, str(base), start, end, **kwargs)


def daily(start, days):
    return pd.date_range(start, periods=days, freq="D")


def three_files(base):
    """January, the whole year and February, each with daily fields."""
    folder = experiment_dir(base)
    write_gridded_nc(folder / "i3bw_20180101-20180131_O3.nc", daily("2018-01-01", 31))
    write_gridded_nc(folder / "i3bw_20180101-20181231_O3.nc", daily("2018-01-01", 365))
    write_gridded_nc(folder / "i3bw_20180201-20180228_O3.nc", daily("2018-02-01", 28))
    return folder


def loaded_files(caplog):
    return sorted(Path(m.split(": ", 1)[1]).name for m in caplog.messages
                  if m.startswith("Loading gridded NetCDF file: "))


@pytest.mark.parametrize("start, end, expected, lines", [
    (JAN1, JAN31, "i3bw_20180101-20180131_O3.nc",
     ["Selected exact match: i3bw_20180101-20180131_O3.nc"]),
    (JAN10, JAN20, "i3bw_20180101-20180131_O3.nc",
     ["Candidate: i3bw_20180101-20180131_O3.nc (covers 2018-01-01 00:00:00 to 2018-01-31 "
      "00:00:00, exact=False, fully_contains=True, overhang=20)",
      "Candidate: i3bw_20180101-20181231_O3.nc (covers 2018-01-01 00:00:00 to 2018-12-31 "
      "00:00:00, exact=False, fully_contains=True, overhang=354)",
      "Selected minimal overhang file: i3bw_20180101-20180131_O3.nc (overhang: 20 days)"]),
], ids=["exact match", "least overhang"])
def test_one_covering_file_is_loaded_alone(tmp_path, caplog, start, end, expected, lines):
    three_files(tmp_path)
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, start=start, end=end, debug=True, max_workers=1)
    assert list(datasets) == [JAN1]
    assert loaded_files(caplog) == [expected]
    for line in lines:
        assert line in caplog.messages
    assert "1 files selected after smart filtering." in caplog.messages
    times = datasets[JAN1]["time"].values
    assert times[0] == np.datetime64(start) and times[-1] == np.datetime64(end)


def test_equal_overhang_takes_the_file_whose_path_sorts_first(tmp_path, caplog):
    folder = experiment_dir(tmp_path)
    write_gridded_nc(folder / "b_i3bw_20180101-20180131_O3.nc", daily("2018-01-01", 31))
    write_gridded_nc(folder / "a_i3bw_20180101-20180131_O3.nc", daily("2018-01-01", 31))
    with caplog.at_level(logging.DEBUG):
        load(tmp_path, start=JAN10, end=JAN20, debug=True)
    assert "Selected minimal overhang file: a_i3bw_20180101-20180131_O3.nc (overhang: 20 days)" \
        in caplog.messages


def test_a_period_no_file_covers_loads_every_overlapping_file_in_key_order(tmp_path, caplog):
    folder = experiment_dir(tmp_path)
    write_gridded_nc(folder / "i3bw_20180201-20180228_O3.nc", daily("2018-02-01", 28))
    write_gridded_nc(folder / "i3bw_20180101-20180131_O3.nc", daily("2018-01-01", 31))
    write_gridded_nc(folder / "i3bw_20180301-20180331_O3.nc", daily("2018-03-01", 31))
    # Outside the period: never opened (it is no NetCDF file at all).
    (folder / "i3bw_20180401-20180430_O3.nc").write_text("not a NetCDF file")
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, start=datetime(2018, 1, 15), end=datetime(2018, 3, 10),
                        debug=True)
    assert list(datasets) == [datetime(2018, 1, 1), datetime(2018, 2, 1), datetime(2018, 3, 1)]
    assert "No single file covers range - using 3 files" in caplog.messages
    assert not [m for m in caplog.messages if m.startswith("Failed to load")]
    assert [ds.sizes["time"] for ds in datasets.values()] == [17, 28, 10]


def snapshot(datasets):
    return [(key, {name: ds[name].values.tolist() for name in ds.variables})
            for key, ds in datasets.items()]


def test_one_and_eight_workers_give_the_same_map(tmp_path):
    folder = experiment_dir(tmp_path)
    for month in range(1, 13):
        days = pd.Period(f"2018-{month:02d}").days_in_month
        write_gridded_nc(folder / f"i3bw_2018{month:02d}01-2018{month:02d}{days}_O3.nc",
                         daily(f"2018-{month:02d}-01", days), lons=(-20.0, -5.0, 10.0))
    one = snapshot(load(tmp_path, start=datetime(2018, 1, 5), end=datetime(2018, 12, 5),
                        max_workers=1))
    for _ in range(3):
        eight = load(tmp_path, start=datetime(2018, 1, 5), end=datetime(2018, 12, 5),
                     max_workers=8)
        assert snapshot(eight) == one
    assert [key for key, _ in one] == [datetime(2018, m, 1) for m in range(1, 13)]
    assert one[0][1]["lon"] == [10.0, 340.0, 355.0]  # on 0..360, sorted


def test_files_sharing_a_start_are_joined_along_time_in_path_order(tmp_path, caplog):
    folder = experiment_dir(tmp_path)
    write_gridded_nc(folder / "i3bw_20180101-20180110_O3.nc", daily("2018-01-01", 10))
    write_gridded_nc(folder / "i3bw_20180101-20180105_O3.nc", daily("2018-01-01", 5))
    # Same start, another grid: cannot be joined, the later path wins.
    write_gridded_nc(folder / "x_i3bw_20180101-20180103_O3.nc", daily("2018-01-01", 3),
                     lats=(1.0, 2.0))
    datasets = load(tmp_path, start=datetime(2018, 1, 2), end=datetime(2018, 1, 20))
    assert list(datasets) == [JAN1]
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert len(warnings) == 1
    assert "i3bw_20180101-20180105_O3.nc, " in warnings[0] and "x_i3bw_20180101-20180103" in \
        warnings[0] and warnings[0].endswith("x_i3bw_20180101-20180103_O3.nc is used.")
    assert datasets[JAN1]["lat"].values.tolist() == [1.0, 2.0]

    (folder / "x_i3bw_20180101-20180103_O3.nc").unlink()
    joined = load(tmp_path, start=datetime(2018, 1, 2), end=datetime(2018, 1, 20))[JAN1]
    # 20180101-20180105 sorts before 20180101-20180110: its days come first.
    assert joined["time"].dt.day.values.tolist() == [2, 3, 4, 5] + list(range(2, 11))


@pytest.mark.parametrize("exp, folders, found_by_listing", [
    ("ABC", ["abc"], False),
    ("ABC", ["Abc"], True),
    ("abc", ["ABC", "abc_old"], True),
    ("r[1]", ["r[1]"], False),
])
def test_experiment_directory_in_any_letter_case(tmp_path, caplog, exp, folders,
                                                 found_by_listing):
    for folder in folders:
        write_gridded_nc(Path(tmp_path, folder, f"{exp}_20180101-20180131_O3.nc"),
                         daily("2018-01-01", 31))
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, exp=exp, debug=True)
    assert list(datasets) == [JAN1]
    listed = [m for m in caplog.messages if m.startswith("Found case-insensitive match")]
    assert listed == ([f"Found case-insensitive match for experiment: "
                       f"{Path(tmp_path, folders[0])}"] if found_by_listing else [])


def test_a_missing_experiment_directory_gives_one_warning_and_no_end_line(tmp_path, caplog):
    with caplog.at_level(logging.DEBUG):
        assert load(tmp_path, exp="nothere", debug=True) == {}
    assert [r.getMessage() for r in caplog.records if r.levelno >= logging.WARNING] == [
        f"Directory {Path(tmp_path, 'nothere')} does not exist."]
    assert not [m for m in caplog.messages if m.startswith("End:")]
    assert load(tmp_path / "missing", exp="x") == {}


@pytest.mark.parametrize("mode, name, found", [
    ({}, "i3bw_20180101-20180131_O3.NC", True),
    ({}, "i3bw_20180101-20180131_O3.netcdf", True),
    ({}, "i3bw_20180101-20180131_O3.nc4", False),
    ({}, "i3bw_20180101-20180131_O3.nc.gz", False),
    ({}, "i3bw_20180101-20180131_NO3.nc", False),
    ({}, "i3bw_20180101-20180131_O3_tavg.nc", False),
    ({"use_tavg": True}, "i3bw_20180101-20180131_O3_tavg.nc", True),
    ({"use_tavg": True}, "i3bw_20180101-20180131_O3.nc", False),
    ({}, ".i3bw_20180101-20180131_O3.nc", False),
    ({}, "2018/i3bw_20180101-20180131_O3.nc", False),
])
def test_file_patterns_and_extensions(tmp_path, mode, name, found):
    written = write_gridded_nc(tmp_path / "field.nc", daily("2018-01-01", 31))
    target = experiment_dir(tmp_path) / name
    target.parent.mkdir(parents=True, exist_ok=True)
    written.rename(target)
    assert list(load(tmp_path, **mode)) == ([JAN1] if found else [])


def test_station_files_match_whatever_the_variable(tmp_path, monkeypatch):
    monkeypatch.setattr(model_reader, "resolve_variable_ver0d",
                        lambda data_type, variable: ("go3", "kg/kg"))
    write_station_nc(experiment_dir(tmp_path) / "i3bw_20181231_00.nc")
    datasets = load(tmp_path, var="O3", start=datetime(2018, 12, 31), end=datetime(2018, 12, 31),
                    use_ver0d_mod=True, mod_type="mod_ver0d")
    assert list(datasets) == [datetime(2018, 12, 31)]
    assert list(datasets[datetime(2018, 12, 31)].data_vars) == ["O3", "station_name"]


def test_a_name_without_a_date_range_is_reported_and_the_others_examined(tmp_path, caplog):
    folder = three_files(tmp_path)
    write_gridded_nc(folder / "i3bw_latest_O3.nc", daily("2018-01-01", 3))
    datasets = load(tmp_path)
    assert list(datasets) == [JAN1]
    assert [r.getMessage() for r in caplog.records if r.levelno >= logging.WARNING] == [
        f"Could not extract valid date range from filename: {folder / 'i3bw_latest_O3.nc'}"]


def test_a_failing_date_reader_skips_that_file(tmp_path, caplog, monkeypatch):
    three_files(tmp_path)
    real = model_reader.extract_date_range_from_filename

    def reader(name, debug=False):
        return "not a pair" if "20180201" in name else real(name, debug=debug)

    monkeypatch.setattr(model_reader, "extract_date_range_from_filename", reader)
    assert list(load(tmp_path)) == [JAN1]
    assert any(m.startswith("Skipping file ") and "i3bw_20180201-20180228_O3.nc: " in m
               for m in caplog.messages)


def test_only_the_first_task_logs_its_debug_lines(tmp_path, caplog):
    folder = experiment_dir(tmp_path)
    for month in (1, 2, 3):
        write_gridded_nc(folder / f"i3bw_2018{month:02d}01-2018{month:02d}28_O3.nc",
                         daily(f"2018-{month:02d}-01", 28))
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, start=datetime(2018, 1, 2), end=datetime(2018, 3, 2),
                        debug=True)
    assert len(datasets) == 3
    assert loaded_files(caplog) == ["i3bw_20180101-20180128_O3.nc"]
    assert caplog.messages[0] == \
        "Start: ************************ load_model_data ************************"
    assert caplog.messages[-1] == \
        "End:   ************************ load_model_data ************************"
