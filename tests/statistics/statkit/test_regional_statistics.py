import collections
import datetime
import logging

import numpy as np
import pandas as pd
import pytest

from stats_reference import assert_row, expected_experiment, expected_observations
from plixa.py import statkit

REGIONAL = "compute_regional_statistics"
FROM_DICT = "compute_regional_statistics_from_collocated_dict"


def site(times, obs=None, **models):
    """A site entry of a per-site series map (collocated form)."""
    entry = {"site_id": "x", "site_name": "x", "lat": 1.0, "lon": 2.0, "elevation_m": 3.0,
             "time": list(pd.to_datetime(times)), "n_valid": 1}
    if obs is not None:
        entry["V_obs"] = list(obs)
    entry.update({f"V_{k}": list(v) for k, v in models.items()})
    return entry


def hours(start, n):
    return list(pd.date_range(start, periods=n, freq="H"))


def warnings_of(caplog):
    return [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]


def test_sites_are_pooled_step_by_step():
    rng = np.random.default_rng(1)
    a_obs, b_obs = rng.normal(50, 5, 10), rng.normal(60, 5, 20)
    a_mod, b_mod = a_obs + rng.normal(1, 2, 10), b_obs + rng.normal(-1, 2, 20)
    data = {"A": site(hours("2021-01-01", 10), a_obs, e1=a_mod),
            "B": site(hours("2021-01-03", 20), b_obs, e1=b_mod)}
    result = statkit.compute_regional_statistics(data, "V", "hourly")
    assert list(result.columns) == [
        "Experiment", "STD_dev", "Mean", "Min", "Max", "Average", "Median", "Count", "SID", "NAME",
        "Variable", "SDATE", "EDATE", "plAVG", "R", "R2", "RMSE", "MB", "Bias"]
    obs, mod = np.concatenate([a_obs, b_obs]), np.concatenate([a_mod, b_mod])
    assert_row(result.iloc[0], expected_observations(obs))
    assert_row(result.iloc[1], expected_experiment(obs, mod))
    assert result["Count"].tolist() == [30, 30]
    assert result.iloc[1][["SID", "NAME", "SDATE", "EDATE", "plAVG"]].tolist() == [
        "REGIONAL", "Regional Mean", "2021-01-01", "2021-01-03", "hourly"]

    from_dict = statkit.compute_regional_statistics_from_collocated_dict(data, "V", "hourly")
    assert from_dict["Experiment"].tolist() == ["e1"]
    shared = ["R", "RMSE", "MB", "Bias", "STD_dev", "Mean", "Median", "Count", "SDATE", "EDATE"]
    assert from_dict.iloc[0][shared].tolist() == result.iloc[1][shared].tolist()


def test_period_spans_pooled_rows_or_only_those_with_observations():
    times = ["2021-01-01 06:00", "2021-02-01", "2021-03-01", "2021-03-31 18:00"]
    data = {"A": site(times, [np.nan, 1.0, 2.0, np.nan], e1=[5.0, 1.0, 2.5, 5.0]),
            "B": site(times[1:3], [3.0, 4.0], e1=[3.0, 5.0]),
            "C": {"time": list(pd.to_datetime(["2020-06-01"])), "V_e1": [1.0]}}  # no obs key
    regional = statkit.compute_regional_statistics(data, "V", "raw")
    assert regional.loc[1, ["SDATE", "EDATE"]].tolist() == ["2021-01-01", "2021-03-31"]
    from_dict = statkit.compute_regional_statistics_from_collocated_dict(data, "V", "raw")
    assert from_dict.loc[0, ["SDATE", "EDATE"]].tolist() == ["2021-02-01", "2021-03-01"]
    assert regional["Count"].tolist() == [4, 4]
    assert from_dict["Count"].tolist() == [4]


