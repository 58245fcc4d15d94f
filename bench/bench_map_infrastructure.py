"""Map infrastructure against the plain library way, results compared first:

- compute_map_statistics (nearest cell per station: a binary search along the
  rows and the columns of the grid) against scipy's cKDTree over every cell;
- calculate_unified_scaling_factor_from_data (finite values gathered in one
  pass, numpy's linear percentile by selection) against numpy (concatenate,
  isfinite, nanpercentile);
- calculate_unified_colorbar_range (time mean and percentiles in C++) against
  the xarray way (mean over time, np.nanpercentile, the same rounding).

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 bench/bench_map_infrastructure.py
"""

import logging
import sys
from pathlib import Path

import numpy as np
import xarray as xr
from scipy.spatial import cKDTree

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "build"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import ratio_line, timed  # noqa: E402
import plixa.py.style as style  # noqa: E402
import plixa.py.map_charts as mc  # noqa: E402

logging.disable(logging.CRITICAL)






def bench_statistics():
    rng = np.random.default_rng(5)
    lats = np.linspace(-90, 90, 1801)
    lons = np.arange(3600) * 0.1
    lon2d, lat2d = np.meshgrid(lons, lats)
    field = rng.gamma(2.0, 10.0, size=lat2d.shape)
    field[rng.random(field.shape) < 0.05] = np.nan
    n = 10_000
    # Away from the 0/360 seam, where the plain search (no wrap) agrees.
    s_lat, s_lon = rng.uniform(-85, 85, n), rng.uniform(1, 359, n)
    obs = rng.gamma(2.0, 10.0, size=n)

    def plain():
        tree = cKDTree(np.column_stack([lat2d.ravel(), lon2d.ravel()]))
        _, nearest = tree.query(np.column_stack([s_lat, s_lon]))
        at_obs = field.ravel()[nearest]
        valid = ~np.isnan(at_obs) & ~np.isnan(obs)
        o, m = obs[valid], at_obs[valid]
        return at_obs, np.mean(m - o), np.sqrt(np.mean((m - o) ** 2)), np.corrcoef(o, m)[0, 1]

    t_ours, ours = timed(
        3, lambda: mc.compute_map_statistics(s_lat, s_lon, obs, lat2d, lon2d, field))
    t_plain, reference = timed(1, plain)
    at_obs, mb, rmse, r = reference
    same = ~np.isnan(at_obs)
    agree = np.mean(ours["mod_vals_at_obs"][same] == at_obs[same])
    assert agree > 0.999, agree  # equally near cells may differ
    assert abs(ours["R"] - r) < 1e-3 and abs(ours["MB"] - mb) < 1e-2
    ratio_line("compute_map_statistics 3600x1801, 10,000 stations", t_ours, t_plain,
               "cKDTree", width=52)


def bench_scaling():
    rng = np.random.default_rng(6)
    arrays = []
    for _ in range(3):
        values = rng.lognormal(-20, 2, size=10_000_000)
        values[rng.random(values.size) < 0.1] = np.nan
        values[rng.integers(0, values.size, 1000)] = np.inf
        arrays.append(values)

    def plain():
        joined = np.concatenate([np.ravel(a) for a in arrays if a is not None and len(a) > 0])
        finite = joined[np.isfinite(joined)]
        p99 = float(np.nanpercentile(finite, 99))
        return 10.0 ** round(np.log10(100.0 / p99))

    t_ours, ours = timed(3, lambda: mc.calculate_unified_scaling_factor_from_data(arrays, "o3"))
    t_plain, reference = timed(3, plain)
    assert ours == reference
    ratio_line("calculate_unified_scaling_factor_from_data 3 x 10^7", t_ours, t_plain,
               "numpy", width=52)


def bench_unified_range():
    rng = np.random.default_rng(7)
    lat = np.linspace(-90, 90, 721)
    lon = np.arange(1440) * 0.25
    datasets = {}
    for number in range(4):
        values = rng.gamma(2.0, 10.0 + number, size=(24, 721, 1440)).astype(np.float32)
        values[rng.random(values.shape) < 0.05] = np.nan
        datasets[f"e{number}"] = [xr.Dataset({"o3": (("time", "lat", "lon"), values)},
                                             coords={"lat": lat, "lon": lon})]
    experiments = list(datasets)

    def plain():
        lowers, uppers = [], []
        for name in experiments:
            field = datasets[name][0]["o3"].mean("time")
            lowers.append(float(np.nanpercentile(field.values, 1)))
            uppers.append(float(np.nanpercentile(field.values, 99)))
        vmin = style.round_to_nice_value(min(lowers), round_up=False)
        vmax = style.round_to_nice_value(max(uppers), round_up=True)
        return (0.0 if vmin >= 0 else vmin), vmax

    t_ours, ours = timed(3, lambda: mc.calculate_unified_colorbar_range(datasets, "o3", experiments,
                                                                    True))
    t_plain, reference = timed(3, plain)
    assert ours == reference, (ours, reference)
    ratio_line("calculate_unified_colorbar_range 4 x (24, 721, 1440)", t_ours, t_plain,
               "xarray", width=52)


if __name__ == "__main__":
    bench_statistics()
    bench_scaling()
    bench_unified_range()
