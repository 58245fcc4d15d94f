import pytest

from dispatch_data import collocated, field

COMPARISON_KEYWORDS = ["experiments", "ref_exp", "exp_labels", "variable", "config",
                       "output_base", "region", "region_bounds", "start_date", "end_date",
                       "time_avg", "data_type", "datasets_mod_by_exp", "station_timeseries_obs",
                       "use_collocation", "use_burden", "debug"]
LOADER_KEYWORDS = ["output_base", "model", "region", "station_suffix", "variable", "start_date",
                   "end_date", "time_avg", "obs_type", "experiments", "config", "debug"]


def scatter(processing, **values):
    request = dict(config={}, region="EU", variable="O3", time_avg="daily", output_base="run",
                   region_bounds=[35, 70, 350, 40], start_date="20230101", end_date="20230131",
                   data_type="mod", obs_type="ebas")
    request.update(values)
    processing.process_scatter_exp_plot(**request)


def test_comparison_against_the_last_experiment_with_data_and_labels_by_position(
        processing, calls, log):
    data = {"a": [field()], "b": [field()]}
    config = {"exp_labels": " Base , , Test "}
    scatter(processing, datasets_mod_by_exp=data, experiments=["a", "", None, "b", "c"],
            config=config)
    [keywords] = calls.of("plot_scatter_experiments")
    assert list(keywords) == COMPARISON_KEYWORDS
    assert keywords["experiments"] == ["a", "b"] and keywords["ref_exp"] == "b"
    assert keywords["exp_labels"] == {"a": "Base", "b": "b", "c": "Test"}
    assert keywords["station_timeseries_obs"] is None
    assert keywords["use_collocation"] is False and keywords["use_burden"] is False
    assert keywords["config"] is config and keywords["datasets_mod_by_exp"] is data
    messages = log.messages()
    assert ("Filtered out 2 invalid experiment values. Original: ['a', '', None, 'b', 'c'], "
            "Cleaned: ['a', 'b', 'c']") in messages
    assert "DEBUG: exp_labels = {'a': 'Base', 'b': 'b', 'c': 'Test'}" in messages
    assert ("DEBUG: exp_labels types = [('a', <class 'str'>), ('b', <class 'str'>), "
            "('c', <class 'str'>)]") in messages
    assert "Found 2 available experiments: ['a', 'b']" in messages
    assert "COMPLETED plot_scatter_experiments for surface" in messages


def test_model_switched_off_exits_before_reading_the_configuration(processing, calls, log):
    scatter(processing, config=None, use_mod=False, use_collocation=True, use_obs=True)
    assert log() == [("DEBUG", "=== START process_scatter_exp_plot ==="),
                     ("DEBUG", "use_mod=False, use_collocation=True, use_obs=True"),
                     ("WARNING", "EXIT: Skipping scatter_exp plot (use_mod=False)")]


def test_neither_mode_exits_with_both_warnings(processing, calls, log):
    scatter(processing, datasets_mod_by_exp={"a": [field()]}, experiments=["a"], use_obs=0,
            use_collocation=True)
    assert calls == []
    assert log()[2:] == [
        ("DEBUG", "generate_collocation_scatter=0, generate_comparison_scatter=False"),
        ("DEBUG", "enable_diff_plots config=False, has_multiple_experiments=False"),
        ("WARNING", "EXIT: Skipping scatter plot (no collocation or comparison mode enabled)"),
        ("WARNING", "  To enable: set enable_diff_plots=true OR use_collocation=true with "
                    "observations")]


def test_one_experiment_gives_up_the_comparison_and_goes_on_to_collocation(
        processing, calls, log):
    table = collocated(experiments=["a"])
    scatter(processing, datasets_mod_by_exp={"a": [field()]}, experiments=["a"],
            config={"enable_diff_plots": True}, use_collocation=True, use_obs=True,
            station_timeseries_obs=table, debug=True)
    [keywords] = calls.of("plot_scatter_experiments")
    assert keywords["ref_exp"] == "OBS" and keywords["experiments"] == ["a"]
    assert keywords["station_timeseries_obs"] is table and keywords["use_collocation"] is True
    messages = log.messages()
    assert "Need at least 2 experiments for comparison scatter, found 1" in messages
    assert "Scatter plot modes: COMPARISON (EXP vs EXP), COLLOCATION (EXP vs OBS)" in messages
    assert "Generating COLLOCATION scatter plots (EXP vs OBS) for 1 experiments: ['a']" in messages
    assert messages[-1] == ("End:   ************************ process_scatter_exp_plot "
                            "************************")


@pytest.mark.parametrize("levels, plot_type, expected", [
    (3, "burden_map", [True, False]),
    (None, "burden_scatter", [False]),
    (None, "burden", [False]),
    (3, ["burden"], [True]),
    (None, "timeseries", [False]),
])
def test_plot_types_of_the_configuration(processing, calls, log, levels, plot_type, expected):
    data = {"a": [field(levels=levels)], "b": [field(levels=levels)]}
    scatter(processing, datasets_mod_by_exp=data, experiments=["a", "b"],
            config={"plot_type": plot_type})
    assert [k["use_burden"] for k in calls.of("plot_scatter_experiments")] == expected
    if levels is None and "burden" in plot_type:
        assert ("Skipping burden scatter for O3: single-level or no vertical dimension found"
                in log.messages())


