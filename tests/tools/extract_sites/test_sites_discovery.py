"""Finding the observation files of network and GHOST archives."""

import logging
import os
import random
from datetime import datetime
from pathlib import Path

import pytest

from site_archives import console, ghost_tree, messages, tool  # noqa: F401


@pytest.mark.parametrize("path, expected", [
    ("obs/ebas/v_20240216/201901/o3.nc", (2019, 1)),
    ("obs/ebas/v_20240216/o3_201901.nc", (None, None)),
    ("a/201902//./201903/x.csv", (2019, 2)),
    ("a/189912/201313/210001/x", (2100, 1)),
    ("201905", (2019, 5)),
])
def test_parse_date_from_path(path, expected):
    assert tool.parse_date_from_path(path) == expected


JAN_15 = datetime(2019, 1, 15, 12)
MAR_1 = datetime(2019, 3, 1)


@pytest.mark.parametrize("year, month, start, end, inside", [
    (2019, 1, JAN_15, MAR_1, True),
    (2019, 3, JAN_15, MAR_1, True),        # the month begins at the end
    (2018, 12, datetime(2019, 1, 1), MAR_1, False),  # ends at the start
    (2018, 12, datetime(2018, 12, 31, 23), MAR_1, True),
    (2019, 4, JAN_15, MAR_1, False),
    (2019.9, 2.2, JAN_15, MAR_1, True),    # numbers are truncated
])
def test_date_in_range(year, month, start, end, inside):
    assert tool.date_in_range(year, month, start, end) is inside


def archive(tmp_path, version="v_20240216"):
    """ebas_daily/<version>/ with dated files, an undated one and a hidden one."""
    base = tmp_path / "obs"
    root = base / "ebas_daily" / version
    for relative in ["201901/o3_a.nc", "201902/no2_b.nc", "201903/o3_c.csv", "nodate/so2.csv",
                     "201901/.hidden.nc", ".cache/o3_d.nc"]:
        (root / relative).parent.mkdir(parents=True, exist_ok=True)
        (root / relative).touch()
    return base, root


def names(files):
    return sorted(Path(f).name for f in files)


def test_version_directory_search_lists_netcdf_then_csv(tmp_path, console):
    base, root = archive(tmp_path)
    files = tool.find_observation_files(str(base), "ebas_daily", "v_20240216")
    assert names(files) == ["no2_b.nc", "o3_a.nc", "o3_c.csv", "so2.csv"]
    assert [Path(f).suffix for f in files] == [".nc", ".nc", ".csv", ".csv"]
    assert all(f.startswith(str(root) + "/") for f in files)
    assert messages(console, logging.INFO) == [
        f"Scanning for observation files in: {root}",
        "  Found 2 NetCDF and 2 CSV file(s) (before filtering)",
        "  Found 4 observation file(s)",
    ]


@pytest.mark.parametrize("given", ["version", "latest"])
def test_a_version_directory_as_obs_path_is_searched_itself(tmp_path, given):
    base, root = archive(tmp_path, version="latest" if given == "latest" else "v_20240216")
    files = tool.find_observation_files(str(root), "ignored", "ignored")
    assert len(files) == 4


def test_missing_version_falls_back_to_the_type_then_the_base(tmp_path, console):
    base, _ = archive(tmp_path)
    archive(tmp_path, version="v_20250101")
    files = tool.find_observation_files(str(base), "ebas_daily", "latest")
    assert len(files) == 8
    assert messages(console, logging.WARNING) == [
        f"Observation path does not exist: {base / 'ebas' / 'daily' / 'latest'} "
        f"(nor {base / 'ebas_daily' / 'latest'})"]
    assert len(tool.find_observation_files(str(base), "airbase", "latest")) == 8
    with pytest.raises(FileNotFoundError, match="^Cannot find observation data at: nowhere/x$"):
        tool.find_observation_files("nowhere/x", "ebas_daily")


