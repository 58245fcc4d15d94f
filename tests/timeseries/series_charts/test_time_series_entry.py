import copy
import os

import numpy as np
import pandas as pd
import pytest

from series_files import station_table, write_csv
from plixa.py import io as station_io
from plixa.py import series_charts

TIMES = ["2021-01-01", "2021-01-02", "2021-01-03"]
STATIONS = {"A": ("Mt_Blanc", 45.8, 6.9, 4800.0), "B": ("Sea_Point", 43.3, 5.4, 0.0)}
PAIRING = {"V_obs": {"A": [1.0, 2.0, np.nan], "B": [3.0, 4.0, 5.0]},
           "V_a1": {"A": [1.5, np.nan, 3.0], "B": [np.nan, 4.5, 5.5]}}


def collocated_file(tmp_path, series=PAIRING, stations=STATIONS, name="col"):
    return write_csv(station_table(stations, TIMES, series), tmp_path / name)


def entry(base, config, formats=("png",), variable="V", **kwargs):
    series_charts.process_time_series_plot_from_file(
        data_file_base=base, data_format=kwargs.pop("data_format", "csv"), model_files_dict={},
        plot_file_base=base, save_plot_formats=list(formats), config=config,
        plot_title="Title", variable=variable, tavg="daily", **kwargs)


def test_collocated_file_gives_its_figures_and_statistics(tmp_path, saved):
    config = {"experiments": "a1", "exp_labels": "Run A", "show_stations": True,
              "plot_region": "EU", "nested": {"keep": [1]}}
    before = copy.deepcopy(config)
    base = collocated_file(tmp_path)
    entry(base, config, use_collocation=True)
    assert sorted(os.listdir(tmp_path)) == sorted([
        "col.csv", "col_regional_mean_minmax.png", "col_Mt_Blanc_A_minmax.png",
        "col_Sea_Point_B_minmax.png", "col_regional_bias.png", "col_Mt_Blanc_A_bias.png",
        "col_Sea_Point_B_bias.png",
        "col_stats.csv", "col_stats_plot_Correlation_Metrics.png",
        "col_stats_plot_Error_Metrics.png", "col_stats_plot_Descriptive_Statistics.png"])
    assert config == before
    regional = next(f for f in saved if f.name == "col_regional_mean_minmax.png").axes[0]
    np.testing.assert_allclose(regional["lines"]["Observation (mean)"][1], [2, 3, 5])
    np.testing.assert_allclose(regional["lines"]["Run A"][1], [1.5, 4.5, 5.5])
    stats = pd.read_csv(tmp_path / "col_stats.csv")
    assert stats["Experiment"].tolist() == ["obs", "a1"]
    assert stats["Count"].tolist() == [5, 3]


def map_seen(monkeypatch):
    """Replaces the figure routines and the statistics outputs; returns the
    calls they get, in order."""
    calls = []
    for name in ["plot_station_timeseries_collocation", "plot_station_timeseries_bias",
                 "extend_process_time_series_with_stats",
                 "plot_station_timeseries_grouped_or_subplots"]:
        monkeypatch.setattr(series_charts, name,
                            lambda _name=name, **kw: calls.append((_name, kw)))
    return calls


