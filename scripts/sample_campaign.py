#!/usr/bin/env python3
"""Writes plixa's sample campaign: a small, complete evaluation set-up made
from one seeded "true" atmosphere, so that the statistics of a run mean
something (the observations are the truth plus noise and gaps, the two
experiments the truth with a bias of their own).

    /usr/bin/python3 scripts/sample_campaign.py OUTPUT_FOLDER [--surface-first]
        [--calendar noleap] [--coordinate-names latitude,longitude] [--no-station-list]
        [--station-list-form {csv,csv without identifiers,txt}]

writes, under OUTPUT_FOLDER:

  home/plixa/config/tables/   the catalogue's tables: registry, model-name
                              table, a model parameter table with the real
                              IFS records of O3 and NO2, the network table
  home/plixa/config/plixa.conf, home/plixa/config/workflows/plixa_sample.conf
                              the runtime home of the plixa command: the
                              variable registry and the workflow "sample",
                              which evaluates the campaign (plixa-py)
  model/<experiment>/         hourly O3 and NO2 over Europe on pressure
                              levels, <exp>_<YYYYMMDD-YYYYMMDD>_<var>.<ext>:
                              experiment a001 as NetCDF, b002 as GRIB 2
                              (written with ecCodes); c003 (O3, NetCDF)
                              for the maps task
  obs/synthnet/hourly/latest/<YYYYMM>/synthnet_hourly_<YYYYMMDD>.nc
                              the network "synthnet_hourly": one file per
                              day, every station (station, time)
  stations/synthnet_hourly_stations.csv
                              the station list, as plixa-extract-sites
                              writes it
  task.json                   the evaluation tasks: every output switched on,
                              and the maps of a run without collocation

Nothing is downloaded; the same arguments give the same files. Larger
campaigns (the benchmark's) come from the same function, write_campaign(),
and so do the campaigns one setting away from the sample (levels stored
surface-first, another calendar, other names of the model axes, no station
list, a station list without identifiers; see write_campaign), which hold
the same values.
"""

import argparse
import json
import math
import os
import sys
from datetime import datetime, timedelta
from pathlib import Path

import numpy as np

SEED = 20240101
NETWORK = "synthnet_hourly"
EXPERIMENTS = (("a001", "Control", "nc"), ("b002", "Test", "grb"))
# The experiment of the maps task (O3 only, NetCDF on the levels of a001):
# the GRIB loader keeps the surface level alone, so the difference maps of
# a run without collocation compare two experiments on levels.
MAPS_EXPERIMENT = ("c003", "Sensitivity", "nc")
# Pressure levels from the top down, as the archive stores them: the last
# one is the surface.
LEVELS_HPA = (500.0, 700.0, 850.0, 925.0, 1000.0)
# Mass concentration (ug/m3) per mass mixing ratio (kg/kg) at the surface:
# the factor of the system's own unit conversion.
AIR_DENSITY_UG = 1.225e9
# Experiment a001 overestimates by 8 %, b002 underestimates by 12 % and
# carries a weaker daily cycle; both add noise of their own.
EXPERIMENT_BIAS = {"a001": 1.08, "b002": 0.88, "c003": 0.97}
EXPERIMENT_NOISE = {"a001": 0.06, "b002": 0.10, "c003": 0.06}
OBSERVATION_NOISE = 0.08
# Places of the network (name, latitude, longitude, altitude in m): European
# background sites, rural and mountain.
PLACES = (
    ("Hohenpeissenberg", 47.80, 11.01, 985), ("Schauinsland", 47.91, 7.91, 1205),
    ("Melpitz", 51.53, 12.93, 87), ("Waldhof", 52.80, 10.76, 74),
    ("Payerne", 46.81, 6.94, 489), ("Rigi", 47.07, 8.46, 1031),
    ("Illmitz", 47.77, 16.77, 117), ("Kosetice", 49.57, 15.08, 534),
    ("K-puszta", 46.97, 19.58, 125), ("Birkenes", 58.39, 8.25, 219),
    ("Aspvreten", 58.80, 17.38, 20), ("Pallas", 67.97, 24.12, 565),
    ("Hyytiala", 61.85, 24.28, 181), ("Uto", 59.78, 21.38, 8),
    ("Preila", 55.35, 21.07, 5), ("Diabla Gora", 54.15, 22.07, 157),
    ("Mace Head", 53.33, -9.90, 5), ("Harwell", 51.57, -1.32, 137),
    ("Auchencorth Moss", 55.79, -3.24, 260), ("Chilbolton", 51.15, -1.44, 78),
    ("Cabauw", 51.97, 4.93, 1), ("Vredepeel", 51.54, 5.85, 28),
    ("Ispra", 45.80, 8.63, 209), ("Monte Cimone", 44.18, 10.70, 2165),
    ("Montelibretti", 42.10, 12.63, 48), ("Lampedusa", 35.52, 12.63, 45),
    ("Finokalia", 35.34, 25.67, 250), ("Aliartos", 38.37, 23.08, 110),
    ("Montseny", 41.78, 2.36, 700), ("Noia", 42.72, -8.92, 683),
    ("Penausende", 41.24, -5.87, 985), ("Donana", 37.05, -6.55, 5),
    ("Peyrusse Vieille", 43.62, 0.18, 236), ("Donon", 48.50, 7.13, 775),
    ("Revin", 49.90, 4.63, 390), ("Iskrba", 45.56, 14.86, 520),
    ("Puy de Dome", 45.77, 2.97, 1465), ("Westerland", 54.93, 8.31, 12),
    ("Zoseni", 57.13, 25.90, 188), ("Jarczew", 51.82, 21.98, 180),
)
# Sources of NO2 (latitude, longitude, strength in ug/m3): the large
# conurbations of the domain.
NO2_SOURCES = ((48.86, 2.35, 28.0), (51.51, -0.13, 30.0), (51.45, 7.0, 32.0),
               (45.46, 9.19, 30.0), (40.42, -3.70, 22.0), (52.52, 13.40, 20.0),
               (50.85, 4.35, 22.0), (41.90, 12.50, 18.0), (52.23, 21.01, 16.0),
               (50.07, 19.94, 16.0))

