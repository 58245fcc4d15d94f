"""Small collocated tables and the statistics written out from their
definitions with numpy and scipy, to check the module against."""

import numpy as np
import pandas as pd
import pytest
from scipy import stats

META = {"SID": "S1", "NAME": "Hill", "LAT": 45.5, "LON": 7.25, "ELE": 1200.0,
        "SDATE": "2021-01-01", "EDATE": "2021-01-31"}

EXPERIMENT_COLUMNS = ["Experiment", "R", "R2", "RMSE", "MB", "Bias", "STD_dev", "Mean", "Min",
                      "Max", "Average", "Median", "Count", "SID", "NAME", "LAT", "LON", "ELE",
                      "Variable", "SDATE", "EDATE", "plAVG"]
JOINED_COLUMNS = ["Experiment", "STD_dev", "Mean", "Min", "Max", "Average", "Median", "Count",
                  "SID", "NAME", "LAT", "LON", "ELE", "Variable", "SDATE", "EDATE", "plAVG",
                  "R", "R2", "RMSE", "MB", "Bias"]


def expected_experiment(obs, mod):
    """The experiment statistics from their definitions, over complete pairs."""
    obs, mod = np.asarray(obs, float), np.asarray(mod, float)
    return {"R": stats.pearsonr(obs, mod)[0],
            "RMSE": np.sqrt(np.mean((mod - obs) ** 2)),
            "MB": np.mean(mod - obs), "Bias": np.mean(obs - mod),
            "STD_dev": np.std(obs - mod), "Mean": np.mean(mod), "Min": np.min(mod),
            "Max": np.max(mod), "Average": np.mean(mod), "Median": np.median(mod),
            "Count": len(obs)}


def expected_observations(obs):
    obs = np.asarray(obs, float)
    return {"STD_dev": np.std(obs), "Mean": np.mean(obs), "Min": np.min(obs),
            "Max": np.max(obs), "Average": np.mean(obs), "Median": np.median(obs),
            "Count": len(obs)}


def assert_row(row, expected, rel=1e-12):
    for name, value in expected.items():
        assert row[name] == pytest.approx(value, rel=rel, abs=0, nan_ok=True), name


def gappy_table(offset, rows=400, seed=3):
    """One station, two experiments, gaps in every column; values around
    `offset` (pressures in Pa, temperatures in K, or near zero)."""
    rng = np.random.default_rng(seed)
    time = pd.Series(pd.date_range("2021-01-01", periods=rows, freq="H"))
    obs = offset + rng.normal(0, 5, rows)
    table = pd.DataFrame({"time": time, "V_obs": obs,
                          "V_e1": obs * 0.9 + offset * 0.1 + rng.normal(0, 2, rows),
                          "V_e2": obs + 1.5 + rng.normal(0, 4, rows)})
    for column in table.columns:
        table.loc[rng.random(rows) < 0.15, column] = np.nan if column != "time" else pd.NaT
    return table
