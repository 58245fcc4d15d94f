import logging

import numpy as np
import pandas as pd
import pytest

from plixa.py import averaging

START = "Start: ************************ apply_time_averaging ************************"
END = "End:   ************************ apply_time_averaging ************************"


def table(times, values, **columns):
    return pd.DataFrame({"site_id": ["S"] * len(times), "time": pd.to_datetime(times),
                         "O3": values, **columns})


@pytest.mark.parametrize("time_avg, times, labels", [
    # 2020-01-01 is a Wednesday; weeks end on Sunday.
    ("weekly", ["2020-01-01", "2020-01-06"], ["2020-01-05", "2020-01-12"]),
    ("daily", ["2020-01-01 06:00", "2020-01-03 18:00"], ["2020-01-01", "2020-01-02", "2020-01-03"]),
    ("monthly", ["2020-01-15", "2020-03-02"], ["2020-01-31", "2020-02-29", "2020-03-31"]),
    ("annual", ["2019-06-01", "2020-02-01"], ["2019-12-31", "2020-12-31"]),
])
def test_periods_and_their_labels(time_avg, times, labels):
    result = averaging.apply_time_averaging(table(times, [1.0, 3.0]).drop(columns="site_id"),
                                            time_avg, "O3", False)
    assert list(result.columns) == ["time", "O3"]
    assert list(result["time"]) == list(pd.to_datetime(labels))
    assert list(result.index) == list(range(len(labels)))
    # Periods between the first and the last hold missing values.
    assert result["O3"].iloc[[0, -1]].tolist() == [1.0, 3.0]
    assert result["O3"].iloc[1:-1].isna().all()


def test_daily_mean_takes_all_stations_together():
    df = pd.DataFrame({"time": pd.to_datetime(["2020-01-01 12:00"] * 2 + ["2020-01-02 12:00"] * 2),
                       "O3": [10.0, 20.0, np.nan, 5.0], "lat": [40.0, 50.0, 40.0, 50.0]})
    result = averaging.apply_time_averaging(df, "daily", "O3", True)
    expected = df.set_index("time").resample("D").mean().reset_index()
    pd.testing.assert_frame_equal(result, expected)
    assert result["O3"].tolist() == [15.0, 5.0]


def test_mean_writes_the_period_mean_on_every_row():
    df = table(["2020-01-01", "2020-01-01", "2020-01-02"], [1.0, 3.0, np.nan])
    result = averaging.apply_time_averaging(df, "mean", "O3", False)
    assert list(result.columns) == ["time", "O3"]
    assert result["O3"].tolist() == [2.0, 2.0, 2.0]
    assert list(result["time"]) == list(df["time"])


@pytest.mark.parametrize("time_avg", ["raw", "Daily", "", None, "MEAN"])
def test_other_names_pass_the_table_through(time_avg):
    df = table(["2020-01-02", "2020-01-01"], [1.0, 2.0], site_name=["a", "b"])
    before = df.copy()
    result = averaging.apply_time_averaging(df, time_avg, "O3", False)
    assert list(result.columns) == ["time", "site_id", "O3", "site_name"]
    pd.testing.assert_frame_equal(result, before[["time", "site_id", "O3", "site_name"]])
    pd.testing.assert_frame_equal(df, before)


def test_start_and_end_lines_whatever_debug_says(caplog):
    df = table(["2020-01-01"], [1.0])
    with caplog.at_level(logging.DEBUG):
        averaging.apply_time_averaging(df, "raw", "O3", False)
        averaging.apply_time_averaging(df=df, time_avg="mean", variable="O3", debug=True)
    assert caplog.messages == [START, END, START, END]


@pytest.mark.parametrize("df, time_avg, variable, error", [
    (pd.DataFrame({"O3": [1.0]}), "daily", "O3", KeyError),
    (pd.DataFrame({"time": [1, 2], "O3": [1.0, 2.0]}), "weekly", "O3", TypeError),
    (table(["2020-01-01"], [1.0]), "mean", "NO2", KeyError),
])
def test_errors_reach_the_caller(caplog, df, time_avg, variable, error):
    with caplog.at_level(logging.DEBUG), pytest.raises(error):
        averaging.apply_time_averaging(df, time_avg, variable, False)
    assert caplog.messages == [START]


def test_all_four_arguments_are_required():
    with pytest.raises(TypeError):
        averaging.apply_time_averaging(table(["2020-01-01"], [1.0]), "raw", "O3")