# The sample's own variables: the IFS parameter records (name, short name,
# unit, parameter id) under the names the task uses.
PARAMETER_RECORDS = (("Ozone mass mixing ratio (full chemistry scheme)", "O3", "kg kg-1",
                      "210203"),
                     ("Nitrogen dioxide mass mixing ratio", "NO2", "kg kg-1", "210121"))
GRIB_PARAMETERS = {"O3": 210203, "NO2": 210121}
NETWORK_RECORDS = (("O3", "O3", "ug/m3", "Ozone, mass concentration"),
                   ("NO2", "NO2", "ug/m3", "Nitrogen dioxide, mass concentration"))


# ---------------------------------------------------------------- the truth

def _solar_hour(hours_utc, longitude):
    return np.mod(hours_utc + longitude / 15.0, 24.0)


def true_surface(variable, latitude, longitude, hours):
    """The true surface concentration (ug/m3) at positions (broadcast arrays
    of latitude and longitude in degrees) and times (hours since the start,
    broadcast against them): a latitude gradient, a daily cycle in local
    solar time, travelling weather and, for NO2, its sources."""
    days = hours / 24.0
    solar = _solar_hour(np.mod(hours, 24.0), longitude)
    weather = np.sin(2 * math.pi * days / 5.0 + longitude / 20.0 + latitude / 15.0)
    if variable == "O3":
        base = 72.0 - 0.6 * (latitude - 45.0)
        daily = 18.0 * np.sin(2 * math.pi * (solar - 9.0) / 24.0)
        return np.maximum(base + daily + 12.0 * weather, 2.0)
    plume = np.zeros(np.broadcast(latitude, longitude).shape)
    for source_lat, source_lon, strength in NO2_SOURCES:
        distance2 = (latitude - source_lat) ** 2 + ((longitude - source_lon)
                                                   * math.cos(math.radians(source_lat))) ** 2
        plume = plume + strength * np.exp(-distance2 / (2 * 1.6 ** 2))
    daily = 1.0 + 0.35 * np.cos(2 * math.pi * (solar - 8.0) / 12.0)
    return (4.0 + plume) * daily * (1.0 + 0.25 * weather)


def level_profile(variable, levels_hpa):
    """Concentration at each level relative to the surface."""
    height = (1000.0 - np.asarray(levels_hpa)) / 500.0
    if variable == "O3":
        return 1.0 + 0.35 * height
    return np.exp(-2.5 * height)


# ---------------------------------------------------------------- the files

