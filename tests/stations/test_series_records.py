"""The series records of station value extraction: dicts whose time and value
lists are made when first read, and read as the columns they are held in by
the station layer's own series file."""

import copy
import pickle

import numpy as np
import pandas as pd
import pytest

import plixa.py.stations as stations
from station_datasets import hourly, model_grid

pytestmark = pytest.mark.usefixtures("catalog")

STATIONS = [{"site_id": f"S{i}", "lat": 10.0 + i, "lon": 40.0 - i, "site_name": f"site {i}",
             "elevation": 100.0 * i} for i in range(3)]


def extracted(hours=6):
    ds = model_grid(hours=hours, dtype="float64")
    series, _ = stations.extract_station_values([ds], [dict(s) for s in STATIONS], "O3",
                                                "2024-01-01", "2024-01-01", "mod")
    return ds, series


def plain(record):
    """The record as the plain dict it promises."""
    return {key: record[key] for key in record}


def held_as_columns(record):
    return [key for key in record
            if type(dict.__getitem__(record, key)).__name__ == "_StationColumn"]


def test_a_record_reads_as_the_dict_of_lists_it_stands_for():
    ds, series = extracted()
    record = series[1]
    expected = {"site_id": "S1", "lat": 11.0, "lon": 39.0, "site_name": "site 1",
                "elevation": 100.0, "time": list(hourly("2024-01-01", 6)),
                "O3": ds.O3.sel(lat=11.0, lon=39.0, method="nearest").values.tolist()}
    # Keys, length and membership need no list.
    assert list(record) == list(expected) and len(record) == 7 and "O3" in record
    assert held_as_columns(record) == ["time", "O3"]
    assert isinstance(record, dict) and record == expected and expected == record
    assert not held_as_columns(record)
    for view in (dict(series[0]), {**series[2]}, series[0].copy(), dict(series[2].items())):
        assert not any(type(v).__name__ == "_StationColumn" for v in view.values())
    for made in (copy.deepcopy(extracted()[1][0]), pickle.loads(pickle.dumps(extracted()[1][0]))):
        assert made == plain(extracted()[1][0])
    assert "_StationColumn" not in repr(extracted()[1][0])
    table = pd.DataFrame(extracted()[1])
    assert table["O3"].tolist()[1] == expected["O3"]


@pytest.mark.parametrize("read", [
    lambda r: r["time"], lambda r: r.get("O3"), lambda r: list(r.values()),
    lambda r: r.pop("O3"), lambda r: r.setdefault("time"), lambda r: r | {},
])
def test_every_way_of_reading_a_value_makes_its_list(read):
    _, series = extracted()
    value = read(series[0])
    assert "_StationColumn" not in repr(value)


def test_each_record_has_a_time_list_of_its_own(tmp_path):
    # The stations share one time axis; a caller that edits one record's
    # list must not change another's, nor what the series file writes for it.
    _, series = extracted(hours=2)
    first, second = series[0]["time"], series[1]["time"]
    assert first == second and first is not second
    first.append(first[-1] + pd.Timedelta(hours=1))
    del first[0]
    assert series[1]["time"] == list(hourly("2024-01-01", 2)) == series[2]["time"]
    stations.save_station_time_series(series[1:], str(tmp_path / "run"), "csv",
                                      time_average="raw", variable="O3")
    assert pd.read_csv(tmp_path / "run.csv")["time"].nunique() == 2


def test_a_value_set_by_the_caller_is_what_the_series_file_writes(tmp_path):
    _, series = extracted(hours=2)
    series[0]["O3"] = [1.5, 2.5]
    stations.save_station_time_series(series, str(tmp_path / "run"), "csv", time_average="raw",
                                      variable="O3")
    table = pd.read_csv(tmp_path / "run.csv")
    assert table["O3"].tolist()[:2] == [1.5, 2.5]


@pytest.mark.parametrize("tavg", ["raw", "daily", "monthly", "mean"])
def test_the_series_file_reads_the_columns_and_writes_what_lists_give(tmp_path, tavg):
    _, series = extracted(hours=48)
    stations.save_station_time_series(series, str(tmp_path / "columns"), "csv",
                                      time_average=tavg, variable="O3")
    assert all(held_as_columns(record) == ["time", "O3"] for record in series)
    stations.save_station_time_series([plain(r) for r in series], str(tmp_path / "lists"), "csv",
                                      time_average=tavg, variable="O3")
    assert (tmp_path / "columns.csv").read_bytes() == (tmp_path / "lists.csv").read_bytes()