def test_collocated_map_and_the_calls_made(tmp_path, monkeypatch):
    calls = map_seen(monkeypatch)
    table = station_table(STATIONS, TIMES, PAIRING)
    table = table.iloc[[5, 0, 4, 1, 3, 2]]  # sites interleaved, times shuffled
    table.insert(8, "Vx", 7.0)  # begins with the variable but is another quantity
    base = write_csv(table, tmp_path / "col")
    config = {"use_log_scale": False}
    entry(base, config, use_collocation=True)
    assert [name for name, _ in calls] == ["plot_station_timeseries_collocation",
                                           "plot_station_timeseries_bias",
                                           "extend_process_time_series_with_stats"]
    data = calls[0][1]["data"]
    assert list(data) == ["B", "A"]
    assert list(data["A"]) == ["site_id", "site_name", "lat", "lon", "elevation_m", "time",
                               "n_valid", "V_obs", "V_a1"]
    assert data["A"]["time"] == list(pd.to_datetime(TIMES))
    assert data["B"]["V_obs"] == [3.0, 4.0, 5.0]
    assert data["A"]["time"][0] is data["B"]["time"][0]  # one object per instant
    assert data["B"]["elevation_m"] == 0.0 and data["A"]["site_name"] == "Mt_Blanc"
    first = calls[0][1]
    assert first["config"] == config and first["config"] is not config
    assert first["model_files_dict"] == "" and first["unit"] == "" and first["log_y_axis"] is False
    assert first["data_file_base"] == base
    assert calls[2][1]["data"] is data and calls[2][1]["data_file_base"] == base


def test_variable_t_keeps_its_times(tmp_path, monkeypatch):
    calls = map_seen(monkeypatch)
    series = {"t_obs": PAIRING["V_obs"], "t_a1": PAIRING["V_a1"]}
    entry(collocated_file(tmp_path, series), {"use_log_scale": True}, variable="t",
          use_collocation=True)
    data = calls[0][1]["data"]
    assert data["A"]["time"] == list(pd.to_datetime(TIMES))
    assert list(data["A"])[-2:] == ["t_obs", "t_a1"]


def test_celsius_file_is_drawn_in_kelvin_on_the_log_axis(tmp_path, monkeypatch, messages):
    calls = map_seen(monkeypatch)
    table = station_table(STATIONS, TIMES, PAIRING)
    station_io.save_data(table, str(tmp_path / "col"), "nc",
                         variable_units={"V_obs": "°C", "V_a1": "°C"})
    entry(str(tmp_path / "col"), {"use_log_scale": True}, data_format="nc", use_collocation=True)
    names = [name for name, _ in calls]
    assert names == ["plot_station_timeseries_collocation", "plot_station_timeseries_collocation",
                     "plot_station_timeseries_bias", "extend_process_time_series_with_stats"]
    plain, logged = calls[0][1], calls[1][1]
    assert (plain["unit"], plain["log_y_axis"]) == ("°C", False)
    assert (logged["unit"], logged["log_y_axis"]) == ("K", True)
    assert logged["data"]["B"]["V_obs"] == pytest.approx([276.15, 277.15, 278.15])
    assert np.isnan(logged["data"]["A"]["V_obs"][2])
    assert plain["data"]["B"]["V_obs"] == [3.0, 4.0, 5.0]
    assert calls[2][1]["data"] is plain["data"] and calls[2][1]["unit"] == "°C"
    assert "Log-scale K-guard active: reversed °C→K for log-safe time series" in messages("INFO")


@pytest.mark.parametrize("unit, converted", [
    ("deg C", True), ("degC", True), ("deg.C", True), (" C ", True),
    ("deg_C", False), ("Celsius", False), ("K", False),
])
def test_celsius_like_units(tmp_path, monkeypatch, unit, converted):
    calls = map_seen(monkeypatch)
    station_io.save_data(station_table(STATIONS, TIMES, PAIRING), str(tmp_path / "col"), "nc",
                         variable_units={"V_obs": unit})
    entry(str(tmp_path / "col"), {"use_log_scale": True}, data_format="nc", use_collocation=True)
    assert (calls[1][1]["data"] is not calls[0][1]["data"]) == converted


def test_csv_log_pass_keeps_the_map_and_the_empty_unit(tmp_path, monkeypatch, messages):
    calls = map_seen(monkeypatch)
    entry(collocated_file(tmp_path), {"use_log_scale": True}, use_collocation=True)
    assert calls[1][1]["data"] is calls[0][1]["data"] and calls[1][1]["unit"] == ""
    assert not any("K-guard" in m for m in messages())


