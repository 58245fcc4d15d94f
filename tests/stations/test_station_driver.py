"""The per-variable driver, the driver of a task without a variable and the
saving and plotting of one time average."""

import logging
import sys
import types
from datetime import datetime

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import plixa.py.stations as stations
from station_datasets import hourly, station_dataset

pytestmark = pytest.mark.usefixtures("catalog")

START, END = datetime(2024, 1, 1), datetime(2024, 1, 2, 23)
BOUNDS = (30.0, 70.0, 350.0, 40.0)
HEADER = "# Site ID, Site Name, Latitude, Longitude, Altitude (m)"
TITLE = "Europe: O3 ebas - [20240101 to 20240102] ({})"


@pytest.fixture
def figures(monkeypatch):
    """Recorders with the signatures of the station maps and the time-series
    plots, in place of plixa.py.map_charts and plixa.py.series_charts; each
    call is recorded as (name, arguments by parameter name)."""
    calls = []

    def station_location_map_plot_from_file(
            data_file_base, data_format, region, obs_type, region_bounds, plot_file_base,
            save_plot_formats, plot_title, start_date=None, end_date=None, variable=None,
            debug=False, exp=None, config=None):
        calls.append(("location", dict(locals())))

    def station_value_map_plot_from_file(
            data_file_base, data_format, region, obs_type, time_avg, region_bounds,
            plot_file_base, save_plot_formats, plot_title, start_date, end_date, variable=None,
            exp=None, save_data_format=None, config=None, debug=False):
        calls.append(("value", dict(locals())))

    def process_time_series_plot_from_file(
            data_file_base, data_format, model_files_dict, plot_file_base, save_plot_formats,
            config, plot_title, variable=None, tavg=None, debug=False, use_collocation=None):
        calls.append(("series", dict(locals())))

    maps = types.ModuleType("plixa.py.map_charts")
    maps.station_location_map_plot_from_file = station_location_map_plot_from_file
    maps.station_value_map_plot_from_file = station_value_map_plot_from_file
    series = types.ModuleType("plixa.py.series_charts")
    series.process_time_series_plot_from_file = process_time_series_plot_from_file
    monkeypatch.setitem(sys.modules, "plixa.py.map_charts", maps)
    monkeypatch.setitem(sys.modules, "plixa.py.series_charts", series)
    return calls


class Calls(list):
    """Calls recorded as (name, args, kwargs); `replace(name, result)` puts a
    recorder returning `result` in place of the module's operation `name`."""


@pytest.fixture
def replaced(monkeypatch):
    calls = Calls()

    def replace(name, result=None):
        def call(*args, **kwargs):
            calls.append((name, args, kwargs))
            return result
        monkeypatch.setattr(stations, name, call)

    calls.replace = replace
    return calls


def observations():
    times = hourly("2024-01-01", 48)
    values = np.arange(96, dtype=float).reshape(48, 2)
    return station_dataset(["A", "B"], [45.0, 50.0], [7.0, 355.0], times, values,
                           id_name="site_id")


def station_list(tmp_path):
    path = tmp_path / "stations.csv"
    path.write_text(f"{HEADER}\nA,Alpha,45.0,7.0,100\nB,Beta,50.0,-5.0,200\n")
    return str(path)


def settings(**switches):
    config = {"load_station_timeseries_obs": True, "show_station_timeseries_obs": True,
              "show_station_map": True}
    config.update(switches)
    return config


def run(config, datasets=(), show=True, exp=None, base="run", data_type="ebas",
        time_averages=("raw", "daily"), fmt="csv", var="O3", debug=False):
    return stations.process_station_variable(
        show, var, config, list(datasets), base, fmt, "EU", data_type, BOUNDS, "Europe",
        "ebas_EU", ["png"], START, END, list(time_averages), debug, exp=exp)


# ---------------------------------------------------------------- per-variable driver

