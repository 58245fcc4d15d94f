import logging

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest
import xarray as xr

from map_messages import messages
from station_files import BOUNDS, collocated_csv, plain_frame, saved  # noqa: F401

NAN = np.nan


@pytest.fixture
def value_map(map_charts, monkeypatch, tmp_path):
    monkeypatch.setattr(map_charts, "setup_cartopy_map1", plain_frame)
    units = []

    def get_var_catalog(**kwargs):
        units.append(kwargs)
        return {"unit": "ppb"}

    from plixa.py import style
    monkeypatch.setattr(style, "get_var_catalog", get_var_catalog)

    def draw(data_format="csv", name="stations", **kwargs):
        arguments = dict(data_file_base=str(tmp_path / name), data_format=data_format, region="EU",
                         obs_type="ebas", time_avg="daily", region_bounds=BOUNDS,
                         plot_file_base=str(tmp_path / "run"), save_plot_formats=["png"],
                         plot_title="", start_date="2023-01-01", end_date="2023-01-03",
                         variable="O3")
        arguments.update(kwargs)
        map_charts.station_value_map_plot_from_file(**arguments)
        assert plt.get_fignums() == []
    draw.units = units
    return draw


def marker_sets(figure):
    return [c for c in figure.axes[0].collections if len(c.get_offsets())]


def test_collocated_file_gives_station_means_and_statistics(value_map, tmp_path, saved, caplog):
    caplog.set_level(logging.INFO)
    obs = [10.0, 20.0, 30.0, 1.0, 2.0, NAN]
    collocated_csv(tmp_path / "stations.csv", O3_obs=obs, O3_exp1=[5, 5, 5, 7, 8, 9])
    value_map(config={"experiments": "exp1", "exp_labels": "Run 1"})
    assert (tmp_path / "run_map.png").exists()
    stats = pd.read_csv(tmp_path / "run_map_stats.csv")
    valid = np.array([10.0, 20.0, 30.0, 1.0, 2.0])
    assert stats.to_dict("records") == [{
        "Variable": "O3", "Observation_Type": "ebas", "Region": "EU", "TimeAvg": "daily",
        "N_Stations": 5, "Min": 1.0, "Max": 30.0, "Mean": pytest.approx(valid.mean()),
        "Std": pytest.approx(valid.std())}]
    figure = saved[-1][0]
    sets = marker_sets(figure)
    assert len(sets) == 2
    obs_set, exp_set = sets
    # AT01 then DE02 (ascending identifiers), at the station's mean.
    np.testing.assert_allclose(obs_set.get_offsets(), [[16.4, 48.2], [13.4, 52.5]])
    np.testing.assert_allclose(obs_set.get_array(), [20.0, 1.5])
    np.testing.assert_allclose(exp_set.get_array(), [5.0, 8.0])
    legend = [t.get_text() for t in figure.axes[0].get_legend().get_texts()]
    assert legend == ["Obs", "Run 1"]
    assert figure.axes[0].get_title() == (
        "Europe: O3 [obs vs Run 1] \u2014 [2023-01-01 to 2023-01-03] (daily)")
    assert "Saved obs-only map: " + str(tmp_path / "run_map.png") in messages(caplog)


def test_legend_and_title_with_experiment_labels(value_map, tmp_path, saved):
    collocated_csv(tmp_path / "stations.csv", O3_obs=[1] * 6, O3_b2ro=[2] * 6, O3_b2rn=[3] * 6)
    value_map(config={"experiments": "b2ro,b2rn", "exp_labels": "Ref, New"})
    axes = saved[-1][0].axes[0]
    assert [t.get_text() for t in axes.get_legend().get_texts()] == ["Obs", "New", "Ref"]
    assert "O3 [obs vs New, Ref]" in axes.get_title()
    value_map(config={"experiments": "b2ro,b2rn", "exp_labels": "Ref,New,Third"})
    assert [t.get_text() for t in saved[-1][0].axes[0].get_legend().get_texts()] == [
        "Obs", "b2rn", "b2ro"]


@pytest.mark.parametrize("first, bounds", [
    ([10, 10, 10, 30, 30, 30], (9.0, 31.0)),
    ([20] * 6, (19.0, 21.0)),
    ([-20] * 6, (-21.0, -19.0)),
])
def test_the_first_series_fixes_the_colour_scale(value_map, tmp_path, saved, first, bounds):
    collocated_csv(tmp_path / "stations.csv", O3_obs=first, O3_exp1=[100] * 6)
    value_map()
    for marker_set in marker_sets(saved[-1][0]):
        assert marker_set.norm.vmin == pytest.approx(bounds[0])
        assert marker_set.norm.vmax == pytest.approx(bounds[1])


