"""The network observation loader: finding the version directory, the date
filter over file names, pooled decoding with its progress bar, and the
mapping it returns."""

import logging
from datetime import datetime
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

from obs_archive import (version_dir, write_amon_csv, write_castnet_csv, write_station_nc)
from plixa.py import obs_reader

JAN1 = datetime(2020, 1, 1)
MAR31 = datetime(2020, 3, 31)


def load(base, obs_type="castnet", start=JAN1, end=MAR31, version="latest", **kwargs):
    return obs_reader.load_observations(base, start, end, obs_type, version, **kwargs)


def castnet_tree(base):
    """Three monthly CASTNET tables and two NetCDF station files."""
    folder = version_dir(base, "castnet")
    for month in (1, 2, 3):
        write_castnet_csv(folder / f"2020{month:02d}" / f"castnet_2020{month:02d}.csv",
                          pd.date_range(f"2020-{month:02d}-02", periods=3, freq="7D"),
                          lon=-100.0 - month, start=month)
    write_station_nc(folder / "sites" / "sites_20200115.nc", [40.0, 41.0], [-100.0, 20.0],
                     [14, 15, 16])
    write_station_nc(folder / "sites" / "sites_20200215.nc", [45.0], [-90.0], [45, 46])
    return folder


def snapshot(datasets):
    """What a mapping holds, in a form two loads can be compared by."""
    result = []
    for key, ds in datasets.items():
        loaded = ds.load()
        result.append((key, dict(loaded.sizes),
                       {name: loaded[name].values.tolist() for name in loaded.variables},
                       list(loaded.attrs.get("_decoded_time_values", []))))
    return result


def test_castnet_tables_and_station_files_load_alike_with_one_and_four_workers(tmp_path, capsys):
    castnet_tree(tmp_path)
    four = load(tmp_path, max_workers=4)
    bar = capsys.readouterr().err
    one = load(tmp_path, max_workers=1)

    assert list(four) == [datetime(2020, 1, 1), datetime(2020, 1, 15), datetime(2020, 2, 1),
                          datetime(2020, 2, 15), datetime(2020, 3, 1)]
    assert snapshot(four) == snapshot(one)
    assert "Loading observation datasets" in bar and "5/5" in bar

    table = four[datetime(2020, 2, 1)]
    assert table["LONGITUDE"].values.tolist() == [258.0] * 3
    assert table["SO2_CONC"].values.tolist() == [2.0, 3.0, 4.0]
    stations = four[datetime(2020, 1, 15)]
    assert stations["longitude"].values.tolist() == [260.0, 20.0]
    assert list(stations.attrs["_decoded_time_values"]) == list(
        pd.date_range("2020-01-15", periods=3))


@pytest.mark.parametrize("obs_type, version, folders, searched", [
    ("AMoN", "Latest", ("amon", "latest"), False),
    ("AMoN", "Latest", ("AMoN", "LATEST"), True),
    ("ebas_daily", "latest", ("ebas", "daily", "latest"), False),
    ("ebas_daily", "latest", ("ebas", "Daily", "LATEST"), True),
])
def test_version_directory_is_found_in_any_letter_case(tmp_path, caplog, obs_type, version,
                                                       folders, searched):
    write_station_nc(Path(tmp_path, *folders, "2020", "data_202001.nc"), [50.0], [5.0], [3])
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, obs_type, version=version, debug=True)
    assert len(datasets) == 1
    matched = [m for m in caplog.messages if "case-insensitive match" in m]
    assert matched == ([f"Found case-insensitive match: {Path(tmp_path, *folders)}"]
                       if searched else [])


def test_first_level_of_a_split_type_must_exist_in_lower_case(tmp_path, caplog):
    write_castnet_csv(tmp_path / "EBAS" / "daily" / "latest" / "x" / "a_20200101.csv",
                      ["2020-01-02"])
    datasets = load(tmp_path, "ebas_daily")
    assert datasets == {}
    assert caplog.messages[-1] == f"Observation dataset type 'ebas_daily' not found in {tmp_path}."


@pytest.mark.parametrize("debug", [False, True])
def test_missing_directory_logs_an_error_and_gives_an_empty_map(tmp_path, caplog, debug):
    with caplog.at_level(logging.DEBUG):
        assert load(tmp_path, "airnow", debug=debug) == {}
    errors = [r for r in caplog.records if r.levelno == logging.ERROR]
    assert [r.message for r in errors] == [
        f"Observation dataset type 'airnow' not found in {tmp_path}."]
    assert not any(r.message.startswith("End:") for r in caplog.records)