def test_observations_from_a_station_list(tmp_path, figures):
    base = str(tmp_path / "run")
    config = settings(station_file=station_list(tmp_path))
    series, means = run(config, [observations()], base=base)

    coords = pd.read_csv(tmp_path / "run_ebas_EU.csv")
    assert list(coords.columns) == ["station_number", "site_id", "site_name", "lat", "lon",
                                    "elevation_m"]
    assert coords["site_id"].tolist() == ["A", "B"] and coords["lon"].tolist() == [7.0, 355.0]
    raw = pd.read_csv(tmp_path / "run_ebas_EU_O3_20240101-20240102_raw.csv")
    assert len(raw) == 96 and raw.loc[raw.site_id == "B", "O3"].tolist()[:2] == [1.0, 3.0]
    daily = pd.read_csv(tmp_path / "run_ebas_EU_O3_20240101-20240102_daily.csv")
    assert daily.loc[daily.site_id == "A", "O3"].tolist() == [23.0, 71.0]

    assert [name for name, _ in figures] == ["location", "value", "series", "series"]
    location, value = figures[0][1], figures[1][1]
    assert location["data_file_base"] == location["plot_file_base"] == f"{base}_ebas_EU"
    assert location["plot_title"] == "Station Locations (ebas) - Europe [20240101 to 20240102]"
    assert (location["obs_type"], location["start_date"], location["end_date"]) == \
        ("ebas", "20240101", "20240102")
    assert location["variable"] == "O3" and location["exp"] is None
    assert value["data_file_base"] == f"{base}_ebas_EU_O3_20240101-20240102_raw"
    assert value["plot_file_base"] == f"{base}_ebas_EU_O3_20240101-20240102_avg"
    assert (value["time_avg"], value["plot_title"], value["exp"]) == ("avg", "", None)
    for (_, plot), tavg in zip(figures[2:], ["raw", "daily"]):
        assert plot["data_file_base"] == plot["plot_file_base"] == \
            f"{base}_ebas_EU_O3_20240101-20240102_{tavg}"
        assert plot["plot_title"] == TITLE.format(tavg) and plot["tavg"] == tavg
        assert plot["model_files_dict"] == "" and plot["use_collocation"] is None

    assert [s["site_id"] for s in series] == ["A", "B"] and len(series[0]["O3"]) == 48
    assert all(s["variable"] == "O3" for s in series)   # added on the first time average
    assert [m["O3"] for m in means] == [47.0, 48.0]
    assert "station_number" not in config and "show_stations" not in config


def test_the_reading_gets_the_period_as_days(replaced, figures):
    replaced.replace("read_station_data", ([], []))
    replaced.replace("save_station_coordinates")
    replaced.replace("save_and_plot_station_data")
    assert run(settings(), ["ds"], exp="a1", time_averages=["raw", "monthly"]) == ([], [])
    reading, coordinates, first, second = replaced
    assert reading[2] == {"config": settings(), "datasets": ["ds"], "start_date": "2024-01-01",
                          "end_date": "2024-01-02", "region_bounds": BOUNDS,
                          "data_type": "ebas", "debug": False, "variable": "O3", "exp": "a1"}
    assert coordinates[1] == ([], "run", "csv")   # an empty list is still written
    assert coordinates[2]["suffix"] == "ebas_EU" and coordinates[2]["exp"] == "a1"
    assert coordinates[2]["global_attributes"]["subtitle"] == \
        "Station Locations (a1) - Europe [20240101 to 20240102]"
    assert first[1][:7] == ([], "run", "csv", "EU", "ebas", "raw",
                            "ebas_EU_O3_20240101-20240102_raw")
    assert first[1][7:13] == (BOUNDS, ["png"], "Europe", "20240101", "20240102", "O3")
    assert first[2] == {"exp": "a1", "generate_value_map": True, "show_plots": True}
    assert second[1][5:7] == ("monthly", "ebas_EU_O3_20240101-20240102_monthly")
    assert second[2]["generate_value_map"] is False


def test_user_var_names_the_series_files(replaced, figures):
    replaced.replace("read_station_data", (["s"], ["m"]))
    replaced.replace("save_station_coordinates")
    replaced.replace("save_and_plot_station_data")
    run(settings(user_var="ozone"), var="O3|o3|ppb", time_averages=["raw"])
    assert replaced[2][1][6] == "ebas_EU_ozone_20240101-20240102_raw"
    assert replaced[2][1][12] == "O3|o3|ppb"
    run(settings(), var="O3|o3|ppb", time_averages=["raw"])
    assert replaced[5][1][6] == "ebas_EU_O3_20240101-20240102_raw"