@pytest.mark.parametrize("folders", [
    ("ebas", "daily", "latest"), ("ebas", "Daily", "LATEST"),
])
def test_the_evaluation_s_layout_is_read_first(tmp_path, console, folders):
    base = tmp_path / "obs"
    (base.joinpath(*folders) / "201901").mkdir(parents=True)
    (base.joinpath(*folders) / "201901" / "a.nc").touch()
    (base / "ebas_daily" / "latest").mkdir(parents=True)  # the type's own layout, second
    (base / "ebas_daily" / "latest" / "b.nc").touch()
    files = tool.find_observation_files(str(base), "EBAS_daily", "latest")
    assert files == [str(base.joinpath(*folders) / "201901" / "a.nc")]
    assert messages(console, logging.WARNING) == []


def test_the_name_filter_that_keeps_no_file_says_so(tmp_path, console):
    base, _ = archive(tmp_path)
    assert tool.find_observation_files(str(base), "ebas_daily", "v_20240216", ["pm10"]) == []
    assert messages(console, logging.WARNING) == [
        "  None of the 4 file(s) names pm10 (this filter reads the file names, not the files)"]


def test_glob_characters_in_the_folder_name_are_literal(tmp_path):
    base, _ = archive(tmp_path / "runs [2019]")
    assert len(tool.find_observation_files(str(base), "ebas_daily", "v_20240216")) == 4


def test_an_empty_search_directory_names_its_subdirectories(tmp_path, console):
    root = tmp_path / "obs" / "ebas_daily" / "latest"
    for sub in ["b", "a"]:
        (root / sub).mkdir(parents=True)
    assert tool.find_observation_files(str(tmp_path / "obs"), "ebas_daily") == []
    assert messages(console)[-2:] == [f"No observation files found in {root}",
                                      "  Available subdirectories: a, b"]


