"""Statistics of collocated series against the plain pandas + numpy/scipy way.

1. Per-station statistics: compute_statistics_from_collocated_df_with_obs_entry
   for every station of a network (hourly steps of a leap year, three
   experiments, 20 % gaps in every column) against the same statistics written
   with pandas and numpy/scipy per station (dropna, pearsonr, means, std,
   median, the row table, the join with the observation row).
2. Regional statistics: compute_regional_statistics on a per-site series map
   (lists of floats and shared time stamps) against pandas concat / sort and
   the same statistics on the pooled table.

The numbers are compared first (relative 1e-12), then timed (best of N).

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 \
        bench/bench_statistics.py [stations] [regional_stations] [steps]
"""

import sys
import warnings

import numpy as np
import pandas as pd
from scipy.stats import pearsonr

from benchlib import best_of
from plixa.py import statkit

VARIABLE = "O3"
EXPERIMENTS = ["a1", "b2", "c3"]
OBS = f"{VARIABLE}_obs"
STATS = ["R", "R2", "RMSE", "MB", "Bias", "STD_dev", "Mean", "Min", "Max", "Average", "Median"]


# -- the statistics written with pandas and numpy/scipy --------------------------------------------

def plain_statistics(df, meta, variable, experiments, tavg):
    obs_column = f"{variable}_obs"
    rows = []
    for experiment in experiments:
        column = f"{variable}_{experiment}"
        if column not in df.columns:
            continue
        complete = df[["time", obs_column, column]].dropna()
        n = len(complete)
        if n <= 2:
            row = {"Experiment": experiment, "Count": n, **{s: np.nan for s in STATS}}
        else:
            obs, mod = complete[obs_column].to_numpy(), complete[column].to_numpy()
            r = pearsonr(obs, mod)[0]
            row = {"Experiment": experiment, "R": r, "R2": np.nan if np.isnan(r) else r * r,
                   "RMSE": np.sqrt(np.mean((mod - obs) ** 2)), "MB": np.mean(mod - obs),
                   "Bias": np.mean(obs - mod), "STD_dev": np.std(obs - mod),
                   "Mean": np.mean(mod), "Min": np.min(mod), "Max": np.max(mod),
                   "Average": np.mean(mod), "Median": np.median(mod), "Count": n}
        row.update(metadata_fields(meta, variable, tavg))
        rows.append(row)
    return pd.DataFrame(rows)


def metadata_fields(meta, variable, tavg):
    return {"SID": meta.get("SID"), "NAME": meta.get("NAME"), "LAT": meta.get("LAT"),
            "LON": meta.get("LON"), "ELE": meta.get("ELE"), "Variable": variable,
            "SDATE": meta.get("SDATE"), "EDATE": meta.get("EDATE"), "plAVG": tavg}


def plain_statistics_with_obs(df, meta, variable, experiments, tavg):
    table = plain_statistics(df, meta, variable, experiments, tavg)
    obs = df[["time", f"{variable}_obs"]].dropna()[f"{variable}_obs"].to_numpy()
    if len(obs) == 0:
        return table
    row = {"Experiment": "obs", **{s: np.nan for s in STATS[:5]}, "STD_dev": np.std(obs),
           "Mean": np.mean(obs), "Min": np.min(obs), "Max": np.max(obs),
           "Average": np.mean(obs), "Median": np.median(obs), "Count": len(obs),
           **metadata_fields(meta, variable, tavg)}
    obs_table = pd.DataFrame([row]).dropna(axis=1, how="all")
    if table.empty:
        return obs_table
    return pd.concat([obs_table, table.dropna(axis=1, how="all")], ignore_index=True)


def plain_regional(data, variable, tavg):
    obs_key = f"{variable}_obs"
    tables = []
    for entry in data.values():
        columns = {"time": pd.to_datetime(entry["time"]), obs_key: entry[obs_key]}
        columns.update({k: v for k, v in entry.items()
                        if k.startswith(variable + "_") and k != obs_key})
        tables.append(pd.DataFrame(columns))
    pooled = pd.concat(tables, ignore_index=True)
    pooled["time"] = pd.to_datetime(pooled["time"])
    pooled = pooled.sort_values("time")
    experiments = [c[len(variable) + 1:] for c in pooled.columns
                   if c.startswith(variable + "_") and c != obs_key]
    meta = {"SID": "REGIONAL", "NAME": "Regional Mean", "LAT": np.nan, "LON": np.nan,
            "ELE": np.nan, "SDATE": pooled["time"].min().strftime("%Y-%m-%d"),
            "EDATE": pooled["time"].max().strftime("%Y-%m-%d")}
    return plain_statistics_with_obs(pooled, meta, variable, experiments, tavg)