def test_collocation_mode_copies_config_per_time_average(replaced, figures, caplog):
    caplog.set_level(logging.DEBUG)
    replaced.replace("read_station_data", (["s"], ["m"]))
    replaced.replace("save_station_coordinates")
    replaced.replace("save_and_plot_station_data")
    config = settings(use_collocation=True, show_station_timeseries_com=True, show_stations=True)
    run(config, exp="a1", time_averages=["raw", "daily", "mean"], debug=True)
    handed = [args[14] for name, args, _ in replaced if name == "save_and_plot_station_data"]
    assert [c["show_stations"] for c in handed] == [False, False, False]
    assert len({id(c) for c in handed} | {id(config)}) == 4
    assert config["show_stations"] is True
    assert caplog.messages.count(
        "Suppressing individual station lines for ebas (collocation mode)") == 3
    assert caplog.messages[0].startswith("Start: ") and caplog.messages[-1].startswith("End:   ")

    run(settings(use_collocation=True, show_station_timeseries_com=True), exp="a1", show=False)
    assert all("show_stations" not in args[14] for name, args, _ in replaced[-2:])


def drawing_location_maps(figures):
    """The recorder of the location map also writes its figure, as the map
    does."""
    maps = sys.modules["plixa.py.map_charts"]
    record = maps.station_location_map_plot_from_file

    def draw(*args, **kwargs):
        record(*args, **kwargs)
        open(f"{args[5]}.png", "w").close()

    maps.station_location_map_plot_from_file = draw


def test_the_locations_of_a_task_are_written_once(tmp_path, figures, monkeypatch):
    drawing_location_maps(figures)
    written = []
    save = stations.save_station_coordinates
    monkeypatch.setattr(stations, "save_station_coordinates",
                        lambda *args, **kwargs: written.append(args[1]) or save(*args, **kwargs))
    base = str(tmp_path / "run")
    config = settings(station_file=station_list(tmp_path), model="ifs")
    for var in ("O3", "NO2"):
        for exp in ("a001", "b002"):
            run(config, [observations()], base=base, exp=exp, var=var, time_averages=["daily"])
    locations = [call for name, call in figures if name == "location"]
    assert len(locations) == 1
    assert locations[0]["plot_title"] == "Station Locations (ifs) - Europe [20240101 to 20240102]"
    assert written == [base]

    # Other stations, another period, or a file gone: written again.
    (tmp_path / "stations.csv").write_text(f"{HEADER}\nA,Alpha,45.0,7.0,100\n")
    run(config, [observations()], base=base, exp="a001", time_averages=["daily"])
    assert pd.read_csv(f"{base}_ebas_EU.csv")["site_id"].tolist() == ["A"]
    (tmp_path / "run_ebas_EU.png").unlink()
    run(config, [observations()], base=base, exp="a001", time_averages=["daily"])
    stations.process_station_variable(
        True, "O3", config, [observations()], base, "csv", "EU", "ebas", BOUNDS, "Europe",
        "ebas_EU", ["png"], START, datetime(2024, 1, 3), ["daily"], False, exp="a001")
    titles = [call["plot_title"] for name, call in figures if name == "location"]
    assert len(titles) == 4 and titles[-1].endswith("[20240101 to 20240103]")
    assert len(written) == 4


@pytest.mark.parametrize("exp, switches, reads", [
    (None, {}, True),
    (None, {"load_station_timeseries_obs": False, "use_station_file": True}, False),
    ("a1", {"load_station_timeseries_obs": False}, False),
    ("a1", {"load_station_timeseries_obs": False, "use_station_file": True}, True),
    ("a1", {"use_collocation": True}, False),
    ("a1", {"use_collocation": True, "show_station_timeseries_com": True}, True),
])
def test_nothing_to_show_reads_as_asked_and_writes_nothing(replaced, figures, caplog, exp,
                                                           switches, reads):
    caplog.set_level(logging.INFO)
    replaced.replace("read_station_data", (["s"], ["m"]))
    replaced.replace("save_station_coordinates")
    replaced.replace("save_and_plot_station_data")
    config = settings(show_station_map=False)
    config.update(switches)
    shown = bool(switches.get("show_station_timeseries_com"))
    result = run(config, exp=exp, show=False)
    assert [name for name, _, _ in replaced][:1] == (["read_station_data"] if reads else [])
    assert result == ((["s"], ["m"]) if reads else (None, None))
    if shown:   # the collocated series still count
        assert [name for name, _, _ in replaced][1:] == \
            ["save_station_coordinates"] + ["save_and_plot_station_data"] * 2
    else:
        assert len(replaced) == int(reads) and figures == []
        assert caplog.messages == [f"Skipping station plots and data processing for ebas "
                                   f"(exp={exp or 'ebas'}): all visualization flags disabled."]


