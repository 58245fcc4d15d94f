"""Stations from datasets and the station time-series table, against the
plain Python and pandas ways.

(a) get_station_coords_from_obs on a 0.4 degree global grid (451 x 900 =
    405,900 points, bounds (-90, 90, 0, 360)) and on a record dataset of 3.7M
    records of 5,000 stations, against the loops written plainly in Python
    (a set of rounded position keys).
(b) save_station_time_series "raw" for 5,000 stations x 744 hours: the table
    handed to save_data, against row dicts and one pandas DataFrame; the
    write by save_data timed apart.
(c) save_station_time_series "daily" for 2,000 stations x a year of hours
    (8,784): the period means computed in one pass per station, against one
    Python call of the platform's compute_time_average per station (numpy
    bincount over the station's series), the table handed to save_data.

Both sides must give the same records and tables (checked in the run):

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 bench/bench_station_files.py
    PYTHONPATH=build /usr/bin/python3 bench/bench_station_files.py --small
"""

import logging
import tempfile

import numpy as np
import pandas as pd
import xarray as xr

from benchlib import ratio_line, small_run, timed

import plixa.py.stations as stations
from plixa.py import utils

logging.disable(logging.WARNING)


def catalog(data_type, region=None, variable=None, unit=None, levels=None,
            default_coords=None, model_name=None):
    coords = {"lat": "lat", "lon": "lon"} if data_type == "mod" else {
        "lat": "latitude", "lon": "longitude"}
    return {"mapped_name": variable, "variable": variable, "unit": "ppb", "coords": coords}


stations.get_var_catalog = catalog
stations.resolve_variable = lambda **kw: catalog("mod", variable=kw["variable"])


def inside(lat, lon, bounds):
    """The region test as core applies it (negative longitudes + 360, a full
    circle for a span of 360, a seam box when the minimum is above the
    maximum)."""
    lo, hi = bounds[2] % 360 if bounds[2] < 0 else bounds[2], bounds[3] + 360 * (bounds[3] < 0)
    if not bounds[0] <= lat <= bounds[1]:
        return False
    lon = lon + 360 if lon < 0 else lon
    if lo == hi or hi - lo >= 360:
        return True
    return (lon >= lo or lon <= hi) if lo > hi else lo <= lon <= hi


def plain_grid(ds, bounds):
    seen, records = set(), []
    for lat in ds["lat"].values:
        for lon in ds["lon"].values:
            if not inside(lat, lon, bounds):
                continue
            key = (round(float(lat), 5), round(float(lon), 5))
            if key in seen:
                continue
            records.append({"lat": float(lat), "lon": float(lon), "site_id": f"G{len(seen):04d}",
                            "site_name": None, "elevation": None})
            seen.add(key)
    return records


def plain_records(ds, bounds):
    seen, records = set(), []
    lats, lons = ds["latitude"].values, ds["longitude"].values
    ids, names, heights = ds["site_id"].values, ds["site_name"].values, ds["elevation"].values
    for i in range(len(lats)):
        lat, lon = float(lats[i]), float(lons[i])
        lon = lon + 360 if lon < 0 else lon
        if not inside(lat, lon, bounds):
            continue
        key = (round(lat, 5), round(lon, 5))
        if key in seen:
            continue
        records.append({"lat": lat, "lon": lon, "site_id": utils.normalize_site_id(ids[i]),
                        "site_name": utils.safe_decode(names[i]),
                        "elevation": float(heights[i])})
        seen.add(key)
    return records


def bench_coordinates(n_lat, n_lon, n_ids, hours, runs):
    bounds = (-90, 90, 0, 360)
    grid = xr.Dataset(coords={"lat": np.linspace(-90, 90, n_lat),
                              "lon": np.arange(0, 360, 360 / n_lon)})
    print(f"(a) stations from datasets: a {n_lat} x {n_lon} grid, "
          f"{n_ids * hours} records of {n_ids} stations")
    ours_t, ours = timed(runs, lambda: stations.get_station_coords_from_obs(
        [grid], "mod", bounds, "Globe", "O3"))
    plain_t, plain = timed(1, lambda: plain_grid(grid, bounds))
    assert ours == plain
    ratio_line(f"grid points ({n_lat * n_lon})", ours_t, plain_t, "Python loops")

    rng = np.random.default_rng(3)
    ids = np.array([f"ST{i:05d}" for i in range(n_ids)])
    lat, lon = rng.uniform(-80, 80, n_ids), rng.uniform(-180, 180, n_ids)
    records = xr.Dataset({"O3": ("record", rng.normal(size=n_ids * hours)),
                          "site_id": ("record", np.repeat(ids, hours)),
                          "site_name": ("record", np.repeat(np.char.add("site ", ids), hours)),
                          "elevation": ("record", np.repeat(rng.uniform(0, 3000, n_ids), hours)),
                          "latitude": ("record", np.repeat(lat, hours)),
                          "longitude": ("record", np.repeat(lon, hours))})
    ours_t, ours = timed(runs, lambda: stations.get_station_coords_from_obs(
        [records], "ebas", bounds, "Globe", "O3"))
    plain_t, plain = timed(1, lambda: plain_records(records, bounds))
    assert ours == plain and len(ours) == n_ids
    ratio_line(f"record dataset ({n_ids * hours} records)", ours_t, plain_t, "Python loops")


