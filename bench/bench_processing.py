"""Model values at stations for one date against the plain per-station way.

A 0.4 degree global grid (451 x 900) of 24 hourly steps, float32 as model
output comes, and 2,000 seeded stations (longitudes on -180..180, so most
are moved into the grid's 0..360, a few beside the seam at 0/360).
process_single_variable, which finds each window by binary search and
averages it in C++ over the numpy buffer, against what a Python user writes
with xarray: per station the window mask over the grid (longitudes compared
round the circle), `where(mask, drop=True)` and `numpy.nanmean`. The plain
way takes 15 to 20 ms a station, so it is timed on a fixed subset of the
stations and compared per station; both must give the same records on that
subset (checked in the run).

    PYTHONPATH=build /usr/bin/python3 bench/bench_processing.py
    PYTHONPATH=build /usr/bin/python3 bench/bench_processing.py --small
"""

import logging

import numpy as np
import pandas as pd
import xarray as xr

import plixa.py.processing as processing
from benchlib import ratio_line, small_run, timed

logging.disable(logging.WARNING)

DATE = pd.Timestamp("2024-01-01")
MAPPING = {"mapped_name": "go3", "unit": "kg kg-1"}


def model_dataset(n_lat, n_lon, steps, dtype):
    rng = np.random.default_rng(0)
    values = rng.random((steps, n_lat, n_lon), dtype="float64").astype(dtype)
    values[values < 0.02] = np.nan
    return xr.Dataset(
        {"go3": (("time", "latitude", "longitude"), values)},
        coords={"time": pd.date_range(DATE, periods=steps, freq="H"),
                "latitude": np.linspace(-90, 90, n_lat),
                "longitude": np.arange(n_lon) * (360 / n_lon)})


def station_list(count):
    rng = np.random.default_rng(1)
    stations = [{"site_id": f"S{i:04d}", "site_name": None, "elevation": None,
                 "lat": float(rng.uniform(-60, 70)), "lon": float(rng.uniform(-180, 180))}
                for i in range(count - 4)]
    for k, lon in enumerate((359.9, 0.1, -0.2, 180.0)):
        stations.append({"site_id": f"E{k}", "site_name": None, "elevation": None,
                         "lat": 10.0 * k, "lon": lon})
    return stations


def plain_records(ds, stations, radius):
    """The per-station way with xarray."""
    lats, lons = ds["latitude"], ds["longitude"]
    records = []
    for station in stations:
        slat, slon = station["lat"], station["lon"]
        if float(lons.min()) >= 0 and slon < 0:
            slon += 360
        distance = abs(lons - slon)
        distance = xr.where(distance > 180, 360 - distance, distance)
        mask = (abs(lats - slat) <= radius) & (distance <= radius)
        window = ds["go3"].where(mask, drop=True)
        if window.size == 0 or np.all(np.isnan(window.values)):
            continue
        records.append({"time": DATE, "O3": float(np.nanmean(window.values)), "lat": slat,
                        "lon": slon, "site_id": station["site_id"],
                        "site_name": station["site_name"], "elevation": station["elevation"]})
    return records


def ours(ds, stations, radius):
    return processing.process_single_variable(ds, DATE, stations, None, MAPPING, "O3", radius)


def check_same(got, expected, rtol):
    assert [r["site_id"] for r in got] == [r["site_id"] for r in expected]
    for a, b in zip(got, expected):
        assert a["lon"] == b["lon"] and a["lat"] == b["lat"], a["site_id"]
        np.testing.assert_allclose(a["O3"], b["O3"], rtol=rtol, err_msg=a["site_id"])


def bench(n_lat, n_lon, steps, n_stations, subset, radius, dtype, runs):
    ds = model_dataset(n_lat, n_lon, steps, dtype)
    stations = station_list(n_stations)
    sample = stations[:: max(1, len(stations) // subset)][:subset] + stations[-4:]
    print(f"{dtype}: {steps} x {n_lat} x {n_lon} grid, {n_stations} stations, radius {radius}; "
          f"the plain way on {len(sample)} of them")
    all_t, records = timed(runs, lambda: ours(ds, stations, radius))
    sub_t, sub_records = timed(runs, lambda: ours(ds, sample, radius))
    plain_t, plain = timed(1, lambda: plain_records(ds, sample, radius))
    check_same(sub_records, plain, 1e-6 if dtype == "float32" else 1e-12)
    by_id = {r["site_id"]: r for r in records}
    check_same([by_id[r["site_id"]] for r in sub_records], sub_records, 0)
    print(f"  all {n_stations} stations: {all_t:.3f} s, {len(records)} records")
    ratio_line("per station (all of them; xarray on the subset)", all_t / n_stations,
               plain_t / len(sample), "xarray", width=48)
    ratio_line(f"the {len(sample)} stations of the subset", sub_t, plain_t, "xarray", width=48)


def main():
    if small_run(__doc__, "a quick run on a coarse grid"):
        bench(91, 180, 4, 200, 20, 2.0, "float32", 1)
        return
    for dtype in ("float32", "float64"):
        bench(451, 900, 24, 2000, 60, 0.5, dtype, 3)


if __name__ == "__main__":
    main()
