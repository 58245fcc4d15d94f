"""A whole evaluation of a large generated campaign (scripts/sample_campaign.py):
2,000 stations, one year of hourly values (2024, 8,784 steps), two experiments
of O3 at the surface on a 0.25 degree grid over Europe (35-70 N, 10 W-40 E,
141 x 201 cells), the observations in 366 daily files.

1. One plixa-py run of the campaign (time average "daily", collocation and
   statistics on, gridded figures and station maps off): its timing table,
   seconds per stage, its wall time and its peak memory (resident set).
2. The stages side by side with the plain pandas/xarray way, on the same
   data (both sides checked to agree); each row says what its plain side
   does:
   - first read of one experiment: model_reader.load_model_data (longitudes
     on 0..360) and the field's values, against xarray.open_dataset and
     .values of the same file with no longitude reordering at all;
   - extraction: the values of the year at the 2,000 stations, from the
     model grid (stations.read_station_data against xarray's vectorised
     nearest selection and one list record per station) and from the 366
     observation files (against xarray's concatenation and a pandas table
     per station);
   - series file: the observations' daily station file
     (stations.save_station_time_series against one pandas resample per
     station, the long table and to_csv with the same "%.12e" floats);
   - collocation: the observation and experiment station files (daily) merged
     into the collocated file (stations.merge_obs_mod against pandas:
     read_csv, unit conversion, outer merges, the station filter, sort,
     to_csv with the same "%.12e" floats: the same file);
   - statistics: the pooled statistics of both experiments on the collocated
     table (statkit against pandas/numpy/scipy).

The campaign (about 2.5 GB) is written once into a folder under /tmp and
reused. Needs at most 6 GB; run it under the benchmark lock:

    flock /work/coord/bench.lock env PYTHONPATH=build /usr/bin/python3 bench/bench_evaluation.py
    PYTHONPATH=build /usr/bin/python3 bench/bench_evaluation.py --small
"""

import argparse
import contextlib
import gc
import io
import json
import logging
import os
import resource
import sys
import tempfile
import time
from datetime import datetime
from pathlib import Path

import numpy as np
import pandas as pd
import xarray as xr
from scipy.stats import pearsonr

from benchlib import ratio_line, run_evaluation, timed

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "scripts"))
import sample_campaign  # noqa: E402

FULL = dict(stations=2000, days=366, grid_step=0.25, bounds=(35.0, 70.0, -10.0, 40.0))
SMALL = dict(stations=200, days=31, grid_step=0.5, bounds=(35.0, 70.0, -10.0, 40.0))
EXPERIMENTS = (("a001", "Control", "nc"), ("b002", "Test", "nc"))
VARIABLE = "O3"
SPEC = "O3|O3|O3|ug/m3"


def once(function):
    gc.collect()
    return timed(1, function)


def quiet(function, *args, **kwargs):
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return function(*args, **kwargs)


def campaign(size, small):
    """The campaign's folder, written when missing."""
    root = Path(tempfile.gettempdir()) / f"plixa-bench-evaluation-{'small' if small else 'full'}"
    stamp = root / ".written"
    if not stamp.exists():
        print(f"Writing the campaign into {root} ...", flush=True)
        started = time.perf_counter()
        sample_campaign.write_campaign(root, levels=(1000.0,), variables=(VARIABLE,),
                                       experiments=EXPERIMENTS, maps_experiment=None, **size)
        stamp.write_text("done\n")
        print(f"  written in {time.perf_counter() - started:.0f} s", flush=True)
    return root


def bench_task(root, size):
    """The benchmark's task: the sample's, one variable, daily, no gridded
    figures, station maps or figures per station (the regional figures of
    the collocated series stay)."""
    start = datetime(2024, 1, 1)
    end = start + pd.Timedelta(days=size["days"] - 1)
    task = sample_campaign.sample_task(root, start, end,
                                       root / "stations" / "synthnet_hourly_stations.csv")
    task.update(name="benchmark", variable=SPEC, time_averages=["daily"], plot_type=[],
                show_station_map=False, show_station_timeseries_obs=False, show_stations=False,
                save_matched_data=False, save_regional_means=False,
                experiments="a001,b002", exp_labels="Control,Test", max_workers=8,
                output_base_name=str(root / "output" / "bench"))
    path = root / "bench_task.json"
    path.write_text(json.dumps([task], indent=2))
    return path


# ------------------------------------------------------------------ 1. the run