def test_experiments_in_order_of_first_appearance_and_only_where_present():
    data = {"A": site(hours("2021-01-01", 4), [1.0, 2.0, 3.0, 4.0],
                      e2=[1.0, 2.5, 2.0, 5.0], e1=[2.0, 2.0, 4.0, 4.0]),
            "B": site(hours("2021-01-01", 3), [7.0, 8.0, 9.0], e1=[6.0, 9.0, 9.5])}
    for operation in (statkit.compute_regional_statistics,
                      statkit.compute_regional_statistics_from_collocated_dict):
        result = operation(data, "V", "raw")
        rows = result[result["Experiment"] != "obs"].set_index("Experiment")
        assert list(rows.index) == ["e2", "e1"]
        assert rows.loc["e2", "Count"] == 4 and rows.loc["e1", "Count"] == 7
        assert rows.loc["e2", "Max"] == 5.0


def test_experiment_name_keeps_a_repeated_variable():
    data = {"A": {"time": hours("2021-01-01", 3), "O3_obs": [1.0, 2.0, 3.0],
                  "O3_O3_ref": [1.0, 2.5, 2.0]}}
    result = statkit.compute_regional_statistics(data, "O3", "raw")
    assert result["Experiment"].tolist() == ["obs", "O3_ref"]
    assert result.loc[1, "Count"] == 3


@pytest.mark.parametrize("data, warning", [
    ({}, "No valid station data found for regional statistics."),
    ({"A": {"time": hours("2021-01-01", 2), "V_e1": [1.0, 2.0]}},
     "No valid station data found for regional statistics."),
    ({"A": {"time": [], "V_obs": [], "V_e1": []}, "B": {"time": [], "V_obs": []}},
     "All station DataFrames are empty after filtering."),
])
def test_regional_empty_inputs(data, warning, caplog, debug_records):
    result = statkit.compute_regional_statistics(data, "V", "raw", debug=True)
    assert result.shape == (0, 0)
    assert warnings_of(caplog) == [warning]
    assert not any(m.startswith("End:") for m in debug_records())


@pytest.mark.parametrize("data", [
    {},
    {"A": {"time": hours("2021-01-01", 2), "V_e1": [1.0, 2.0]}},
    {"A": {"time": [], "V_obs": []}},
])
def test_from_dict_empty_inputs(data, caplog):
    assert statkit.compute_regional_statistics_from_collocated_dict(data, "V", "raw").shape == (0, 0)
    assert warnings_of(caplog) == [
        "No valid station data to concatenate in compute_regional_statistics_from_collocated_dict."]


def test_no_observation_at_all():
    data = {"A": site(hours("2021-01-01", 3), [np.nan] * 3, e1=[1.0, 2.0, 3.0])}
    regional = statkit.compute_regional_statistics(data, "V", "raw")
    assert regional["Experiment"].tolist() == ["e1"]
    assert regional["Count"].tolist() == [0]
    assert regional[["LAT", "LON", "ELE"]].isna().all(axis=None)


def test_from_dict_without_observation_values_is_empty_with_a_warning(caplog):
    data = {"A": site(hours("2021-01-01", 3), [np.nan] * 3, e1=[1.0, 2.0, 3.0])}
    result = statkit.compute_regional_statistics_from_collocated_dict(data, "V", "raw")
    assert result.shape == (0, 0)
    assert len(warnings_of(caplog)) == 1


def test_observations_alone_give_the_observation_row():
    data = {"A": {"time": hours("2021-01-01", 3), "V_obs": [1.0, np.nan, 4.0]}}
    result = statkit.compute_regional_statistics(data, "V", "raw")
    assert result["Experiment"].tolist() == ["obs"]
    assert result.loc[0, "Count"] == 2
    assert statkit.compute_regional_statistics_from_collocated_dict(data, "V", "raw").shape == (0, 0)


@pytest.mark.parametrize("times", [
    ["2021-01-01", "2021-01-02", "2021-01-03"],
    [datetime.datetime(2021, 1, d) for d in (1, 2, 3)],
    list(pd.to_datetime(["2021-01-01 12:00", "2021-01-02", "2021-01-03 12:00"])
         .tz_localize("Europe/Paris")),
    np.array(["2021-01-01", "2021-01-02", "2021-01-03"], dtype="datetime64[ns]"),
], ids=["text", "datetime", "aware", "datetime64"])
def test_times_of_any_kind(times):
    data = {"A": {"time": times, "V_obs": [1.0, 2.0, 3.0], "V_e1": [1.0, 3.0, 2.0]}}
    result = statkit.compute_regional_statistics(data, "V", "raw")
    assert result.loc[1, ["SDATE", "EDATE", "Count"]].tolist() == ["2021-01-01", "2021-01-03", 3]


