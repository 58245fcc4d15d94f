"""The station list tool against the same steps written with pandas/numpy:
50,000 generated stations in 2,000 per-file tables (each station in about
three files, a few rows without coordinates).

  1. the per-file work after reading (first row per station, text forms,
     the five columns) plus the merge of the 2,000 tables;
  2. the urban/rural classification (a row-wise apply of the haversine
     test, and a numpy broadcast of all station-city distances);
  3. the region filter ("EU") and writing the station list file;
and the whole chain 1-3. Tables are compared for equality and the files
byte for byte. Reading is reported separately: a CSV time series of
1,000,000 rows, and 2,000 NetCDF station files (netCDF4 against xarray).

    PYTHONPATH=build /usr/bin/python3 bench/bench_extract_sites.py
"""

import csv
import logging
import math
import sys
import tempfile
import time
from pathlib import Path

import netCDF4
import numpy as np
import pandas as pd
import xarray as xr

from plixa.py import extract_sites as tool

logging.disable(logging.CRITICAL)

STATIONS = 50_000
FILES = 2_000
RADIUS_KM = 50.0
EU = tool.REGION_METADATA["EU"]["bounds"]


def best_of(runs, function):
    best, result = float("inf"), None
    for _ in range(runs):
        started = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - started)
    return best, result


def report(label, ours, plain, plain_label="pandas"):
    print(f"  {label:<46} ours {ours * 1e3:9.1f} ms   {plain_label} {plain * 1e3:9.1f} ms   "
          f"ratio {plain / ours:6.1f}x")


# ---------------------------------------------------------------- the data

def station_positions(rng):
    """Stations as networks have them: most in Europe and North America,
    the rest anywhere; longitudes written either way round."""
    kind = rng.random(STATIONS)
    lat = np.where(kind < 0.45, rng.uniform(36, 69, STATIONS),
                   np.where(kind < 0.75, rng.uniform(25, 50, STATIONS),
                            rng.uniform(-55, 70, STATIONS)))
    lon = np.where(kind < 0.45, rng.uniform(-10, 40, STATIONS),
                   np.where(kind < 0.75, rng.uniform(-125, -65, STATIONS),
                            rng.uniform(-180, 180, STATIONS)))
    lon = np.where(rng.random(STATIONS) < 0.1, lon % 360, lon)
    return np.round(lat, 4), np.round(lon, 4), np.round(rng.uniform(0, 2500, STATIONS), 1)


def write_csv_tables(folder, rng):
    """2,000 CSV files of two time steps per station, each station in about
    three files; a station seen twice may have moved a little."""
    lat, lon, alt = station_positions(rng)
    owners = [rng.integers(0, FILES, 3) for _ in range(STATIONS)]
    members = [[] for _ in range(FILES)]
    for station, files in enumerate(owners):
        for f in files:
            members[f].append(station)
    paths = []
    for f, stations in enumerate(members):
        stations = np.array(stations, dtype=int)
        rows = np.repeat(stations, 2)
        moved = rng.random(rows.size) < 0.05
        table = pd.DataFrame({
            "time": np.tile(["2019-01-01", "2019-01-02"], stations.size),
            "SITE_ID": [f"ST{s:05d}" for s in rows],
            "SITE_NAME": [f"Station {s}" for s in rows],
            "LATITUDE": np.where(moved, lat[rows] - 0.01, lat[rows]),
            "LONGITUDE": lon[rows],
            "ELEVATION": alt[rows],
            "o3": rng.uniform(0, 80, rows.size).round(2),
        })
        table.loc[rng.random(rows.size) < 0.03, ["LATITUDE", "LONGITUDE"]] = np.nan
        path = folder / f"{f:04d}" / "o3.csv"
        path.parent.mkdir(parents=True)
        table.to_csv(path, index=False)
        paths.append(path)
    return paths


def write_netcdf_files(folder, rng):
    """2,000 NetCDF station files of 75 stations each (text identifiers)."""
    folder.mkdir()
    paths = []
    for f in range(FILES):
        ids = np.array([f"NC{(f * 25 + i) % STATIONS:05d}" for i in range(75)], dtype=object)
        path = folder / f"{f:04d}.nc"
        with netCDF4.Dataset(path, "w") as ds:
            ds.createDimension("station", ids.size)
            ds.createDimension("time", 24)
            ds.createVariable("station_id", str, ("station",))[:] = ids
            ds.createVariable("station_name", str, ("station",))[:] = ids
            ds.createVariable("lat", "f8", ("station",))[:] = rng.uniform(-60, 70, ids.size)
            ds.createVariable("lon", "f8", ("station",))[:] = rng.uniform(-180, 180, ids.size)
            ds.createVariable("alt", "f4", ("station",))[:] = rng.uniform(0, 3000, ids.size)
            ds.createVariable("o3", "f4", ("time", "station"))[:] = rng.random((24, ids.size))
        paths.append(path)
    return paths


