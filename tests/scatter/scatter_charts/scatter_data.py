"""Small inputs of the scatter tests: model datasets and collocated tables."""

from datetime import datetime

import numpy as np
import pandas as pd
import xarray as xr

START = datetime(2023, 1, 1)
END = datetime(2023, 1, 31)


def field_dataset(values, variable="O3", lat=None, lon=None, dims=("lat", "lon"), **coords):
    """A dataset holding `variable` with the given values and dimensions
    (lat and lon coordinates made up when not given)."""
    values = np.asarray(values)
    shape = dict(zip(dims, values.shape))
    coordinates = dict(coords)
    if "lat" in shape:
        coordinates["lat"] = lat if lat is not None else np.linspace(40.0, 60.0, shape["lat"])
    if "lon" in shape:
        coordinates["lon"] = lon if lon is not None else np.linspace(0.0, 20.0, shape["lon"])
    for name in dims:
        if name not in coordinates:
            coordinates[name] = np.arange(shape[name])
    return xr.Dataset({variable: (dims, values)}, coords=coordinates)


def collocated_table(obs, **experiments):
    """A collocated table of the variable O3: observation column, one column per experiment."""
    table = {"site_id": [f"s{i}" for i in range(len(obs))],
             "time": pd.date_range("2023-01-01", periods=len(obs)),
             "O3_obs": np.asarray(obs, dtype=float)}
    for name, values in experiments.items():
        table[f"O3_{name}"] = np.asarray(values, dtype=float)
    return pd.DataFrame(table)
