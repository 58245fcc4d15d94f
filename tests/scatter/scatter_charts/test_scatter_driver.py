import logging
from datetime import datetime

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest

from plixa.py import scatter_charts as sc

from scatter_data import END, START, collocated_table, field_dataset

NAN = np.nan


@pytest.fixture(autouse=True)
def setup(map_charts):
    plt.close("all")
    yield
    assert plt.get_fignums() == []


@pytest.fixture
def catalogue(monkeypatch):
    """get_var_catalog as the scatter module sees it: answers by data type."""
    calls = []
    answers = {}

    def get_var_catalog(**kwargs):
        calls.append(kwargs)
        return answers.get(kwargs["data_type"], {"unit": "ppb"})

    monkeypatch.setattr(sc, "get_var_catalog", get_var_catalog)
    get_var_catalog.calls, get_var_catalog.answers = calls, answers
    return get_var_catalog


@pytest.fixture
def plots(monkeypatch):
    """_create_scatter_plot replaced by a recorder of its keywords (it 'draws')."""
    calls = []

    def record(**kwargs):
        calls.append(kwargs)
        return True

    monkeypatch.setattr(sc, "_create_scatter_plot", record)
    return calls


def scatter(experiments, ref_exp, config, tmp_path, **kwargs):
    arguments = dict(region="EU", start_date=START, end_date=END, time_avg="daily")
    arguments.update(kwargs)
    return sc.plot_scatter_experiments(experiments, ref_exp, None, "O3", config,
                                       str(tmp_path / "run"), **arguments)


def comparison_fields():
    """Two experiments on one grid with gaps in different cells."""
    a = np.array([[1.0, 2.0], [3.0, NAN]])
    b = np.array([[2.0, NAN], [6.0, 8.0]])
    return {"a001": [field_dataset(a)], "b002": [field_dataset(b)]}


def test_comparison_with_log_scale_writes_both_files_of_jointly_valid_pairs(
        tmp_path, catalogue, saved, caplog):
    caplog.set_level(logging.DEBUG)
    config = {"model": "m1", "obs_type": "net", "use_log_scale": True, "unit_to": "ppb"}
    scatter(["b002", "a001"], "a001", config, tmp_path, datasets_mod_by_exp=comparison_fields())
    base = str(tmp_path / "run_m1_net_EU_O3_20230101-20230131_daily_mod_diff_b002-a001_surface_scatter")
    assert [name for _, name, _ in saved] == [base + ".png", base + "_log.png"]
    figure = saved[0][0]
    # Only the cells valid in both: (1, 2) and (3, 6).
    np.testing.assert_array_equal(figure.axes[0].collections[0].get_offsets(), [[1, 2], [3, 6]])
    assert "After joint NaN filtering: 2 valid paired data points for b002" in caplog.messages
    assert "Skipping reference experiment: a001" in caplog.messages
    assert "Created scatter plot: b002 vs a001 (log=True)" in caplog.messages


def test_collocation_of_a_table_with_gaps(tmp_path, saved, caplog):
    caplog.set_level(logging.DEBUG)
    table = collocated_table([1.0, NAN, 3.0, 4.0], exp1=[2.0, 5.0, 6.0, NAN])
    config = {"model": "m1", "obs_type": "net", "unit_to": "ppb"}
    scatter(["exp1"], "OBS", config, tmp_path, datasets_mod_by_exp={"exp1": []},
            station_timeseries_obs=table, use_collocation=True)
    base = "run_m1_net_EU_O3_20230101-20230131_daily_collocated_obs_mod_exp1_surface_collocation_scatter"
    assert [name for _, name, _ in saved] == [str(tmp_path / base) + ".png"]
    box = saved[0][0].axes[0].texts[0].get_text().splitlines()
    assert box[:3] == ["N = 2", "R = 1.000", "Slope = 2.000"]
    assert "Extracted 4 observation values (including 1 NaNs)" in caplog.messages
    assert ("Extracted 4 model values for exp1 from collocated data (including 1 NaNs)"
            in caplog.messages)
    assert "After joint NaN filtering: 2 valid paired data points for exp1" in caplog.messages


