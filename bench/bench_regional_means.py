"""Regional means: save_regional_data against the plain pandas way
(groupby-mean, bounding box with min/max, to_csv) on a long station table.

    PYTHONPATH=build /usr/bin/python3 bench/bench_regional_means.py [rows]
"""

import sys
import tempfile
from pathlib import Path

import numpy as np
import pandas as pd

from plixa.py import io as station_io

from benchlib import best_of, ratio_line


def plain(df, var, output, stations):
    lats = [s["lat"] for s in stations if s["lat"] is not None]
    lons = [s["lon"] for s in stations if s["lon"] is not None]
    table = df.groupby("time")[var].mean().reset_index()
    table["lat_min"], table["lat_max"] = min(lats), max(lats)
    table["lon_min"], table["lon_max"] = min(lons), max(lons)
    table.to_csv(output, index=False)


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000_000
    rng = np.random.default_rng(1)
    times = pd.date_range("2020-01-01", periods=8760, freq="H")
    df = pd.DataFrame({"time": rng.choice(times, rows),
                       "O3": np.where(rng.random(rows) < 0.1, np.nan, rng.normal(40, 10, rows))})
    stations = [{"lat": float(rng.uniform(35, 70)), "lon": float(rng.uniform(0, 360))}
                for _ in range(500)]
    with tempfile.TemporaryDirectory() as folder:
        base = Path(folder) / "run"
        ours = best_of(5, lambda: station_io.save_regional_data(
            df, "EU", "O3", "raw", base, "csv", stations))
        reference = best_of(5, lambda: plain(df, "O3", Path(folder) / "plain.csv", stations))
    ratio_line(f"save_regional_data, {rows:,} rows", ours, reference, "pandas")


if __name__ == "__main__":
    main()