# ------------------------------------------------------- the plain versions

def plain_stations_from_table(table):
    first = table.drop_duplicates(subset="SITE_ID")
    return pd.DataFrame({
        "site_id": first["SITE_ID"].astype(str),
        "site_name": first["SITE_NAME"].astype(str),
        "latitude": first["LATITUDE"],
        "longitude": first["LONGITUDE"],
        "altitude": first["ELEVATION"],
    })


def plain_merge(tables):
    merged = pd.concat(tables, ignore_index=True)
    merged = merged.sort_values(["latitude", "longitude"], kind="mergesort", na_position="last")
    merged = merged.drop_duplicates(subset="site_id", keep="first")
    return merged.sort_values("site_id").reset_index(drop=True)


def plain_haversine(lat1, lon1, lat2, lon2):
    lat1_rad, lat2_rad = math.radians(lat1), math.radians(lat2)
    dlon, dlat = math.radians(lon2 - lon1), math.radians(lat2 - lat1)
    a = math.sin(dlat / 2) ** 2 + math.cos(lat1_rad) * math.cos(lat2_rad) * math.sin(dlon / 2) ** 2
    return 6371.0 * 2 * math.atan2(math.sqrt(a), math.sqrt(1 - a))


def plain_is_urban(lat, lon, radius_km):
    if pd.isna(lat) or pd.isna(lon):
        return False
    for city_lat, city_lon, _, _ in tool.MAJOR_CITIES:
        if plain_haversine(lat, lon, city_lat, city_lon) <= radius_km:
            return True
    return False


def plain_urban_apply(stations):
    urban = stations.apply(lambda row: plain_is_urban(row["latitude"], row["longitude"],
                                                      RADIUS_KM), axis=1)
    return urban.to_numpy(dtype=bool)


def broadcast_urban(stations):
    cities = np.array([(c[0], c[1]) for c in tool.MAJOR_CITIES])
    lat1 = np.radians(stations["latitude"].to_numpy())[:, None]
    lat2 = np.radians(cities[:, 0])[None, :]
    dlat = np.radians(cities[:, 0][None, :] - stations["latitude"].to_numpy()[:, None])
    dlon = np.radians(cities[:, 1][None, :] - stations["longitude"].to_numpy()[:, None])
    a = np.sin(dlat / 2) ** 2 + np.cos(lat1) * np.cos(lat2) * np.sin(dlon / 2) ** 2
    distance = 6371.0 * 2 * np.arctan2(np.sqrt(a), np.sqrt(1 - a))
    return (distance <= RADIUS_KM).any(axis=1)


def plain_region(stations):
    lat_min, lat_max, lon_min, lon_max = EU
    lon = stations["longitude"] % 360
    low, high = lon_min % 360, lon_max % 360
    inside_lon = (lon >= low) | (lon <= high) if low > high else (lon >= low) & (lon <= high)
    mask = stations["latitude"].between(lat_min, lat_max) & inside_lon
    return stations[mask]


def plain_write(stations, path):
    with open(path, "w", newline="", encoding="utf-8") as out:
        out.write("# Site ID, Site Name, Latitude, Longitude, Altitude (m)\n")
        writer = csv.writer(out, lineterminator="\r\n")
        for _, row in stations.iterrows():
            lat, lon, alt = row["latitude"], row["longitude"], row["altitude"]
            writer.writerow([
                str(row["site_id"]),
                "" if pd.isna(row["site_name"]) else str(row["site_name"]),
                "" if pd.isna(lat) else f"{lat:.6f}",
                "" if pd.isna(lon) else f"{lon:.6f}",
                "" if pd.isna(alt) or alt == 0 else f"{alt:.1f}",
            ])


def plain_netcdf_stations(path):
    with xr.open_dataset(path, decode_times=False) as ds:
        ids = [str(v) for v in ds["station_id"].values]
        return pd.DataFrame({
            "site_id": ids,
            "site_name": [str(v) for v in ds["station_name"].values],
            "latitude": ds["lat"].values.astype(float),
            "longitude": ds["lon"].values.astype(float),
            "altitude": ds["alt"].values.astype(float),
        })


