"""Model loading against the same work written with xarray and numpy.

(a) Whole loads, side by side on the same files:
    - 31 daily gridded NetCDF files on a 0.4-degree global grid (451 x 900,
      24 hourly float32 steps each) for a period no single file covers;
    - 8 GRIB files on a 1-degree grid (2 base times x 13 steps x 3 pressure
      levels) reduced to the surface level with all steps merged into time.
    load_model_data with 1 and 8 workers against a plain loop of
    xr.open_dataset with the period selection (for GRIB also the level
    selection and the stacking of base times and steps in xarray). The two
    sides are checked to give the same datasets.
(b) The per-element steps alone, against the numpy/pandas way: valid times
    and the period mask of 744 base times x 25 steps, and the region filter
    of a station table of 1,000,000 rows.

    PYTHONPATH=build /usr/bin/python3 bench/bench_model_reader.py [folder]

The files (about 1.3 GB) are written to a temporary folder (or `folder`,
reused when it holds them already) and removed at the end unless given.
"""

import logging
import os
import shutil
import sys
import tempfile
from datetime import datetime
from pathlib import Path

import numpy as np
import pandas as pd
import xarray as xr

from benchlib import best_of, ratio_line
from plixa.py import model_reader
from plixa.py.model_reader import _kernels

logging.disable(logging.WARNING)

NC_DAYS = 31
NC_GRID = (451, 900)
GRIB_FILES = 8
GRIB_GRID = (181, 360)
GRIB_STEPS = list(range(0, 37, 3))
GRIB_LEVELS = [1000, 925, 850]
NC_PERIOD = (datetime(2020, 1, 1, 12), datetime(2020, 1, 31, 12))
GRIB_PERIOD = (datetime(2020, 1, 1), datetime(2020, 1, 9))


# ---------------------------------------------------------------- the files

def write_netcdf_files(folder):
    lat = np.linspace(-90, 90, NC_GRID[0])
    lon = np.linspace(-180, 179.6, NC_GRID[1])
    rng = np.random.default_rng(1)
    field = rng.random((24,) + NC_GRID, dtype=np.float32)
    for day in range(1, NC_DAYS + 1):
        path = folder / f"bench_202001{day:02d}-202001{day:02d}_O3.nc"
        if path.exists():
            continue
        times = pd.date_range(f"2020-01-{day:02d}", periods=24, freq="H")
        ds = xr.Dataset({"O3": (("time", "lat", "lon"), field + day, {"units": "ppb"})},
                        coords={"time": times, "lat": lat, "lon": lon})
        ds.to_netcdf(path.with_suffix(".tmp"))
        os.replace(path.with_suffix(".tmp"), path)


def write_grib_files(folder):
    import eccodes

    rng = np.random.default_rng(2)
    values = 250 + 30 * rng.random(GRIB_GRID[0] * GRIB_GRID[1])
    for day in range(1, GRIB_FILES + 1):
        path = folder / f"bench_202001{day:02d}-202001{day:02d}_T.grib"
        if path.exists():
            continue
        with open(path.with_suffix(".tmp"), "wb") as stream:
            for hour in (0, 12):
                for step in GRIB_STEPS:
                    for level in GRIB_LEVELS:
                        handle = eccodes.codes_grib_new_from_samples("regular_ll_pl_grib2")
                        for key, value in (("Ni", GRIB_GRID[1]), ("Nj", GRIB_GRID[0]),
                                           ("latitudeOfFirstGridPointInDegrees", 90.0),
                                           ("latitudeOfLastGridPointInDegrees", -90.0),
                                           ("longitudeOfFirstGridPointInDegrees", 0.0),
                                           ("longitudeOfLastGridPointInDegrees", 359.0),
                                           ("iDirectionIncrementInDegrees", 1.0),
                                           ("jDirectionIncrementInDegrees", 1.0),
                                           ("dataDate", int(f"202001{day:02d}")),
                                           ("dataTime", hour * 100), ("stepRange", str(step)),
                                           ("shortName", "t"), ("level", level)):
                            eccodes.codes_set(handle, key, value)
                        eccodes.codes_set_values(handle, values + step + level / 1000)
                        eccodes.codes_write(handle, stream)
                        eccodes.codes_release(handle)
        os.replace(path.with_suffix(".tmp"), path)