def whole_run(root, task_file):
    seconds, result = run_evaluation(task_file, root / "home")
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 2 ** 20
    print(f"1. plixa-py on the campaign: exit status {result.returncode}, {seconds:.1f} s, "
          f"peak {peak:.2f} GB")
    for line in result.stderr.splitlines():
        if "[TIMING]" in line:
            print("   " + line.split("[TIMING] ", 1)[1])
    if result.returncode != 0:
        print("   (failed steps:)")
        for line in result.stderr.splitlines():
            if "ERROR: [ERROR]   " in line:
                print("   " + line.split("ERROR: [ERROR]   ", 1)[1])


# ------------------------------------------------------------------ 2. stages

def station_table(root):
    table = pd.read_csv(root / "stations" / "synthnet_hourly_stations.csv", skipinitialspace=True)
    table.columns = [c.strip().lstrip("#").strip() for c in table.columns]
    return table


def plain_model_extraction(dataset, stations_table):
    """xarray's vectorised nearest selection of every station, then one record
    per station as the station layer gives it (time list, value list)."""
    field = dataset[VARIABLE]
    if "plev" in field.dims:
        field = field.isel(plev=0)
    lons = np.where(stations_table["Longitude"] < 0, stations_table["Longitude"] + 360,
                    stations_table["Longitude"])
    picked = field.sel(lat=xr.DataArray(stations_table["Latitude"].values, dims="station"),
                       lon=xr.DataArray(lons, dims="station"), method="nearest").values
    times = pd.to_datetime(dataset["time"].values).to_pydatetime().tolist()
    return [{"site_id": sid, "time": times, VARIABLE: picked[:, i].astype(float).tolist()}
            for i, sid in enumerate(stations_table["Site ID"])]


def plain_obs_extraction(datasets, stations_table):
    """The daily files concatenated in time, one record per listed station
    with its valid values."""
    joined = xr.concat([d[[VARIABLE]] for d in datasets], dim="time")
    values = joined[VARIABLE].transpose("station", "time").values.astype(float)
    ids = [str(s) for s in joined["station"].values]
    times = pd.to_datetime(joined["time"].values)
    position = {sid: i for i, sid in enumerate(ids)}
    records = []
    for sid in stations_table["Site ID"]:
        row = values[position[sid]]
        keep = ~np.isnan(row)
        records.append({"site_id": sid, "time": times[keep].to_pydatetime().tolist(),
                        VARIABLE: row[keep].tolist()})
    return records


def plain_series_file(records, output):
    """The daily station file with pandas: one resample per station (means
    of the values present and their count), the long table, to_csv."""
    frames = []
    for record in records:
        series = pd.Series(record[VARIABLE], index=pd.DatetimeIndex(record["time"]),
                           dtype="float64")
        daily = series.resample("D")
        frame = pd.DataFrame({VARIABLE: daily.mean(), "n_valid": daily.count()})
        frame.index.name = "time"
        frame = frame.reset_index()
        frame["time"] = frame["time"].dt.strftime("%Y-%m-%d %H:%M:%S")
        frame["site_id"] = record["site_id"]
        frame["site_name"] = record["site_name"]
        frame["lat"], frame["lon"] = record["lat"], record["lon"]
        frame["elevation_m"] = record["elevation"]
        frame["average_type"] = "daily"
        frames.append(frame)
    table = pd.concat(frames, ignore_index=True)[
        ["time", "site_id", "site_name", "lat", "lon", "elevation_m", VARIABLE, "average_type",
         "n_valid"]]
    table.to_csv(output, index=False, float_format="%.12e")
    return table


def plain_collocation(files, output, experiments):
    """The collocated table with pandas alone: read, convert the model values
    to ug/m3, outer-merge on site and time, keep stations with a value, sort,
    write."""
    frames = []
    for k, path in enumerate(files):
        frame = pd.read_csv(path).drop(columns=["n_valid"], errors="ignore")
        label = "obs" if k == 0 else experiments[k - 1]
        if k:
            frame[VARIABLE] = frame[VARIABLE] * 1.225e9
        frames.append(frame.rename(columns={VARIABLE: f"{VARIABLE}_{label}"}))
    table = frames[0]
    table["time"] = pd.to_datetime(table["time"], errors="coerce")
    for n, frame in enumerate(frames[1:], start=1):
        frame["time"] = pd.to_datetime(frame["time"], errors="coerce")
        table = table.merge(frame, on=["site_id", "time"], how="outer", suffixes=("", f"_dup{n}"))
        for column in frame.columns:
            if f"{column}_dup{n}" in table:
                table[column] = table[column].fillna(table.pop(f"{column}_dup{n}"))
    table = table.dropna(subset=["time", "site_id"])
    values = [c for c in table.columns if c.startswith(VARIABLE)]
    table = table[table.groupby("site_id")[values].transform("count").sum(axis=1) > 0]
    table = table.sort_values(["site_id", "time"])
    table.to_csv(output, index=False, float_format="%.12e", date_format="%Y-%m-%d %H:%M:%S")
    return table