# ------------------------------------------------------------------ the run

def main():
    rng = np.random.default_rng(2024)
    with tempfile.TemporaryDirectory(prefix="bench-extract-sites-") as scratch:
        scratch = Path(scratch)
        paths = write_csv_tables(scratch / "csv", rng)
        ours_read = [tool._read_observation_csv(str(p)) for p in paths]
        plain_read = [pd.read_csv(p) for p in paths]
        names = [p.name for p in paths]
        print(f"{STATIONS} stations in {FILES} CSV tables "
              f"({sum(len(t) for t in plain_read)} rows)")

        def ours_step1():
            return tool.merge_station_metadata(
                [tool._stations_from_csv_table(t, n) for t, n in zip(ours_read, names)])

        def plain_step1():
            return plain_merge([plain_stations_from_table(t) for t in plain_read])

        t_ours1, merged = best_of(3, ours_step1)
        t_plain1, plain_merged = best_of(3, plain_step1)
        pd.testing.assert_frame_equal(merged, plain_merged)
        report("1. per-file work + merge", t_ours1, t_plain1)

        t_ours2, rural = best_of(3, lambda: tool.filter_stations_by_type(merged, "rural"))
        t_plain2, plain_urban = best_of(1, lambda: plain_urban_apply(merged))
        t_numpy2, numpy_urban = best_of(3, lambda: broadcast_urban(merged))
        plain_rural = merged[~plain_urban]
        pd.testing.assert_frame_equal(rural, plain_rural)
        assert (numpy_urban == plain_urban).all()
        report("2. urban/rural classification (row apply)", t_ours2, t_plain2)
        report("   (numpy broadcast of all distances)", t_ours2, t_numpy2, "numpy ")

        ours_file, plain_file = scratch / "ours.csv", scratch / "plain.csv"

        def ours_step3():
            tool.write_station_file(tool.filter_stations_by_region(rural, "EU"), str(ours_file))

        def plain_step3():
            plain_write(plain_region(plain_rural), plain_file)

        t_ours3, _ = best_of(3, ours_step3)
        t_plain3, _ = best_of(1, plain_step3)
        assert ours_file.read_bytes() == plain_file.read_bytes()
        written = ours_file.read_bytes().count(b"\r\n")
        report(f"3. region filter + file ({written} rows)", t_ours3, t_plain3)
        report("whole chain 1-3", t_ours1 + t_ours2 + t_ours3, t_plain1 + t_plain2 + t_plain3)

        print("Reading")
        long_csv = scratch / "series.csv"
        series_rows = 1_000_000
        ids = rng.integers(0, 500, series_rows)
        pd.DataFrame({
            "time": pd.date_range("2000-01-01", periods=series_rows, freq="H").strftime(
                "%Y-%m-%d %H:%M"),
            "SITE_ID": [f"S{i:03d}" for i in ids],
            "SITE_NAME": [f"Site {i}" for i in ids],
            "LATITUDE": (ids * 0.1).round(3), "LONGITUDE": (ids * 0.2).round(3),
            "ELEVATION": ids.astype(float), "o3": rng.random(series_rows).round(3),
            "no2": rng.random(series_rows).round(3), "flag": "V",
        }).to_csv(long_csv, index=False)
        t_ours, ours_series = best_of(3, lambda: tool.extract_sites_from_csv(str(long_csv)))
        t_plain, plain_series = best_of(
            3, lambda: plain_stations_from_table(pd.read_csv(long_csv)))
        pd.testing.assert_frame_equal(ours_series, plain_series, check_index_type=False)
        report(f"CSV time series, {series_rows:,} rows", t_ours, t_plain)

        nc_paths = write_netcdf_files(scratch / "nc", rng)
        t_ours, ours_nc = best_of(
            2, lambda: [tool.extract_sites_from_netcdf(str(p)) for p in nc_paths])
        t_plain, plain_nc = best_of(2, lambda: [plain_netcdf_stations(p) for p in nc_paths])
        for a, b in zip(ours_nc, plain_nc):
            pd.testing.assert_frame_equal(a, b)
        report(f"{FILES} NetCDF station files", t_ours, t_plain, "xarray")


if __name__ == "__main__":
    sys.exit(main())
