"""The renderer's per-cell work against the plain library way, results
compared first:

- surface reduction (level slice, then time mean) of a (24, 3, 721, 1440)
  float32 field with 5 % NaN against xarray's isel and mean("time");
- burden reduction (sum over levels, then time mean) against xarray's
  sum("plev", min_count=1) and mean("time");
- per-site aggregation of a 2,000,000-row table of 5,000 sites against
  pandas groupby(sort=False) (first lat, first lon, mean).

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 bench/bench_renderer_data_path.py
"""

import sys
from pathlib import Path

import numpy as np
import pandas as pd
import xarray as xr

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "build"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import ratio_line, timed  # noqa: E402
import plixa.py.style  # noqa: E402,F401
import plixa.py.map_charts as mc  # noqa: E402

kernels = mc._kernels






def bench_field():
    rng = np.random.default_rng(2)
    values = rng.gamma(2.0, 10.0, size=(24, 3, 721, 1440)).astype(np.float32)
    values[rng.random(values.shape) < 0.05] = np.nan
    field = xr.DataArray(values, dims=("time", "plev", "lat", "lon"))

    t_ours, ours = timed(3, lambda: kernels.reduce_field(field, "plev", 2))
    t_plain, plain = timed(3, lambda: field.isel(plev=2).mean("time").values)
    np.testing.assert_allclose(ours, plain, rtol=1e-6)
    ratio_line("surface reduction (24, 3, 721, 1440) float32", t_ours, t_plain, "xarray",
               width=52)

    t_ours, ours = timed(3, lambda: kernels.reduce_field(field, "plev", sum_levels=True))
    t_plain, plain = timed(3, lambda: field.sum("plev", min_count=1).mean("time").values)
    np.testing.assert_allclose(ours, plain, rtol=1e-6)
    ratio_line("burden reduction (24, 3, 721, 1440) float32", t_ours, t_plain, "xarray",
               width=52)


def bench_sites(grouped):
    rng = np.random.default_rng(3)
    rows, sites = 2_000_000, 5_000
    # Station files hold their rows site by site (400 time steps each); the
    # shuffled table is the worst case.
    ids = np.repeat(np.arange(sites), rows // sites) if grouped else rng.integers(0, sites, rows)
    table = pd.DataFrame({"site_id": np.array([f"S{i:05d}" for i in range(sites)])[ids],
                          "lat": rng.uniform(-90, 90, sites)[ids] + rng.normal(0, 1e-3, rows),
                          "lon": rng.uniform(0, 360, sites)[ids],
                          "o3_obs": rng.gamma(2.0, 10.0, rows)})
    table.loc[rng.random(rows) < 0.1, "o3_obs"] = np.nan

    def plain():
        grouped = table.groupby("site_id", sort=False)
        return grouped["lat"].first(), grouped["lon"].first(), grouped["o3_obs"].mean()

    t_ours, (ids_ours, lats, lons, means) = timed(3, lambda: kernels.site_means(table, "o3_obs"))
    t_plain, (lat_first, lon_first, mean) = timed(3, plain)
    assert list(ids_ours) == list(mean.index)
    np.testing.assert_array_equal(lats, lat_first.values)
    np.testing.assert_array_equal(lons, lon_first.values)
    np.testing.assert_array_equal(means, mean.values)
    layout = "grouped" if grouped else "shuffled"
    ratio_line(f"site aggregation, 2,000,000 rows, 5,000 sites, {layout}", t_ours, t_plain,
               "pandas", width=52)


if __name__ == "__main__":
    bench_field()
    bench_sites(grouped=True)
    bench_sites(grouped=False)