def plain_statistics(table, experiments):
    rows = []
    obs = table[f"{VARIABLE}_obs"].to_numpy()
    for experiment in experiments:
        model = table[f"{VARIABLE}_{experiment}"].to_numpy()
        keep = ~np.isnan(obs) & ~np.isnan(model) & table["time"].notna().to_numpy()
        o, m = obs[keep], model[keep]
        r = pearsonr(o, m)[0]
        rows.append({"Experiment": experiment, "R": r, "R2": r * r,
                     "RMSE": np.sqrt(np.mean((m - o) ** 2)), "MB": np.mean(m - o),
                     "Bias": np.mean(o - m), "STD_dev": np.std(o - m), "Mean": m.mean(),
                     "Median": np.median(m), "Count": len(o)})
    return pd.DataFrame(rows)


def stages(root, size):
    from plixa.py import model_reader, obs_reader, stations, statkit, style

    os.environ["HOME"] = str(root / "home")
    logging.disable(logging.WARNING)
    start = datetime(2024, 1, 1)
    end = start + pd.Timedelta(days=size["days"] - 1)
    bounds = style.get_region_bounds("EU")
    stations_table = station_table(root)
    config = {"station_file": str(root / "stations" / "synthnet_hourly_stations.csv"),
              "var_spec": SPEC, "plot_region": "EU", "model": "ifs"}
    period = (f"{start:%Y-%m-%d}", f"{end:%Y-%m-%d}")
    print(f"2. stages side by side ({len(stations_table)} stations, {size['days']} days hourly)")

    # First read of one experiment.
    def ours_read():
        loaded = model_reader.load_model_data("a001", VARIABLE, str(root / "model"), start, end,
                                              region_bounds=bounds, mod_type="mod")
        dataset = list(loaded.values())[0]
        dataset[VARIABLE].values
        return dataset

    model_file = next((root / "model" / "a001").glob("*.nc"))
    xr.open_dataset(model_file)[VARIABLE].values  # both sides read from the page cache
    plain, field = once(lambda: xr.open_dataset(model_file)[VARIABLE].values)
    field = None
    ours, dataset = once(ours_read)
    dataset = dataset.load()
    ratio_line("first read of one experiment", ours, plain, "xarray",
               note="open_dataset + .values, longitudes not reordered")

    # Extraction from the model grid.
    ours, (series, _) = once(lambda: quiet(stations.read_station_data, config=config,
                                           datasets=[dataset], start_date=period[0],
                                           end_date=period[1], region_bounds=bounds,
                                           data_type="mod", variable=VARIABLE))
    plain, records = once(lambda: plain_model_extraction(dataset, stations_table))
    assert [s["site_id"] for s in series] == [r["site_id"] for r in records]
    assert np.allclose(series[0][VARIABLE], records[0][VARIABLE])
    ratio_line(f"extraction, model grid ({len(series)} stations)", ours, plain, "xarray",
               note="vectorised nearest .sel, one list record per station")

    def ours_with_lists():
        got, _ = quiet(stations.read_station_data, config=config, datasets=[dataset],
                       start_date=period[0], end_date=period[1], region_bounds=bounds,
                       data_type="mod", variable=VARIABLE)
        for record in got:
            record["time"], record[VARIABLE]
        return got

    ours, series = once(ours_with_lists)
    ratio_line("extraction with every record's lists read", ours, plain, "xarray",
               note="the same, then each record's time and value lists made")
    dataset = None
    gc.collect()

    # Extraction from the observation files.
    loaded = quiet(obs_reader.load_observations, str(root / "obs"), start, end,
                   "synthnet_hourly", "latest", region_bounds=bounds, max_workers=8)
    datasets = [loaded[key].load() for key in sorted(loaded)]
    ours, (obs_series, _) = once(lambda: quiet(stations.read_station_data, config=config,
                                               datasets=datasets, start_date=period[0],
                                               end_date=period[1], region_bounds=bounds,
                                               data_type="synthnet_hourly", variable=VARIABLE))
    plain, records = once(lambda: plain_obs_extraction(datasets, stations_table))
    assert len(obs_series) == len(records)
    ratio_line(f"extraction, observations ({len(datasets)} files)", ours, plain, "xarray",
               note="concat of the files, one table per station")
    datasets = loaded = None
    gc.collect()

    # Collocation of the daily station files.
    with tempfile.TemporaryDirectory() as folder:
        base = os.path.join(folder, "run")
        files = [f"{base}_obs_O3_daily.csv"]
        ours, _ = once(lambda: quiet(stations.save_station_time_series, obs_series,
                                     f"{base}_obs_O3_daily", "csv", time_average="daily",
                                     variable=VARIABLE))
        plain, _ = once(lambda: plain_series_file(obs_series, f"{base}_plain_daily.csv"))
        mine = pd.read_csv(files[0])
        theirs = pd.read_csv(f"{base}_plain_daily.csv")
        assert len(mine) == len(theirs)
        assert np.allclose(mine[VARIABLE], theirs[VARIABLE], equal_nan=True)
        assert (mine["n_valid"] == theirs["n_valid"]).all()
        with open(files[0], "rb") as a, open(f"{base}_plain_daily.csv", "rb") as b:
            same = "the same file" if a.read() == b.read() else "the same values"
        ratio_line(f"series file, observations daily ({len(mine)} rows)", ours, plain,
                   "pandas", note=f"a resample per station, to_csv %.12e: {same}")
        os.remove(f"{base}_plain_daily.csv")
        for experiment, _, _ in EXPERIMENTS:
            loaded = model_reader.load_model_data(experiment, VARIABLE, str(root / "model"),
                                                  start, end, region_bounds=bounds,
                                                  mod_type="mod")
            exp_series, _ = quiet(stations.read_station_data, config=config,
                                  datasets=list(loaded.values()), start_date=period[0],
                                  end_date=period[1], region_bounds=bounds, data_type="mod",
                                  variable=VARIABLE)
            name = f"{base}_ifs_O3_daily_mod_{experiment}"
            quiet(stations.save_station_time_series, exp_series, name, "csv",
                  time_average="daily", variable=VARIABLE)
            files.append(name + ".csv")
            del loaded, exp_series
        gc.collect()
        experiments = [e for e, _, _ in EXPERIMENTS]
        ours, _ = once(lambda: quiet(stations.merge_obs_mod, files, f"{base}_collocated", "csv",
                                     "csv", {}, VARIABLE, "synthnet_hourly", "mod",
                                     experiments, "EU", config=config))
        plain, plain_table = once(lambda: plain_collocation(files, f"{base}_plain.csv",
                                                            experiments))
        ours_table = pd.read_csv(f"{base}_collocated.csv", parse_dates=["time"])
        assert len(ours_table) == len(plain_table)
        assert np.allclose(ours_table["O3_a001"], plain_table["O3_a001"], equal_nan=True)
        with open(f"{base}_collocated.csv", "rb") as a, open(f"{base}_plain.csv", "rb") as b:
            same = "the same file" if a.read() == b.read() else "the same values"
        ratio_line(f"collocation ({len(ours_table)} rows)", ours, plain, "pandas",
                   note=f"read_csv, merges, sort, to_csv %.12e: {same}")

        # Statistics of the collocated table.
        metadata = {"SID": "REGIONAL", "NAME": "Regional Mean", "SDATE": period[0],
                    "EDATE": period[1]}
        ours, stats = once(lambda: statkit.compute_statistics_from_collocated_df_with_obs_entry(
            df=ours_table, station_metadata=metadata, variable=VARIABLE,
            experiments=experiments, tavg="daily"))
        plain, plain_stats = once(lambda: plain_statistics(ours_table, experiments))
        mine = stats[stats["Experiment"] != "obs"].reset_index(drop=True)
        for column in ("R", "RMSE", "MB", "STD_dev"):
            assert np.allclose(mine[column].astype(float), plain_stats[column]), column
        ratio_line(f"statistics ({len(ours_table)} rows, 2 experiments)", ours, plain,
                   "pandas", note="numpy means, scipy pearsonr")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--small", action="store_true", help="200 stations, one month")
    parser.add_argument("--stages-only", action="store_true", help="skip the whole run")
    args = parser.parse_args()
    size = SMALL if args.small else FULL
    root = campaign(size, args.small)
    if not args.stages_only:
        whole_run(root, bench_task(root, size))
    stages(root, size)


if __name__ == "__main__":
    main()
