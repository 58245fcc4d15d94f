"""What every station time-series figure shows of missing steps, of series
of one point and of the task's period, on the figures' line data."""

import matplotlib.dates as mdates
import numpy as np
import pandas as pd
import pytest

from plixa.py import series_charts

PERIOD = {"start_date": "2024-01-01", "end_date": "2024-01-31"}
DAYS = pd.date_range("2024-01-01", "2024-01-31", freq="D")
# Hohenpeissenberg misses 26 to 28 January: no rows at all for those days.
GAPPED = DAYS[(DAYS < "2024-01-26") | (DAYS > "2024-01-28")]
MONTH_END = pd.DatetimeIndex(["2024-01-31"])


def collocated(times, stations=("H", "S")):
    """A collocated map: observations and two experiments per station."""
    data = {}
    for k, site in enumerate(stations):
        obs = 50.0 + np.arange(len(times)) % 7 + k
        data[site] = {"site_id": site, "site_name": f"Station_{site}", "lat": 47.8, "lon": 11.0,
                      "elevation_m": 985.0, "time": list(times), "n_valid": 1,
                      "O3_obs": list(obs), "O3_a001": list(obs + 5.0), "O3_b002": list(obs - 8.0)}
    return data


def plain(times, stations=("H", "S")):
    return {site: {"site_id": site, "site_name": f"Station_{site}", "lat": 47.8, "lon": 11.0,
                   "elevation_m": 985.0, "time": pd.Series(times),
                   "value": pd.Series(50.0 + np.arange(len(times)) % 7 + k)}
            for k, site in enumerate(stations)}


def keywords(tmp_path, config, data):
    base = str(tmp_path / "run")
    return dict(config=config, data=data, data_file_base=base, data_format="csv",
                model_files_dict="", plot_file_base=base, save_plot_formats=["png"],
                plot_title="O3", variable="O3", unit="ppb")


def collocation_figures(tmp_path, config, times):
    series_charts.plot_station_timeseries_collocation(
        **keywords(tmp_path, config, collocated(times)), tavg="daily")


def bias_figures(tmp_path, config, times):
    series_charts.plot_station_timeseries_bias(
        **keywords(tmp_path, config, collocated(times)), tavg="daily")


def station_bias_figures(tmp_path, config, times):
    series_charts.plot_station_bias_collocation(
        **keywords(tmp_path, config, collocated(times)), tavg="daily")


def plain_figures(tmp_path, config, times):
    series_charts.plot_station_timeseries_grouped_or_subplots(
        **keywords(tmp_path, config, plain(times)))


ROUTINES = [collocation_figures, bias_figures, station_bias_figures, plain_figures]


def joined_spans(line):
    """The time spans of the segments a line draws (both ends with a value)."""
    x, y, _ = line
    x = np.asarray(x, dtype="datetime64[ns]")
    joined = ~np.isnan(y[1:]) & ~np.isnan(y[:-1])
    return np.diff(x)[joined]


def curves(figure):
    return figure.axes[0]["lines"].items()


@pytest.mark.parametrize("draw", ROUTINES)
def test_no_segment_spans_the_missing_days(tmp_path, saved, draw):
    draw(tmp_path, {**PERIOD, "show_stations": True, "show_min_max": True}, GAPPED)
    assert saved
    for figure in saved:
        for label, line in curves(figure):
            spans = joined_spans(line)
            assert spans.size and spans.max() == np.timedelta64(1, "D"), (figure.name, label)
            # The gap itself is drawn as such: no value between 25 and 29 January.
            x = np.asarray(line[0], dtype="datetime64[ns]")
            inside = (x > np.datetime64("2024-01-25")) & (x < np.datetime64("2024-01-29"))
            assert np.isnan(line[1][inside]).all(), (figure.name, label)


@pytest.mark.parametrize("draw", ROUTINES)
def test_the_time_axis_spans_the_period_and_names_it(tmp_path, saved, draw):
    draw(tmp_path, {**PERIOD, "show_stations": True}, GAPPED)
    for figure in saved:
        low, high = (mdates.num2date(x).replace(tzinfo=None) for x in figure.axes[0]["xlim"])
        assert pd.Timestamp("2023-12-31") <= low <= pd.Timestamp("2024-01-01"), figure.name
        assert pd.Timestamp("2024-01-31") <= high < pd.Timestamp("2024-02-01"), figure.name
        assert figure.offsets[0] == "2024-Jan", figure.name


@pytest.mark.parametrize("draw", ROUTINES)
def test_a_one_month_series_is_drawn_with_markers_on_a_january_axis(tmp_path, saved, draw):
    draw(tmp_path, {**PERIOD, "show_stations": True}, MONTH_END)
    assert saved
    for figure in saved:
        for label, (x, y, _) in curves(figure):
            assert np.isfinite(y).sum() == 1, (figure.name, label)
            assert figure.axes[0]["markers"][label][0] == "o", (figure.name, label)
        low, high = (mdates.num2date(x).replace(tzinfo=None) for x in figure.axes[0]["xlim"])
        assert low >= pd.Timestamp("2023-12-31") and high < pd.Timestamp("2024-02-01")
        assert figure.offsets[0] == "2024-Jan", figure.name


def test_a_one_month_collocated_task_draws_every_curve(tmp_path, saved, messages):
    collocation_figures(tmp_path, {**PERIOD, "show_stations": False}, MONTH_END)
    (regional,) = saved
    assert set(regional.axes[0]["lines"]) == {"Observation (mean)", "O3_a001", "O3_b002"}
    assert not [m for m in messages("WARNING") if m.startswith("Skipping experiment")]


def without_values(data):
    for entry in data.values():
        for key in list(entry):
            if key.startswith("O3_"):
                entry[key] = [np.nan] * len(entry["time"])
            elif key == "value":
                entry[key] = pd.Series(np.nan, index=entry[key].index)
    return data


@pytest.mark.parametrize("routine, data, bases", [
    (series_charts.plot_station_timeseries_grouped_or_subplots, plain, ["regional_mean"]),
    (series_charts.plot_station_bias_collocation, collocated, ["H_bias", "S_bias"]),
])
def test_figures_without_a_point_are_not_written(tmp_path, saved, messages, routine, data,
                                                 bases):
    arguments = keywords(tmp_path, {**PERIOD, "show_stations": True}, without_values(data(DAYS)))
    if routine is series_charts.plot_station_bias_collocation:
        arguments["tavg"] = "daily"
    routine(**arguments)
    assert saved == []
    assert messages("INFO") == [
        f"No data point to draw in {tmp_path / 'run'}_{base}: figure not written." for base in bases]