def _write_text(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def write_runtime_home(home):
    """The tables of the variable catalogue under ``home`` (the runtime home,
    ``~/plixa`` of the run)."""
    tables = home / "config" / "tables"
    _write_text(tables / "model_variables" / "table_registry.csv",
                "table_key,table_file,table_class,fallback_key,description\n"
                "ifs,ifs-param-db.csv,IFSParameterTable,,IFS parameters of the sample\n")
    _write_text(tables / "model_variables" / "model_name_table.csv",
                "model_name,table_key\nifs,ifs\n")
    _write_text(tables / "model_variables" / "ifs-param-db.csv",
                "Name;Short name;Units;ID;Format;Access method\n"
                + "".join(f"{name};{short};{unit};{code};grib;mars\n"
                          for name, short, unit, code in PARAMETER_RECORDS))
    _write_text(tables / "obs_database" / f"{NETWORK}_variables.csv",
                "variable,native_name,unit,coordinate_time,coordinate_lat,coordinate_lon,"
                "coordinate_lev,description\n"
                + "".join(f"{var},{native},{unit},time,latitude,longitude,unknown,{text}\n"
                          for var, native, unit, text in NETWORK_RECORDS))


def write_workflow_home(home, task):
    """The plixa command's files under ``home``: the variable registry with
    its request defaults, and the workflow "sample", whose one step runs the
    evaluation of ``task``'s inputs (``plixa a001 b002 <start> <end> sample``)."""
    config = home / "config"
    _write_text(config / "plixa.conf",
                "# The archive variables of the sample (name = var_spec,GRIB,description)\n"
                "[VARIABLE_REGISTRY]\n"
                + "".join(f"{short.lower()} = {short},{code},{name}\n"
                          for name, short, _, code in PARAMETER_RECORDS)
                + "\n[MARS_DEFAULTS]\nclass = rd\ntype = an\nstream = oper\n")
    for key in ("mod_path", "obs_path", "station_file", "variable"):
        if '"' in task.get(key, "") or "\n" in task.get(key, ""):
            raise ValueError(f"The sample's {key} {task[key]!r} holds a quote or a line break")
    # Without a station list the workflow names none either.
    station_line = (f'EVAL_STATION_FILE="{task["station_file"]}"\n' if task.get("station_file")
                    else "")
    _write_text(config / "workflows" / "plixa_sample.conf",
                "# The workflow of the sample campaign: the evaluation alone (its files\n"
                "# are there already), of the experiments and period of the command line.\n"
                'SUBSCRIPT_NAMES=("B1-EVAL")\n'
                f'EVAL_MOD_PATH="{task["mod_path"]}"\n'
                f'EVAL_OBS_PATH="{task["obs_path"]}"\n'
                f'EVAL_OBS_DATASET_TYPE="{task["obs_dataset_type"]}"\n'
                + station_line
                + f'EVAL_REGION="{task["region"]}"\n'
                f'EVAL_VARIABLE="{task["variable"]}"\n'
                "return 0\n")


def station_table(count, rng):
    """``count`` stations: the places of PLACES first, then places drawn
    over the European land box (for larger campaigns)."""
    rows = []
    for number in range(count):
        if number < len(PLACES):
            name, lat, lon, alt = PLACES[number]
        else:
            lat = float(np.round(rng.uniform(36.0, 69.0), 3))
            lon = float(np.round(rng.uniform(-9.0, 39.0), 3))
            alt = int(rng.integers(0, 1500))
            name = f"Site {number + 1}"
        rows.append((f"SY{number + 1:04d}", name, lat, lon, alt))
    return rows


def write_station_list(path, stations, identifiers=True):
    """The station list in the station list tool's form; without
    ``identifiers`` its Site ID column is empty."""
    lines = ["# Site ID, Site Name, Latitude, Longitude, Altitude (m)"]
    lines += [f"{sid if identifiers else ''},{name},{lat},{lon},{alt}"
              for sid, name, lat, lon, alt in stations]
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode("utf-8"))


# The task keys of a TXT station list: its arrays are named
# lat_con_<network>_<suffix> and lon_con_<network>_<suffix>.
TXT_LIST_KEYS = {"station_network": "synthnet", "station_suffix": "hourly",
                 "station_type": "concentration"}


