"""Small observation archives for the loader tests, written into a folder
the test owns: network CSV tables in their networks' own layouts, NetCDF
station files, and GHOST monthly trees."""

from pathlib import Path

import numpy as np
import pandas as pd
import xarray as xr


def version_dir(base, network, version="latest", *subdirs):
    folder = Path(base, network, version, *subdirs)
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def write_castnet_csv(path, times, site="ABC123", lat=40.0, lon=-105.0, start=1.0):
    """A CASTNET concentration table: DATEON as month/day/year time."""
    times = pd.to_datetime(times)
    table = pd.DataFrame({
        "SITE_ID": site,
        "DATEON": times.strftime("%m/%d/%Y %H:%M:%S"),
        "DATEOFF": (times + pd.Timedelta(days=7)).strftime("%m/%d/%Y %H:%M:%S"),
        "LATITUDE": lat,
        "LONGITUDE": lon,
        "ELEVATION": 1650.0,
        "SO2_CONC": start + np.arange(len(times), dtype=float),
        "SO4_CONC": 2 * start + np.arange(len(times), dtype=float),
    })
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    table.to_csv(path, index=False)
    return table


def write_amon_csv(path, times, site="CO10", lat=39.5, lon=-104.9):
    times = pd.to_datetime(times)
    table = pd.DataFrame({
        "siteID": site,
        "startDate": times.strftime("%Y-%m-%d %H:%M"),
        "endDate": (times + pd.Timedelta(days=14)).strftime("%Y-%m-%d %H:%M"),
        "LATITUDE": lat,
        "LONGITUDE": lon,
        "CONC": np.linspace(0.5, 1.5, len(times)),
    })
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    table.to_csv(path, index=False)
    return table


def write_nndmn_csv(path, dates, site="NN01", lat=35.0, lon=115.0):
    dates = pd.to_datetime(dates)
    table = pd.DataFrame({
        "SITE_ID": site,
        "SITE_NAME": "Quzhou",
        "Date": dates.strftime("%Y-%m-%d"),
        "LATITUDE": lat,
        "LONGITUDE": lon,
        "Con_NH3": np.arange(len(dates), dtype=float),
    })
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    table.to_csv(path, index=False)
    return table


def write_station_nc(path, lats, lons, times, units="days since 2020-01-01 00:00:00",
                     calendar=None, lat_name="latitude", lon_name="longitude",
                     variable="O3", names=None):
    """A NetCDF station file: (station, time) data with stored time numbers
    (``times``) in ``units``; ``units`` None leaves the attribute out,
    ``times`` None leaves the time variable out."""
    lats = np.atleast_1d(np.asarray(lats, dtype=float))
    lons = np.atleast_1d(np.asarray(lons, dtype=float))
    n_station = lats.size
    data_vars = {
        lat_name: ("station", lats),
        lon_name: ("station", lons),
        "station_name": ("station", np.array(names or [f"S{i}" for i in range(n_station)])),
    }
    coords = {}
    if times is not None:
        times = np.asarray(times, dtype=float)
        attrs = {}
        if units is not None:
            attrs["units"] = units
        if calendar is not None:
            attrs["calendar"] = calendar
        coords["time"] = ("time", times, attrs)
        data_vars[variable] = (("station", "time"),
                               np.arange(n_station * times.size, dtype=float)
                               .reshape(n_station, times.size))
    else:
        data_vars[variable] = ("station", np.arange(n_station, dtype=float))
    ds = xr.Dataset(data_vars, coords=coords)
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    ds.to_netcdf(path)
    return ds


def write_ghost_file(path, lat, lon, times, variable="sconco3", units="nmol mol-1",
                     n_station=1, time_units="hours since 2020-01-01 00:00:00"):
    """A GHOST monthly file: data (station, time), one station by default."""
    lats = np.full(n_station, lat, dtype=float) + np.arange(n_station)
    lons = np.full(n_station, lon, dtype=float) + np.arange(n_station)
    times = np.asarray(times, dtype=float)
    ds = xr.Dataset(
        {
            variable: (("station", "time"),
                       np.arange(n_station * times.size, dtype=float).reshape(n_station, -1),
                       {"units": units}),
            "latitude": ("station", lats),
            "longitude": ("station", lons),
        },
        coords={"time": ("time", times, {"units": time_units})},
    )
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    ds.to_netcdf(path)
    return ds


def write_garbage(path):
    """A file with an observation file's name that no reader can open."""
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_bytes(b"not a netcdf file\n")
