import pandas as pd
import pytest

from dispatch_data import field

START = "Start: ************************ {} ************************"
END = "End:   ************************ {} ************************"

SURFACE_KEYWORDS = ["datasets_mod_by_exp", "station_timeseries_obs", "config", "region",
                    "variable", "time_avg", "output_base", "save_plot_formats", "region_bounds",
                    "start_date", "end_date", "data_type", "obs_type", "mod_type", "experiments"]


@pytest.fixture
def request_values():
    """A complete request: model data, observations, experiments."""
    return dict(datasets_mod_by_exp={"a": [field()]}, station_timeseries_obs=pd.DataFrame({"x": [1]}),
                config={"enable_diff_plots": False}, region="EU", variable="O3", time_avg="daily",
                output_base="/tmp/run", save_plot_formats=["png"], region_bounds=[35, 70, 350, 40],
                start_date="20230101", end_date="20230131", data_type="mod", obs_type="ebas",
                mod_type="mod", experiments=["a"])


def test_station_map_logs_the_request(processing, calls, log):
    processing.process_station_map(region="EU", variable="O3", time_avg="daily")
    assert log() == [("INFO", "Station map plots for EU, O3 (daily)")]
    assert calls == []


def test_surface_map_forwards_the_callers_objects_with_nineteen_keywords(
        processing, calls, log, request_values):
    config = request_values["config"]
    processing.process_surface_map(**request_values, debug=True)
    [keywords] = calls.of("plot_surface_map")
    assert list(keywords) == SURFACE_KEYWORDS + ["use_mod", "use_obs", "plot_avg", "debug"]
    assert keywords["config"] is config and keywords["plot_avg"] == "avg"
    assert keywords["use_mod"] is True and keywords["use_obs"] is False
    for name in ("datasets_mod_by_exp", "station_timeseries_obs", "experiments"):
        assert keywords[name] is request_values[name]
    assert log.messages() == [
        START.format("process_surface_map"),
        "CALLING: plot_surface_map (use_mod=True, use_obs=False, use_collocation=False)",
        END.format("process_surface_map")]


def test_surface_collocation_map_forwards_sixteen_keywords_whatever_the_source_switches(
        processing, calls, log, request_values):
    processing.process_surface_collocation_map(**request_values, use_mod=False, use_obs=False)
    [keywords] = calls.of("plot_surface_collocation_map")
    assert list(keywords) == SURFACE_KEYWORDS + ["debug"]
    assert keywords["station_timeseries_obs"] is request_values["station_timeseries_obs"]
    assert log.messages() == ["CALLING: plot_surface_collocation_map for experiments ['a']"]


@pytest.mark.parametrize("use_collocation", [False, True])
def test_use_collocation_chooses_which_gridded_dispatcher_draws(
        processing, calls, log, request_values, use_collocation):
    processing.process_surface_map(**request_values, use_collocation=use_collocation)
    processing.process_surface_collocation_map(**request_values, use_collocation=use_collocation)
    drawn = [name for name, _ in calls]
    if use_collocation:
        assert drawn == ["plot_surface_collocation_map"]
        assert log.messages()[0] == ("SKIP: surface_map (use_collocation=True, handled by "
                                     "process_surface_collocation_map)")
    else:
        assert drawn == ["plot_surface_map"]
        assert log.messages()[-1] == "SKIP: surface_collocation_map (use_collocation=False)"


@pytest.mark.parametrize("changes, message", [
    (dict(use_collocation=0), "SKIP: surface_collocation_map (use_collocation=0)"),
    (dict(datasets_mod_by_exp={}),
     "SKIP: surface_collocation_map (datasets_mod_by_exp is None or empty)"),
    (dict(experiments=[]), "SKIP: surface_collocation_map (experiments is None or empty: [])"),
    (dict(experiments=None), "SKIP: surface_collocation_map (experiments is None or empty: None)"),
])
def test_surface_collocation_map_skips(processing, calls, log, request_values, changes, message):
    request_values.update(changes)
    processing.process_surface_collocation_map(**request_values, debug=True)
    assert calls == []
    assert log.messages() == [START.format("process_surface_collocation_map"), message]


@pytest.mark.parametrize("changes, message", [
    (dict(use_mod=False, use_obs=False), "SKIP: surface_map (use_mod=False, use_obs=False)"),
    (dict(use_mod=0, use_obs=None), "SKIP: surface_map (use_mod=0, use_obs=None)"),
    (dict(datasets_mod_by_exp=None), "SKIP: surface_map (use_mod=True but no model data available)"),
    (dict(experiments=[]), "SKIP: surface_map (use_mod=True but no experiments provided)"),
    (dict(use_mod=False, use_obs=True, station_timeseries_obs=pd.DataFrame({"x": []})),
     "SKIP: surface_map (use_obs=True but no observation data available)"),
    (dict(use_mod=False, use_obs=True, station_timeseries_obs=None),
     "SKIP: surface_map (use_obs=True but no observation data available)"),
])
def test_surface_map_skips(processing, calls, log, request_values, changes, message):
    request_values.update(changes)
    processing.process_surface_map(**request_values)
    assert calls == []
    assert log.messages() == [message]


def test_observation_only_map_needs_no_model_data(processing, calls, request_values):
    request_values.update(datasets_mod_by_exp=None, experiments=None)
    processing.process_surface_map(**request_values, use_mod=False, use_obs=True)
    [keywords] = calls.of("plot_surface_map")
    assert keywords["use_mod"] is False and keywords["use_obs"] is True
    assert keywords["datasets_mod_by_exp"] is None


def test_model_maps_are_drawn_when_the_observations_are_missing(processing, calls, request_values):
    request_values.update(station_timeseries_obs=None)
    processing.process_surface_map(**request_values, use_obs=True)
    [keywords] = calls.of("plot_surface_map")
    assert keywords["use_mod"] is True and keywords["use_obs"] is True


def test_a_value_without_length_raises_after_the_opening_line(processing, calls, log,
                                                              request_values):
    request_values.update(datasets_mod_by_exp=5)
    with pytest.raises(TypeError):
        processing.process_surface_collocation_map(**request_values, debug=True)
    assert log.messages() == [START.format("process_surface_collocation_map")]


def test_a_failing_driver_reaches_the_caller(processing, monkeypatch, request_values):
    def fail(**kwargs):
        raise RuntimeError("drawing failed")

    monkeypatch.setattr(processing, "plot_surface_map", fail)
    with pytest.raises(RuntimeError, match="drawing failed"):
        processing.process_surface_map(**request_values)