# -- inputs ----------------------------------------------------------------------------------------

def station_table(rng, times, gaps=0.2):
    n = len(times)
    base = rng.uniform(20, 60)
    obs = base + 10 * np.sin(np.arange(n) / 24 * 2 * np.pi) + rng.normal(0, 5, n)
    table = {"time": times, OBS: obs}
    for i, experiment in enumerate(EXPERIMENTS):
        table[f"{VARIABLE}_{experiment}"] = obs * (0.8 + 0.1 * i) + rng.normal(i, 4, n)
    table = pd.DataFrame(table)
    for column in table.columns:
        gap = rng.random(n) < gaps
        table.loc[gap, column] = pd.NaT if column == "time" else np.nan
    return table


def site_map(rng, stations, times):
    shared = list(times)  # one Timestamp object per instant, shared by all sites
    data = {}
    for s in range(stations):
        table = station_table(rng, times).drop(columns="time")
        entry = {"site_id": f"S{s}", "site_name": f"Station {s}", "lat": 45.0, "lon": 7.0,
                 "elevation_m": 100.0, "time": list(shared), "n_valid": len(times)}
        for column in table.columns:
            entry[column] = table[column].tolist()
        data[f"S{s}"] = entry
    return data


def compare(ours, plain):
    assert list(ours.columns) == list(plain.columns), (list(ours.columns), list(plain.columns))
    numeric = [c for c in ours.columns if c in STATS]
    np.testing.assert_allclose(ours[numeric].to_numpy(float), plain[numeric].to_numpy(float),
                               rtol=1e-12, atol=0)
    assert ours["Count"].tolist() == plain["Count"].tolist()


def main():
    stations = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    regional_stations = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    steps = int(sys.argv[3]) if len(sys.argv) > 3 else 8784
    warnings.simplefilter("ignore")
    rng = np.random.default_rng(2024)
    times = pd.Series(pd.date_range("2024-01-01", periods=steps, freq="H"))

    tables = [station_table(rng, times) for _ in range(stations)]
    metas = [{"SID": f"S{i}", "NAME": f"Station {i}", "LAT": 45.0 + i / 100, "LON": 7.0,
              "ELE": 100.0, "SDATE": "2024-01-01", "EDATE": "2024-12-31"}
             for i in range(stations)]
    for df, meta in zip(tables[:50], metas):
        compare(statkit.compute_statistics_from_collocated_df_with_obs_entry(
                    df, meta, VARIABLE, EXPERIMENTS, "raw"),
                plain_statistics_with_obs(df, meta, VARIABLE, EXPERIMENTS, "raw"))

    def ours_per_station():
        for df, meta in zip(tables, metas):
            statkit.compute_statistics_from_collocated_df_with_obs_entry(
                df, meta, VARIABLE, EXPERIMENTS, "raw")

    def plain_per_station():
        for df, meta in zip(tables, metas):
            plain_statistics_with_obs(df, meta, VARIABLE, EXPERIMENTS, "raw")

    ours = best_of(3, ours_per_station)
    plain = best_of(3, plain_per_station)
    print(f"per-station statistics, {stations} stations x {steps} steps x {len(EXPERIMENTS)} "
          f"experiments: statkit {ours:.3f} s ({ours / stations * 1e3:.3f} ms/station), "
          f"pandas+numpy/scipy {plain:.3f} s ({plain / stations * 1e3:.3f} ms/station), "
          f"ratio {plain / ours:.1f}x")
    del tables

    data = site_map(rng, regional_stations, times)
    compare(statkit.compute_regional_statistics(data, VARIABLE, "raw"),
            plain_regional(data, VARIABLE, "raw"))
    ours = best_of(3, lambda: statkit.compute_regional_statistics(data, VARIABLE, "raw"))
    plain = best_of(3, lambda: plain_regional(data, VARIABLE, "raw"))
    print(f"regional statistics, {regional_stations} stations x {steps} steps: "
          f"statkit {ours:.3f} s, pandas concat/sort + numpy/scipy {plain:.3f} s, "
          f"ratio {plain / ours:.1f}x")


if __name__ == "__main__":
    main()