def write_station_arrays(path, stations):
    """The stations as a TXT list: their latitudes and longitudes in two
    named arrays, no identifiers, names or altitudes."""
    tail = f"con_{TXT_LIST_KEYS['station_network']}_{TXT_LIST_KEYS['station_suffix']}"
    lines = ["# Station coordinates of the sample network"]
    for axis, column in (("lat", 2), ("lon", 3)):
        lines.append(f"{axis}_{tail} = [" + ", ".join(str(s[column]) for s in stations) + "]")
    _write_text(path, "\n".join(lines) + "\n")


def _grid(step, bounds):
    lat_min, lat_max, lon_min, lon_max = bounds
    lats = np.round(np.arange(lat_min, lat_max + step / 2, step), 6)
    lons = np.round(np.arange(lon_min, lon_max + step / 2, step), 6)
    return lats, lons


def model_chunks(variable, experiment, lats, lons, days, levels, rng, days_per_chunk=8):
    """One experiment's field as mass mixing ratio (kg/kg), float32, in
    chunks of whole days: yields (first hour, array (time, level, lat, lon))."""
    lat2, lon2 = np.meshgrid(lats, lons, indexing="ij")
    profile = level_profile(variable, levels)
    for first_day in range(0, days, days_per_chunk):
        count = min(days_per_chunk, days - first_day)
        hours = np.arange(first_day * 24, (first_day + count) * 24, dtype=float)
        surface = true_surface(variable, lat2[None], lon2[None], hours[:, None, None])
        if experiment == "b002":
            # A weaker daily cycle: half way to each day's mean at every cell.
            by_day = surface.reshape(count, 24, *surface.shape[1:])
            surface = (0.5 * (by_day + by_day.mean(axis=1, keepdims=True))).reshape(surface.shape)
        field = surface[:, None] * profile[None, :, None, None]
        noise = 1.0 + EXPERIMENT_NOISE[experiment] * rng.standard_normal(field.shape)
        field = field * EXPERIMENT_BIAS[experiment] * np.clip(noise, 0.3, None)
        yield first_day * 24, (field / AIR_DENSITY_UG).astype(np.float32)


def write_model_netcdf(path, variable, chunks, lats, lons, levels, start, hours, compress=True,
                       surface_first=False, calendar="standard", names=("lat", "lon")):
    """NetCDF 4 on pressure levels, one step per hour. ``surface_first``
    stores the levels from the ground up (the values of each level stay
    with it); the time axis counts hours since the start in ``calendar``;
    ``names`` are those of the latitude and longitude axes."""
    import netCDF4

    lat_name, lon_name = names
    order = slice(None, None, -1) if surface_first else slice(None)
    path.parent.mkdir(parents=True, exist_ok=True)
    temporary = path.with_suffix(".part")
    with netCDF4.Dataset(temporary, "w", format="NETCDF4") as data:
        data.title = "plixa sample campaign"
        data.source = "scripts/sample_campaign.py"
        data.createDimension("time", hours)
        data.createDimension("plev", len(levels))
        data.createDimension(lat_name, len(lats))
        data.createDimension(lon_name, len(lons))
        time = data.createVariable("time", "i4", ("time",))
        time.units = f"hours since {start:%Y-%m-%d %H:%M:%S}"
        time.calendar = "proleptic_gregorian" if calendar == "standard" else calendar
        time[:] = np.arange(hours, dtype=np.int32)
        for name, values, attributes in (
                ("plev", np.asarray(levels, dtype=float)[order],
                 {"units": "hPa", "long_name": "pressure level"}),
                (lat_name, lats, {"units": "degrees_north"}),
                (lon_name, lons, {"units": "degrees_east"})):
            coordinate = data.createVariable(name, "f8", (name,))
            coordinate.setncatts(attributes)
            coordinate[:] = values
        field = data.createVariable(variable, "f4", ("time", "plev", lat_name, lon_name),
                                    zlib=compress, complevel=1,
                                    chunksizes=(24, 1, len(lats), len(lons)))
        field.units = "kg kg-1"
        field.long_name = f"{variable} mass mixing ratio"
        for first, values in chunks:
            field[first:first + len(values)] = values[:, order]
    os.replace(temporary, path)


