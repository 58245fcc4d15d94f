import datetime

import matplotlib

matplotlib.use("Agg")
import matplotlib.dates as mdates  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
import pytest  # noqa: E402

from plixa.py import utils  # noqa: E402


def test_line_styles_are_fresh_and_stable():
    first = utils.get_line_style("O3_expA")
    first["linewidth"] = 9
    assert utils.get_line_style("O3_expA")["linewidth"] != 9
    assert utils.get_line_style("O3_expA")["color"] == first["color"]
    assert utils.get_line_style("obs")["color"] == "black"
    colours = {utils.get_line_style(f"O3_run{i}")["color"] for i in range(5)}
    assert len(colours) == 5 and "black" not in colours
    for key in ("obs", "O3_expA"):
        assert not {"label", "zorder"} & set(utils.get_line_style(key))


@pytest.mark.parametrize("times", [
    pd.DatetimeIndex([]),
    pd.date_range("2021-03-01", periods=40, freq="D"),
    [pd.Timestamp("2021-05-01"), pd.NaT],
])
@pytest.mark.parametrize("full_year", [None, True])
def test_time_axis_format(times, full_year):
    figure, ax = plt.subplots()
    try:
        if len(times):
            ax.plot(pd.to_datetime(times), np.arange(len(times)))
        utils.apply_time_axis_format(ax, times, full_year)
        assert isinstance(ax.xaxis.get_major_formatter(), mdates.ConciseDateFormatter)
        if full_year and len(times):
            low, high = (mdates.num2date(x).replace(tzinfo=None) for x in ax.get_xlim())
            assert (low, high) == (datetime.datetime(2021, 1, 1), datetime.datetime(2022, 1, 1))
        figure.canvas.draw()
    finally:
        plt.close(figure)


@pytest.mark.parametrize("times, period, offset, limits", [
    # The last tick would be 1 February: the offset names January all the same.
    (pd.date_range("2024-01-01", "2024-01-31"), ("2024-01-01", "2024-01-31"), "2024-Jan",
     ("2023-12-31 12:00", "2024-01-31 12:00")),
    # Hourly to the last hour of the period: the axis ends within 31 January.
    (pd.date_range("2024-01-01", "2024-01-31 23:00", freq="H"),
     (datetime.date(2024, 1, 1), datetime.date(2024, 1, 31)), "2024-Jan",
     ("2023-12-31 12:00", "2024-01-31 23:59:59")),
    # One monthly point: the axis still spans the month.
    (pd.DatetimeIndex(["2024-01-31"]), ("2024-01-01", "2024-01-31"), "2024-Jan",
     ("2023-12-31 12:00", "2024-01-31 12:00")),
    (pd.date_range("2023-12-15", "2024-01-15"), ("2023-12-15", "2024-01-15"),
     "2023-Dec \u2013 2024-Jan", ("2023-12-14 12:00", "2024-01-15 12:00")),
    # Times beyond the period widen the axis.
    (pd.date_range("2024-01-01", "2024-02-04", freq="W"), ("2024-01-01", "2024-01-31"),
     "2024-Jan \u2013 2024-Feb", ("2023-12-31 12:00", "2024-02-04 12:00")),
    (pd.DatetimeIndex([]), ("2024-01-01", "2024-01-31"), "2024-Jan",
     ("2023-12-31 12:00", "2024-01-31 12:00")),
])
def test_time_axis_of_a_period(times, period, offset, limits):
    figure, ax = plt.subplots()
    try:
        if len(times):
            ax.plot(times, np.arange(len(times)), marker="o")
        utils.apply_time_axis_format(ax, times, None, period=period)
        figure.canvas.draw()
        assert ax.xaxis.get_offset_text().get_text() == offset
        shown = tuple(mdates.num2date(x).replace(tzinfo=None) for x in ax.get_xlim())
        assert shown == tuple(pd.Timestamp(limit) for limit in limits)
    finally:
        plt.close(figure)


def test_time_axis_of_a_period_in_full_years_and_without_a_readable_period():
    figure, ax = plt.subplots()
    try:
        utils.apply_time_axis_format(ax, pd.date_range("2024-03-01", periods=3), True,
                                     period=("2024-01-01", "2025-02-01"))
        shown = tuple(mdates.num2date(x).replace(tzinfo=None) for x in ax.get_xlim())
        assert shown == (datetime.datetime(2024, 1, 1), datetime.datetime(2026, 1, 1))
        before = ax.get_xlim()
        utils.apply_time_axis_format(ax, pd.DatetimeIndex([]), None, period=("soon", None))
        assert ax.get_xlim() == before
    finally:
        plt.close(figure)


def test_time_index_is_naive_same_length_and_order():
    aware = [pd.Timestamp("2021-01-01 01:00", tz="Europe/Paris"),
             pd.Timestamp("2021-01-01 00:00", tz="UTC")]
    index = utils.normalize_time_index(aware)
    assert index.tz is None
    assert list(index) == [pd.Timestamp("2021-01-01 00:00")] * 2
    mixed = utils.normalize_time_index(["2021-01-02", None, datetime.datetime(2021, 1, 1)])
    assert len(mixed) == 3 and mixed[1] is pd.NaT and mixed[0] > mixed[2]
    assert len(utils.normalize_time_index([])) == 0


def test_extract_keys():
    data = {"A": {"time": [], "O3_obs": [], "O3_b": [], "site_id": "A"},
            "B": {"O3_a": [], "O3x": []}}
    assert utils.extract_keys(data, "O3") == ("O3_obs", ["O3_a", "O3_b"])
    assert utils.extract_keys({"B": data["B"]}, "O3") == (None, ["O3_a"])


@pytest.mark.parametrize("unit, expected", [
    ("log10(ppb)", True), ("ln(K)", True), ("dBZ", True), ("pH", True),
    ("ppb", False), ("K", False), ("", False), (None, False),
])
def test_is_log_unit(unit, expected):
    assert utils.is_log_unit(unit) is expected