def test_single_observation_series_title_and_no_unit_check(value_map, map_charts, tmp_path, saved,
                                                           monkeypatch):
    checks = []
    monkeypatch.setattr(map_charts, "validate_collocation_units", lambda **kw: checks.append(kw))
    collocated_csv(tmp_path / "stations.csv", O3_obs=[1, 2, 3, 4, 5, 6])
    value_map()
    axes = saved[-1][0].axes[0]
    assert axes.get_title() == "Europe: Observation (ebas) \u2014 [2023-01-01 to 2023-01-03] (daily)"
    assert [t.get_text() for t in axes.get_legend().get_texts()] == ["Obs"]
    assert checks == []


def test_the_unit_check_gets_the_experiment_names(value_map, map_charts, tmp_path, monkeypatch):
    checks = []
    monkeypatch.setattr(map_charts, "validate_collocation_units", lambda **kw: checks.append(kw))
    collocated_csv(tmp_path / "stations.csv", NH4_as_obs=[1] * 6, NH4_as_b2ro=[2] * 6)
    value_map(variable="NH4_as", config={"obs_type": "ebas"})
    assert [c["experiments"] for c in checks] == [["b2ro"]]
    assert checks[0]["context"] == "station value map"


def test_without_site_ids_rows_are_grouped_by_position(value_map, tmp_path, saved):
    table = collocated_csv(tmp_path / "x.csv", O3_obs=[1, 2, 3, 4, 5, 6]).drop(columns="site_id")
    table.loc[5, "lon"] = 13.45
    table.to_csv(tmp_path / "stations.csv", index=False)
    value_map()
    offsets = marker_sets(saved[-1][0])[0].get_offsets()
    np.testing.assert_allclose(offsets, [[16.4, 48.2], [13.4, 52.5], [13.45, 52.5]])
    np.testing.assert_allclose(marker_sets(saved[-1][0])[0].get_array(), [2.0, 4.5, 6.0])


def test_a_plain_column_is_labelled_by_exp(value_map, tmp_path, saved):
    collocated_csv(tmp_path / "stations.csv", O3=[1, 2, 3, 4, 5, 6])
    value_map(exp="com", config={"experiments": "com", "exp_labels": "Combined"})
    axes = saved[-1][0].axes[0]
    assert axes.get_title().startswith("Europe: O3 (Combined) \u2014 ")
    assert [t.get_text() for t in axes.get_legend().get_texts()] == ["Combined"]


def test_units_of_a_netcdf_file_label_the_colour_bar(value_map, tmp_path, saved):
    table = collocated_csv(tmp_path / "x.csv", O3_obs=[1, 2, 3, 4, 5, 6])
    ds = xr.Dataset.from_dataframe(table.set_index(["time", "site_id"]))
    ds["O3_obs"].attrs["units"] = "ug/m3"
    ds.to_netcdf(tmp_path / "stations.nc")
    value_map(data_format="nc")
    assert value_map.units == []  # no mapping lookup
    bar = saved[-1][0].axes[1]
    assert "$\\mu$g m$^{-3}$" in bar.get_xlabel() + bar.get_ylabel()


@pytest.mark.parametrize("model_unit, drawn", [("ug/m3", 2), ("mol mol-1", 1)])
def test_a_column_in_another_unit_shares_no_colour_scale(value_map, tmp_path, saved, caplog,
                                                          model_unit, drawn):
    # The merge records the source unit of a column it could not convert.
    table = collocated_csv(tmp_path / "x.csv", O3_obs=[10, 20, 30, 40, 50, 60],
                           O3_exp1=[5e-8] * 6)
    ds = xr.Dataset.from_dataframe(table.set_index(["time", "site_id"]))
    ds["O3_obs"].attrs["units"] = "ug/m3"
    ds["O3_exp1"].attrs["units"] = model_unit
    ds.to_netcdf(tmp_path / "stations.nc")
    value_map(data_format="nc", config={"experiments": "exp1"})
    figure = saved[-1][0]
    assert len(marker_sets(figure)) == drawn
    assert figure.axes[1].get_ylabel().endswith("[$\\mu$g m$^{-3}$]")
    left_out = [r.getMessage() for r in caplog.records if "left out" in r.getMessage()]
    assert left_out == ([] if drawn == 2 else [
        "The values of 'O3_exp1' are in 'mol mol-1', the observations in 'ug/m3': they are "
        "left out of the station value map"])


@pytest.mark.parametrize("config, looked_up, unit", [
    ({"unit_to": "ug/m3"}, [], "$\\mu$g m$^{-3}$"),          # the run's unit
    ({"obs_dataset_type": "ebas"}, ["ebas"], "ppb"),        # else the network's
    ({"obs_type": "airbase", "unit_to": ""}, ["airbase"], "ppb"),
])
def test_a_collocated_table_is_labelled_in_the_runs_unit(value_map, tmp_path, saved, config,
                                                         looked_up, unit):
    # The collocation pass hands its data type, which names no network.
    collocated_csv(tmp_path / "stations.csv", O3_obs=[1, 2, 3, 4, 5, 6])
    value_map(obs_type="collocated_obs_mod", config=config)
    assert [call["data_type"] for call in value_map.units] == looked_up
    bar = saved[-1][0].axes[1]
    assert bar.get_ylabel().endswith(f"[{unit}]")


