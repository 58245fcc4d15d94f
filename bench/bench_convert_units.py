"""convert_units against the plain numpy arithmetic it replaces.

Run with the build tree on the path:
    PYTHONPATH=build /usr/bin/python3 bench/bench_convert_units.py
"""

import logging
import timeit

import numpy as np
import pandas as pd
import xarray as xr

from plixa.py import style

logging.disable(logging.INFO)


def compare(label, data, plain, repeat=7, number=20):
    ours = min(timeit.repeat(lambda: style.convert_units(data, "ppb", "ug/m3", "no2"),
                             repeat=repeat, number=number)) / number
    base = min(timeit.repeat(lambda: plain(data), repeat=repeat, number=number)) / number
    print(f"{label:<28} convert_units {ours * 1e3:8.3f} ms   plain {base * 1e3:8.3f} ms   "
          f"ratio {base / ours:5.2f}")


factor = 46.0055 / 24.45
for size in (1_000, 1_000_000, 20_000_000):
    values = np.random.default_rng(0).random(size)
    compare(f"ndarray {size:>10,}", values, lambda d: d * factor)
    compare(f"Series  {size:>10,}", pd.Series(values), lambda d: d * factor)
    compare(f"DataArray {size:>8,}", xr.DataArray(values, dims="x"), lambda d: d * factor)
