"""Station files in the saved column order, written by the tests."""

import numpy as np
import pandas as pd

STATION_COLUMNS = ["time", "site_id", "site_name", "lat", "lon", "elevation_m", "average_type",
                   "n_valid"]


def station_table(stations, times, series, average_type="daily"):
    """A station table in the saved column order: `stations` maps site id to
    (site name, lat, lon, elevation); `series` maps value column to
    {site id: values}."""
    rows = []
    for site_id, (name, lat, lon, elevation) in stations.items():
        for i, time in enumerate(pd.to_datetime(times)):
            row = {"time": time, "site_id": site_id, "site_name": name, "lat": lat, "lon": lon,
                   "elevation_m": elevation, "average_type": average_type, "n_valid": 1}
            for column, values in series.items():
                row[column] = values.get(site_id, [np.nan] * len(times))[i]
            rows.append(row)
    return pd.DataFrame(rows, columns=STATION_COLUMNS + list(series))


def write_csv(table, base):
    table.to_csv(f"{base}.csv", index=False)
    return str(base)
