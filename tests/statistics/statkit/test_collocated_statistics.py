import logging
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest
from scipy.stats import ConstantInputWarning

from stats_reference import (EXPERIMENT_COLUMNS, JOINED_COLUMNS, META, assert_row,
                      expected_experiment, expected_observations, gappy_table)
from plixa.py import statkit

SCORING = "compute_statistics_from_collocated_df"
WITH_OBS = "compute_statistics_from_collocated_df_with_obs_entry"


def start(name):
    return f"Start: ************************ {name} ************************"


def end(name):
    return f"End:   ************************ {name} ************************"


def table(obs, **models):
    n = len(obs)
    return pd.DataFrame({"time": pd.date_range("2021-01-01", periods=n, freq="D"),
                         "V_obs": obs, **{f"V_{k}": v for k, v in models.items()}})


def test_worked_example_in_column_order():
    df = table([1.0, 2.0, 3.0], e1=[2.0, 2.0, 5.0])
    rows = statkit.compute_statistics_from_collocated_df(df, META, "V", ["e1"], "daily")
    assert list(rows.columns) == EXPERIMENT_COLUMNS
    row = rows.iloc[0]
    assert row["Experiment"] == "e1"
    assert (round(row["R"], 3), round(row["R2"], 12), round(row["RMSE"], 3)) == (0.866, 0.75, 1.291)
    assert (row["MB"], row["Bias"], round(row["STD_dev"], 3)) == (1, -1, 0.816)
    assert (row["Mean"], row["Min"], row["Max"], row["Average"], row["Median"]) == (3, 2, 5, 3, 2)
    assert (row["Count"], row["SID"], row["Variable"], row["plAVG"]) == (3, "S1", "V", "daily")

    joined = statkit.compute_statistics_from_collocated_df_with_obs_entry(
        df, META, "V", ["e1"], "daily")
    assert list(joined.columns) == JOINED_COLUMNS
    assert joined["Experiment"].tolist() == ["obs", "e1"]
    obs = joined.iloc[0]
    assert round(obs["STD_dev"], 3) == 0.816
    assert (obs["Mean"], obs["Min"], obs["Max"], obs["Average"], obs["Median"],
            obs["Count"]) == (2, 1, 3, 2, 2, 3)
    assert np.isnan(obs[["R", "R2", "RMSE", "MB", "Bias"]].astype(float)).all()
    assert joined["Count"].dtype == np.int64


@pytest.mark.parametrize("offset, rows", [(0.0, 400), (288.15, 400), (101325.0, 400),
                                          (288.15, 150_000)],
                         ids=["near-zero", "kelvin", "pascal", "pooled-region"])
def test_statistics_equal_numpy_over_complete_rows(offset, rows):
    # A pooled region's table is large enough to be scored on threads.
    df = gappy_table(offset, rows=rows)
    result = statkit.compute_statistics_from_collocated_df_with_obs_entry(
        df, META, "V", ["e1", "e2"], "hourly")
    has_time = df["time"].notna()
    obs_rows = has_time & df["V_obs"].notna()
    assert_row(result.iloc[0], expected_observations(df.loc[obs_rows, "V_obs"]))
    for i, experiment in enumerate(["e1", "e2"], start=1):
        complete = obs_rows & df[f"V_{experiment}"].notna()
        expected = expected_experiment(df.loc[complete, "V_obs"], df.loc[complete, f"V_{experiment}"])
        assert_row(result.iloc[i], expected)
        assert result.iloc[i]["R2"] == pytest.approx(expected["R"] ** 2, rel=1e-12)


def test_row_without_time_is_left_out_everywhere():
    df = table([1.0, 2.0, 3.0, 100.0], e1=[2.0, 2.0, 5.0, -50.0])
    df.loc[3, "time"] = pd.NaT
    result = statkit.compute_statistics_from_collocated_df_with_obs_entry(
        df, META, "V", ["e1"], "daily")
    assert result["Count"].tolist() == [3, 3]
    assert result["Max"].tolist() == [3.0, 5.0]