def plain_table(records, variable):
    rows = []
    for record in records:
        times = pd.to_datetime(record["time"])
        for t, value in zip(times, record[variable]):
            rows.append({"time": t.strftime("%Y-%m-%d %H:%M:%S"), "site_id": record["site_id"],
                         "site_name": record.get("site_name"), "lat": record.get("lat"),
                         "lon": record.get("lon"), "elevation_m": record.get("elevation"),
                         variable: value, "average_type": "raw",
                         "n_valid": 0 if value is None or value != value else 1})
    table = pd.DataFrame(rows)
    return table[["time", "site_id", "site_name", "lat", "lon", "elevation_m", variable,
                  "average_type", "n_valid"]]


def bench_series_file(n_stations, hours, runs):
    rng = np.random.default_rng(4)
    instants = list(pd.date_range("2024-01-01", periods=hours, freq="H"))
    records = []
    for i in range(n_stations):
        values = rng.normal(40, 10, hours).astype("float32").astype(float)
        values[rng.random(hours) < 0.1] = np.nan
        records.append({"site_id": f"ST{i:05d}", "lat": float(rng.uniform(-80, 80)),
                        "lon": float(rng.uniform(0, 360)), "site_name": f"site {i}",
                        "elevation": float(i), "time": list(instants), "O3": values.tolist()})
    captured = {}

    def capture(df, output_file_base, save_format, debug=False, variable_units=None,
                global_attributes=None):
        captured["table"] = df

    saver = stations.save_data
    stations.save_data = capture
    folder = tempfile.mkdtemp(prefix="plixa-bench-")
    try:
        ours_t, _ = timed(runs, lambda: stations.save_station_time_series(
            records, f"{folder}/series", "csv", variable="O3", data_type="ebas",
            variable_units={"O3": "ppb"}))
    finally:
        stations.save_data = saver
    table = captured["table"]
    plain_t, plain = timed(1, lambda: plain_table(records, "O3"))
    pd.testing.assert_frame_equal(table, plain)
    print(f"(b) save_station_time_series 'raw': {n_stations} stations x {hours} h "
          f"({len(table)} rows)")
    ratio_line("the table handed to save_data", ours_t, plain_t, "row dicts   ")
    for fmt in ("csv", "nc"):
        write_t, _ = timed(1, lambda: saver(table, f"{folder}/series", fmt))
        print(f"  save_data's write ({fmt})                      {write_t:8.3f} s")


def bench_daily_series_file(n_stations, hours, runs):
    rng = np.random.default_rng(5)
    instants = list(pd.date_range("2024-01-01", periods=hours, freq="H"))
    records = []
    for i in range(n_stations):
        values = rng.normal(40, 10, hours)
        values[rng.random(hours) < 0.1] = np.nan
        records.append({"site_id": f"ST{i:05d}", "lat": float(rng.uniform(-80, 80)),
                        "lon": float(rng.uniform(0, 360)), "site_name": f"site {i}",
                        "elevation": float(i), "time": instants, "O3": values.tolist()})
    captured = []

    def capture(df, output_file_base, save_format, debug=False, variable_units=None,
                global_attributes=None):
        captured.append(df)

    def run():
        stations.save_station_time_series(records, f"{folder}/series", "csv", time_average="daily",
                                          variable="O3", data_type="ebas",
                                          variable_units={"O3": "ppb"})

    saver, averaging = stations.save_data, stations.compute_time_average
    stations.save_data = capture
    folder = tempfile.mkdtemp(prefix="plixa-bench-")
    try:
        ours_t, _ = timed(runs, run)
        # The same function behind a wrapper: the module calls it per station.
        stations.compute_time_average = lambda *args, **kwargs: averaging(*args, **kwargs)
        plain_t, _ = timed(1, run)
    finally:
        stations.save_data, stations.compute_time_average = saver, averaging
    pd.testing.assert_frame_equal(captured[0], captured[-1])
    print(f"(c) save_station_time_series 'daily': {n_stations} stations x {hours} h "
          f"({len(captured[0])} rows)")
    ratio_line("the table handed to save_data", ours_t, plain_t, "per station ")


def main():
    if small_run(__doc__):
        bench_coordinates(91, 180, 500, 48, 3)
        bench_series_file(300, 48, 3)
        bench_daily_series_file(200, 744, 3)
    else:
        bench_coordinates(451, 900, 5000, 744, 3)
        bench_series_file(5000, 744, 3)
        bench_daily_series_file(2000, 8784, 2)


if __name__ == "__main__":
    main()
