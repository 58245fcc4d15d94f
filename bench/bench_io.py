"""io.save_data side by side with the library call that does the same job,
on station tables of the series file's layout (time, site_id, site_name,
lat, lon, elevation_m, O3, average_type, n_valid; 2,000 stations; ASCII
text):

- CSV: save_data against DataFrame.to_csv(index=False, float_format="%.12e")
  on the same table, the time column converted with pandas.to_datetime as
  save_data converts it; both files must be the same bytes;
- NetCDF: save_data against xarray.Dataset.from_dataframe(table).to_netcdf()
  (text as variable-length strings, as save_data wrote it before its text
  columns became character arrays); both files must read back the same
  table.

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 bench/bench_io.py
    PYTHONPATH=build /usr/bin/python3 bench/bench_io.py --small
"""

import logging
import os
import tempfile

import numpy as np
import pandas as pd
import xarray as xr

from benchlib import ratio_line, small_run, timed

from plixa.py import io as station_io

logging.disable(logging.WARNING)


def station_table(rows, seed=1):
    rng = np.random.default_rng(seed)
    ids = np.array([f"S{i:04d}" for i in range(2000)], dtype=object)
    names = np.array([f"Station {i}" for i in range(2000)], dtype=object)
    site = rng.integers(0, 2000, rows)
    hours = pd.Timestamp("2024-01-01") + pd.to_timedelta(np.arange(rows) % 8784, unit="h")
    values = rng.gamma(4.0, 12.0, rows)
    values[rng.random(rows) < 0.05] = np.nan
    return pd.DataFrame({
        "time": hours.strftime("%Y-%m-%d %H:%M:%S"), "site_id": ids[site],
        "site_name": names[site], "lat": 35 + 35 * rng.random(rows),
        "lon": (350 + 50 * rng.random(rows)) % 360, "elevation_m": 2000 * rng.random(rows),
        "O3": values, "average_type": "raw", "n_valid": (~np.isnan(values)).astype(np.int64)})


def plain_csv(table, path):
    table = table.copy()
    table["time"] = pd.to_datetime(table["time"])
    table.to_csv(path, index=False, float_format="%.12e")


def plain_netcdf(table, path):
    table = table.copy()
    table["time"] = pd.to_datetime(table["time"])
    xr.Dataset.from_dataframe(table).to_netcdf(path)


def main():
    sizes = [100_000] if small_run(__doc__) else [1_000_000, 4_000_000]
    runs = 2
    with tempfile.TemporaryDirectory() as folder:
        base = os.path.join(folder, "station")
        for rows in sizes:
            table = station_table(rows)
            print(f"save_data, {rows:,} rows")
            ours, _ = timed(runs, lambda: station_io.save_data(table, base, "csv"))
            plain, _ = timed(runs, lambda: plain_csv(table, base + "_plain.csv"))
            with open(base + ".csv", "rb") as a, open(base + "_plain.csv", "rb") as b:
                assert a.read() == b.read(), "the CSV files differ"
            ratio_line("CSV (the same bytes)", ours, plain, "to_csv      ")
            ours, _ = timed(runs, lambda: station_io.save_data(table, base, "nc"))
            plain, _ = timed(runs, lambda: plain_netcdf(table, base + "_plain.nc"))
            mine = station_io.read_data(base, "nc")
            theirs = station_io.read_data(base + "_plain", "nc")
            pd.testing.assert_frame_equal(mine, theirs)
            ratio_line("NetCDF (the same table read back)", ours, plain, "to_netcdf   ")
            os.remove(base + "_plain.nc")


if __name__ == "__main__":
    main()