# ---------------------------------------------------------------- the plain way

def period_end(end):
    end = pd.Timestamp(end)
    return end + pd.Timedelta(days=1, seconds=-1) if end == end.normalize() else end


def plain_netcdf(folder, start, end):
    datasets = {}
    for path in sorted(folder.glob("bench_*_O3.nc")):
        first, last = model_reader.extract_date_range_from_filename(path.name)
        if last < start or first > end:
            continue
        ds = xr.open_dataset(path).sel(time=slice(start, period_end(end)))
        if ds.sizes["time"]:
            datasets[first] = ds.assign_coords(lon=ds["lon"] % 360).sortby("lon")
    return datasets


def plain_grib(folder, start, end):
    datasets = {}
    for path in sorted(folder.glob("bench_*_T.grib")):
        first, _ = model_reader.extract_date_range_from_filename(path.name)
        ds = xr.open_dataset(path, engine="cfgrib").sel(isobaricInhPa=1000)
        valid = ds["valid_time"].values.ravel()
        ds = ds.stack(merged_time=("time", "step")).drop_vars(
            ["merged_time", "time", "step", "valid_time"])
        ds = ds.assign_coords(merged_time=valid).rename(merged_time="time", t="T",
                                                        latitude="lat", longitude="lon")
        ds = ds.transpose("time", ...)
        times = ds["time"].values
        ds = ds.isel(time=np.flatnonzero((times >= np.datetime64(start)) &
                                         (times <= np.datetime64(period_end(end)))))
        datasets[first] = ds
    return datasets


def ours(folder, var, period, workers):
    return model_reader.load_model_data("bench", var, str(folder.parent), *period,
                                        max_workers=workers)


def same_datasets(mine, plain, var, check_values):
    assert list(mine) == sorted(plain), (list(mine), sorted(plain))
    for key in plain:
        a, b = mine[key], plain[key]
        np.testing.assert_array_equal(a["time"].values, b["time"].values)
        np.testing.assert_array_equal(a["lon"].values, b["lon"].values)
        if check_values(key):
            np.testing.assert_array_equal(a[var].values, b[var].transpose(*a[var].dims).values)


# ---------------------------------------------------------------- (a)

def whole_loads(folder):
    experiment = folder / "bench"
    experiment.mkdir(parents=True, exist_ok=True)
    print("writing the files ...", flush=True)
    write_netcdf_files(experiment)
    write_grib_files(experiment)
    # cfgrib indexes each file once (an .idx beside it): not part of the timing.
    plain_grib(experiment, *GRIB_PERIOD)

    print(f"\n(a) {NC_DAYS} daily NetCDF files {NC_GRID[0]}x{NC_GRID[1]}x24, period no file "
          "covers (open, cut to the period, longitudes on 0..360):")
    plain = plain_netcdf(experiment, *NC_PERIOD)
    for workers in (1, 8):
        mine = ours(experiment, "O3", NC_PERIOD, workers)
        same_datasets(mine, plain, "O3", lambda key: key.day in (1, 16, 31))
    plain_time = best_of(5, lambda: plain_netcdf(experiment, *NC_PERIOD))
    for workers in (1, 8):
        mine_time = best_of(5, lambda: ours(experiment, "O3", NC_PERIOD, workers))
        ratio_line(f"load_model_data, {workers} worker(s)", mine_time, plain_time, "xarray")
        print(f"  {'':<46} plixa / xarray = {mine_time / plain_time:.2f} (goal: at most 1.6)")

    print(f"\n(a) {GRIB_FILES} GRIB files 1 degree, 2 base times x {len(GRIB_STEPS)} steps x "
          f"{len(GRIB_LEVELS)} levels (surface level, steps merged into time, period):")
    plain = plain_grib(experiment, *GRIB_PERIOD)
    for workers in (1, 8):
        mine = ours(experiment, "T", GRIB_PERIOD, workers)
        same_datasets(mine, plain, "T", lambda key: True)
    plain_time = best_of(5, lambda: plain_grib(experiment, *GRIB_PERIOD))
    for workers in (1, 8):
        mine_time = best_of(5, lambda: ours(experiment, "T", GRIB_PERIOD, workers))
        ratio_line(f"load_model_data, {workers} worker(s)", mine_time, plain_time, "xarray")
    print(f"  {'':<46} goal: 8 workers at least 1.3x faster than the plain loop")