def test_observations_not_loaded_still_request_the_location_map(replaced, figures, caplog):
    replaced.replace("read_station_data", (["s"], ["m"]))
    replaced.replace("save_station_coordinates")
    assert run(settings(load_station_timeseries_obs=False)) == (None, None)
    assert replaced == [] and [name for name, _ in figures] == ["location"]
    assert caplog.messages == ["No station time series available after reading/extraction "
                               "for ebas and O3."]


@pytest.mark.parametrize("missing", ["load_station_timeseries_obs",
                                     "show_station_timeseries_obs", "show_station_map"])
def test_a_missing_required_key_fails_before_reading(replaced, figures, missing):
    replaced.replace("read_station_data", (["s"], ["m"]))
    config = settings()
    del config[missing]
    with pytest.raises(KeyError, match=missing):
        run(config)
    with pytest.raises(KeyError, match=missing):
        stations.handle_station_map_without_variable(
            config, [], START, END, BOUNDS, "Europe", "run", "csv", "ebas_EU", "EU", "ebas",
            ["png"])
    assert replaced == [] and figures == []


def test_a_reading_that_is_not_a_pair_fails(replaced, figures):
    replaced.replace("read_station_data", (["s"], ["m"], ["extra"]))
    with pytest.raises(ValueError, match="too many values to unpack"):
        run(settings())


# ---------------------------------------------------------------- no variable

def test_no_variable_writes_the_station_list_and_its_map(tmp_path, figures, caplog):
    caplog.set_level(logging.WARNING)  # whatever level an earlier test left the root at
    config = settings(station_file=station_list(tmp_path))
    result = stations.handle_station_map_without_variable(
        config, [], START, END, BOUNDS, "Europe", str(tmp_path / "run"), "csv", "ebas_EU",
        "EU", "ebas", ["png"])
    assert result == {}
    assert pd.read_csv(tmp_path / "run_ebas_EU.csv")["site_name"].tolist() == ["Alpha", "Beta"]
    (name, location), = figures
    assert location["plot_title"] == "Station Locations (ebas) - Europe [20240101 to 20240102]"
    assert location["variable"] is None and location["exp"] is None
    assert location["data_file_base"] == location["plot_file_base"] == str(tmp_path / "run_ebas_EU")
    assert caplog.messages == ["No variable(s) selected. Skipping further analysis ..."]


@pytest.mark.parametrize("switches, stations_read", [
    ({"load_station_timeseries_obs": False}, None),
    ({"show_station_map": False}, []),
])
def test_no_variable_without_stations(replaced, figures, caplog, switches, stations_read):
    caplog.set_level(logging.DEBUG)
    replaced.replace("read_station_data", (stations_read, []))
    replaced.replace("save_station_coordinates")
    result = stations.handle_station_map_without_variable(
        settings(**switches), [], START, END, BOUNDS, "Europe", "run", "csv", "ebas_EU", "EU",
        "ebas", ["png"], debug=True)
    assert result == {}
    names = [name for name, _, _ in replaced]
    assert names == ([] if stations_read is None else ["read_station_data"])
    if names:
        assert replaced[0][2]["variable"] is None and "exp" not in replaced[0][2]
    assert caplog.messages[-3:-1] == [
        "No stations available after reading/extraction for ebas.",
        "No variable(s) selected. Skipping further analysis ..."]
    assert caplog.messages[-1].startswith("End:   ")


# ---------------------------------------------------------------- one time average

def records():
    return [{"site_id": "A", "site_name": "Alpha", "lat": 45.0, "lon": 7.0, "elevation": 1.0,
             "time": list(hourly("2024-01-01", 3)), "O3": [1.0, 2.0, 3.0]}]


def one_average(tavg="daily", data_type="ebas", base="run", var="O3", config=None,
                suffix2=None, fmt="csv", series=None, **options):
    stations.save_and_plot_station_data(
        records() if series is None else series, base, fmt, "EU", data_type, tavg,
        suffix2 or f"ebas_EU_O3_20240101-20240102_{tavg}", BOUNDS, ["png"], "Europe",
        "20240101", "20240102", var, False, {} if config is None else config, **options)


