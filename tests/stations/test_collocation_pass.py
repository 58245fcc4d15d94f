"""The collocation pass: names of the input and collocated files per time
average, the merges, the station maps and the time-series plots."""

import logging
import sys
import types
from datetime import datetime

import pandas as pd
import pytest

import plixa.py.stations as stations
from test_collocation_merge import rows, station_file

pytestmark = pytest.mark.usefixtures("catalog")

START, END = datetime(2024, 1, 1), datetime(2024, 1, 31)


@pytest.fixture
def neighbours(monkeypatch):
    """Recorders for the station maps and the time-series plots, in place of
    plixa.py.map_charts and plixa.py.series_charts."""
    calls = []

    def recorder(name):
        def call(**kwargs):
            calls.append((name, kwargs))
        return call

    maps = types.ModuleType("plixa.py.map_charts")
    maps.station_location_map_plot_from_file = recorder("location")
    maps.station_value_map_plot_from_file = recorder("value")
    series = types.ModuleType("plixa.py.series_charts")
    series.process_time_series_plot_from_file = recorder("series")
    monkeypatch.setitem(sys.modules, "plixa.py.map_charts", maps)
    monkeypatch.setitem(sys.modules, "plixa.py.series_charts", series)
    return calls


def write_inputs(folder, time_averages, experiments=("a1", "b2"), skip=()):
    for tavg in time_averages:
        base = f"{folder}/run_ebas_EU_O3_20240101-20240131_{tavg}"
        station_file(base, rows("A", [1.0, 2.0]))
        for exp in experiments:
            if (exp, tavg) not in skip:
                station_file(f"{folder}/run_ifs_EU_O3_20240101-20240131_{tavg}_mod_{exp}",
                             rows("A", [3.0, 4.0]))


def collocate(folder, time_averages, config=None, mod_type="mod", experiments=("a1", "b2"),
              debug=False, **options):
    stations.collocate_datasets(
        True, {"unit_to": None} if config is None else config, "collocated_obs_mod",
        f"{folder}/run", "ignored", "EU", "Europe", (30, 70, 350, 40), "csv", "csv", ["png"],
        START, END, "ebas", mod_type, time_averages, model="ifs", var="O3",
        experiments=list(experiments) if experiments is not None else None, debug=debug,
        use_collocation=True, **options)


def test_files_maps_and_plots_per_time_average(tmp_path, neighbours, caplog):
    caplog.set_level(logging.DEBUG)
    write_inputs(tmp_path, ["daily", "monthly", "mean"])
    collocate(tmp_path, ["daily", "monthly", "mean"], debug=True)
    for tavg in ("daily", "monthly", "mean"):
        table = pd.read_csv(tmp_path / f"run_ifs_ebas_EU_O3_20240101-20240131_{tavg}_"
                                       "collocated_obs_mod_a1_b2.csv")
        assert list(table.columns)[6:] == ["O3_obs", "average_type", "O3_a1", "O3_b2"]
        assert table["O3_a1"].tolist() == [3.0, 4.0]
    base = f"{tmp_path}/run_ifs_ebas_EU_O3_20240101-20240131_daily_collocated_obs_mod_a1_b2"
    assert [name for name, _ in neighbours] == ["location", "value", "series", "series"]
    location, value = neighbours[0][1], neighbours[1][1]
    assert location["data_file_base"] == location["plot_file_base"] == base
    assert location["plot_title"] == "Station Locations (collocated): O3 - Europe " \
                                     "[20240101 to 20240131]"
    assert location["obs_type"] == "collocated_obs_mod" and location["exp"] == "com"
    assert value["time_avg"] == "daily" and value["plot_title"] == ""
    assert [kw["tavg"] for name, kw in neighbours if name == "series"] == ["daily", "monthly"]
    assert neighbours[2][1]["use_collocation"] is True
    assert "Skipping collocation maps for tavg=monthly (only generated for first time_avg)" \
        in caplog.messages


def test_a_failing_time_average_is_reported_and_the_others_go_on(tmp_path, neighbours, caplog):
    write_inputs(tmp_path, ["daily", "monthly", "mean"], skip={("b2", "monthly")})
    collocate(tmp_path, ["daily", "monthly", "mean"])
    made = sorted(p.name for p in tmp_path.glob("*collocated_obs_mod*"))
    assert [name.split("_")[6] for name in made] == ["daily", "mean"]
    errors = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    assert len(errors) == 1 and errors[0].startswith(
        "[COLLOCATE] Collocation failed for tavg=monthly: [ERROR] File not found: ")
    assert [kw["tavg"] for name, kw in neighbours if name == "series"] == ["daily"]


def test_without_the_map_module_the_maps_are_skipped(tmp_path, monkeypatch, caplog):
    monkeypatch.setitem(sys.modules, "plixa.py.map_charts", None)  # import fails
    monkeypatch.setitem(sys.modules, "plixa.py.series_charts", None)
    write_inputs(tmp_path, ["daily", "weekly"])
    collocate(tmp_path, ["daily", "weekly"])
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert sum("collocated station maps are skipped" in w for w in warnings) == 1
    assert sum("collocated time-series plots are skipped" in w for w in warnings) == 1
    assert len(list(tmp_path.glob("*collocated_obs_mod*"))) == 2


def test_no_time_series_plots_for_mod_tavg(tmp_path, neighbours):
    write_inputs(tmp_path, ["daily"])
    collocate(tmp_path, ["daily"], mod_type="mod_tavg")
    assert [name for name, _ in neighbours] == ["location", "value"]


@pytest.mark.parametrize("config, options, model_part", [
    ({"station_basename": "s1"}, {"use_tavg": True}, "tavg_EU_s1"),
    ({"station_basename": "s1"}, {}, "EU_s1"),
    ({}, {"use_tavg": True}, "tavg_EU"),
    ({"mod_suffix_no_model": "custom", "station_basename": "s1"}, {"use_tavg": True}, "custom"),
])
def test_model_file_names(tmp_path, neighbours, config, options, model_part):
    station_file(f"{tmp_path}/run_ebas_EU_O3_20240101-20240131_daily", rows("A", [1.0]))
    station_file(f"{tmp_path}/run_ifs_{model_part}_O3_20240101-20240131_daily_mod_a1",
                 rows("A", [2.0]))
    collocate(tmp_path, ["daily"], config=dict(config, unit_to=None), experiments=["a1"],
              **options)
    table = pd.read_csv(tmp_path / "run_ifs_ebas_EU_O3_20240101-20240131_daily_"
                                   "collocated_obs_mod_a1.csv")
    assert table["O3_a1"].tolist() == [2.0]


def test_a_configured_observation_suffix(tmp_path, neighbours):
    station_file(f"{tmp_path}/run_obs7_O3_20240101-20240131_daily", rows("A", [1.0]))
    collocate(tmp_path, ["daily"], config={"obs_suffix": "obs7", "unit_to": None},
              experiments=None)
    assert (tmp_path / "run_ifs_obs7_O3_20240101-20240131_daily_collocated_obs_mod_.csv").exists()