def test_date_filter_keeps_overlapping_months_and_undated_files(tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    base, _ = archive(tmp_path)
    files = tool.find_observation_files(str(base), "ebas_daily", "v_20240216", None,
                                        datetime(2019, 2, 10), datetime(2019, 3, 1))
    assert names(files) == ["no2_b.nc", "o3_c.csv", "so2.csv"]
    log = messages(caplog)
    assert "  Filtering by date range: 2019-02-10 to 2019-03-01" in log
    assert "    Skipping o3_a.nc (2019-01) - outside date range" in log
    assert "    Including so2.csv (date unknown)" in log
    assert "  After date filtering: 3 file(s)" in log


def test_empty_date_filter_shows_the_available_months(tmp_path, console):
    base, root = archive(tmp_path)
    os.remove(root / "nodate" / "so2.csv")
    files = tool.find_observation_files(str(base), "ebas_daily", "v_20240216", None,
                                        datetime(2020, 1, 1), datetime(2020, 6, 30))
    assert files == []
    assert messages(console)[-4:] == ["  After date filtering: 0 file(s)",
                                      "  Available data months: 2019-01, 2019-02, 2019-03",
                                      "  Requested: 2020-01 to 2020-06",
                                      "  Found 0 observation file(s)"]


def test_a_single_date_filters_nothing(tmp_path, console):
    base, _ = archive(tmp_path)
    files = tool.find_observation_files(str(base), "ebas_daily", "v_20240216",
                                        start_date=datetime(2030, 1, 1))
    assert len(files) == 4
    assert not any("date filtering" in m or "date range" in m for m in messages(console))


def test_variable_filter_is_a_substring_test_before_the_sample(tmp_path, console):
    base, root = archive(tmp_path)
    (root / "201901" / "NO3_x.nc").touch()
    files = tool.find_observation_files(str(base), "ebas_daily", "v_20240216", ["O3"])
    assert names(files) == ["NO3_x.nc", "o3_a.nc", "o3_c.csv"]
    for _ in range(5):
        sample = tool.find_observation_files(str(base), "ebas_daily", "v_20240216", ["o3"],
                                             sample_size=2)
        assert len(sample) == 2 and set(sample) <= set(files)
    assert "  Sampling 2 of 3 files (--sample-size specified)" in messages(console)
    assert len(tool.find_observation_files(str(base), "ebas_daily", "v_20240216", [])) == 5


def test_sample_sizes(tmp_path, console):
    base, _ = archive(tmp_path)
    assert len(tool.find_observation_files(str(base), "ebas_daily", "v_20240216",
                                           sample_size=4)) == 4
    assert not any("Sampling" in m for m in messages(console))
    assert tool.find_observation_files(str(base), "ebas_daily", "v_20240216", sample_size=0) == []


@pytest.mark.parametrize("count, listed", [(5, 5), (7, 5)])
def test_debug_listing_shows_five_names(tmp_path, caplog, count, listed):
    caplog.set_level(logging.DEBUG)
    root = tmp_path / "t" / "v_1"
    root.mkdir(parents=True)
    for i in range(count):
        (root / f"f{i}.nc").touch()
    tool.find_observation_files(str(root), "t", "v_1")
    log = messages(caplog)
    assert sum(m.startswith("    - f") for m in log) == listed
    assert ("    ... and 2 more" in log) == (count == 7)


@pytest.mark.parametrize("call", [
    lambda: tool.find_observation_files(Path("obs"), "t"),
    lambda: tool.find_observation_files("obs", "t", variables=("o3",)),
    lambda: tool.find_observation_files("obs", "t", start_date="2019-01-01"),
    lambda: tool.find_observation_files("obs", "t", sample_size="3"),
    lambda: tool.find_ghost_observation_files("obs", None),
    lambda: tool.parse_date_from_path(None),
    lambda: tool.date_in_range("2019", 1, JAN_15, MAR_1),
])
def test_arguments_of_the_wrong_kind(console, call):
    with pytest.raises(TypeError):
        call()
    assert messages(console) == []


def test_ghost_months_in_order_within_the_period(tmp_path, console):
    version = ghost_tree(tmp_path, "ebas", "v_1", ["201903", "201901", "201902", "20190", "2019xx"],
                         names=("o3_monthly.nc", "no2_monthly.nc", "o3_daily.nc"))
    files = tool.find_ghost_observation_files(str(tmp_path), "ebas", "v_1")
    assert [str(Path(f).relative_to(version)) for f in files] == [
        "201901/no2_monthly.nc", "201901/o3_monthly.nc", "201902/no2_monthly.nc",
        "201902/o3_monthly.nc", "201903/no2_monthly.nc", "201903/o3_monthly.nc"]
    assert messages(console) == ["Found 3 GHOST month directories",
                                 "Found 6 total GHOST NetCDF files"]
    period = tool.find_ghost_observation_files(str(version), "x", "y", "monthly",
                                               datetime(2019, 2, 28), datetime(2019, 3, 1))
    assert [Path(f).parent.name for f in period] == ["201902", "201902", "201903", "201903"]


def test_ghost_month_without_the_frequency_falls_back(tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    ghost_tree(tmp_path, "ebas", "v_1", ["201901"], names=("o3_hourly.nc", "o3_daily.nc"))
    ghost_tree(tmp_path, "ebas", "v_1", ["201902"], names=("o3_weekly.nc",))
    files = tool.find_ghost_observation_files(str(tmp_path), "ebas", "v_1")
    assert [Path(f).name for f in files] == ["o3_daily.nc"]
    assert "Found files with frequency: daily" in messages(caplog)


def test_ghost_missing_version(tmp_path, console):
    assert tool.find_ghost_observation_files(str(tmp_path), "ebas", "v_2") == []
    assert messages(console) == [
        f"GHOST network path does not exist: {tmp_path / 'ebas' / 'v_2'}",
        "Hint: Run 'plixa-extract-ghost --network <NETWORK>' to extract GHOST data first"]


def test_ghost_sample_is_seeded_and_sorted(tmp_path, console):
    months = [f"2019{m:02d}" for m in range(1, 13)]
    ghost_tree(tmp_path, "ebas", "v_1", months)
    random.seed(1)
    first = tool.find_ghost_observation_files(str(tmp_path), "ebas", "v_1", sample_size=5)
    random.seed(2)
    second = tool.find_ghost_observation_files(str(tmp_path), "ebas", "v_1", sample_size=5)
    assert first == second == sorted(first) and len(first) == 5
    assert "Sampling 5 of 12 files (--sample-size specified)" in messages(console)