@pytest.mark.parametrize("tavg, data_type, options, written, drawn", [
    ("daily", "ebas", {}, True, ["value", "series"]),
    ("mean", "mod_tavg", {}, False, ["value"]),
    ("mean", "ebas", {}, True, ["value"]),
    ("daily", "mod_tavg", {}, True, ["value"]),
    ("daily", "ebas", {"use_collocation": True}, False, ["value", "series"]),
    ("daily", "ebas", {"show_plots": False}, True, []),
    ("daily", "ebas", {"generate_value_map": False}, True, ["series"]),
])
def test_what_one_time_average_writes_and_draws(replaced, figures, tavg, data_type, options,
                                                written, drawn):
    replaced.replace("save_station_time_series")
    one_average(tavg, data_type, **options)
    assert [name for name, _, _ in replaced] == (["save_station_time_series"] if written else [])
    assert [name for name, _ in figures] == drawn
    for name, arguments in figures:
        assert arguments["data_file_base"] == f"run_ebas_EU_O3_20240101-20240102_{tavg}"
        if name == "series":
            assert arguments["use_collocation"] == options.get("use_collocation")
            assert arguments["plot_title"] == TITLE.format(tavg).replace("ebas -", f"{data_type} -")


def test_the_series_file_call(replaced, figures):
    replaced.replace("save_station_time_series")
    one_average(config={"var_spec": "O3|o3|ppb", "model": "ifs"})
    (_, args, kwargs), = replaced
    assert args == ([dict(records()[0], variable="O3")], "run_ebas_EU_O3_20240101-20240102_daily",
                    "csv")
    assert kwargs["suffix"] == "" and kwargs["time_average"] == "daily"
    assert kwargs["variable_units"] == {"O3": "ppb"} and kwargs["use_collocation"] is None
    assert kwargs["global_attributes"]["subtitle"] == TITLE.format("daily")


def test_experiment_labels_and_names(replaced, figures):
    replaced.replace("save_station_time_series")
    config = {"experiments": "a1, b2", "exp_labels": "Ref, New"}
    one_average(config=config, exp="b2", suffix2="st_daily_O3_x_daily")
    assert replaced[0][1][1] == "run_st_daily_O3_x_daily_mod_b2"
    value, plot = figures[0][1], figures[1][1]
    assert value["plot_file_base"] == "run_st_avg_O3_x_avg_mod_b2" and value["exp"] == "b2"
    assert plot["plot_title"] == "Europe: O3 ebas - [20240101 to 20240102] (New daily)"
    one_average(config=dict(config, exp_labels="Ref"), exp="b2", tavg="avg", suffix2="st_avg")
    assert figures[2][1]["plot_file_base"] == figures[2][1]["data_file_base"] == "run_st_avg_mod_b2"
    assert figures[3][1]["plot_title"].endswith("(b2 avg)")


def test_records_gain_the_variable_once(replaced, figures):
    replaced.replace("save_station_time_series")
    series = records() + [dict(records()[0], variable="PM10")]
    one_average(series=series)
    assert [r["variable"] for r in series] == ["O3", "PM10"]
    series = records()
    one_average(series=series, var=None)
    assert "variable" not in series[0]


def test_the_netcdf_series_file_carries_the_unit_of_a_specification(tmp_path, figures):
    base = str(tmp_path / "run")
    one_average(base=base, fmt="nc", var="O3|o3|ppb")
    with xr.open_dataset(f"{base}_ebas_EU_O3_20240101-20240102_daily.nc") as ds:
        assert ds["O3"].attrs["units"] == "ppb"
        assert ds.attrs["subtitle"] == "Europe: O3|o3|ppb ebas - [20240101 to 20240102] (daily)"


def test_a_failed_unit_lookup_keeps_the_file(tmp_path, figures, monkeypatch, caplog):
    def failing(**kwargs):
        raise LookupError("no table")
    monkeypatch.setattr(stations, "get_var_catalog", failing)
    one_average(base=str(tmp_path / "run"), tavg="raw")
    assert "Could not determine unit for O3: no table" in caplog.messages
    assert len(pd.read_csv(tmp_path / "run_ebas_EU_O3_20240101-20240102_raw.csv")) == 3


def test_without_the_figure_modules_the_files_are_still_written(tmp_path, monkeypatch, caplog):
    monkeypatch.setitem(sys.modules, "plixa.py.map_charts", None)  # the import fails
    monkeypatch.setitem(sys.modules, "plixa.py.series_charts", None)
    config = settings(station_file=station_list(tmp_path))
    series, _ = run(config, [observations()], base=str(tmp_path / "run"))
    assert len(series) == 2
    assert sorted(p.name for p in tmp_path.glob("run_*")) == [
        "run_ebas_EU.csv", "run_ebas_EU_O3_20240101-20240102_daily.csv",
        "run_ebas_EU_O3_20240101-20240102_raw.csv"]
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert len(warnings) == 4 and all("not available" in w for w in warnings)