def test_a_burden_comparison_needs_the_levels_of_the_reference(processing, calls, log):
    # The first experiment has levels, the reference (the last) has not: the
    # burden scatter is skipped as for single-level data, not attempted.
    data = {"a": [field(levels=3)], "b": [field()]}
    scatter(processing, datasets_mod_by_exp=data, experiments=["a", "b"],
            config={"plot_type": ["burden", "scatter"]})
    assert [(k["use_burden"], k["ref_exp"]) for k in calls.of("plot_scatter_experiments")] == [
        (False, "b")]
    assert ("Skipping burden scatter for O3: single-level or no vertical dimension found"
            in log.messages("INFO"))
    assert log.messages("ERROR") == []


def test_a_failed_comparison_plot_is_logged_and_the_call_goes_on(processing, calls, log,
                                                                  monkeypatch):
    def plot(**kwargs):
        calls.append(("plot_scatter_experiments", kwargs))
        if kwargs["use_burden"]:
            raise ValueError("no burden")

    monkeypatch.setattr(processing, "plot_scatter_experiments", plot)
    data = {"a": [field(levels=3)], "b": [field(levels=3)]}
    scatter(processing, datasets_mod_by_exp=data, experiments=["a", "b"],
            config={"plot_type": "burden_map"}, use_collocation=True, use_obs=True,
            station_timeseries_obs=collocated(experiments=["a", "b"]))
    assert [(k["use_burden"], k["ref_exp"]) for k in calls.of("plot_scatter_experiments")] == [
        (True, "b"), (False, "b"), (False, "OBS")]
    errors = log.messages("ERROR")
    assert errors[0] == "ERROR in plot_scatter_experiments: no burden"
    assert errors[1].startswith("Traceback (most recent call last):")
    assert errors[1].rstrip().endswith("ValueError: no burden")


def test_collocation_loads_the_table_for_the_cleaned_experiments(processing, calls, log, loader):
    loader.table = collocated(experiments=["a"])
    config = {"station_suffix": "_sites"}
    scatter(processing, datasets_mod_by_exp={"a": [field()]}, experiments=["a", ""],
            config=config, use_collocation=True, use_obs=True)
    [load] = loader.calls
    assert list(load) == LOADER_KEYWORDS
    assert load["model"] == "ifs" and load["station_suffix"] == "_sites"
    assert load["experiments"] == ["a"] and load["config"] is config
    [keywords] = calls.of("plot_scatter_experiments")
    assert keywords["station_timeseries_obs"] is loader.table


def test_collocation_without_a_table_or_columns_warns_and_draws_nothing(
        processing, calls, log, loader):
    scatter(processing, datasets_mod_by_exp={"a": [field()]}, experiments=["a"],
            use_collocation=True, use_obs=True, debug=True)
    assert "Could not load observation data for collocation scatter plots" in log.messages()
    assert log.messages()[-1].startswith("End:   ")

    log.clear()
    table = collocated(experiments=["x"])
    scatter(processing, datasets_mod_by_exp={"a": [field()]}, experiments=["a", "b"],
            use_collocation=True, use_obs=True, station_timeseries_obs=table, debug=True)
    assert calls.of("plot_scatter_experiments") == []
    assert len(loader.calls) == 1  # a table handed in is not loaded again
    messages = log.messages()
    assert ("Experiment b not found in collocated data (looking for column 'O3_b')" in messages)
    assert ("No experiments found in collocated file for scatter plots. Looking for columns: "
            "['O3_a', 'O3_b']. Available columns: ['time', 'site_id', 'O3_obs', 'O3_x']"
            in messages)


@pytest.mark.parametrize("experiments, message", [
    ([], "Skipping scatter plot: need at least 1 experiment"),
    (None, "Skipping scatter plot: need at least 1 experiment"),
    (["", ""], "Skipping scatter plot: no valid experiments after filtering"),
])
def test_experiment_list_exits(processing, calls, log, experiments, message):
    scatter(processing, datasets_mod_by_exp={"a": [field()]}, experiments=experiments,
            config={"enable_diff_plots": True}, debug=True)
    assert log.messages()[-1] == message
    assert calls == []


def test_no_model_data_exits_in_collocation_mode_too(processing, calls, log):
    scatter(processing, datasets_mod_by_exp={}, experiments=["a"], use_collocation=True,
            use_obs=True, station_timeseries_obs=collocated(experiments=["a"]))
    assert log.messages()[-1] == "Skipping scatter plot: no model data available"


@pytest.mark.parametrize("labels, expected", [
    ({"a": "Run A"}, {"a": "Run A"}),
    (["x", "y"], {"a": "a", "b": "b"}),
    ("", {"a": "a", "b": "b"}),
    ("A", {"a": "A", "b": "b"}),
])
def test_label_map(processing, calls, labels, expected):
    config = {"exp_labels": labels}
    scatter(processing, datasets_mod_by_exp={"a": [field()], "b": [field()]},
            experiments=["a", "b"], config=config)
    [keywords] = calls.of("plot_scatter_experiments")
    assert keywords["exp_labels"] == expected
    if isinstance(labels, dict):
        assert keywords["exp_labels"] is labels


def test_the_collocation_loader_is_imported_at_the_time_of_the_call(processing, calls,
                                                                     monkeypatch):
    import plixa.py.map_charts as map_charts

    monkeypatch.delattr(map_charts, "_load_collocation_data_from_file", raising=False)
    with pytest.raises(ImportError, match="cannot import name '_load_collocation_data_from_file' "
                                          "from 'plixa.py.map_charts'"):
        scatter(processing, datasets_mod_by_exp={"a": [field()]}, experiments=["a"],
                use_collocation=True, use_obs=True)
