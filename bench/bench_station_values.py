"""Station value extraction against the plain way with xarray and pandas.

(a) Model grids: 31 daily datasets of 24 hourly float32 steps on a 0.4 degree
    global grid (451 x 900), 5,000 seeded stations. extract_station_values
    against xarray's vectorised nearest selection per dataset followed by each
    station's records built in pandas as the extraction describes them
    (pieces, concatenation, first value of an instant, sort, mean); the
    selection alone beside xarray's.
(b) Observations: one record dataset of 5,000 ids x 744 hours (3.7M records),
    4,500 stations listed by id and 500 found by the nearest-station search,
    against pandas (groupby on the ids, scipy's cKDTree, the same assembly).
(c) The per-variable driver: one process_station_variable call for the
    observations of that record dataset with the time averages "raw" and
    "daily" (CSV files, the figure operations replaced by no-ops), split into
    the reading and extraction, each file and the driver's own work.

Both sides of (a) and (b) must give the same stations, instants and values
(checked in the run). Needs about 3 GB; run it under the benchmark lock:

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 bench/bench_station_values.py
    PYTHONPATH=build /usr/bin/python3 bench/bench_station_values.py --small
"""

import collections
import contextlib
import io
import logging
import sys
import tempfile
import time
import types

import numpy as np
import pandas as pd
import xarray as xr
from scipy.spatial import cKDTree

from benchlib import ratio_line, small_run, timed

import plixa.py.stations as stations
from plixa.py.stations import _kernels

logging.disable(logging.WARNING)


def catalog(data_type, region=None, variable=None, unit=None, levels=None,
            default_coords=None, model_name=None):
    coords = {"time": "time", "lat": "lat", "lon": "lon", "lev": "plev"}
    if data_type != "mod":
        coords = {"time": "time", "lat": "latitude", "lon": "longitude", "lev": "unknown"}
    return {"mapped_name": variable, "variable": variable, "unit": "ppb", "levels": "unknown",
            "coords": coords}


stations.get_var_catalog = catalog


def quiet(function, *args, **kwargs):
    with contextlib.redirect_stderr(io.StringIO()):  # the progress bar
        return function(*args, **kwargs)


def assemble(station, pieces, key, start, end):
    """One station's records from its pieces, as the extraction builds them."""
    if pieces:
        series = pd.concat(pieces).sort_index(kind="stable")
        series = series[~series.index.duplicated(keep="first")]
    else:
        series = pd.Series([], dtype="float32", index=pd.DatetimeIndex([]))
    record = dict(station)
    record["site_id"] = str(station["site_id"])
    record["time"] = list(series.index)
    record[key] = series.tolist()
    mean = dict(station)
    mean["time"] = (series.index.min() + (series.index.max() - series.index.min()) / 2
                    if len(series) else start + (end - start) / 2)
    mean[key] = float(series.mean()) if len(series) else float("nan")
    return record, mean


def check_same(ours, plain):
    assert len(ours[0]) == len(plain[0])
    for a, b in zip(ours[0], plain[0]):
        assert a["time"] == b["time"], a["site_id"]
        np.testing.assert_array_equal(a["O3"], b["O3"])
    for a, b in zip(ours[1], plain[1]):
        assert a["time"] == b["time"]
        np.testing.assert_allclose(a["O3"], b["O3"], rtol=1e-6)


# ---------------------------------------------------------------- (a) model grids

def model_datasets(days, lat, lon):
    rng = np.random.default_rng(0)
    return [xr.Dataset(
        {"O3": (("time", "lat", "lon"),
                rng.random((24, len(lat), len(lon)), dtype="float32"))},
        coords={"time": pd.date_range("2024-01-01", periods=24, freq="H") + pd.Timedelta(days=d),
                "lat": lat, "lon": lon}) for d in range(days)]


def plain_model(datasets, station_list, start, end):
    lats = np.array([s["lat"] for s in station_list])
    lons = np.array([s["lon"] + 360 if s["lon"] < 0 else s["lon"] for s in station_list])
    selected = [(pd.to_datetime(ds.time.values), plain_selection(ds, lats, lons))
                for ds in datasets]
    series, means = [], []
    for k, station in enumerate(station_list):
        pieces = []
        for times, values in selected:
            piece = pd.Series(values[:, k], index=times)
            pieces.append(piece[~piece.index.duplicated(keep="first")])
        record, mean = assemble(station, pieces, "O3", start, end)
        series.append(record)
        means.append(mean)
    return series, means


def plain_selection(ds, lats, lons):
    return ds.O3.sel(lat=xr.DataArray(lats, dims="station"),
                     lon=xr.DataArray(lons, dims="station"), method="nearest").values