def write_model_grib(path, variable, chunks, lats, lons, levels, start, hours=None,
                     surface_first=False, **_netcdf_only):
    """GRIB 2 on pressure levels, one message per time and level, on the
    grid of the NetCDF experiment (south to north), so that the two
    experiments can be compared cell by cell. ``surface_first`` writes the
    levels of each time from the ground up."""
    import eccodes

    sample = eccodes.codes_grib_new_from_samples("regular_ll_pl_grib2")
    settings = {
        "paramId": GRIB_PARAMETERS[variable],
        "Ni": len(lons), "Nj": len(lats),
        "latitudeOfFirstGridPointInDegrees": float(lats[0]),
        "latitudeOfLastGridPointInDegrees": float(lats[-1]),
        "longitudeOfFirstGridPointInDegrees": float(lons[0]),
        "longitudeOfLastGridPointInDegrees": float(lons[-1]),
        "iDirectionIncrementInDegrees": float(lons[1] - lons[0]),
        "jDirectionIncrementInDegrees": float(lats[1] - lats[0]),
        "jScansPositively": 1,
        "typeOfLevel": "isobaricInhPa",
        "bitsPerValue": 16,
    }
    for key, value in settings.items():
        eccodes.codes_set(sample, key, value)
    path.parent.mkdir(parents=True, exist_ok=True)
    temporary = path.with_suffix(".part")
    with open(temporary, "wb") as out:
        for first, values in chunks:
            for t in range(len(values)):
                valid = start + timedelta(hours=first + t)
                steps = list(enumerate(levels))
                for k, level in (steps[::-1] if surface_first else steps):
                    message = eccodes.codes_clone(sample)
                    eccodes.codes_set(message, "dataDate", int(valid.strftime("%Y%m%d")))
                    eccodes.codes_set(message, "dataTime", int(valid.strftime("%H%M")))
                    eccodes.codes_set(message, "level", int(level))
                    eccodes.codes_set_values(message,
                                             values[t, k].astype(np.float64).ravel())
                    eccodes.codes_write(message, out)
                    eccodes.codes_release(message)
    eccodes.codes_release(sample)
    os.replace(temporary, path)