@pytest.mark.parametrize("obs_type", ["ghost-EBAS", "GHOST_ebas"])
def test_ghost_types_are_handed_to_the_ghost_loader(tmp_path, monkeypatch, caplog, obs_type):
    calls = []

    def fake_ghost(**kwargs):
        calls.append(kwargs)
        return {"sentinel": True}

    monkeypatch.setattr(obs_reader, "load_ghost_observations", fake_ghost)
    with caplog.at_level(logging.DEBUG):
        result = load(tmp_path, obs_type, version="v1", time_average="monthly", debug=True,
                      variables=["sconco3"], region_bounds=(1, 2, 3, 4),
                      variable_contexts={"sconco3": {}})
    assert result == {"sentinel": True}
    assert calls == [dict(obs_base_dir=str(tmp_path / "ghost"), start_date=JAN1, end_date=MAR31,
                          network="ebas", obs_version="v1", variables=["sconco3"],
                          frequency="monthly", region_bounds=(1, 2, 3, 4), debug=True,
                          variable_contexts={"sconco3": {}})]
    assert list(calls[0]) == ["obs_base_dir", "start_date", "end_date", "network", "obs_version",
                              "variables", "frequency", "region_bounds", "debug",
                              "variable_contexts"]
    assert "Detected GHOST observation type: network=ebas, frequency=monthly" in caplog.messages
    assert not any(m.startswith("End:") for m in caplog.messages)


def test_the_type_ghost_alone_is_an_ordinary_network(tmp_path, caplog):
    assert load(tmp_path, "ghost") == {}
    assert caplog.messages == [f"Observation dataset type 'ghost' not found in {tmp_path}."]


@pytest.mark.parametrize("obs_type", ["castnet", "ghost-ebas"])
@pytest.mark.parametrize("missing", ["start_date", "end_date"])
def test_a_missing_period_bound_is_refused_at_entry(tmp_path, obs_type, missing):
    bounds = {"start_date": JAN1, "end_date": MAR31, missing: None}
    with pytest.raises(ValueError, match=f"^{missing} is required"):
        obs_reader.load_observations(tmp_path, obs_type=obs_type, obs_version="latest",
                                     **bounds)


def test_bounds_without_strftime_raise_after_the_directory_is_resolved(tmp_path):
    with pytest.raises(AttributeError):
        load(tmp_path, start="2020-01-01")


def test_only_named_files_one_level_below_the_version_are_listed(tmp_path, caplog):
    folder = version_dir(tmp_path, "castnet")
    write_castnet_csv(folder / "castnet_202001.csv", ["2020-01-02"])          # too high
    write_castnet_csv(folder / "a" / "b" / "castnet_202001.csv", ["2020-01-02"])  # too deep
    write_castnet_csv(folder / "a" / "castnet_202001", ["2020-01-02"])        # no "."
    write_castnet_csv(folder / "a" / "castnet_202002.csv", ["2020-02-02"])
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, debug=True)
    assert list(datasets) == [datetime(2020, 2, 1)]
    assert f"Found 1 files under '{folder}/*/*.*'" in caplog.messages


@pytest.mark.parametrize("name, selected", [
    ("c_20191201_20200101.csv", True),    # ends on the period's first day
    ("c_20200331_20200430.csv", True),    # starts on the period's last day
    ("c_20191101_20191231.csv", False),
    ("c_20200401.csv", False),
])
def test_date_filter_keeps_files_that_touch_the_period(tmp_path, caplog, name, selected):
    folder = version_dir(tmp_path, "castnet", "latest", "x")
    write_castnet_csv(folder / name, ["2020-01-01", "2020-03-31"])
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, debug=True)
    assert bool(datasets) == selected
    if not selected:
        assert any(m.startswith(f"Skipping {name}: file range ") and
                   m.endswith(" outside requested range 2020-01-01 to 2020-03-31")
                   for m in caplog.messages)


def test_files_whose_date_step_fails_are_dropped_with_a_warning_in_debug(tmp_path, monkeypatch,
                                                                          caplog):
    folder = version_dir(tmp_path, "castnet", "latest", "x")
    write_castnet_csv(folder / "c_202001.csv", ["2020-01-02"])
    monkeypatch.setattr(obs_reader, "extract_date_from_filename",
                        lambda name, debug: ("not", "a", "pair"))
    with caplog.at_level(logging.DEBUG):
        assert load(tmp_path, debug=True) == {}
    assert (f"Skipping file {folder / 'c_202001.csv'}: too many values to unpack (expected 2)"
            in caplog.messages)


def test_undated_tables_are_combined_by_rows_under_the_period_start(tmp_path, caplog):
    folder = version_dir(tmp_path, "castnet", "latest", "x")
    write_castnet_csv(folder / "b_site.csv", ["2020-01-09"], site="B", start=20)
    write_castnet_csv(folder / "a_site.csv", ["2020-01-02", "2020-01-03"], site="A")
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, debug=True)
    assert list(datasets) == [JAN1]
    assert datasets[JAN1]["SITE_ID"].values.tolist() == ["A", "A", "B"]
    assert "Could not extract date from " + str(folder / "a_site.csv") + \
        ", including all by default." in caplog.messages


