"""Observation decoding against the same steps written with numpy/pandas:
a NetCDF station file and a CSV table of 500,000 values each, and a NetCDF
file of 5,000 stations.

For each file, the whole decoding (load_observations on a tree holding that
one file, against a plain version of the same steps) and then the steps that
run in C++ one by one. The NetCDF file's load is also set beside what a user
would call instead, xarray.open_dataset with its own time decoding, and the
conversion of its "since" times (decoded in C++ from the stored numbers)
beside xarray's decoder and the former way through netCDF4's num2date. The
libraries' own work (reading the file, pandas' CSV and date parsing) is the
same on both sides, so whole-file ratios are bounded by it.

    PYTHONPATH=build /usr/bin/python3 bench/bench_obs_reader.py
"""

import contextlib
import glob
import io
import logging
import os
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor, as_completed
from datetime import datetime
from pathlib import Path

import netCDF4
import numpy as np
import pandas as pd
import xarray as xr

from tqdm import tqdm

from plixa.py import obs_reader, utils
from plixa.py.obs_reader import _kernels

from benchlib import best_of, ratio_line

logging.disable(logging.WARNING)

START, END = datetime(1990, 1, 1), datetime(2049, 12, 31)
REGION = (35.0, 70.0, -10.0, 40.0)


def report(label, ours, plain, plain_name="numpy/pandas"):
    ratio_line(label, ours, plain, plain_name)


def load_one(base):
    with contextlib.redirect_stdout(io.StringIO()):  # the progress bar
        datasets = obs_reader.load_observations(base, START, END, "ebas", "latest",
                                                region_bounds=REGION, max_workers=1)
    (ds,) = datasets.values()
    return ds


@contextlib.contextmanager
def hdf5_diagnostics_silenced():
    """HDF5 prints its error stack for netCDF's attribute probes in any
    thread but the first (the loader switches that off for its workers)."""
    saved = os.dup(2)
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 2)
    try:
        yield
    finally:
        os.dup2(saved, 2)
        os.close(devnull)
        os.close(saved)


def plain_load_one(base, decode):
    """The loader's own steps around a plain decoding of each file."""
    paths = sorted(glob.glob(os.path.join(base, "ebas", "latest", "*", "*.*")))
    selected = []
    for path in paths:
        dates = utils.extract_date_from_filename(os.path.basename(path))
        if dates is None or (dates[0] <= END and dates[1] >= START):
            selected.append(path)
    datasets = {}
    with contextlib.redirect_stdout(io.StringIO()), hdf5_diagnostics_silenced(), \
            ThreadPoolExecutor(max_workers=1) as pool:
        futures = [pool.submit(decode, path) for path in selected]
        for future in tqdm(as_completed(futures), total=len(futures), file=sys.stdout):
            ds = future.result()
            if ds is not None:
                datasets[START] = ds
    (ds,) = (utils.normalize_longitude_to_0_360(ds) for ds in datasets.values())
    return ds


# -------------------------------------------------------------- the plain way

def xarray_load(path):
    """What a user would call instead: xarray opens the file and decodes its
    times itself."""
    with xr.open_dataset(path) as ds:
        return ds["time"].values


def netcdf4_conversion(values, units, calendar):
    """The conversion as the loader did it before decoding in C++: netCDF4's
    num2date (whole numbers as integers, its faster path), then time stamps
    of its dates made in C++."""
    whole = np.all(values == np.trunc(values))
    dates = netCDF4.num2date(values.astype("int64") if whole else values, units, calendar,
                             only_use_cftime_datetimes=False)
    return _kernels.dates_to_timestamps(dates)


def plain_timestamps(dates):
    return pd.DatetimeIndex([pd.Timestamp(d.year, d.month, d.day, d.hour, d.minute, d.second)
                             for d in dates])


def plain_region(lat, lon, bounds):
    min_lat, max_lat, min_lon, max_lon = bounds
    lon = np.where(lon < 0, lon + 360, lon)
    min_lon, max_lon = (b + 360 if b < 0 else b for b in (min_lon, max_lon))
    if min_lon > max_lon:
        lon_in = (lon >= min_lon) | (lon <= max_lon)
    else:
        lon_in = (lon >= min_lon) & (lon <= max_lon)
    return bool(((lat >= min_lat) & (lat <= max_lat) & lon_in).any())