@pytest.mark.parametrize("complete, full", [(2, False), (3, True)])
def test_three_complete_rows_are_needed(complete, full):
    df = table([1.0, 2.0, 4.0, 5.0], e1=[1.0, 3.0, 2.0, np.nan][:complete] + [np.nan] * (4 - complete))
    row = statkit.compute_statistics_from_collocated_df(df, META, "V", ["e1"], "raw").iloc[0]
    assert row["Count"] == complete
    assert np.isnan(row["RMSE"]) != full


def test_count_is_second_when_the_first_experiment_is_short():
    df = table(list(np.arange(10.0)), short=[1.0, 2.0] + [np.nan] * 8, long=list(np.arange(10.0) * 2))
    rows = statkit.compute_statistics_from_collocated_df(df, META, "V", ["short", "long"], "raw")
    assert list(rows.columns[:3]) == ["Experiment", "Count", "R"]
    assert rows["Count"].tolist() == [2, 10]
    assert rows.loc[1, "R"] == pytest.approx(1.0)


def test_constant_model_has_no_correlation():
    row = statkit.compute_statistics_from_collocated_df(
        table([1.0, 2.0, 4.0], e1=[3.0, 3.0, 3.0]), META, "V", ["e1"], "raw").iloc[0]
    assert np.isnan(row["R"]) and np.isnan(row["R2"])
    assert row["STD_dev"] == pytest.approx(np.std([-2.0, -1.0, 1.0]))


def test_empty_experiment_list():
    df = table([1.0, 2.0])
    first = statkit.compute_statistics_from_collocated_df(df, META, "V", [], "raw")
    assert first.shape == (0, 0)
    second = statkit.compute_statistics_from_collocated_df_with_obs_entry(df, META, "V", [], "raw")
    assert second["Experiment"].tolist() == ["obs"]
    assert list(second.columns) == JOINED_COLUMNS[:17]
    df["V_obs"] = np.nan
    assert statkit.compute_statistics_from_collocated_df_with_obs_entry(
        df, META, "V", [], "raw").shape == (0, 0)


def test_missing_model_columns_are_skipped_with_a_warning(caplog):
    df = table([1.0, 2.0, 3.0], e1=[1.0, 2.0, 2.5])
    rows = statkit.compute_statistics_from_collocated_df(df, META, "V", ["gone", "e1", "off"], "raw")
    assert rows["Experiment"].tolist() == ["e1"]
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert warnings == ["V_gone not found in DataFrame. Skipping.",
                        "V_off not found in DataFrame. Skipping."]


def test_no_observations_leave_the_experiment_table_unchanged():
    df = table([np.nan] * 3, e1=[1.0, 2.0, 3.0], e2=[np.nan] * 3)
    first = statkit.compute_statistics_from_collocated_df(df, META, "V", ["e1", "e2"], "raw")
    second = statkit.compute_statistics_from_collocated_df_with_obs_entry(
        df, META, "V", ["e1", "e2"], "raw")
    pd.testing.assert_frame_equal(first, second)
    assert first["Count"].tolist() == [0, 0]
    assert list(first.columns[:2]) == ["Experiment", "Count"]


def test_short_experiments_lose_their_paired_columns_in_the_join():
    df = table([1.0, 2.0, 3.0, 4.0], e1=[1.0, np.nan, np.nan, 2.0])
    result = statkit.compute_statistics_from_collocated_df_with_obs_entry(
        df, META, "V", ["e1"], "raw")
    assert list(result.columns) == JOINED_COLUMNS[:17]
    assert result["Count"].tolist() == [4, 2]
    assert result.loc[1, ["STD_dev", "Mean", "Median"]].isna().all()