def write_observations(folder, stations, start, days, rng, calendar="standard"):
    """One NetCDF file per day: every station's hourly O3 and NO2 (ug/m3),
    the truth at the station plus noise, with missing hours, a gap of a few
    days at some stations and one station without NO2. The time axis is
    written in ``calendar``; a day that calendar does not hold (29 February
    of noleap) has no file."""
    import xarray as xr

    count = len(stations)
    lats = np.array([s[2] for s in stations])
    lons = np.array([s[3] for s in stations])
    hours = np.arange(days * 24, dtype=float)
    values = {}
    for variable in ("O3", "NO2"):
        truth = true_surface(variable, lats[:, None], lons[:, None], hours[None, :])
        noisy = truth * (1.0 + OBSERVATION_NOISE * rng.standard_normal(truth.shape))
        noisy = np.maximum(noisy, 0.1)
        noisy[rng.random(truth.shape) < 0.04] = np.nan
        for station in rng.choice(count, size=max(1, count // 8), replace=False):
            first = int(rng.integers(0, max(1, days - 3))) * 24
            noisy[station, first:first + 72] = np.nan
        values[variable] = noisy
    values["NO2"][count - 1, :] = np.nan
    ids = np.array([s[0] for s in stations])
    names = np.array([s[1] for s in stations])
    for day in range(days):
        date = start + timedelta(days=day)
        if not _in_calendar(date, calendar):
            continue
        window = slice(day * 24, (day + 1) * 24)
        times = np.array([date + timedelta(hours=h) for h in range(24)], dtype="datetime64[ns]")
        data = xr.Dataset(
            {variable: (("station", "time"), values[variable][:, window].astype(np.float32),
                        {"units": "ug/m3"}) for variable in ("O3", "NO2")},
            coords={"station": ("station", ids), "time": ("time", times)},
        )
        data["latitude"] = ("station", lats, {"units": "degrees_north"})
        data["longitude"] = ("station", lons, {"units": "degrees_east"})
        data["site_name"] = ("station", names)
        data["elevation"] = ("station", np.array([float(s[4]) for s in stations]),
                             {"units": "m"})
        data.attrs = {"title": "synthnet hourly observations (plixa sample campaign)"}
        path = folder / f"{date:%Y%m}" / f"{NETWORK}_{date:%Y%m%d}.nc"
        path.parent.mkdir(parents=True, exist_ok=True)
        encoding = {"time": {"units": f"hours since {date:%Y-%m-%d} 00:00:00",
                             "calendar": calendar, "dtype": "int32"}}
        temporary = path.with_suffix(".part")
        data.to_netcdf(temporary, encoding=encoding)
        os.replace(temporary, path)


def _in_calendar(date, calendar):
    """Whether the day of ``date`` exists in the CF ``calendar``."""
    if calendar in ("noleap", "365_day"):
        return not (date.month == 2 and date.day == 29)
    if calendar == "360_day":
        return date.day <= 30
    return True


def sample_task(root, start, end, stations_file, grid_step=1.0):
    """The evaluation task of the sample: every output switched on. The
    window of the matched model values around a station holds at least one
    grid cell."""
    return {
        "name": "sample-europe",
        "output_base_name": str(root / "output" / "sample"),
        "start_date": f"{start:%Y-%m-%d}",
        "end_date": f"{end:%Y-%m-%d}",
        "region": "EU",
        "variable": "O3|O3|O3|ug/m3;NO2|NO2|NO2|ug/m3",
        "use_mod": True,
        "mod_path": str(root / "model"),
        "experiments": ",".join(exp for exp, _, _ in EXPERIMENTS),
        "exp_labels": ",".join(label for _, label, _ in EXPERIMENTS),
        "model": "ifs",
        "mod_type": "mod",
        "use_obs": True,
        "obs_path": str(root / "obs"),
        "obs_dataset_type": NETWORK,
        "obs_dataset_version": "latest",
        **({"use_station_file": True, "station_file": str(stations_file)} if stations_file
           else {"use_station_file": False}),
        "time_averages": ["daily", "monthly"],
        "use_collocation": True,
        "save_data_format": "csv",
        "save_plot_formats": ["png"],
        "plot_type": ["map", "burden", "zonal", "meridional", "scatter", "taylor"],
        # The difference maps come from the maps task: b002, read at the
        # surface alone, has no levels to compare with a001's.
        "enable_diff_plots": False,
        "save_matched_data": True,
        "save_regional_means": True,
        "save_statistics": True,
        "station_radius_deg": max(0.5, grid_step / 2),
        "max_workers": 4,
        "debug": False,
    }


def sample_maps_task(task, experiment=MAPS_EXPERIMENT):
    """The sample's second task: the campaign without collocation, for the
    figures of that mode (the experiments' surface maps with the
    observations drawn over them, and the difference maps of each
    experiment against the last), a001 against ``experiment``."""
    return dict(task, name="sample-europe-maps",
                experiments=f"{EXPERIMENTS[0][0]},{experiment[0]}",
                exp_labels=f"{EXPERIMENTS[0][1]},{experiment[1]}",
                output_base_name=task["output_base_name"] + "_maps",
                variable="O3|O3|O3|ug/m3", time_averages=["monthly"], use_collocation=False,
                plot_type=["map"], enable_diff_plots=True, save_matched_data=False,
                save_regional_means=False, save_statistics=False)


def write_campaign(root, *, stations=len(PLACES), start="2024-01-01", days=31, grid_step=1.0,
                   bounds=(30.0, 72.0, -15.0, 45.0), levels=LEVELS_HPA, seed=SEED,
                   experiments=EXPERIMENTS, variables=("O3", "NO2"),
                   maps_experiment=MAPS_EXPERIMENT, progress=None, surface_first=False,
                   calendar="standard", coordinate_names=("lat", "lon"), station_list=True,
                   station_list_form="csv"):
    """Writes a campaign under ``root`` (see the module's description) and
    returns the path of its task file. Without ``maps_experiment`` the task
    file holds the first task alone.

    The campaigns beside the sample, one setting each (the values stay the
    same; only the way the files hold them changes):
      surface_first     model levels stored from the ground up (1000 ... 500
                        hPa), as many models write them; True for every
                        experiment, or the names of the experiments so
                        stored (the others from the top down)
      calendar          the CF calendar of the model and observation time
                        axes ("noleap", "all_leap", "360_day", ...): the model
                        counts its hours in it, the observations have no
                        file for a day it lacks
      coordinate_names  the names of the NetCDF model files' latitude and
                        longitude axes, ("latitude", "longitude") say
      station_list      False: no station list, the task takes its stations
                        from the observation files (their identifiers exist
                        only there)
      station_list_form "csv" (the station list tool's form), "csv without
                        identifiers" (its Site ID column empty) or "txt" (the
                        positions as named arrays, no identifiers): lists whose
                        stations the run names by their position
    """
    root = Path(root).resolve()
    rng = np.random.default_rng(seed)
    first = datetime.strptime(start, "%Y-%m-%d")
    last = first + timedelta(days=days - 1)
    say = progress or (lambda text: None)

    write_runtime_home(root / "home" / "plixa")
    station_rows = station_table(stations, rng)
    if station_list_form not in ("csv", "csv without identifiers", "txt"):
        raise ValueError(f"Unknown station list form {station_list_form!r}")
    suffix = ".txt" if station_list_form == "txt" else ".csv"
    stations_file = root / "stations" / f"{NETWORK}_stations{suffix}" if station_list else None
    if stations_file and suffix == ".txt":
        write_station_arrays(stations_file, station_rows)
    elif stations_file:
        write_station_list(stations_file, station_rows,
                           identifiers=station_list_form == "csv")

    lats, lons = _grid(grid_step, bounds)
    period = f"{first:%Y%m%d}-{last:%Y%m%d}"

    def write_experiment(experiment, kind, variables):
        reversed_levels = (surface_first if isinstance(surface_first, bool)
                           else experiment in surface_first)
        for variable in variables:
            say(f"model {experiment} {variable}")
            chunks = model_chunks(variable, experiment, lats, lons, days, levels, rng)
            path = root / "model" / experiment / f"{experiment}_{period}_{variable}.{kind}"
            writer = write_model_netcdf if kind == "nc" else write_model_grib
            writer(path, variable, chunks, lats, lons, levels, first, days * 24,
                   surface_first=reversed_levels, calendar=calendar, names=coordinate_names)

    for experiment, _, kind in experiments:
        write_experiment(experiment, kind, variables)
    say("observations")
    write_observations(root / "obs" / "synthnet" / "hourly" / "latest", station_rows, first,
                       days, rng, calendar=calendar)
    tasks = [sample_task(root, first, last, stations_file, grid_step)]
    if stations_file and suffix == ".txt":
        tasks[0].update(TXT_LIST_KEYS)
    write_workflow_home(root / "home" / "plixa", tasks[0])
    if maps_experiment:
        write_experiment(maps_experiment[0], maps_experiment[2], ("O3",))
        tasks.append(sample_maps_task(tasks[0], maps_experiment))

    task_file = root / "task.json"
    _write_text(task_file, json.dumps(tasks, indent=2) + "\n")
    return task_file


def main(argv=None):
    parser = argparse.ArgumentParser(description="Write plixa's sample campaign.")
    parser.add_argument("output", help="folder to write the campaign into")
    parser.add_argument("--stations", type=int, default=len(PLACES))
    parser.add_argument("--days", type=int, default=31)
    parser.add_argument("--grid-step", type=float, default=1.0)
    parser.add_argument("--start", default="2024-01-01", help="first day (YYYY-MM-DD)")
    parser.add_argument("--surface-first", action="store_true",
                        help="store the model levels from the ground up")
    parser.add_argument("--calendar", default="standard",
                        help="CF calendar of the time axes (noleap, all_leap, 360_day, ...)")
    parser.add_argument("--coordinate-names", default="lat,lon", metavar="LAT,LON",
                        help="names of the model files' latitude and longitude axes")
    parser.add_argument("--no-station-list", action="store_true",
                        help="write no station list: the stations come from the observations")
    parser.add_argument("--station-list-form", default="csv",
                        choices=("csv", "csv without identifiers", "txt"),
                        help="the station list as CSV, as CSV with an empty Site ID column, "
                             "or as TXT arrays of positions")
    args = parser.parse_args(argv)
    names = tuple(name.strip() for name in args.coordinate_names.split(","))
    if len(names) != 2 or not all(names):
        parser.error("--coordinate-names takes two names separated by a comma")
    task = write_campaign(args.output, stations=args.stations, days=args.days,
                          grid_step=args.grid_step, start=args.start,
                          surface_first=args.surface_first, calendar=args.calendar,
                          coordinate_names=names, station_list=not args.no_station_list,
                          station_list_form=args.station_list_form,
                          progress=lambda text: print(f"  writing {text}", flush=True))
    print(f"Sample campaign written; task file {task}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