def test_plain_file(tmp_path, monkeypatch):
    calls = map_seen(monkeypatch)
    table = station_table(STATIONS, TIMES, {"V": {"A": [1.0, 2.0, 3.0], "B": [4.0, 5.0, 6.0]}})
    table["min"], table["max"] = 0.0, 9.0
    entry(write_csv(table.iloc[::-1], tmp_path / "obs"), {"use_log_scale": True})
    assert [name for name, _ in calls] == ["plot_station_timeseries_grouped_or_subplots"]
    kw = calls[0][1]
    assert "tavg" not in kw
    record = kw["data"]["A"]
    assert list(record) == ["site_id", "site_name", "lat", "lon", "elevation_m", "time",
                            "value", "min", "max"]
    assert record["value"].tolist() == [1.0, 2.0, 3.0]
    assert list(record["time"].index) == [5, 4, 3]  # the table's row labels


def test_plain_file_without_the_variable(tmp_path, monkeypatch, messages):
    calls = map_seen(monkeypatch)
    table = station_table(STATIONS, TIMES, {"O3": {"A": [1.0, 2.0, 3.0]}})
    entry(write_csv(table, tmp_path / "obs"), {}, debug=True)
    assert calls == []
    assert messages("WARNING")[0] == "Variable 'V' not found in observations."
    assert messages("WARNING")[1].startswith("df_obs: ")
    assert not any(m.startswith("End:") and "process_time_series_plot_from_file" in m
                   for m in messages())


def test_unreadable_file_is_logged(tmp_path, monkeypatch, messages):
    calls = map_seen(monkeypatch)
    entry(str(tmp_path / "missing"), {}, use_collocation=True)
    assert calls == []
    assert messages("ERROR") == [
        f"Could not load station data for plotting: [ERROR] File not found: "
        f"{tmp_path / 'missing'}.csv"]


def test_table_without_site_ids(tmp_path, monkeypatch):
    map_seen(monkeypatch)
    table = station_table(STATIONS, TIMES, PAIRING).drop(columns="site_id")
    with pytest.raises(KeyError, match="Expected 'site_id' column not found in df_obs."):
        entry(write_csv(table, tmp_path / "col"), {}, use_collocation=True)


def test_missing_site_ids_are_reported(tmp_path, monkeypatch, messages):
    calls = map_seen(monkeypatch)
    table = station_table(STATIONS, TIMES, PAIRING)
    table.loc[0, "site_id"] = np.nan
    entry(write_csv(table, tmp_path / "col"), {}, use_collocation=True)
    assert list(calls[0][1]["data"]) == ["A", "B"]
    assert "[nan] No data rows found." in messages("WARNING")


def test_table_with_columns_but_no_rows(tmp_path, monkeypatch, messages):
    calls = map_seen(monkeypatch)
    empty = station_table(STATIONS, TIMES, PAIRING).iloc[0:0]
    entry(write_csv(empty, tmp_path / "col"), {}, use_collocation=True)
    assert calls[0][1]["data"] == {} and len(calls) == 3
    assert not any("No data rows" in m for m in messages())


def test_debug_lines_of_a_collocated_file(tmp_path, monkeypatch, messages):
    map_seen(monkeypatch)
    table = station_table(STATIONS, TIMES, PAIRING)
    table.loc[table["site_id"] == "A", "V_a1"] = np.nan
    entry(write_csv(table, tmp_path / "col"), {}, use_collocation=True, debug=True)
    lines = messages()
    assert lines[0] == ("Start: ************************ process_time_series_plot_from_file "
                        "************************")
    assert "Using variable 'V' ''" in lines
    assert "[A] Loaded V_a1: 3 values" in lines
    assert "[A] Column V_a1 contains only NaNs." in messages("WARNING")
    assert lines[-1] == ("End:   ************************ process_time_series_plot_from_file "
                         "************************")


