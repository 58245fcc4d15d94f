"""Small model datasets and collocated tables of the dispatch tests."""

import numpy as np
import pandas as pd
import xarray as xr


def field(variable="O3", levels=None, level_dim="level", lat=(40.0, 50.0), lon=(0.0, 10.0)):
    """A dataset holding `variable` on time x [levels x] lat x lon."""
    times = pd.date_range("2023-01-01", periods=2, freq="D")
    dims, shape, coords = ["time"], [2], {"time": times}
    if levels:
        dims.append(level_dim)
        shape.append(levels)
        coords[level_dim] = np.arange(levels)
    dims += ["lat", "lon"]
    shape += [len(lat), len(lon)]
    coords.update(lat=list(lat), lon=list(lon))
    values = np.arange(np.prod(shape), dtype=float).reshape(shape)
    return xr.Dataset({variable: (dims, values)}, coords=coords)


def collocated(variable="O3", experiments=("exp1",), rows=6, seed=0):
    """A collocated table: observations and one value column per experiment."""
    rng = np.random.default_rng(seed)
    table = pd.DataFrame({
        "time": pd.date_range("2023-01-01", periods=rows, freq="D"),
        "site_id": [f"S{i % 2}" for i in range(rows)],
        f"{variable}_obs": rng.normal(40, 10, rows),
    })
    for experiment in experiments:
        table[f"{variable}_{experiment}"] = rng.normal(42, 8, rows)
    return table
