"""Map drivers and station maps: the reduction step of a station value map
(2,000 stations x 8,760 hourly rows x 4 value columns) against pandas dropna +
groupby(site_id).agg(first, first, mean) per column, and the plain, log and
burden differences of two 12 x 60 x 181 x 360 float32 fields against the same
formula in xarray; side by side in one run. Heavy: run it under
`flock /work/coord/bench.lock`.

    PYTHONPATH=build MPLBACKEND=Agg /usr/bin/python3 bench/bench_map_drivers.py [stations hours]
"""

import logging
import sys
import time

import numpy as np
import pandas as pd
import xarray as xr

import plixa.py.style  # noqa: F401  (style loads first, as in a run)
from plixa.py import map_charts
from plixa.py.map_charts import _driver_kernels


def best_of(runs, function):
    times, result = [], None
    for _ in range(runs):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return min(times), result


def ratio_line(name, ours, plain):
    print(f"{name:<40} ours {ours * 1e3:9.1f} ms   library {plain * 1e3:9.1f} ms   "
          f"ratio {plain / ours:5.2f}x")


def station_table(stations, hours, rng):
    ids = np.array([f"ST{i:05d}" for i in range(stations)], dtype=object)
    rows = stations * hours
    table = pd.DataFrame({
        "time": np.repeat(pd.date_range("2023-01-01", periods=hours, freq="H"), stations),
        "site_id": np.tile(ids, hours),
        "lat": np.tile(rng.uniform(35, 70, stations), hours),
        "lon": np.tile(rng.uniform(0, 40, stations), hours),
    })
    for column in ("O3_obs", "O3_a", "O3_b", "O3_c"):
        values = rng.gamma(4.0, 8.0, rows)
        values[rng.random(rows) < 0.1] = np.nan
        table[column] = values
    return table


def pandas_means(table, columns):
    result = {}
    for column in columns:
        rows = table[["site_id", "lat", "lon", column]].dropna(subset=["lat", "lon", column])
        result[column] = rows.groupby("site_id").agg(lat=("lat", "first"), lon=("lon", "first"),
                                                     value=(column, "mean"))
    return result


def bench_station_means(stations, hours):
    table = station_table(stations, hours, np.random.default_rng(3))
    columns = ["O3_obs", "O3_a", "O3_b", "O3_c"]
    ours, mine = best_of(3, lambda: _driver_kernels.station_means(table, "O3"))
    plain, theirs = best_of(1, lambda: pandas_means(table, columns))
    worst = 0.0
    for column in columns:
        expected = theirs[column]
        assert list(mine[column]["site_id"]) == list(expected.index), "groups differ"
        assert np.array_equal(mine[column]["lat"], expected["lat"].to_numpy())
        got = mine[column]["value"]
        worst = max(worst, float(np.max(np.abs(got - expected["value"]) / np.abs(expected["value"]))))
    assert worst <= 1e-12, worst
    ratio_line(f"station means ({len(table)} rows x 4)", ours, plain)
    print(f"{'':<40} same groups; largest relative difference of means {worst:.1e}")


def field(rng, shape, scale):
    values = (rng.gamma(2.0, scale, shape)).astype(np.float32)
    values[..., 0, 0] = np.nan
    dims = ("time", "level", "lat", "lon")
    coords = {"time": pd.date_range("2023-01-01", periods=shape[0], freq="MS"),
              "level": np.arange(1, shape[1] + 1), "lat": np.linspace(-90, 90, shape[2]),
              "lon": np.linspace(0, 359, shape[3])}
    return xr.Dataset({"O3": (dims, values)}, coords=coords)


def xarray_difference(exp, ref, mode):
    a, b = exp["O3"], ref["O3"]
    if mode == "burden":
        a, b = a.sum("level", min_count=1), b.sum("level", min_count=1)
    a, b = a.mean("time"), b.mean("time")
    if mode == "log":
        return np.log10(a.where(a > 0)) - np.log10(b.where(b > 0))
    return a - b


def bench_differences(shape):
    rng = np.random.default_rng(4)
    exp, ref = field(rng, shape, 2.0), field(rng, shape, 1.0)
    logging.disable(logging.INFO)
    for mode, keywords in (("plain", {}), ("log", {"use_log_scale": True}),
                           ("burden", {"is_burden": True})):
        ours, (mine, _) = best_of(3, lambda: map_charts._compute_dataset_difference(
            [exp], [ref], "O3", "a", "c", **keywords))
        plain, expected = best_of(3, lambda: xarray_difference(exp, ref, mode))
        # xarray's float32 means add in float32, ours in double: both are
        # held against the formula in double precision, relative to the
        # size of the fields' means (a difference near 0 has no relative
        # precision of its own).
        exact = xarray_difference(exp.astype(np.float64), ref.astype(np.float64), mode).values
        scale = np.nanmax(np.abs(exact)) if mode == "log" else float(np.nanmax(
            np.abs(xarray_difference(exp.astype(np.float64), ref.astype(np.float64) * 0, mode))))
        ours_error = np.nanmax(np.abs(mine["O3"].values - exact)) / scale
        theirs_error = np.nanmax(np.abs(expected.values - exact)) / scale
        assert np.array_equal(np.isnan(mine["O3"].values), np.isnan(exact))
        assert ours_error <= 1e-6, ours_error
        ratio_line(f"{mode} difference {'x'.join(map(str, shape))}", ours, plain)
        print(f"{'':<40} largest error against float64: ours {ours_error:.1e}, "
              f"xarray float32 {theirs_error:.1e} (relative to the largest field value)")
    logging.disable(logging.NOTSET)


def main():
    stations, hours = (int(a) for a in sys.argv[1:3]) if len(sys.argv) > 2 else (2000, 8760)
    bench_station_means(stations, hours)
    bench_differences((12, 60, 181, 360))


if __name__ == "__main__":
    main()