# ---------------------------------------------------------------- (b)

def element_steps():
    print("\n(b) per-element steps:")
    base = pd.date_range("2020-01-01", periods=744, freq="H").values
    hours = np.arange(25, dtype="float64")
    start, end = pd.Timestamp("2020-01-05"), pd.Timestamp("2020-01-20")

    def numpy_valid_times():
        return (base[:, None] + pd.to_timedelta(hours, unit="h").values[None, :]).ravel()

    np.testing.assert_array_equal(_kernels.valid_times(base, hours), numpy_valid_times())
    ratio_line("valid times, 744 x 25", best_of(200, lambda: _kernels.valid_times(base, hours)),
               best_of(200, numpy_valid_times), "numpy")

    times = numpy_valid_times()

    def numpy_mask():
        last = period_end(end).to_datetime64()
        return (times >= start.to_datetime64()) & (times <= last)

    np.testing.assert_array_equal(_kernels.period_mask(times, start, end), numpy_mask())
    ratio_line("period mask, 18,600 times",
               best_of(200, lambda: _kernels.period_mask(times, start, end)),
               best_of(200, numpy_mask), "numpy")

    def both_ours():
        return _kernels.period_mask(_kernels.valid_times(base, hours), start, end)

    def both_numpy():
        valid = numpy_valid_times()
        last = period_end(end).to_datetime64()
        return (valid >= start.to_datetime64()) & (valid <= last)

    ratio_line("valid times + period mask", best_of(200, both_ours), best_of(200, both_numpy),
               "numpy")

    rng = np.random.default_rng(3)
    table = pd.DataFrame({"LATITUDE": rng.uniform(-90, 90, 1_000_000),
                          "LONGITUDE": rng.uniform(-180, 180, 1_000_000)})
    bounds = (35.0, 70.0, 350.0, 40.0)

    def pandas_region():
        lon = table["LONGITUDE"].where(table["LONGITUDE"] >= 0, table["LONGITUDE"] + 360)
        lon_min, lon_max = (b + 360 if b < 0 else b for b in bounds[2:])
        inside = (lon >= lon_min) | (lon <= lon_max) if lon_min > lon_max else \
            lon.between(lon_min, lon_max)
        return (table["LATITUDE"].between(bounds[0], bounds[1]) & inside).to_numpy()

    lat, lon = table["LATITUDE"].to_numpy(), table["LONGITUDE"].to_numpy()
    np.testing.assert_array_equal(_kernels.stations_in_region(lat, lon, bounds), pandas_region())
    ratio_line("region filter, 1,000,000 rows",
               best_of(20, lambda: _kernels.stations_in_region(lat, lon, bounds)),
               best_of(20, pandas_region), "pandas")
    print(f"  {'':<46} goal: at least 5x")


def main():
    given = Path(sys.argv[1]) if len(sys.argv) > 1 else None
    folder = given or Path(tempfile.mkdtemp(prefix="bench-model-reader-"))
    try:
        element_steps()
        whole_loads(folder)
    finally:
        if given is None:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