@pytest.mark.parametrize("prepare, level, message", [
    (None, logging.ERROR, "Could not load station data for plotting: "),
    (lambda p: pd.DataFrame({"lat": []}).to_csv(p, index=False), logging.WARNING,
     "No data found in file."),
    (lambda p: collocated_csv(p, NO2_obs=[1] * 6), logging.WARNING,
     "No matching variable columns found for base 'O3'."),
])
def test_refusals_write_nothing(value_map, tmp_path, caplog, prepare, level, message):
    if prepare:
        prepare(tmp_path / "stations.csv")
    value_map()
    assert messages(caplog, level)[0].startswith(message)
    assert not (tmp_path / "run_map.png").exists() and not (tmp_path / "run_map_stats.csv").exists()


def test_columns_without_values_are_skipped(value_map, tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    collocated_csv(tmp_path / "stations.csv", O3_obs=[NAN] * 6, O3_exp1=[NAN] * 6)
    value_map(debug=True)
    assert messages(caplog, logging.WARNING) == [
        "No valid data in 'O3_obs' after dropping NaNs.",
        "No valid data in 'O3_exp1' after dropping NaNs.",
        "No valid variables plotted. Skipping plot."]
    assert list(tmp_path.glob("run*")) == []
    # The file was read to its end; the figure was given up without one.
    ends = [m for m in messages(caplog) if m.startswith("End:")]
    assert len(ends) == 1 and " read_data " in ends[0]


def test_no_variable_is_an_error(value_map, tmp_path, caplog):
    collocated_csv(tmp_path / "stations.csv", O3_obs=[1] * 6)
    value_map(variable=None)
    assert messages(caplog, logging.ERROR) == ["No base variable provided."]


def test_a_failing_save_closes_the_figure(value_map, tmp_path):
    collocated_csv(tmp_path / "stations.csv", O3_obs=[1] * 6)
    with pytest.raises(ValueError):
        value_map(save_plot_formats=["nosuchformat"])


# --- from a table ---------------------------------------------------------

@pytest.fixture
def table_map(map_charts, monkeypatch, tmp_path):
    monkeypatch.setattr(map_charts, "setup_cartopy_map1", plain_frame)
    from plixa.py import style
    monkeypatch.setattr(style, "get_var_catalog", lambda **kw: {"unit": "ppb"})

    def draw(df, **kwargs):
        arguments = dict(df=df, region="EU", obs_type="ebas", time_avg="daily",
                         region_bounds=BOUNDS, plot_file_base=str(tmp_path / "run"),
                         save_plot_formats=["png"], plot_title="Stations", start_date=None,
                         end_date=None, variable="O3")
        arguments.update(kwargs)
        map_charts.station_value_map_plot_from_dataframe(**arguments)
        assert plt.get_fignums() == []
    return draw


def test_table_map_draws_one_marker_per_row(table_map, tmp_path, saved, caplog):
    caplog.set_level(logging.DEBUG)
    table = collocated_csv(tmp_path / "x.csv", O3_obs=[1, 2, 3, 4, NAN, 6], O3_b2ro=[2] * 6,
                           O3_b2rn=[3] * 6)
    table_map(table, config={"experiments": "b2ro,b2rn", "exp_labels": "Ref,New"}, debug=True)
    axes = saved[-1][0].axes[0]
    obs = [c for c in axes.collections if c.get_label() and len(c.get_offsets())]
    assert len(obs[0].get_offsets()) == 5
    assert axes.get_title() == "Stations"
    assert [t.get_text() for t in axes.get_legend().get_texts()] == ["New", "Ref", "Obs"]
    assert "[Legend Debug] Final legend_labels: ['New', 'Ref', 'Obs']" in messages(caplog)
    assert pd.read_csv(tmp_path / "run_map_stats.csv")["N_Stations"].tolist() == [5]


def test_an_empty_table_is_refused(table_map, caplog):
    table_map(pd.DataFrame())
    assert messages(caplog, logging.WARNING) == ["No data provided."]


def test_value_map_on_the_real_map_frame(map_charts, map_data, monkeypatch, tmp_path):
    from plixa.py import style
    monkeypatch.setattr(style, "get_var_catalog", lambda **kw: {"unit": "ppb"})
    collocated_csv(tmp_path / "stations.csv", O3_obs=[1, 2, 3, 4, 5, 6], O3_exp1=[2] * 6)
    map_charts.station_value_map_plot_from_file(
        str(tmp_path / "stations"), "csv", "EU", "ebas", "daily", BOUNDS, str(tmp_path / "run"),
        ["png"], "", "2023-01-01", "2023-01-03", variable="O3")
    assert (tmp_path / "run_map.png").stat().st_size > 0
    assert plt.get_fignums() == []