def bench_model(days, n_lat, n_lon, n_stations, runs):
    lat = np.linspace(-90, 90, n_lat)
    lon = np.arange(0, 360, 360 / n_lon)
    datasets = model_datasets(days, lat, lon)
    rng = np.random.default_rng(1)
    station_list = [{"site_id": f"S{i:04d}", "lat": float(rng.uniform(-90, 90)),
                     "lon": float(rng.uniform(-180, 180)), "site_name": None, "elevation": None}
                    for i in range(n_stations)]
    end = pd.Timestamp("2024-01-01") + pd.Timedelta(days=days) - pd.Timedelta(seconds=1)
    start = pd.Timestamp("2024-01-01")
    print(f"(a) {days} model datasets of 24 x {n_lat} x {n_lon}, {n_stations} stations")
    ours_t, ours = timed(runs, lambda: quiet(
        stations.extract_station_values, datasets, station_list, "O3", "2024-01-01",
        str(end.date()), "mod"))
    plain_t, plain = timed(1, lambda: plain_model(datasets, station_list, start, end))
    check_same(ours, plain)
    ratio_line("extract_station_values 'mod'", ours_t, plain_t, "xarray+pandas")

    lats = np.array([s["lat"] for s in station_list])
    lons = np.array([s["lon"] + 360 if s["lon"] < 0 else s["lon"] for s in station_list])

    def our_selection():
        lat_cells = _kernels.nearest_cells(lat, lats)
        lon_cells = _kernels.nearest_cells(lon, lons)
        return [_kernels.gather_cells(ds.O3.values, lat_cells, lon_cells) for ds in datasets]

    sel_t, ours_sel = timed(runs, our_selection)
    xsel_t, plain_sel = timed(runs, lambda: [plain_selection(ds, lats, lons) for ds in datasets])
    for a, b in zip(ours_sel, plain_sel):
        np.testing.assert_array_equal(a, b.T)
    ratio_line("the selection alone", sel_t, xsel_t, "xarray sel   ")


# ---------------------------------------------------------------- (b) observations

def record_dataset(n_ids, hours):
    rng = np.random.default_rng(2)
    ids = np.array([f"ST{i:05d}" for i in range(n_ids)])
    lat = rng.uniform(-60, 70, n_ids)
    lon = rng.uniform(-180, 180, n_ids)
    times = pd.date_range("2024-01-01", periods=hours, freq="H").values
    values = rng.normal(40, 10, n_ids * hours)
    values[rng.random(values.size) < 0.1] = np.nan
    ds = xr.Dataset({"O3": ("record", values),
                     "site_id": ("record", np.repeat(ids, hours)),
                     "time": ("record", np.tile(times, n_ids)),
                     "latitude": ("record", np.repeat(lat, hours)),
                     "longitude": ("record", np.repeat(lon, hours))})
    return ds, ids, lat, lon


def plain_observations(ds, station_list, radius, start, end):
    ids = ds.site_id.values
    first = pd.Series(np.arange(len(ids))).groupby(ids).first()
    groups = pd.Series(np.arange(len(ids))).groupby(ids).indices
    times = pd.to_datetime(ds.time.values)
    in_period = (times >= start) & (times <= end)
    values = ds.O3.values
    lat, lon = ds.latitude.values, ds.longitude.values
    unmatched = [k for k, s in enumerate(station_list) if s["site_id"] not in first.index]
    found = {}
    if unmatched:
        points = pd.DataFrame({"lat": lat, "lon": lon}).drop_duplicates()
        tree = cKDTree(np.column_stack([points.lat, points.lon % 360]), boxsize=[0, 360])
        query = np.array([[station_list[k]["lat"], station_list[k]["lon"] % 360]
                          for k in unmatched])
        distance, where = tree.query(query, distance_upper_bound=radius)
        for k, d, w in zip(unmatched, distance, where):
            if np.isfinite(d):
                found[k] = points.index[w]
    series, means = [], []
    for k, station in enumerate(station_list):
        idx = first.get(station["site_id"], found.get(k))
        pieces = []
        if idx is not None:
            rows = groups[ids[idx]]
            rows = rows[in_period[rows]]
            piece = pd.Series(values[rows].astype("float32"), index=times[rows])
            if len(piece) and not piece.isna().all():
                pieces.append(piece[~piece.index.duplicated(keep="first")])
        record, mean = assemble(station, pieces, "O3", start, end)
        series.append(record)
        means.append(mean)
    return series, means


