"""Small datasets in the layouts the station layer reads, made in memory."""

import numpy as np
import pandas as pd
import xarray as xr


def hourly(start, hours):
    return pd.date_range(start, periods=hours, freq="H")


def model_grid(start="2024-01-01", hours=24, lat=None, lon=None, dtype="float32", seed=0,
               levels=None, level_dim="plev", source=None):
    """A gridded field O3(time, [level,] lat, lon) with random values."""
    lat = np.linspace(-90, 90, 19) if lat is None else np.asarray(lat)
    lon = np.arange(0, 360, 20.0) if lon is None else np.asarray(lon)
    rng = np.random.default_rng(seed)
    coords = {"time": hourly(start, hours), "lat": lat.astype(dtype), "lon": lon.astype(dtype)}
    dims = ("time", "lat", "lon")
    shape = [hours, len(lat), len(lon)]
    if levels is not None:
        coords[level_dim] = np.asarray(levels, dtype="float64")
        dims = ("time", level_dim, "lat", "lon")
        shape.insert(1, len(levels))
    ds = xr.Dataset({"O3": (dims, rng.normal(size=shape).astype(dtype))}, coords=coords)
    if source:
        ds.encoding["source"] = source
    return ds


def station_dataset(ids, lat, lon, times, values=None, id_name="station", seed=0,
                    order=("time", "station"), lat_name="latitude", lon_name="longitude"):
    """Observations along (time, station) with station coordinates."""
    n = len(ids)
    shape = (len(times), n) if order == ("time", "station") else (n, len(times))
    if values is None:
        values = np.random.default_rng(seed).normal(size=shape)
    ds = xr.Dataset({"O3": (order, np.asarray(values))},
                    coords={"time": times, lat_name: ("station", np.asarray(lat, float)),
                            lon_name: ("station", np.asarray(lon, float))})
    if id_name:
        ds[id_name] = ("station", np.asarray(ids))
    return ds


def record_dataset(ids, lat, lon, times, values, id_name="site_id", lat_name="latitude",
                   lon_name="longitude"):
    """Observations as one record per (station, time): every array along
    "record"."""
    return xr.Dataset({"O3": ("record", np.asarray(values, float)),
                       id_name: ("record", np.asarray(ids)),
                       "time": ("record", pd.DatetimeIndex(times).values),
                       lat_name: ("record", np.asarray(lat, float)),
                       lon_name: ("record", np.asarray(lon, float))})
