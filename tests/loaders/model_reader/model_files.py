"""Small model output trees for the model loader tests, written into a
folder the test owns: gridded NetCDF files (with levels, forecast steps),
station-based NetCDF files, station CSV tables and GRIB files made from
ecCodes' own samples."""

from pathlib import Path

import numpy as np
import pandas as pd
import xarray as xr


def experiment_dir(base, name="i3bw"):
    folder = Path(base, name)
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def write_gridded_nc(path, times=None, var="O3", lats=(40.0, 50.0), lons=(-10.0, 0.0, 10.0),
                     levels=None, level_name="plev", steps=None, step_name="step",
                     step_units="hours", time_along_step=False, extra=None):
    """A gridded field var(time[, level], lat, lon); with ``steps`` the
    field runs along the step axis instead of time, ``time_along_step``
    giving time(step) (one valid time per step) rather than a single time."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    coords = {"lat": ("lat", np.asarray(lats)), "lon": ("lon", np.asarray(lons))}
    dims = ["lat", "lon"]
    if levels is not None:
        coords[level_name] = (level_name, np.asarray(levels, dtype="float64"))
        dims.insert(0, level_name)
    if steps is not None:
        step_values = np.asarray(steps)
        coords[step_name] = (step_name, step_values)
        dims.insert(0, step_name)
        if time_along_step:
            coords["time"] = (step_name, pd.to_datetime(times).values)
        elif times is not None:
            coords["time"] = pd.to_datetime(times).values[:1][0]
    else:
        times = pd.date_range("2018-01-01", periods=3, freq="D") if times is None else times
        coords["time"] = ("time", pd.to_datetime(times).values)
        dims.insert(0, "time")
    shape = [len(coords[d][1]) for d in dims]
    data = np.arange(np.prod(shape), dtype="float32").reshape(shape)
    ds = xr.Dataset({var: (dims, data, {"units": "kg kg-1"})}, coords=coords)
    if steps is not None and step_units is not None:
        ds[step_name].attrs["units"] = step_units
    for name, values in (extra or {}).items():
        ds[name] = (dims, values)
    ds.to_netcdf(path)
    return path


def write_station_nc(path, var="go3", sites=(("S1", 45.0, 5.0), ("S2", 48.0, -5.0),
                                             ("S3", -30.0, 150.0)), times=None):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    times = pd.date_range("2018-12-31", periods=4, freq="6H") if times is None else times
    n, t = len(sites), len(times)
    ds = xr.Dataset(
        {var: (("station", "time"), np.arange(n * t, dtype="float64").reshape(n, t)),
         "station_name": ("station", [s[0] for s in sites]),
         "lat": ("station", [s[1] for s in sites]),
         "lon": ("station", [s[2] for s in sites])},
        coords={"time": pd.to_datetime(times)})
    ds.to_netcdf(path)
    return path


def write_station_csv(path, lons=(-5.0, 40.0, 45.0), lats=(50.0, 50.0, 50.0), times=None,
                      with_position=True):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    times = pd.date_range("2018-01-01", periods=len(lons), freq="H") if times is None else times
    table = pd.DataFrame({"DATEON": pd.to_datetime(times).strftime("%Y-%m-%d %H:%M:%S"),
                          "SITE": [f"S{i}" for i in range(len(lons))],
                          "O3": np.arange(len(lons), dtype=float)})
    if with_position:
        table["LATITUDE"] = lats
        table["LONGITUDE"] = lons
    table.to_csv(path, index=False)
    return path


def write_grib(path, short_name="2t", base_times=("2020-01-01 00:00", "2020-01-01 12:00"),
               steps=(0, 3, 6), levels=None, level_type="isobaricInhPa", others=(), nlat=3,
               nlon=4, lon0=0.0):
    """One GRIB 2 message per base time, step, level and variable, on a
    1-degree grid from 40N and ``lon0`` east; values base index * 1000 +
    step + level / 10000, so every field can be told apart."""
    import eccodes

    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    sample = "regular_ll_pl_grib2" if levels else "regular_ll_sfc_grib2"
    with open(path, "wb") as stream:
        for b, base in enumerate(pd.to_datetime(list(base_times))):
            for step in steps:
                for level in (levels or [None]):
                    for name in (short_name, *others):
                        handle = eccodes.codes_grib_new_from_samples(sample)
                        for key, value in (("Ni", nlon), ("Nj", nlat)):
                            eccodes.codes_set(handle, key, value)
                        for key, value in (("latitudeOfFirstGridPointInDegrees", 40.0),
                                           ("latitudeOfLastGridPointInDegrees", 40.0 - nlat + 1),
                                           ("longitudeOfFirstGridPointInDegrees", lon0),
                                           ("longitudeOfLastGridPointInDegrees",
                                            lon0 + nlon - 1),
                                           ("iDirectionIncrementInDegrees", 1.0),
                                           ("jDirectionIncrementInDegrees", 1.0)):
                            eccodes.codes_set(handle, key, value)
                        eccodes.codes_set(handle, "dataDate", int(base.strftime("%Y%m%d")))
                        eccodes.codes_set(handle, "dataTime", int(base.strftime("%H%M")))
                        eccodes.codes_set(handle, "stepRange", str(step))
                        eccodes.codes_set(handle, "shortName", name)
                        if level is not None:
                            eccodes.codes_set(handle, "typeOfLevel", level_type)
                            eccodes.codes_set(handle, "level", level)
                        value = b * 1000 + step + (level or 0) / 10000
                        eccodes.codes_set_values(handle, np.full(nlat * nlon, value))
                        eccodes.codes_write(handle, stream)
                        eccodes.codes_release(handle)
    return path
