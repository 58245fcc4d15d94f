"""The renderer's drawing stages against the plain library way:

- colour-range statistics (NaN-skipping minimum, maximum, 1st and 99th
  percentile of the field and of the field joined with the observations) and
  the model-only statistics (minimum, maximum, mean, std, count) of a 0.25
  degree global field with 5,000 sites, against numpy (nanpercentile on the
  concatenation, nanmin, nanmax, nanmean, nanstd); results compared first;
- one whole fast-mode renderer call on a smooth field of that size (one PNG), with the time
  spent in contourf and in savefig (which draws the features) measured apart
  from the system's own share.

    flock /work/coord/bench.lock env PYTHONPATH=build .venv/bin/python bench/bench_renderer_drawing.py
"""

import logging
import sys
import tempfile
import time
from datetime import date
from pathlib import Path

import numpy as np
import pandas as pd
import xarray as xr

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "build"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchlib import timed  # noqa: E402
import matplotlib  # noqa: E402

matplotlib.use("Agg")
import cartopy.mpl.geoaxes as geoaxes  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

import plixa.py.style  # noqa: E402,F401
import plixa.py.map_charts as mc  # noqa: E402

logging.disable(logging.CRITICAL)




def field_and_sites():
    rng = np.random.default_rng(4)
    lat = np.linspace(-90, 90, 721)
    lon = np.arange(1440) * 0.25
    values = rng.gamma(2.0, 10.0, size=(721, 1440))
    values[rng.random(values.shape) < 0.05] = np.nan
    obs = rng.gamma(2.0, 10.0, size=5000)
    obs[::50] = np.nan
    return lat, lon, values, obs


def bench_statistics():
    _, _, values, obs = field_and_sites()

    def plain():
        joined = np.concatenate([values.ravel(), obs])
        joined = joined[~np.isnan(joined)]
        return (np.nanmin(values), np.nanmax(values), *np.nanpercentile(values, [1, 99]),
                *np.percentile(joined, [1, 99]), np.nanmin(values), np.nanmax(values),
                np.nanmean(values), np.nanstd(values), int(np.sum(~np.isnan(values))))

    def ours():
        return (*mc._kernels.colour_range_statistics(values, obs),
                *mc._kernels.field_summary(values))

    t_ours, mine = timed(3, ours)
    t_plain, reference = timed(3, plain)
    np.testing.assert_array_equal(mine[:6], reference[:6])          # percentiles exact
    np.testing.assert_allclose(mine[6:], reference[6:], rtol=1e-12)
    print(f"colour-range and model-only statistics, 721x1440 + 5,000 sites: plixa "
          f"{t_ours * 1e3:.1f} ms, numpy {t_plain * 1e3:.1f} ms, ratio {t_plain / t_ours:.1f}x")


def bench_whole_call():
    # A smooth field (contours of noise would measure cartopy's projection
    # of countless tiny polygons), missing over one block.
    lat, lon, _, obs = field_and_sites()
    lon2d, lat2d = np.meshgrid(lon, lat)
    values = 30 + 10 * np.cos(np.radians(lat2d)) * np.sin(np.radians(3 * lon2d))
    values[300:340, 200:320] = np.nan
    ds = xr.Dataset({"o3": (("lat", "lon"), values)}, coords={"lat": lat, "lon": lon})
    rng = np.random.default_rng(5)
    table = pd.DataFrame({"site_id": np.arange(5000), "lat": rng.uniform(-80, 80, 5000),
                          "lon": rng.uniform(0, 360, 5000), "o3": obs})
    mc.get_var_catalog = lambda **kw: {"mapped_name": "o3", "unit_model": "ppb", "unit": "ppb"}
    spent = {"contourf": 0.0, "savefig": 0.0}

    def clocked(owner, name, key):
        original = getattr(owner, name)

        def wrapper(*args, **kwargs):
            start = time.perf_counter()
            try:
                return original(*args, **kwargs)
            finally:
                spent[key] += time.perf_counter() - start

        setattr(owner, name, wrapper)

    clocked(geoaxes.GeoAxes, "contourf", "contourf")
    clocked(Figure, "savefig", "savefig")
    with tempfile.TemporaryDirectory() as folder:
        def call():
            mc.plot_gridded_model_with_obs(
                [ds], table, {}, "Globe", "o3", "daily", folder + "/run", ["png"],
                (-90, 90, -180, 180), date(2020, 1, 1), date(2020, 1, 2), "mod", "ebas", "expA",
                plot_file_base=folder + "/map", use_obs=True)

        call()  # warm-up: fonts, projections, layers
        spent.update(contourf=0.0, savefig=0.0)
        start = time.perf_counter()
        call()
        total = time.perf_counter() - start
    library = spent["contourf"] + spent["savefig"]
    own = total - library
    print(f"whole fast-mode call (one PNG): total {total:.2f} s, contourf {spent['contourf']:.2f} s, "
          f"savefig with features {spent['savefig']:.2f} s, system's own share {own:.3f} s "
          f"({100 * own / total:.1f} %)")


if __name__ == "__main__":
    parts = sys.argv[1:] or ["statistics", "call"]
    if "statistics" in parts:
        bench_statistics()
    if "call" in parts:
        bench_whole_call()