def test_missing_values_of_any_kind_and_shared_time_objects():
    stamps = hours("2021-01-01", 4)
    data = {s: {"time": stamps, "V_obs": [1.0, None, 3.0, 4.0 + i], "V_e1": [2.0, 2.0, pd.NA, 5.0]}
            for i, s in enumerate("AB")}
    row = statkit.compute_regional_statistics(data, "V", "raw").iloc[1]
    assert row["Count"] == 4
    assert row["Max"] == 5.0


@pytest.mark.parametrize("data, error", [
    ({"A": {"V_obs": [1.0]}}, KeyError),
    ({"A": {"time": hours("2021-01-01", 2), "V_obs": [1.0]}}, ValueError),
    ({"A": {"time": ["not a time"], "V_obs": [1.0]}}, ValueError),
    ({"A": {"time": hours("2021-01-01", 1), "V_obs": ["high"]}}, TypeError),
])
@pytest.mark.parametrize("operation", [REGIONAL, FROM_DICT])
def test_unusable_site_records(operation, data, error):
    with pytest.raises(error):
        getattr(statkit, operation)(data, "V", "raw")


@pytest.mark.parametrize("operation, arguments, name", [
    (REGIONAL, dict(data=[("A", {})]), "data"),
    (REGIONAL, dict(variable=None), "variable"),
    (REGIONAL, dict(tavg=b"raw"), "tavg"),
    (FROM_DICT, dict(data=collections.OrderedDict()), "data"),
    (FROM_DICT, dict(data=None), "data"),
    (FROM_DICT, dict(variable=1), "variable"),
])
def test_argument_types(operation, arguments, name):
    call = dict(data={}, variable="V", tavg="raw")
    call.update(arguments)
    with pytest.raises(TypeError, match=f"^{name} must be"):
        getattr(statkit, operation)(**call)


def test_mapping_that_is_not_a_dict_is_accepted_by_the_regional_operation():
    class Sites(collections.abc.Mapping):
        def __init__(self, entries):
            self.entries = entries

        def __getitem__(self, key):
            return self.entries[key]

        def __iter__(self):
            return iter(self.entries)

        def __len__(self):
            return len(self.entries)

    data = Sites({"A": {"time": hours("2021-01-01", 3), "V_obs": [1.0, 2.0, 3.0]}})
    assert statkit.compute_regional_statistics(data, "V", "raw")["Count"].tolist() == [3]


@pytest.mark.parametrize("operation, expected", [
    (REGIONAL, [f"Start: {REGIONAL}", f"End: {REGIONAL}",
                "Start: compute_statistics_from_collocated_df_with_obs_entry",
                "Start: compute_statistics_from_collocated_df",
                "End: compute_statistics_from_collocated_df",
                "End: compute_statistics_from_collocated_df_with_obs_entry"]),
    (FROM_DICT, [f"Start: {FROM_DICT}", "Start: compute_statistics_from_collocated_df",
                 "End: compute_statistics_from_collocated_df", f"End: {FROM_DICT}"]),
])
def test_debug_lines(operation, expected, debug_records):
    data = {"A": {"time": hours("2021-01-01", 3), "V_obs": [1.0, 2.0, 3.0],
                  "V_e1": [1.0, 3.0, 2.0]}}
    getattr(statkit, operation)(data, "V", "raw", debug=True)
    frame_lines = [m.split()[0] + " " + m.split()[2] for m in debug_records()
                   if m.startswith(("Start", "End"))]
    assert frame_lines == expected
    assert "e1: After dropna: 3 rows" in debug_records()


@pytest.mark.parametrize("debug, shown", [
    ("yes", True), (1, True), (np.bool_(True), True), ([], False), (0, False), (None, False)])
def test_debug_is_taken_by_its_truth(debug, shown, debug_records):
    data = {"A": {"time": hours("2021-01-01", 3), "V_obs": [1.0, 2.0, 3.0]}}
    statkit.compute_regional_statistics(data, "V", "raw", debug=debug)
    assert any(m.startswith("Start: ") and REGIONAL in m for m in debug_records()) is shown