def test_station_files_sharing_a_date_are_combined_along_their_stations(tmp_path):
    folder = version_dir(tmp_path, "ebas", "latest", "x")
    write_station_nc(folder / "o3_20200101_b.nc", [50.0], [10.0], [0, 1], names=["B"])
    write_station_nc(folder / "o3_20200101_a.nc", [40.0, 45.0], [-5.0, 5.0], [1, 2],
                     names=["A1", "A2"])
    for workers in (1, 8):
        ds = load(tmp_path, "ebas", max_workers=workers)[JAN1]
        assert ds["station_name"].values.tolist() == ["A1", "A2", "B"]
        assert ds["longitude"].values.tolist() == [355.0, 5.0, 10.0]
        assert ds["time"].values.tolist() == [0.0, 1.0, 2.0]
        assert list(ds.attrs["_decoded_time_values"]) == list(
            pd.date_range("2020-01-01", periods=3))
        values = ds["O3"].values
        assert np.isnan(values[0, 0]) and np.isnan(values[2, 2])


def test_files_that_cannot_be_combined_keep_the_later_path_with_a_warning(tmp_path, caplog):
    folder = version_dir(tmp_path, "ebas", "latest", "x")
    first = folder / "o3_20200101_a.nc"
    second = folder / "o3_20200101_b.nc"
    write_station_nc(first, [40.0], [5.0], [0, 1], units="days since 2020-01-01")
    write_station_nc(second, [50.0], [6.0], [0, 1], units="hours since 2020-01-01")
    datasets = load(tmp_path, "ebas")
    assert datasets[JAN1]["latitude"].values.tolist() == [50.0]
    warnings = [r.message for r in caplog.records if r.levelno == logging.WARNING]
    assert len(warnings) == 1
    assert warnings[0].startswith(f"Observation files {first} and {second} share the key ")
    assert warnings[0].endswith(f"; keeping {second}.")


def test_many_station_files_give_the_same_mapping_with_one_and_eight_workers(tmp_path):
    """The NetCDF library is not safe for concurrent opens: without the
    process-wide lock, files read each other's coordinates now and then."""
    folder = version_dir(tmp_path, "ebas", "latest", "x")
    for day in range(1, 25):
        write_station_nc(folder / f"o3_202001{day:02d}.nc", np.arange(day) + 0.5 * day,
                         -np.arange(day) - day, np.arange(day) + 24 * day,
                         units="hours since 2020-01-01")
    reference = snapshot(load(tmp_path, "ebas", max_workers=1))
    assert len(reference) == 24
    for _ in range(5):
        assert snapshot(load(tmp_path, "ebas", max_workers=8)) == reference


def test_nothing_selected_gives_an_empty_map_and_an_empty_bar(tmp_path, capsys, caplog):
    folder = version_dir(tmp_path, "castnet", "latest", "x")
    write_castnet_csv(folder / "c_201901.csv", ["2019-01-02"])
    with caplog.at_level(logging.DEBUG):
        assert load(tmp_path, debug=True) == {}
    assert "0/0" in capsys.readouterr().err
    assert "0 files selected after date filtering." in caplog.messages
    assert caplog.messages[-1] == \
        "End:   ************************ load_observations ************************"


@pytest.mark.parametrize("step, message", [
    ("1H", "Inferred time resolution: Hourly or sub-hourly"),
    ("2H", "Inferred time resolution: Daily"),
    ("1D", "Inferred time resolution: Daily"),
    ("MS", "Inferred time resolution: Monthly or coarser"),
    (None, None),
])
def test_time_resolution_of_the_first_dataset_is_logged_in_debug(tmp_path, caplog, step,
                                                                  message):
    folder = version_dir(tmp_path, "castnet", "latest", "x")
    times = ["2020-01-02"] if step is None else pd.date_range("2020-01-02", periods=3, freq=step)
    write_castnet_csv(folder / "c_2020.csv", times)
    with caplog.at_level(logging.DEBUG):
        load(tmp_path, end=datetime(2020, 12, 31), debug=True)
    inferred = [m for m in caplog.messages if "time resolution" in m]
    assert inferred == ([] if message is None else [message])


def test_a_failing_summary_is_logged_and_loses_no_file(tmp_path, monkeypatch, caplog):
    castnet_tree(tmp_path)

    def broken_summary(ds, path, debug):
        raise RuntimeError("summary broke")

    monkeypatch.setattr(obs_reader, "summarize_observation_dataset", broken_summary)
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, debug=True)
    assert len(datasets) == 5
    assert any(r.levelno == logging.WARNING and r.message.startswith("Could not summarise ")
               and r.message.endswith(": summary broke") for r in caplog.records)


def test_without_debug_the_loader_itself_logs_one_summary_line(tmp_path, caplog):
    folder = castnet_tree(tmp_path)
    (folder / "202001" / "broken_20200110.csv").write_text("not,a\ncastnet,table\n")
    with caplog.at_level(logging.DEBUG):
        load(tmp_path)
    info = [r.getMessage() for r in caplog.records if r.levelno >= logging.INFO
            and not r.getMessage().startswith("Failed to load ")
            and "get_var_catalog" not in r.getMessage()]
    assert info == [f"Observation files loaded: 5 of 6 in the period, from {folder}"]
    per_file = [r for r in caplog.records if r.getMessage().startswith(
        "Observation file available: ")]
    assert len(per_file) == 6 and {r.levelno for r in per_file} == {logging.DEBUG}
