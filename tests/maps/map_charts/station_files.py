"""Small station files and a light map frame for the station map tests."""

import cartopy.crs as ccrs
import matplotlib.figure
import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest
from figure_files import target_of

BOUNDS = (35.0, 70.0, -10.0, 40.0)


def plain_frame(region_bounds):
    """setup_cartopy_map1 without Natural Earth features: a PlateCarree
    axes over the bounds."""
    lat_min, lat_max, lon_min, lon_max = region_bounds
    figure = plt.figure(figsize=(10, 7))
    axes = figure.add_subplot(projection=ccrs.PlateCarree())
    axes.set_extent([lon_min, lon_max, lat_min, lat_max], crs=ccrs.PlateCarree())
    return figure, axes


def collocated_csv(path, **columns):
    """Two stations x three days; columns named after O3 (values per row)."""
    table = pd.DataFrame({
        "time": pd.date_range("2023-01-01", periods=3).tolist() * 2,
        "site_id": ["AT01"] * 3 + ["DE02"] * 3,
        "site_name": ["Vienna"] * 3 + ["Berlin"] * 3,
        "lat": [48.2] * 3 + [52.5] * 3,
        "lon": [16.4] * 3 + [13.4] * 3,
    })
    for name, values in columns.items():
        table[name] = np.asarray(values, dtype=float)
    table.to_csv(path, index=False)
    return table


class SavedFigures(list):
    """(figure, file name, savefig keywords) of every figure saved."""


@pytest.fixture
def saved(monkeypatch):
    records = SavedFigures()
    original = matplotlib.figure.Figure.savefig

    def savefig(figure, fname, *args, **kwargs):
        records.append((figure, target_of(fname), kwargs))
        return original(figure, fname, *args, **kwargs)

    monkeypatch.setattr(matplotlib.figure.Figure, "savefig", savefig)
    return records