def test_celsius_file_end_to_end(tmp_path, saved):
    table = station_table(STATIONS, TIMES, PAIRING)
    station_io.save_data(table, str(tmp_path / "col"), "nc",
                         variable_units={"V_obs": "°C", "V_a1": "°C"})
    entry(str(tmp_path / "col"), {"use_log_scale": True, "show_stations": False},
          data_format="nc", use_collocation=True)
    figures = {f.name: f.axes[0] for f in saved}
    log_figure = figures["col_regional_mean_log_minmax.png"]
    np.testing.assert_allclose(log_figure["lines"]["Observation (mean)"][1],
                               np.array([2, 3, 5]) + 273.15)
    assert log_figure["ylabel"] == "V [K]" and log_figure["yscale"] == "log"
    assert figures["col_regional_mean_minmax.png"]["ylabel"] == "V [°C]"
    np.testing.assert_allclose(figures["col_regional_bias.png"]["lines"]["V_a1"][1], [0.5] * 3)
    stats = pd.read_csv(tmp_path / "col_stats.csv")
    assert stats.loc[0, "Mean"] == pytest.approx(3.0)


@pytest.mark.parametrize("written, config, collocated, unit", [
    ("by save_data with units", {}, True, "ug/m3"),       # the units this run kept
    ("by save_data with units", {}, False, "ug/m3"),
    ("by pandas", {"unit_to": "ppb"}, True, "ppb"),        # the run's unit
    ("by pandas", {"unit_to": "ppb"}, False, ""),          # a station file keeps its own
    ("by pandas", {"unit_to": None}, True, ""),
])
def test_the_unit_of_a_csv_file(tmp_path, monkeypatch, written, config, collocated, unit):
    calls = map_seen(monkeypatch)
    series = PAIRING if collocated else {"V": PAIRING["V_obs"]}
    table = station_table(STATIONS, TIMES, series)
    if written == "by pandas":
        base = write_csv(table, tmp_path / "col")
    else:
        base = str(tmp_path / "col")
        station_io.save_data(table, base, "csv", variable_units={column: "ug/m3"
                                                                 for column in series})
    entry(base, config, use_collocation=collocated)
    assert calls[0][1]["unit"] == unit


def test_an_axis_without_a_unit_says_so(tmp_path, saved):
    entry(collocated_file(tmp_path), {"show_stations": False}, use_collocation=True)
    figures = {f.name: f.axes[0] for f in saved}
    assert figures["col_regional_mean_minmax.png"]["ylabel"] == "V [unknown]"
    assert figures["col_regional_bias.png"]["ylabel"] == "V Bias [unknown]"


@pytest.mark.parametrize("fmt", ["nc", "csv"])
@pytest.mark.parametrize("model_unit, scored", [("ug/m3", True), ("mol mol-1", False)])
def test_statistics_and_figures_never_compare_two_units(tmp_path, saved, messages, fmt,
                                                        model_unit, scored):
    # The merge records the unit of a column whose conversion failed as its
    # source unit.
    base = str(tmp_path / "col")
    station_io.save_data(station_table(STATIONS, TIMES, PAIRING), base, fmt,
                         variable_units={"V_obs": "ug/m3", "V_a1": model_unit})
    config = {"show_stations": False, "experiments": "a1", "exp_labels": "Run A"}
    entry(base, config, data_format=fmt, use_collocation=True)
    assert (tmp_path / "col_stats.csv").exists() == scored
    # The experiment's series are drawn only under an axis of their unit.
    figures = {f.name: f.axes[0] for f in saved}
    regional = figures["col_regional_mean_minmax.png"]
    assert regional["ylabel"] == "V [$\\mu$g m$^{-3}$]"
    assert ("Run A" in regional["lines"]) == scored
    assert ("col_regional_bias.png" in figures) == scored  # no bias without a model
    errors = messages("ERROR")
    if scored:
        assert errors == []
    else:
        [error] = errors
        assert error.startswith("No statistics of experiment a1 for V: its values are in 'mol")
        assert error.endswith("give a target unit, or a model table with the unit of V")
        assert any(m.startswith("The series of experiment a1 are left out of the time-series "
                                "and bias figures of V, whose axis is in '")
                   for m in messages("WARNING"))