def test_absent_metadata_gives_nulls_then_no_column():
    meta = {k: v for k, v in META.items() if k != "ELE"}
    df = table([1.0, 2.0, 3.0], e1=[1.0, 3.0, 2.0])
    first = statkit.compute_statistics_from_collocated_df(df, meta, "V", ["e1"], "raw")
    assert first["ELE"].tolist() == [None]
    second = statkit.compute_statistics_from_collocated_df_with_obs_entry(df, meta, "V", ["e1"], "raw")
    assert "ELE" not in second.columns
    meta["LAT"] = np.nan
    assert "LAT" not in statkit.compute_statistics_from_collocated_df_with_obs_entry(
        df, meta, "V", ["e1"], "raw").columns


@pytest.mark.parametrize("operation", [SCORING, WITH_OBS])
def test_missing_observation_column(operation, debug_records):
    df = table([1.0, 2.0]).rename(columns={"V_obs": "V_ref"})
    with pytest.raises(ValueError, match=r"^Observation column 'V_obs' not found in DataFrame\.$"):
        getattr(statkit, operation)(df, META, "V", ["e1"], "raw", debug=True)
    assert not any(m.startswith("End:") for m in debug_records())


@pytest.mark.parametrize("arguments, name", [
    (dict(station_metadata=None), "station_metadata"),
    (dict(station_metadata=[("SID", 1)]), "station_metadata"),
    (dict(variable=None), "variable"),
    (dict(experiments=("e1",)), "experiments"),
    (dict(tavg=5), "tavg"),
])
@pytest.mark.parametrize("operation", [SCORING, WITH_OBS])
def test_argument_types_are_checked_first(operation, arguments, name, debug_records):
    call = dict(df=table([1.0]), station_metadata=META, variable="V", experiments=[], tavg="raw",
                debug=True)
    call.update(arguments)
    with pytest.raises(TypeError, match=f"^{name} must be"):
        getattr(statkit, operation)(**call)
    assert debug_records() == []


def test_debug_lines_nest(debug_records):
    df = table([1.0, 2.0, 3.0], e1=[1.0, 3.0, np.nan])
    statkit.compute_statistics_from_collocated_df_with_obs_entry(df, META, "V", ["e1"], "raw", 1)
    assert debug_records() == [start(WITH_OBS), start(SCORING), "e1: After dropna: 2 rows",
                               end(SCORING), end(WITH_OBS)]


def test_time_of_any_kind_and_model_column_names_from_text_forms():
    df = table([1.0, 2.0, 3.0, 4.0])
    df["time"] = ["2021-01-01", None, "2021-01-03", "2021-01-04"]
    df["V_7"] = [2.0, 5.0, 1.0, 3.0]
    row = statkit.compute_statistics_from_collocated_df(df, META, "V", [7], "raw").iloc[0]
    assert row["Experiment"] == 7
    assert row["Count"] == 3
    assert row["Max"] == 3.0


def test_pearson_r(monkeypatch):
    assert statkit.compute_pearson_r([1.0, 2.0, 4.0], [2.0, 1.0, 5.0]) == pytest.approx(
        np.corrcoef([1.0, 2.0, 4.0], [2.0, 1.0, 5.0])[0, 1])
    assert statkit.compute_pearson_r([1.0, 2.0], [1.0, 3.0]) == pytest.approx(1.0)
    with pytest.warns(ConstantInputWarning):
        assert np.isnan(statkit.compute_pearson_r([1.0, 2.0, 2.0], [3.0, 3.0, 3.0]))

    def refuse(*args):
        raise AssertionError("called")
    monkeypatch.setattr(statkit, "pearsonr", refuse)
    assert np.isnan(statkit.compute_pearson_r([1.0], [1.0, 2.0]))
    assert np.isnan(statkit.compute_pearson_r([], []))


def test_loading_binds_its_neighbours():
    from scipy.stats import pearsonr

    import plixa
    from plixa.py import style

    assert statkit.pearsonr is pearsonr
    assert statkit.get_plot_dpi is style.get_plot_dpi
    code = "import sys; import plixa.py.statkit; print('cftime' in sys.modules)"
    build = os.path.dirname(os.path.dirname(plixa.__file__))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         env={**os.environ, "PYTHONPATH": build}, check=True)
    assert out.stdout.split() == ["True"]
