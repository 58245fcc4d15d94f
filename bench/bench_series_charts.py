"""Station time-series figures: the per-site series map and the regional
curves of the collocated and bias figures against the plain pandas way.

For a collocated table (stations x hourly steps of a leap year x three
experiments, 20 % gaps):
1. the map build (one stable sort, lists straight from the buffers) against
   groupby per site with sorted tolist;
2. the regional curves of the collocated figures (observation mean and range,
   paired experiment means) and of the bias figures (paired bias and the
   spread of the station biases) against groupby per site, concat(axis=1) per
   key and row-wise nanmean/std.
The curves are compared first (relative 1e-12). 3. The lines as the figures
draw them (a NaN point in every missing step, the lone points marked) of
every station's observation series, against numpy (diff, unique for the
modal step, insert). Then the whole entry,
process_time_series_plot_from_file, with save_plot_formats=[] and
show_stations off (figures built, nothing rendered; the file read replaced by
the table in memory).

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 \
        bench/bench_series_charts.py [stations] [steps]
"""

import logging
import sys
import tempfile
import warnings
from pathlib import Path

import numpy as np
import pandas as pd

from benchlib import timed
from plixa.py import series_charts

VARIABLE = "O3"
OBS = f"{VARIABLE}_obs"
MODELS = [f"{VARIABLE}_{e}" for e in ("a1", "b2", "c3")]
STATION_COLUMNS = ["time", "site_id", "site_name", "lat", "lon", "elevation_m", "average_type",
                   "n_valid"]


def collocated_table(stations, steps, rng):
    times = pd.date_range("2024-01-01", periods=steps, freq="H")
    n = stations * steps
    table = pd.DataFrame({
        "time": np.tile(times.values, stations),
        "site_id": np.repeat([f"S{s:04d}" for s in range(stations)], steps),
        "site_name": np.repeat([f"Station_{s}" for s in range(stations)], steps),
        "lat": np.repeat(rng.uniform(35, 70, stations), steps),
        "lon": np.repeat(rng.uniform(0, 40, stations), steps),
        "elevation_m": np.repeat(rng.uniform(0, 2000, stations), steps),
        "average_type": "raw", "n_valid": 1})
    obs = 40 + 10 * np.sin(np.arange(n) / 24 * 2 * np.pi) + rng.normal(0, 5, n)
    table[OBS] = obs
    for i, column in enumerate(MODELS):
        table[column] = obs * (0.8 + 0.1 * i) + rng.normal(i, 4, n)
    for column in [OBS] + MODELS:
        table.loc[rng.random(n) < 0.2, column] = np.nan
    # Rows by station and time, as the collocation pass writes them.
    return table


# -- the plain pandas way ---------------------------------------------------------------------

def plain_map(table, variable):
    data = {}
    value_columns = [c for c in table.columns
                     if (c == variable or c.startswith(variable + "_"))
                     and c not in STATION_COLUMNS]
    for site_id, rows in table.groupby("site_id", sort=False):
        rows = rows.sort_values("time", kind="stable")
        first = rows.iloc[0]
        entry = {"site_id": site_id, "site_name": first["site_name"], "lat": first["lat"],
                 "lon": first["lon"], "elevation_m": first["elevation_m"],
                 "time": rows["time"].tolist(), "n_valid": first["n_valid"]}
        for column in value_columns:
            entry[column] = rows[column].tolist()
        data[site_id] = entry
    return data


def plain_grouped(entry, key):
    index = pd.DatetimeIndex(entry["time"])
    return pd.Series(entry[key], index=index).groupby(level=0).mean()


def plain_collocated_curves(data):
    observed, paired = {}, {key: {} for key in MODELS}
    for site in sorted(data):
        entry = data[site]
        obs = plain_grouped(entry, OBS)
        observed[site] = obs
        for key in MODELS:
            model = plain_grouped(entry, key)
            mask = obs.notna() & model.notna()
            if mask.any():
                paired[key][site] = model[mask]
    table = pd.concat(observed, axis=1).sort_index()
    curves = {"time": table.index, "obs_mean": table.mean(axis=1).to_numpy(),
              "min": table.min(axis=1).to_numpy(), "max": table.max(axis=1).to_numpy(),
              "experiments": {}}
    for key, columns in paired.items():
        means = pd.concat(columns, axis=1).sort_index().mean(axis=1)
        curves["experiments"][key] = (means.index, means.to_numpy())
    return curves


def plain_bias_curves(data):
    curves = {}
    obs = pd.concat({s: plain_grouped(data[s], OBS) for s in sorted(data)}, axis=1).sort_index()
    for key in MODELS:
        model = pd.concat({s: plain_grouped(data[s], key) for s in sorted(data)},
                          axis=1).sort_index()
        common = obs.index.intersection(model.index)
        differences = (model - obs).reindex(common)
        curves[key] = (common, differences.mean(axis=1).to_numpy(),
                       differences.std(axis=1, ddof=1).to_numpy())
    return curves