def plain_netcdf(path):
    ds = xr.open_dataset(path, decode_times=False)
    time_var = ds["time"]
    dates = netCDF4.num2date(time_var.values, time_var.attrs["units"],
                             time_var.attrs.get("calendar", "proleptic_gregorian"))
    stamps = plain_timestamps(dates)
    if len(stamps) >= 2 and stamps.min() == stamps.max():
        return None
    if not plain_region(ds["latitude"].values, ds["longitude"].values, REGION):
        return None
    ds.attrs["_decoded_time_values"] = stamps
    return ds


def plain_window(times, start, end):
    last = end + pd.Timedelta(days=1) - pd.Timedelta(1, "ns") if end == end.normalize() else end
    return (times >= start) & (times <= last)


def plain_table(path):
    table = pd.read_csv(path)
    table["time"] = pd.to_datetime(table["time"], format="%Y-%m-%d %H:%M", errors="coerce")
    table = table[plain_window(table["time"], pd.Timestamp(START), pd.Timestamp(END))]
    ds = xr.Dataset.from_dataframe(table.set_index("time"))
    return ds.set_coords(["latitude", "longitude"])


# -------------------------------------------------------------- the files

def station_file(folder, n_station, n_time):
    path = Path(folder, "ebas", "latest", "x", "o3_site.nc")
    path.parent.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(3)
    lat = rng.uniform(-60, 80, n_station)
    lat[-1] = 50.0  # one station inside the region, the last one tested
    lon = rng.uniform(90, 180, n_station)
    lon[-1] = -5.0
    xr.Dataset(
        {"O3": (("station", "time"), rng.random((n_station, n_time), dtype=np.float32)),
         "latitude": ("station", lat), "longitude": ("station", lon)},
        coords={"time": ("time", np.arange(n_time, dtype=float),
                         {"units": "hours since 1990-01-01 00:00:00", "calendar": "standard"})},
    ).to_netcdf(path)
    return path


def table_file(folder, rows):
    path = Path(folder, "ebas", "latest", "x", "o3_site.csv")
    path.parent.mkdir(parents=True, exist_ok=True)
    times = pd.Timestamp("1990-01-01") + pd.to_timedelta(np.arange(rows), unit="h")
    pd.DataFrame({"time": times.strftime("%Y-%m-%d %H:%M"), "latitude": 50.0,
                  "longitude": -5.0, "O3": np.arange(rows, dtype=float)}).to_csv(path, index=False)
    return path


