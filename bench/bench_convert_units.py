"""convert_units against the plain numpy arithmetic it replaces.

Run with the build tree on the path:
    PYTHONPATH=build /usr/bin/python3 bench/bench_convert_units.py
"""

import logging

import numpy as np
import pandas as pd
import xarray as xr

from plixa.py import style

from benchlib import best_of, ratio_line

logging.disable(logging.INFO)


def compare(label, data, plain, repeat=7, number=20):
    ours = best_of(repeat, lambda: style.convert_units(data, "ppb", "ug/m3", "no2"), number)
    base = best_of(repeat, lambda: plain(data), number)
    ratio_line(label, ours, base, "numpy", width=28)


factor = 46.0055 / 24.45
for size in (1_000, 1_000_000, 20_000_000):
    values = np.random.default_rng(0).random(size)
    compare(f"ndarray {size:>10,}", values, lambda d: d * factor)
    compare(f"Series  {size:>10,}", pd.Series(values), lambda d: d * factor)
    compare(f"DataArray {size:>8,}", xr.DataArray(values, dims="x"), lambda d: d * factor)