def bench_observations(n_ids, hours, runs):
    ds, ids, lat, lon = record_dataset(n_ids, hours)
    listed = int(n_ids * 0.9)
    station_list = [{"site_id": str(ids[i]), "lat": 0.0, "lon": 0.0} for i in range(listed)]
    station_list += [{"site_id": f"unlisted{i}", "lat": float(lat[i]) + 0.01,
                      "lon": float(lon[i]) % 360 + 0.01} for i in range(listed, n_ids)]
    end = pd.Timestamp("2024-01-01") + pd.Timedelta(hours=hours) - pd.Timedelta(seconds=1)
    start = pd.Timestamp("2024-01-01")
    print(f"(b) a record dataset of {n_ids} ids x {hours} h ({n_ids * hours} records), "
          f"{listed} by id, {n_ids - listed} by the nearest search")
    ours_t, ours = timed(runs, lambda: quiet(
        stations.extract_station_values, [ds], station_list, "O3", "2024-01-01",
        str(end.date()), "ebas", station_radius=0.1))
    plain_t, plain = timed(1, lambda: plain_observations(ds, station_list, 0.1, start, end))
    check_same(ours, plain)
    assert sum(len(s["O3"]) > 0 for s in ours[0]) == n_ids
    ratio_line("extract_station_values 'ebas'", ours_t, plain_t, "pandas       ")


# ---------------------------------------------------------------- (c) the per-variable driver

class Stopwatch:
    """Seconds spent in wrapped operations, summed per label."""

    def __init__(self):
        self.spent = collections.defaultdict(float)
        self.calls = collections.Counter()

    def wrap(self, function, label):
        def timed_call(*args, **kwargs):
            name = label(kwargs) if callable(label) else label
            started = time.perf_counter()
            try:
                return function(*args, **kwargs)
            finally:
                self.spent[name] += time.perf_counter() - started
                self.calls[name] += 1
        return timed_call


def figure_modules(watch):
    """plixa.py.map_charts and plixa.py.series_charts with no-op figures."""
    def nothing(*args, **kwargs):
        return None
    maps = types.ModuleType("plixa.py.map_charts")
    series = types.ModuleType("plixa.py.series_charts")
    noop = watch.wrap(nothing, "figure operations (no-ops)")
    maps.station_location_map_plot_from_file = noop
    maps.station_value_map_plot_from_file = noop
    series.process_time_series_plot_from_file = noop
    return {"plixa.py.map_charts": maps, "plixa.py.series_charts": series}


def bench_driver(n_ids, hours):
    ds, _, _, _ = record_dataset(n_ids, hours)
    end = pd.Timestamp("2024-01-01") + pd.Timedelta(hours=hours) - pd.Timedelta(seconds=1)
    config = {"load_station_timeseries_obs": True, "show_station_timeseries_obs": True,
              "show_station_map": True}
    watch = Stopwatch()
    originals = {name: getattr(stations, name) for name in
                 ("read_station_data", "save_station_coordinates", "save_station_time_series")}
    stations.read_station_data = watch.wrap(originals["read_station_data"],
                                            "reading and extraction")
    stations.save_station_coordinates = watch.wrap(originals["save_station_coordinates"],
                                                   "coordinate file")
    stations.save_station_time_series = watch.wrap(
        originals["save_station_time_series"],
        lambda kwargs: f"series file '{kwargs['time_average']}'")
    saved_modules = {name: sys.modules.get(name) for name in figure_modules(watch)}
    sys.modules.update(figure_modules(watch))
    print(f"(c) process_station_variable: observations of {n_ids} stations x {hours} h, "
          f"'raw' and 'daily', CSV files, figures as no-ops")
    try:
        with tempfile.TemporaryDirectory() as folder:
            started = time.perf_counter()
            series, _ = quiet(stations.process_station_variable, True, "O3", config, [ds],
                              f"{folder}/run", "csv", "GLOBAL", "ebas", (-90, 90, -180, 180),
                              "Global", "ebas_GLOBAL", ["png"], pd.Timestamp("2024-01-01"),
                              end, ["raw", "daily"], False)
            whole = time.perf_counter() - started
    finally:
        for name, function in originals.items():
            setattr(stations, name, function)
        for name, module in saved_modules.items():
            if module is None:
                sys.modules.pop(name, None)
            else:
                sys.modules[name] = module
    assert len(series) == n_ids and all(len(s["O3"]) == hours for s in series)
    print(f"  {'the whole call':<44} {whole:9.3f} s")
    for name, seconds in watch.spent.items():
        calls = f" ({watch.calls[name]} calls)" if watch.calls[name] > 1 else ""
        print(f"  {name + calls:<44} {seconds:9.3f} s")
    own = whole - sum(watch.spent.values())
    label = "the driver's own work"
    print(f"  {label:<44} {own:9.3f} s   {100 * own / whole:.3f} % of the call (goal < 5 %)")


def main():
    if small_run(__doc__):
        bench_model(4, 91, 180, 500, 3)
        bench_observations(500, 96, 3)
        bench_driver(500, 96)
    else:
        bench_model(31, 451, 900, 5000, 3)
        bench_observations(5000, 744, 3)
        bench_driver(5000, 744)


if __name__ == "__main__":
    main()