def main():
    with tempfile.TemporaryDirectory() as folder:
        print("NetCDF station file, 1 station x 500,000 times:")
        path = station_file(folder, 1, 500_000)
        ours_ds, plain_ds = load_one(folder), plain_netcdf(path)
        assert ours_ds.attrs["_decoded_time_values"].equals(plain_ds.attrs["_decoded_time_values"])
        report("whole file (open, times, region)", best_of(3, lambda: load_one(folder)),
               best_of(3, lambda: plain_load_one(folder, plain_netcdf)))
        values = plain_ds["time"].values
        dates = netCDF4.num2date(values, "hours since 1990-01-01 00:00:00", "standard")
        stamps = plain_timestamps(dates)
        assert _kernels.dates_to_timestamps(dates).equals(stamps)
        report("time stamps from cftime dates",
               best_of(3, lambda: _kernels.dates_to_timestamps(dates)),
               best_of(3, lambda: plain_timestamps(dates)))
        real_dates = netCDF4.num2date(values, "hours since 1990-01-01 00:00:00", "standard",
                                      only_use_cftime_datetimes=False)
        assert _kernels.dates_to_timestamps(real_dates).equals(stamps)
        report("time stamps from datetime dates",
               best_of(3, lambda: _kernels.dates_to_timestamps(real_dates)),
               best_of(3, lambda: plain_timestamps(real_dates)))
        units = "hours since 1990-01-01 00:00:00"
        decoded = xarray_load(path)
        assert ours_ds.attrs["_decoded_time_values"].equals(pd.DatetimeIndex(decoded))
        report("whole file against xarray's own decoding", best_of(5, lambda: load_one(folder)),
               best_of(5, lambda: xarray_load(path)), "xarray.open_dataset + times")
        assert _kernels.decode_since_times(values, units, "standard").equals(stamps)
        report("time conversion (C++ from the numbers)",
               best_of(5, lambda: _kernels.decode_since_times(values, units, "standard")),
               best_of(3, lambda: netcdf4_conversion(values, units, "standard")),
               "netCDF4 num2date + C++ stamps")
        from xarray.coding.times import decode_cf_datetime
        report("time conversion (C++ from the numbers)",
               best_of(5, lambda: _kernels.decode_since_times(values, units, "standard")),
               best_of(5, lambda: decode_cf_datetime(values, units, "standard")),
               "xarray decode_cf_datetime")
        report("time conversion (C++ from the numbers)",
               best_of(5, lambda: _kernels.decode_since_times(values, units, "standard")),
               best_of(3, lambda: plain_timestamps(netCDF4.num2date(values, units, "standard"))),
               "num2date + Timestamps")
        fractional = values + 0.25
        assert _kernels.decode_since_times(fractional, units, "noleap").equals(
            netcdf4_conversion(fractional, units, "noleap"))
        report("time conversion, quarter hours, noleap",
               best_of(5, lambda: _kernels.decode_since_times(fractional, units, "noleap")),
               best_of(3, lambda: netcdf4_conversion(fractional, units, "noleap")),
               "netCDF4 num2date + C++ stamps")
        # A fresh index each time: pandas caches what it learns of an index.
        raw = stamps.values
        report("duplicate-time check", best_of(20, lambda: _kernels.times_all_identical(raw)),
               best_of(20, lambda: raw.min() == raw.max()))
        same = raw.copy()
        same[:-1] = same[0]
        report("duplicate-time check, all but the last equal",
               best_of(20, lambda: _kernels.times_all_identical(same)),
               best_of(20, lambda: same.min() == same.max()))

    with tempfile.TemporaryDirectory() as folder:
        print("CSV table, 500,000 rows:")
        path = table_file(folder, 500_000)
        ours_ds, plain_ds = load_one(folder), plain_table(path)
        assert ours_ds.sizes == plain_ds.sizes
        assert (ours_ds["time"].values == plain_ds["time"].values).all()
        report("whole file (read, parse, window, dataset)", best_of(3, lambda: load_one(folder)),
               best_of(3, lambda: plain_load_one(folder, plain_table)))
        times = pd.read_csv(path, usecols=["time"])["time"]
        times = pd.to_datetime(times, format="%Y-%m-%d %H:%M")
        end = pd.Timestamp("2020-06-30")
        assert (_kernels.date_window_mask(times, START, end) ==
                plain_window(times, pd.Timestamp(START), end).to_numpy()).all()
        report("date-window filter",
               best_of(20, lambda: _kernels.date_window_mask(times, START, end)),
               best_of(20, lambda: plain_window(times, pd.Timestamp(START), end)))

    with tempfile.TemporaryDirectory() as folder:
        print("NetCDF station file, 5,000 stations x 24 times:")
        path = station_file(folder, 5_000, 24)
        ours_ds, plain_ds = load_one(folder), plain_netcdf(path)
        assert ours_ds.sizes == plain_ds.sizes
        report("whole file (open, times, region)", best_of(5, lambda: load_one(folder)),
               best_of(5, lambda: plain_load_one(folder, plain_netcdf)))
        lat, lon = plain_ds["latitude"].values, plain_ds["longitude"].values
        assert _kernels.stations_inside(lat, lon, REGION) == plain_region(lat, lon, REGION)
        report("region test over the stations",
               best_of(200, lambda: _kernels.stations_inside(lat, lon, REGION)),
               best_of(200, lambda: plain_region(lat, lon, REGION)))


if __name__ == "__main__":
    main()