def plain_line(times, values):
    """The line with gaps as numpy gives it: the modal step, a NaN point
    midway in every step longer than 1.5 of it, the lone points."""
    stamps = times.astype("datetime64[ns]").astype(np.int64)
    steps = np.diff(stamps)
    steps = steps[steps > 0]
    if steps.size:
        unique, counts = np.unique(steps, return_counts=True)
        step = int(unique[np.argmax(counts)])
    else:
        step = 0
    gaps = np.nonzero(np.diff(stamps) > 1.5 * step)[0] if step else np.array([], int)
    middles = stamps[gaps] + (stamps[gaps + 1] - stamps[gaps]) // 2
    x = np.insert(stamps, gaps + 1, middles)
    y = np.insert(values, gaps + 1, np.nan)
    finite = ~np.isnan(y)
    before = np.concatenate([[False], finite[:-1]])
    after = np.concatenate([finite[1:], [False]])
    lone = np.nonzero(finite & ~before & ~after)[0]
    return x.view("datetime64[ns]"), y, list(lone), step


def plain_lines(series):
    return [plain_line(times, values) for times, values in series]


def our_lines(kernels, series):
    return [kernels.line_with_gaps(times, values) for times, values in series]


# -- comparison --------------------------------------------------------------------------------

def compare_maps(ours, plain):
    assert list(ours) == list(plain)
    for site in list(plain)[:20]:
        assert list(ours[site]) == list(plain[site])
        assert ours[site]["time"] == plain[site]["time"]
        for key in [OBS] + MODELS:
            np.testing.assert_array_equal(ours[site][key], plain[site][key])


def compare_curves(ours, plain):
    assert list(ours["time"]) == list(plain["time"])
    for name in ("obs_mean", "min", "max"):
        np.testing.assert_allclose(ours[name], plain[name], rtol=1e-12)
    for key, (stamps, mean) in plain["experiments"].items():
        assert list(ours["experiments"][key][0]) == list(stamps)
        np.testing.assert_allclose(ours["experiments"][key][1], mean, rtol=1e-12)


def compare_bias(ours, plain):
    for key, (stamps, bias, band) in plain.items():
        assert list(ours[key][0]) == list(stamps)
        np.testing.assert_allclose(ours[key][1], bias, rtol=1e-12)
        np.testing.assert_allclose(ours[key][2], band, rtol=1e-12)


def main():
    stations = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    steps = int(sys.argv[2]) if len(sys.argv) > 2 else 8784
    warnings.simplefilter("ignore")
    logging.disable(logging.WARNING)
    rng = np.random.default_rng(2024)
    table = collocated_table(stations, steps, rng)
    kernels = series_charts._kernels

    ours_time, ours_map = timed(2, lambda: kernels.site_series_map(table, VARIABLE))
    plain_time, plain_map_ = timed(1, lambda: plain_map(table, VARIABLE))
    compare_maps(ours_map, plain_map_)
    print(f"map build, {stations} stations x {steps} steps x {len(MODELS)} experiments: "
          f"series_charts {ours_time:.2f} s, pandas groupby + sorted tolist {plain_time:.2f} s, "
          f"ratio {plain_time / ours_time:.1f}x")
    del plain_map_

    ours_c, curves = timed(2, lambda: kernels.collocated_curves(ours_map, VARIABLE))
    plain_c, plain_curves = timed(1, lambda: plain_collocated_curves(ours_map))
    compare_curves(curves, plain_curves)
    ours_b, bias = timed(2, lambda: kernels.bias_curves(ours_map, VARIABLE))
    plain_b, plain_bias = timed(1, lambda: plain_bias_curves(ours_map))
    compare_bias(bias, plain_bias)
    print(f"regional curves of the collocated figures: series_charts {ours_c:.2f} s, "
          f"pandas {plain_c:.2f} s, ratio {plain_c / ours_c:.1f}x")
    print(f"regional bias and band of the bias figures: series_charts {ours_b:.2f} s, "
          f"pandas {plain_b:.2f} s, ratio {plain_b / ours_b:.1f}x")
    print(f"together (map, both curve sets): series_charts {ours_time + ours_c + ours_b:.2f} s, "
          f"pandas {plain_time + plain_c + plain_b:.2f} s, "
          f"ratio {(plain_time + plain_c + plain_b) / (ours_time + ours_c + ours_b):.1f}x")

    # Each station's observations with the missing values dropped, as the
    # station figures draw them (20 % of the hours missing).
    series = []
    for entry in list(ours_map.values()):
        times = np.asarray(entry["time"], dtype="datetime64[ns]")
        values = np.asarray(entry[OBS], dtype=float)
        kept = ~np.isnan(values)
        series.append((times[kept], values[kept]))
    ours_l, lines = timed(2, lambda: our_lines(kernels, series))
    plain_l, plain_lines_ = timed(1, lambda: plain_lines(series))
    for (x, y, lone, step), (px, py_, plone, pstep) in zip(lines, plain_lines_):
        assert step == pstep and lone == plone
        np.testing.assert_array_equal(x, px)
        np.testing.assert_array_equal(y, py_)
    print(f"lines with their gaps, {len(series)} station series: series_charts {ours_l:.2f} s, "
          f"numpy {plain_l:.2f} s, ratio {plain_l / ours_l:.1f}x")

    series_charts.read_data = lambda base, **kwargs: (table, {})
    config = {"show_stations": False, "experiments": "a1,b2,c3", "exp_labels": "A,B,C"}
    with tempfile.TemporaryDirectory() as folder:
        base = str(Path(folder) / "run")
        whole, _ = timed(1, lambda: series_charts.process_time_series_plot_from_file(
            base, "csv", {}, base, [], config, "title", variable=VARIABLE, tavg="raw",
            use_collocation=True))
    print(f"whole entry (save_plot_formats=[], show_stations off, table in memory): "
          f"{whole:.2f} s")


if __name__ == "__main__":
    main()
