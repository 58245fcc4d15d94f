"""The collocation merge against the same steps written plainly in pandas.

(a) The merge of tables in memory: 1,000 stations x 8,784 hourly steps (2024)
    for the observations and 3 experiments, 20 % of the values missing, 5 % of
    the stations only in the experiment tables. The one-pass merge
    (stations._merge_frames) against chained merge(how="outer"), the "_dup"
    fill, groupby().filter and sort_values (tests/stations/plain_collocation.py),
    after checking that both give the same table.
(b) merge_obs_mod end to end on CSV files of 2,000 stations x 365 days, with
    reading and writing timed apart.

The pandas side of (a) needs several GB; run it under the benchmark lock:

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 bench/bench_collocation.py
    PYTHONPATH=build /usr/bin/python3 bench/bench_collocation.py --small
"""

import gc
import logging
import os
import sys
import tempfile
import time

import numpy as np
import pandas as pd

import plixa.py.stations as stations

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "stations"))
from plain_collocation import plain_merge  # noqa: E402
from benchlib import ratio_line, small_run, timed  # noqa: E402

logging.disable(logging.WARNING)


def once(function):
    """(seconds, result) of one call, after a garbage collection."""
    gc.collect()
    return timed(1, function)


def station_tables(n_stations, steps, freq, experiments, seed=0):
    """The observation table and one table per experiment, as read back from
    station files (value columns already named)."""
    rng = np.random.default_rng(seed)
    times = pd.date_range("2024-01-01", periods=steps, freq=freq)
    ids = np.array([f"ST{i:05d}" for i in range(n_stations)], dtype=object)
    names = np.array([f"site {i}" for i in range(n_stations)], dtype=object)
    lat, lon = rng.uniform(-60, 70, n_stations), rng.uniform(0, 360, n_stations)
    only_in_experiments = rng.random(n_stations) < 0.05
    tables = []
    for k, column in enumerate(["O3_obs"] + [f"O3_{e}" for e in experiments]):
        keep = ~only_in_experiments if k == 0 else np.ones(n_stations, bool)
        s = np.flatnonzero(keep)
        values = rng.normal(40, 10, len(s) * steps)
        values[rng.random(values.size) < 0.2] = np.nan
        tables.append(pd.DataFrame({
            "time": np.tile(times.values, len(s)), "site_id": np.repeat(ids[s], steps),
            "site_name": np.repeat(names[s], steps), "lat": np.repeat(lat[s], steps),
            "lon": np.repeat(lon[s], steps), "elevation_m": np.repeat(s.astype(float), steps),
            column: values, "average_type": "raw"}))
    return tables


def bench_merge(n_stations, steps):
    tables = station_tables(n_stations, steps, "H", ["a1", "b2", "c3"])
    rows = sum(len(t) for t in tables)
    print(f"(a) merge of {len(tables)} tables of {n_stations} stations x {steps} steps "
          f"({rows} rows)")
    columns = [t.columns[6] for t in tables]
    stations._merge_frames([t.head(10) for t in tables], columns)  # warm-up
    ours_t, (ours, count) = once(lambda: stations._merge_frames(tables,
                                                                 columns))
    plain_t, (plain, plain_count) = once(lambda: plain_merge(tables, "O3"))
    pd.testing.assert_frame_equal(ours, plain)
    assert count == plain_count
    del plain
    ratio_line(f"the merge ({len(ours)} rows, {count} stations)", ours_t, plain_t, "pandas")


def bench_end_to_end(n_stations, days):
    folder = tempfile.mkdtemp(prefix="plixa-bench-")
    tables = station_tables(n_stations, days, "D", ["a1", "b2", "c3"], seed=1)
    files = []
    for k, table in enumerate(tables):
        table = table.rename(columns={table.columns[6]: "O3"})
        table.insert(7, "n_valid", 1)
        base = f"{folder}/input{k}"
        stations.save_data(table, base, "csv")
        files.append(base + ".csv")
    print(f"(b) merge_obs_mod on {len(files)} CSV files of {n_stations} stations x {days} days")
    spent = {"read": 0.0, "write": 0.0}

    def timing(name, function):
        def call(*args, **kwargs):
            started = time.perf_counter()
            try:
                return function(*args, **kwargs)
            finally:
                spent[name] += time.perf_counter() - started
        return call

    saved = stations.get_var_catalog, stations.read_data, stations.save_data
    stations.get_var_catalog = lambda **kw: {"variable": "O3", "unit_obs": "ppb",
                                             "unit_model": "ppb", "unit_to": "ppb"}
    stations.read_data = timing("read", stations.read_data)
    stations.save_data = timing("write", stations.save_data)
    try:
        total_t, _ = once(lambda: stations.merge_obs_mod(
            files, f"{folder}/collocated", "csv", "csv", {}, "O3", "ebas", "mod",
            ["a1", "b2", "c3"], "sfx", config={}))
    finally:
        stations.get_var_catalog, stations.read_data, stations.save_data = saved
    rows = len(pd.read_csv(f"{folder}/collocated.csv", usecols=["site_id"]))
    rest = total_t - spent["read"] - spent["write"]
    print(f"  end to end {total_t:8.3f} s: reading {spent['read']:8.3f} s, writing "
          f"{spent['write']:8.3f} s, the rest (units, merge) {rest:8.3f} s; {rows} rows")


def main():
    if small_run(__doc__):
        bench_merge(50, 24 * 31)
        bench_end_to_end(100, 60)
    else:
        bench_merge(1000, 8784)
        bench_end_to_end(2000, 365)


if __name__ == "__main__":
    main()