def test_experiment_list_is_cleaned(tmp_path, plots, catalogue, caplog):
    # The first warning, whatever level an earlier test of the process left
    # the root logger at (loading extract_sites configures it at INFO).
    caplog.set_level(logging.WARNING)
    fields = comparison_fields()
    scatter(["b002", None, "", 3, "a001"], "a001", {}, tmp_path, datasets_mod_by_exp=fields)
    assert caplog.records[0].levelno == logging.WARNING
    assert caplog.messages[0] == (
        "Filtered out 3 invalid experiment values from scatter plot. Original: "
        "['b002', None, '', 3, 'a001'], Cleaned: ['b002', 'a001']")
    assert [call["exp_label"] for call in plots] == ["b002"]


@pytest.mark.parametrize("experiments, warned", [([None, ""], True), ([], False), (None, False)])
def test_no_valid_experiment_exits(tmp_path, caplog, experiments, warned):
    scatter(experiments, "a", {}, tmp_path)
    warnings = [r for r in caplog.records if r.levelno == logging.WARNING]
    assert bool(warnings) == warned
    assert caplog.messages[-1] == "EXIT: No valid experiments provided for scatter plot"


@pytest.mark.parametrize("ref_exp, collocation, message, reference", [
    ("  ", False, "Invalid ref_exp value:    (type: <class 'str'>), defaulting to 'OBS' or "
                  "last experiment", "a001"),
    (7, False, "Invalid ref_exp value: 7 (type: <class 'int'>), defaulting to 'OBS' or "
               "last experiment", "a001"),
    ("exp9", False, "Reference experiment exp9 not in experiment list, using last experiment",
     "a001"),
    ("OBS", False, "Reference experiment OBS not in experiment list, using last experiment",
     "a001"),
])
def test_reference_choice(tmp_path, plots, catalogue, caplog, ref_exp, collocation, message,
                          reference):
    scatter(["b002", "a001"], ref_exp, {}, tmp_path, datasets_mod_by_exp=comparison_fields())
    assert message in [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert plots[0]["ref_label"] == reference


def test_blank_reference_in_collocation_mode_is_obs(tmp_path, plots, caplog):
    table = collocated_table([1.0, 2.0], exp1=[1.5, 2.5])
    scatter(["exp1"], "", {"unit_to": "ppb"}, tmp_path, datasets_mod_by_exp={"exp1": []},
            station_timeseries_obs=table, use_collocation=True)
    assert plots[0]["ref_label"] == "OBS"


def test_unit_check_may_end_the_process(tmp_path):
    table = pd.DataFrame({"O3": [1.0, 2.0]})
    with pytest.raises(SystemExit) as ended:
        scatter(["exp1"], "OBS", {"unit_to": "ppb"}, tmp_path, datasets_mod_by_exp={"exp1": []},
                station_timeseries_obs=table, use_collocation=True)
    assert ended.value.code == 1


@pytest.mark.parametrize("collocation", [False, True])
def test_model_data_is_required_in_both_modes(tmp_path, caplog, collocation):
    caplog.set_level(logging.DEBUG)
    table = collocated_table([1.0], exp1=[2.0])
    scatter(["exp1"], "OBS", {"unit_to": "ppb"}, tmp_path, datasets_mod_by_exp=None,
            station_timeseries_obs=table, use_collocation=collocation)
    assert caplog.messages[-2:] == ["Checking datasets_mod_by_exp: <class 'NoneType'>, len=0",
                                    "EXIT: No model datasets available for scatter plots"]


@pytest.mark.parametrize("table, errors", [
    (None, ["EXIT: No observation data available for scatter plots"]),
    (collocated_table([1.0], exp1=[2.0]).drop(columns="O3_obs"),
     ["Neither 'O3_obs' nor 'O3' found in observation data",
      "Available columns: ['site_id', 'time', 'O3_exp1']"]),
    (collocated_table([], exp1=[]), ["EXIT: No observation data in collocated file"]),
])
def test_observation_reference_failures(tmp_path, plots, caplog, table, errors):
    scatter(["exp1"], "OBS", {"unit_to": "ppb"}, tmp_path, datasets_mod_by_exp={"exp1": []},
            station_timeseries_obs=table, use_collocation=True)
    assert [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR] == errors
    assert plots == []


def test_collocated_experiment_failures_skip_only_that_experiment(tmp_path, plots, caplog):
    table = collocated_table([1.0, NAN], exp1=[NAN, 2.0], exp2=[1.0, 1.0])
    scatter(["exp1", "exp3", "exp2"], "OBS", {"unit_to": "ppb"}, tmp_path,
            datasets_mod_by_exp={"exp1": []}, station_timeseries_obs=table, use_collocation=True)
    errors = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    assert errors[0] == "No valid paired data points for exp1 (all contain NaN in obs or model)"
    assert errors[1].startswith("Column 'O3_exp3' not found in collocated data. Available columns: ")
    assert [call["exp_label"] for call in plots] == ["exp2"]
    np.testing.assert_array_equal(plots[0]["ref_data"], [1.0])


def test_collocation_unit_needs_unit_to_or_an_observation_type(tmp_path, plots, monkeypatch,
                                                               caplog):
    monkeypatch.setattr(sc, "validate_collocation_units", lambda **kwargs: None)
    table = collocated_table([1.0, 2.0], exp1=[1.0, 3.0])
    scatter(["exp1"], "OBS", {"use_log_scale": True, "unit_to": ""}, tmp_path,
            datasets_mod_by_exp={"exp1": []}, station_timeseries_obs=table, use_collocation=True)
    errors = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    assert errors == ["[exp1] Cannot determine unit for collocation scatter: obs_type not set in "
                      "config", "Collocation requires observations. Skipping this scatter plot."] * 2
    assert plots == []


def test_collocation_unit_from_the_observation_mapping(tmp_path, plots, catalogue, caplog):
    caplog.set_level(logging.DEBUG)
    catalogue.answers["ebas"] = {"unit": None, "unit_to": "ug/m3"}
    table = collocated_table([1.0, 2.0], exp1=[1.0, 3.0])
    scatter(["exp1"], "OBS", {"obs_type": "ebas", "var_spec": "O3|o3|o3|ppb"}, tmp_path,
            datasets_mod_by_exp={"exp1": []}, station_timeseries_obs=table, use_collocation=True,
            debug=True)
    assert plots[0]["unit"] == "ug/m3"
    assert catalogue.calls == [{"data_type": "ebas", "region": "EU", "variable": "O3|o3|o3|ppb"}]
    assert "[exp1] Unit for scatter: 'ug/m3' (unit_to=not set, obs_type=ebas)" in caplog.messages


def test_comparison_converts_in_the_linear_pass_and_skips_additive_ones_in_the_log_pass(
        tmp_path, plots, catalogue, monkeypatch, caplog):
    caplog.set_level(logging.INFO)
    catalogue.answers["mod"] = {"unit_model": "K", "unit": "ppb"}
    conversions = []

    def convert_units(values, unit_from, unit_to, variable, config=None):
        conversions.append((unit_from, unit_to, variable))
        return values - 273.15

    monkeypatch.setattr(sc, "convert_units", convert_units)
    scatter(["b002", "a001"], "a001", {"unit_to": "degC", "use_log_scale": True}, tmp_path,
            datasets_mod_by_exp=comparison_fields())
    linear, logarithmic = plots
    np.testing.assert_allclose(linear["ref_data"], [1 - 273.15, 3 - 273.15])
    np.testing.assert_array_equal(logarithmic["ref_data"], [1.0, 3.0])
    assert conversions == [("K", "degC", "O3")] * 2
    assert linear["unit"] == logarithmic["unit"] == "degC"
    assert "[b002] Unit conversion applied: K\u2192degC (log=False)" in caplog.messages
    assert ("[b002] Log scale: skipping additive conversion K\u2192degC (would produce negative "
            "values)") in caplog.messages


@pytest.mark.parametrize("model, unit", [("ifs", "ug/m3"), (None, "unknown")])
def test_comparison_takes_the_model_unit_of_the_configured_model(tmp_path, plots, monkeypatch,
                                                                 model, unit):
    # The catalogue knows a model's unit only under the model's name.
    def get_var_catalog(**kwargs):
        known = kwargs.get("model_name") == "ifs"
        return {"unit_model": "kg kg-1" if known else "unknown", "unit": "ug/m3"}

    monkeypatch.setattr(sc, "get_var_catalog", get_var_catalog)
    config = {"unit_to": "ug/m3", "var_spec": "O3"}
    if model:
        config["model"] = model
    scatter(["b002", "a001"], "a001", config, tmp_path, datasets_mod_by_exp=comparison_fields())
    call, = plots
    factor = 1.225e9 if model else 1.0
    np.testing.assert_allclose(call["ref_data"], np.array([1.0, 3.0]) * factor)
    assert call["unit"] == unit


@pytest.mark.parametrize("model_unit", ["deg C", "Celsius"])
def test_every_celsius_spelling_is_an_additive_conversion(tmp_path, plots, catalogue, monkeypatch,
                                                          model_unit, caplog):
    caplog.set_level(logging.INFO)
    catalogue.answers["mod"] = {"unit_model": model_unit}
    monkeypatch.setattr(sc, "convert_units", lambda values, *args: values + 273.15)
    scatter(["b002", "a001"], "a001", {"unit_to": "K", "use_log_scale": True}, tmp_path,
            datasets_mod_by_exp=comparison_fields())
    assert any("skipping additive conversion" in m for m in caplog.messages)


def test_burden_keeps_the_units_of_the_surface_rules(tmp_path, plots, catalogue):
    levels = np.ones((2, 2, 2))
    fields = {name: [field_dataset(levels * k, dims=("level", "lat", "lon"))]
              for name, k in (("a001", 1.0), ("b002", 2.0))}
    scatter(["b002", "a001"], "a001", {"mod_type": ""}, tmp_path, datasets_mod_by_exp=fields,
            use_burden=True)
    call, = plots
    assert call["unit"] == "ppb"  # the mapping's unit, not "kg m-2"
    assert catalogue.calls == [{"data_type": "", "region": "EU", "variable": "O3",
                                "model_name": None}]
    np.testing.assert_array_equal(call["exp_data"], [4.0] * 4)
    assert call["plot_file_base"].endswith("_mod_diff_b002-a001_burden_scatter")


def test_experiment_on_another_grid_is_skipped(tmp_path, plots, catalogue, caplog):
    fields = comparison_fields()
    fields["c003"] = [field_dataset(np.ones((3, 2)))]
    fields["d004"] = [field_dataset(np.ones((2, 2)), lon=np.array([5.0, 25.0]))]
    scatter(["c003", "d004", "b002", "a001"], "a001", {}, tmp_path, datasets_mod_by_exp=fields)
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert warnings == [
        "Experiment c003 is not on the grid of the reference a001 (shape (3, 2) instead of "
        "(2, 2)), skipping",
        "Experiment d004 is not on the grid of the reference a001 (coordinate 'lon' differs), "
        "skipping"]
    assert [call["exp_label"] for call in plots] == ["b002"]


def test_an_experiment_naming_its_axes_latitude_and_longitude_is_paired(tmp_path, plots,
                                                                          catalogue):
    fields = comparison_fields()
    fields["b002"] = [fields["b002"][0].rename(lat="latitude", lon="longitude")]
    scatter(["b002", "a001"], "a001", {}, tmp_path, datasets_mod_by_exp=fields)
    call, = plots
    np.testing.assert_array_equal(call["ref_data"], [1.0, 3.0])
    np.testing.assert_array_equal(call["exp_data"], [2.0, 6.0])


def test_nothing_drawn_means_no_created_line(tmp_path, catalogue, caplog):
    caplog.set_level(logging.INFO)
    fields = comparison_fields()
    fields["b002"] = [field_dataset(np.full((2, 2), NAN))]
    scatter(["b002", "a001"], "a001", {}, tmp_path, datasets_mod_by_exp=fields)
    assert "Skipping scatter plot: insufficient data (ref=0, exp=0 points)" in caplog.messages
    assert not any(m.startswith("Created scatter plot") for m in caplog.messages)


def test_settings_reach_the_plot(tmp_path, plots, catalogue):
    config = {"save_plot_format": " png, ,pdf ", "use_log_scale": True, "publication_style": True,
              "use_normalized_scale": True, "exp_labels": "B, A", "experiments": "b002, a001"}
    scatter(["b002", "a001"], "a001", config, tmp_path, datasets_mod_by_exp=comparison_fields())
    linear, logarithmic = plots
    assert linear["save_plot_formats"] == ["png", "pdf"]
    assert (linear["exp_label"], linear["ref_label"]) == ("B", "A")
    assert linear["use_normalized_scale"] is True and logarithmic["use_normalized_scale"] is False
    assert linear["plot_file_base"].endswith("_surface_scatter_scaled")
    assert logarithmic["plot_file_base"].endswith("_surface_scatter_log")
    assert linear["unified_axis_range"] is not None and logarithmic["unified_axis_range"] is None
    assert linear["unified_scale_factor"] == logarithmic["unified_scale_factor"] is not None


def test_unified_axis_range_of_collocated_rows(tmp_path, plots, caplog):
    caplog.set_level(logging.INFO)
    table = collocated_table([1.0, NAN, 3.0, 4.0], exp1=[2.0, 5.0, NAN, 8.0])
    scatter(["exp1"], "OBS", {"publication_style": True, "unit_to": "ppb"}, tmp_path,
            datasets_mod_by_exp={"exp1": []}, station_timeseries_obs=table, use_collocation=True)
    joined = np.array([1.0, NAN, 3.0, 4.0, 2.0, 8.0])
    lower, upper = np.nanpercentile(joined, 1), np.nanpercentile(joined, 99)
    magnitude = 10 ** np.floor(np.log10(upper - lower))
    lower, upper = np.floor(lower / magnitude) * magnitude, np.ceil(upper / magnitude) * magnitude
    margin = (upper - lower) * 0.05
    expected = (lower - margin, upper + margin)
    assert f"Calculated unified axis range: {expected}" in caplog.messages
    assert plots[0]["unified_axis_range"] == expected


def test_comparison_range_and_scale_factor_use_converted_values(tmp_path, plots, catalogue,
                                                                monkeypatch):
    catalogue.answers["mod"] = {"unit_model": "kg/kg"}
    monkeypatch.setattr(sc, "convert_units", lambda values, *args: values * 1e9)
    fields = {name: [field_dataset(np.full((2, 2), k * 1e-9))] for name, k in
              (("a001", 10.0), ("b002", 20.0))}
    config = {"publication_style": True, "use_normalized_scale": True, "unit_to": "ppb"}
    scatter(["b002", "a001"], "a001", config, tmp_path, datasets_mod_by_exp=fields)
    call, = plots
    assert call["unified_scale_factor"] == pytest.approx(10.0)  # from values of 10 and 20 ppb
    lower, upper = call["unified_axis_range"]
    assert lower < 100 < 200 < upper < 1000  # the scaled, converted values


def test_collocation_with_an_experiment_reference_uses_fields(tmp_path, plots, catalogue):
    fields = comparison_fields()
    table = collocated_table([1.0], b002=[1.0], a001=[1.0])
    scatter(["b002", "a001"], "a001", {"unit_to": "ppb", "model": "m", "obs_type": "net"},
            tmp_path, datasets_mod_by_exp=fields, station_timeseries_obs=table,
            use_collocation=True)
    call, = plots
    np.testing.assert_array_equal(call["exp_data"], [2.0, 6.0])
    assert call["plot_file_base"].endswith(
        "_collocated_obs_mod_b002_surface_collocation_scatter")


def test_debug_lines_frame_the_call(tmp_path, plots, catalogue, caplog):
    caplog.set_level(logging.DEBUG)
    scatter(["b002", "a001"], "a001", {}, tmp_path, datasets_mod_by_exp=comparison_fields(),
            debug=True)
    stars = "*" * 24
    assert f"Start: {stars} plot_scatter_experiments {stars}" in caplog.messages
    assert caplog.messages[-1] == f"End:   {stars} plot_scatter_experiments {stars}"
    assert "[b002] Comparison mode unit: 'ppb' (unit_to=no config)" in caplog.messages
