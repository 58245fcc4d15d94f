import os

import numpy as np
import pandas as pd
import pytest

from plixa.py import series_charts

T = list(pd.to_datetime(["2021-01-01", "2021-01-02", "2021-01-03"]))
DATA = {"A": {"time": T, "PM2.5_obs": [1.0, 2.0, 3.0], "PM2.5_e1": [1.0, 3.0, 2.0]}}


@pytest.mark.parametrize("name, cleaned", [
    ("Mt Blanc / Top: 1", "Mt_Blanc_Top_1"),
    ("__a  b__", "a_b"),
    ('a*b?c"d<e>f|g\\h', "a_b_c_d_e_f_g_h"),
    ("tab\tkept", "tab\tkept"),
    (" /:_ ", ""),
])
def test_sanitize_filename(name, cleaned):
    assert series_charts._sanitize_filename(name) == cleaned


def test_sanitize_filename_passes_other_values_through():
    value = 12.5
    assert series_charts._sanitize_filename(value) is value


def test_statistics_file_and_charts(tmp_path, saved, messages):
    base = str(tmp_path / "run_PM2.5_daily")
    series_charts.extend_process_time_series_with_stats(
        data_file_base=base, variable="PM2.5", tavg="daily", debug=False, use_collocation=True,
        save_plot_formats=["png", "pdf"], data=DATA, config=None)
    stats = pd.read_csv(base + "_stats.csv")
    assert stats["Experiment"].tolist() == ["obs", "e1"]
    assert f"Saved station statistics to: {base}_stats.csv" in messages("INFO")
    assert [f.name for f in saved] == [
        f"run_PM2.5_daily_stats_plot_{group}.{fmt}"
        for group in ("Correlation_Metrics", "Error_Metrics", "Descriptive_Statistics")
        for fmt in ("png", "pdf")]


def test_chart_base_holds_the_printed_formats(tmp_path, monkeypatch):
    seen = {}
    monkeypatch.setattr(series_charts, "plot_statistics", lambda **kw: seen.update(kw))
    base = str(tmp_path / "b")
    series_charts.extend_process_time_series_with_stats(base, "PM2.5", "raw", 0, 1, ["png", "pdf"],
                                                        DATA, {"k": 1})
    assert seen == {"stats_file": base + "_stats.csv",
                    "output_file": base + "_stats_plot.['png', 'pdf']",
                    "save_plot_formats": ["png", "pdf"], "debug": 0, "config": {"k": 1}}


@pytest.mark.parametrize("use_collocation", [False, None])
def test_nothing_without_collocation(tmp_path, monkeypatch, messages, use_collocation):
    monkeypatch.setattr(series_charts, "compute_regional_statistics",
                        lambda **kw: pytest.fail("called"))
    series_charts.extend_process_time_series_with_stats(str(tmp_path / "b"), "PM2.5", "raw", True,
                                                        use_collocation, ["png"], DATA)
    assert messages() == ["Start: ************************ extend_process_time_series_with_stats "
                          "************************"]
    assert os.listdir(tmp_path) == []


def test_empty_statistics(tmp_path, messages):
    series_charts.extend_process_time_series_with_stats(str(tmp_path / "b"), "PM2.5", "raw",
                                                        False, True, ["png"], {})
    assert messages("WARNING") == ["No valid station data found for regional statistics.",
                                   "No statistics were computed."]
    assert os.listdir(tmp_path) == []
