"""Shared helpers of the plixa modules (stand-in for the platform's utility
module ``plixa.py.utils``).

The extension modules bind these functions by name when they load, so every
name here is part of the interface the package relies on. Each function is
kept small and documented; add new helpers in their own section below, with
the callers that use them named in the docstring.

Contents:
    get_global_attributes(config, subtitle)
        the global attributes of the NetCDF data files (station coordinate,
        station time-series and collocated files).
    extract_date_from_filename(filename, debug)
        the period a file name gives (observation loader's date filter).
    summarize_observation_dataset(ds, file_path, debug)
        a debug summary of a loaded observation dataset.
    normalize_longitude_to_0_360(ds, lon_coord, debug)
        longitudes moved onto 0..360 (observation and model loaders).
    apply_data_transformation(data, operation, factor)
    get_transformed_unit_label(unit, operation, factor, variable_spec)
        the transformation "op factor" of a variable specification and the
        unit it leaves (observation and model loaders).
    normalize_site_id(raw), safe_decode(raw), get_time_units(ds, time_var),
    decode_obs_time(raw_values, units), compute_time_average(data, averaging,
    data_type, debug), defaultdict
        identifiers and names as text, observation times, per-station period
        averages (station layer).
    extract_date_range_from_filename(filename, debug),
    file_overlaps_date_range(start, end, period_start, period_end),
    summarize_model_data_dataset(ds, data_type, file_path, debug),
    print_metadata(ds, label, debug), export_metadata(ds, file, meta_dir, debug),
    load_model_sites_to_dataframe(files, variable, region_bounds, start_date,
    end_date, debug), load_model_nc_files(files, variable, debug)
        model file ranges, summaries and their JSON export, station-based
        model files (model loader).
    check_variable_exists(ds, mapped_name, var_requested, debug)
        whether a model dataset holds the variable (plot dispatch).
    get_line_style(key), apply_time_axis_format(ax, time_values,
    force_full_year, period), normalize_time_index(time_values), extract_keys(data,
    variable), is_log_unit(unit)
        line styles, date axes, time indexes and value keys of the station
        time-series figures (series_charts).
"""

import logging
import operator
import os
import re
import time
from datetime import datetime, timedelta

import numpy as np

# --------------------------------------------------------------------------
# Global attributes of the data files
# --------------------------------------------------------------------------

# Run settings that describe the data in a file, in the order they are
# written; absent or empty ones are left out.
_DESCRIPTIVE_CONFIG_KEYS = (
    "experiments",
    "exp_labels",
    "model_name",
    "mod_type",
    "obs_type",
    "region",
    "start_date",
    "end_date",
    "var_spec",
)

_REFERENCES = "https://plixa.example.org/docs"


def get_global_attributes(config, subtitle=""):
    """Global attributes for a NetCDF data file of one run.

    ``config`` is the task configuration (a mapping, or None); ``subtitle``
    names what the file holds, usually the plot title of the data. Returns a
    new ``dict`` of text values that callers may extend (the collocation adds
    ``valid_station_count`` and ``unit_to``) and that the table writer stores
    as the file's global attributes, in this order: ``title``, ``subtitle``,
    ``summary``, ``source``, ``history`` (creation time, local), the
    descriptive run settings present in ``config``, ``references`` and
    ``Conventions``.
    """
    attributes = {
        "title": "PLIXA Station Time Series Analysis",
        "subtitle": "" if subtitle is None else str(subtitle),
        "summary": "This file contains time series and station metadata from "
                   "observations processed by PLIXA.",
        "source": "Plixa Processor",
        "history": "Created on " + time.strftime("%Y-%m-%d %H:%M:%S"),
    }
    for key in _DESCRIPTIVE_CONFIG_KEYS:
        value = (config or {}).get(key)
        if value is None or value == "":
            continue
        # NetCDF attributes hold text or numbers; lists of experiments and the
        # like are written as comma-separated text.
        if isinstance(value, (list, tuple)):
            value = ",".join(str(item) for item in value)
        attributes[key] = str(value)
    attributes["references"] = _REFERENCES
    attributes["Conventions"] = "CF-1.8"
    return attributes


# --------------------------------------------------------------------------
# Dates in file names
# --------------------------------------------------------------------------

# Years outside this range are taken for station numbers or versions.
_FIRST_YEAR = 1800
_LAST_YEAR = 2200

_HYPHENATED_DATE = re.compile(r"(?<!\d)(\d{4})-(\d{2})(?:-(\d{2}))?(?!\d)")
_DIGIT_RUN = re.compile(r"\d+")

# Digit-run length -> the parts it holds (year, month, day, hour, minute, second).
_RUN_LAYOUTS = {4: 1, 6: 2, 8: 3, 10: 4, 12: 5, 14: 6}


def _span_of(parts):
    """(first instant, last instant) of a date given down to len(parts) fields."""
    year = parts[0]
    if not _FIRST_YEAR <= year <= _LAST_YEAR:
        return None
    # A missing month or day is the first one; missing clock fields are zero.
    fields = list(parts) + [1, 1, 1, 0, 0, 0][len(parts):]
    try:
        first = datetime(*fields)
    except ValueError:
        return None
    if len(parts) == 1:
        after = datetime(year + 1, 1, 1)
    elif len(parts) == 2:
        after = datetime(year + (parts[1] == 12), parts[1] % 12 + 1, 1)
    else:
        step = {3: timedelta(days=1), 4: timedelta(hours=1), 5: timedelta(minutes=1),
                6: timedelta(seconds=1)}[len(parts)]
        after = first + step
    return first, after - timedelta(microseconds=1)


def extract_date_from_filename(filename, debug=False):
    """The period a file name gives, or None when it gives no date.

    Dates are digit groups: ``YYYY``, ``YYYYMM``, ``YYYYMMDD`` (optionally
    followed by hour, minute and second digits) or ``YYYY-MM[-DD]``. A name
    with several dates covers from the earliest to the latest. Returns
    ``(first, last)``: the first instant and the last instant (the end of the
    last day, month or year named) as ``datetime`` values.
    """
    name = os.path.basename(str(filename))
    spans = []
    taken = []
    for match in _HYPHENATED_DATE.finditer(name):
        parts = [int(group) for group in match.groups() if group is not None]
        span = _span_of(parts)
        if span is not None:
            spans.append(span)
            taken.append(match.span())
    for match in _DIGIT_RUN.finditer(name):
        if any(start <= match.start() < end for start, end in taken):
            continue
        digits = match.group()
        count = _RUN_LAYOUTS.get(len(digits))
        if count is None:
            continue
        parts = [int(digits[:4])] + [int(digits[4 + 2 * i:6 + 2 * i]) for i in range(count - 1)]
        span = _span_of(parts)
        if span is not None:
            spans.append(span)
    if not spans:
        if debug:
            logging.debug("No date found in file name %s", name)
        return None
    first = min(span[0] for span in spans)
    last = max(span[1] for span in spans)
    if debug:
        logging.debug("File name %s covers %s to %s", name, first, last)
    return first, last


# --------------------------------------------------------------------------
# Dataset summary
# --------------------------------------------------------------------------

def _time_range_text(ds):
    decoded = ds.attrs.get("_decoded_time_values")
    values = None
    if decoded is not None and len(decoded):
        values = decoded
    elif "time" in ds.coords and np.issubdtype(ds["time"].dtype, np.datetime64) and ds["time"].size:
        values = ds["time"].values.ravel()
    if values is None:
        return None
    return f"{values[0]} to {values[-1]}"


def summarize_observation_dataset(ds, file_path, debug=False):
    """Log, at debug level, what a loaded observation dataset holds. Reads
    no data values apart from the first and last time."""
    if not debug:
        return
    name = os.path.basename(str(file_path))
    logging.debug("Dataset summary for %s:", name)
    logging.debug("  Dimensions: %s", dict(ds.sizes))
    logging.debug("  Coordinates: %s", list(ds.coords))
    data_vars = list(ds.data_vars)
    shown = ", ".join(str(v) for v in data_vars[:10])
    more = f" ... and {len(data_vars) - 10} more" if len(data_vars) > 10 else ""
    logging.debug("  Data variables (%d): %s%s", len(data_vars), shown, more)
    time_range = _time_range_text(ds)
    if time_range is not None:
        logging.debug("  Time range: %s", time_range)
    if ds.attrs:
        logging.debug("  Attributes: %s", ", ".join(str(k) for k in ds.attrs))


# --------------------------------------------------------------------------
# Longitudes on 0..360
# --------------------------------------------------------------------------

_LONGITUDE_NAMES = ("longitude", "lon")
_LONGITUDE_UNITS = ("degrees_east", "degree_east", "degrees_e", "degree_e")


def _longitude_name(ds, lon_coord):
    if lon_coord is not None and lon_coord in ds.variables:
        return lon_coord
    names = list(ds.variables)
    for wanted in _LONGITUDE_NAMES:
        for name in names:
            if str(name).lower() == wanted:
                return name
    for name in names:
        attrs = ds[name].attrs
        if str(attrs.get("standard_name", "")).lower() == "longitude" or \
                str(attrs.get("units", "")).lower() in _LONGITUDE_UNITS:
            return name
    return None


def _rotation(values):
    """The shift k when sorting the one-dimensional ``values`` (stably) only
    rotates them, position k coming first; None for any other order."""
    if values.ndim != 1 or values.size == 0:
        return None
    order = np.argsort(values, kind="stable")
    shift = int(order[0])
    rotated = np.arange(values.size) + shift
    rotated[rotated >= values.size] -= values.size
    return shift if np.array_equal(order, rotated) else None


def _roll_in_place(data, shift, axis):
    """``data`` rolled by -``shift`` along ``axis`` in its own memory, a block
    of the leading axis at a time: no second array of the whole size."""
    moved = np.moveaxis(data, axis, -1)
    if moved.ndim == 1:
        moved[:] = np.roll(moved, -shift)
        return
    step = max(1, (1 << 22) // max(1, moved[0].size))
    for start in range(0, moved.shape[0], step):
        block = moved[start:start + step]
        block[...] = np.roll(block, -shift, axis=-1)


def _rolled(ds, dim, shift):
    """``ds.sortby(dim)`` for an order that is a rotation by ``shift``: each
    variable along ``dim`` read once and rolled in memory. sortby would leave
    a lazily indexed array whose first read reads the field and then copies
    it through a fancy index. A variable read from a file here is rolled in
    the array just read; one already in memory is rolled into a new array,
    so the input dataset stays as it was."""
    if shift == 0:
        return ds
    rolled = {}
    for name, variable in ds.variables.items():
        if dim not in variable.dims:
            continue
        axis = variable.get_axis_num(dim)
        if getattr(variable, "_in_memory", True):
            data = np.roll(variable.values, -shift, axis=axis)
        else:
            # A shallow copy caches what it reads apart from the input.
            data = variable.copy(deep=False).values
            _roll_in_place(data, shift, axis)
        rolled[name] = variable.copy(deep=False, data=data)
    coords = {name: v for name, v in rolled.items() if name in ds.coords}
    data_vars = {name: v for name, v in rolled.items() if name not in ds.coords}
    return ds.assign_coords(coords).assign(data_vars)


def normalize_longitude_to_0_360(ds, lon_coord=None, debug=False):
    """The dataset with its longitudes on 0..360 (negative ones moved up by
    360), as a new dataset; the input is not changed.

    The longitude is ``lon_coord`` when the dataset has it, else the first
    variable named longitude or lon in any letter case, else one whose
    standard_name or units say longitude. Attributes and encodings of the
    variable and of the dataset stay. A longitude that is a dimension of the
    dataset is sorted afterwards, so gridded fields stay monotonic; when that
    order only rotates the longitudes (a grid that crosses the zero meridian
    or starts at -180), the variables along it are read and rolled in memory.
    Without a longitude, or with none negative, the dataset is returned as it
    is.
    """
    name = _longitude_name(ds, lon_coord)
    if name is None:
        if debug:
            logging.debug("No longitude found to normalise (variables: %s)", list(ds.variables))
        return ds
    variable = ds[name].variable
    if not np.issubdtype(variable.dtype, np.number):
        if debug:
            logging.debug("Longitude '%s' is not numeric (%s), left as it is", name, variable.dtype)
        return ds
    values = np.asarray(variable.values)
    negative = values < 0
    if not negative.any():
        return ds
    shifted = np.where(negative, values + 360, values).astype(values.dtype, copy=False)
    new_variable = variable.copy(deep=False, data=shifted)
    if name in ds.coords:
        result = ds.assign_coords({name: new_variable})
        if name in ds.dims:
            shift = _rotation(shifted)
            result = result.sortby(name) if shift is None else _rolled(result, name, shift)
    else:
        result = ds.copy()
        result[name] = new_variable
    result.attrs = dict(ds.attrs)
    if debug:
        logging.debug("Normalised longitude '%s' to 0..360 (%d values shifted)", name,
                      int(negative.sum()))
    return result


# --------------------------------------------------------------------------
# Variable transformation "op factor" and its unit label
# --------------------------------------------------------------------------

_OPERATIONS = {"*": operator.mul, "+": operator.add, "-": operator.sub, ":": operator.truediv}


def apply_data_transformation(data, operation, factor):
    """``data op factor`` for the operations "*", "+", "-" and ":"
    (division). The result keeps the name, attributes and encoding of
    ``data``."""
    if operation not in _OPERATIONS:
        raise ValueError(f"Unknown transformation operation {operation!r}; "
                         "expected one of '*', '+', '-', ':'")
    factor = float(factor)
    if operation == ":" and factor == 0.0:
        raise ZeroDivisionError("Cannot divide by zero in data transformation")
    result = _OPERATIONS[operation](data, factor)
    attrs = getattr(data, "attrs", None)
    if attrs is not None and hasattr(result, "attrs"):
        result.attrs = dict(attrs)
    encoding = getattr(data, "encoding", None)
    if encoding is not None and hasattr(result, "encoding"):
        result.encoding = dict(encoding)
    return result


# Unit rescalings whose result has a name of its own:
# (unit in lower case, op, factor) -> unit.
_NAMED_RESULTS = {
    ("kg/m3", "*", 1e9): "ug/m3",
    ("kg m-3", "*", 1e9): "ug m-3",
    ("kg/m3", "*", 1e6): "mg/m3",
    ("kg/m3", "*", 1e12): "ng/m3",
    ("g/m3", "*", 1e6): "ug/m3",
    ("ug/m3", "*", 1e-9): "kg/m3",
    ("ug/m3", ":", 1e9): "kg/m3",
    ("kg/m3", ":", 1e-9): "ug/m3",
    ("k", "-", 273.15): "degC",
    ("k", "+", -273.15): "degC",
    ("degc", "+", 273.15): "K",
    ("c", "+", 273.15): "K",
    ("pa", ":", 100.0): "hPa",
    ("pa", "*", 0.01): "hPa",
    ("m", "*", 1000.0): "mm",
}


def get_transformed_unit_label(unit, operation, factor, variable_spec=None):
    """The unit of a variable after ``op factor``.

    A rescaling with a name of its own gives that name (kg/m3 * 1e9 is
    ug/m3); a factor of 1 (or an offset of 0) keeps the unit; an offset keeps
    the unit; any other factor is written after the unit ("ppb*2", "m/3").
    ``variable_spec`` is accepted for the callers' sake and not needed here.
    """
    unit = "unknown" if unit is None else str(unit)
    factor = float(factor)
    named = _NAMED_RESULTS.get((unit.strip().lower(), operation, factor))
    if named is not None:
        return named
    if operation in ("+", "-") or factor == 1.0:
        return unit
    if operation == "*":
        return f"{unit}*{factor:g}"
    if operation == ":":
        return f"{unit}/{factor:g}"
    return unit


# --------------------------------------------------------------------------
# Station layer: identifiers, names, observation times, per-station averages
# (plixa.py.stations binds these names when it loads)
# --------------------------------------------------------------------------

from collections import defaultdict  # noqa: E402  (bound by name by stations)

# White space of identifiers plus the NUL padding of fixed-width NetCDF text.
_ID_PADDING = " \t\r\n\x00"


def _as_text(value):
    if isinstance(value, (bytes, bytearray, np.bytes_)):
        return bytes(value).decode("utf-8", errors="replace")
    return value if isinstance(value, str) else None


def normalize_site_id(raw):
    """A station identifier as text, so that the identifiers of station lists
    and of every observation file compare equal.

    Bytes (NetCDF character arrays) are decoded as UTF-8; a whole-number
    float (an identifier column that pandas read as numbers, 1234.0) gives
    its integer digits ("1234"); anything else its text form. Surrounding
    blanks and NUL padding are stripped. Other floats keep Python's form
    ("12.5", "nan").
    """
    text = _as_text(raw)
    if text is None:
        if isinstance(raw, (float, np.floating)) and np.isfinite(raw) and float(raw).is_integer():
            text = str(int(raw))
        elif isinstance(raw, np.generic):
            text = str(raw.item())
        else:
            text = str(raw)
    return text.strip(_ID_PADDING)


def safe_decode(raw):
    """A station name or other label as text: bytes decoded as UTF-8 (bytes
    that are not UTF-8 replaced, never an error), NUL padding and
    surrounding blanks stripped; None stays None (no name); anything else
    gives its text form."""
    if raw is None:
        return None
    text = _as_text(raw)
    if text is None:
        text = str(raw.item()) if isinstance(raw, np.generic) else str(raw)
    return text.strip(_ID_PADDING)


def get_time_units(ds, time_var):
    """The units of a dataset's time variable.

    "already_decoded" when the variable holds date-times (xarray decoded it
    on opening); else the variable's ``units`` attribute (or, when xarray
    moved it there, its encoding's); else the dataset's ``time_units``
    attribute; else the empty text.
    """
    variable = ds[time_var]
    if np.issubdtype(variable.dtype, np.datetime64):
        return "already_decoded"
    units = variable.attrs.get("units") or variable.encoding.get("units")
    if units:
        return str(units)
    units = ds.attrs.get("time_units")
    return str(units) if units else ""


_STANDARD_CALENDARS = ("standard", "gregorian", "proleptic_gregorian")


def decode_obs_time(raw_values, units, calendar="standard"):
    """Time values counted in CF units "<unit> since <reference>" as date-times
    without time zone: a ``numpy.datetime64[ns]`` array, one instant per
    value, in the order of the values (any shape is flattened). Missing
    values (NaN) give NaT. The standard calendars decode in one vectorised
    pass (xarray's CF decoding); other calendars go through netCDF4's
    calendar conversion. Units without "since" raise a ValueError.
    """
    values = np.asarray(raw_values).ravel()
    units = str(units)
    if " since " not in units:
        raise ValueError(f"Time units '{units}' do not have the form '<unit> since <date>'")
    if str(calendar).lower() in _STANDARD_CALENDARS:
        from xarray.coding.times import decode_cf_datetime

        with np.errstate(invalid="ignore"):  # NaN values become NaT
            decoded = decode_cf_datetime(values, units, calendar="proleptic_gregorian",
                                         use_cftime=False)
        return np.asarray(decoded, dtype="datetime64[ns]")
    import netCDF4

    numbers = values.astype("float64")
    result = np.full(numbers.shape, np.datetime64("NaT"), dtype="datetime64[ns]")
    present = ~np.isnan(numbers)
    if present.any():
        dates = netCDF4.num2date(numbers[present], units, calendar=calendar,
                                 only_use_cftime_datetimes=False)
        result[present] = [np.datetime64(date.isoformat(), "us") for date in np.ravel(dates)]
    return result


# The periods of the station averages; the same labels as the resampling of
# plixa.py.averaging: days by their start, weeks (Monday to Sunday) by their
# Sunday, months by their last day, years by 31 December, each at midnight.
_AVERAGE_PERIODS = ("daily", "weekly", "monthly", "annual")
_ONE_DAY = np.timedelta64(1, "D")


def _period_numbers(days, averaging):
    """Per day number (days since 1970-01-01): the number of its period."""
    if averaging == "daily":
        return days
    if averaging == "weekly":
        # 1970-01-01 was a Thursday; weeks start on Monday.
        return (days + 3) // 7
    months = days.astype("datetime64[D]").astype("datetime64[M]").astype("int64")
    return months if averaging == "monthly" else months // 12


def _period_labels(numbers, averaging):
    """The label (midnight of the labelling day) of each period number."""
    if averaging == "daily":
        days = numbers.astype("datetime64[D]")
    elif averaging == "weekly":
        days = (numbers * 7 + 3).astype("datetime64[D]")  # that week's Sunday
    elif averaging == "monthly":
        days = (numbers + 1).astype("datetime64[M]").astype("datetime64[D]") - _ONE_DAY
    else:
        days = (numbers + 1).astype("datetime64[Y]").astype("datetime64[D]") - _ONE_DAY
    return days.astype("datetime64[ns]")


def compute_time_average(data, averaging="daily", data_type=None, debug=False):
    """The average of one station's series per period.

    ``data`` is a mapping with "time" (date-times, or anything pandas reads
    as such) and "value" (numbers, NaN where missing) of equal length.
    ``averaging`` is "daily", "weekly", "monthly" or "annual": the result is
    a list with one mapping per period from the one holding the earliest
    time to the one holding the latest, each with "time" (the period label,
    a ``pandas.Timestamp``), "value" (the mean of the values present, NaN
    when none is) and "n_valid" (their count). Periods, labels and means are
    those of ``plixa.py.averaging.apply_time_averaging``; steps without a
    time are left out. Any other name gives None. ``data_type`` is accepted
    for the callers' sake.
    """
    import pandas as pd

    if averaging not in _AVERAGE_PERIODS:
        if debug:
            logging.debug("compute_time_average: no periods for '%s'", averaging)
        return None
    times = pd.to_datetime(pd.Index(list(data["time"]) if not hasattr(data["time"], "dtype")
                                    else data["time"])).tz_localize(None).values
    values = np.asarray(data["value"], dtype="float64").ravel()
    if len(times) != len(values):
        raise ValueError(f"time and value differ in length ({len(times)} and {len(values)})")
    stamped = ~np.isnat(times)
    times, values = times[stamped], values[stamped]
    if not len(times):
        return []
    days = times.astype("datetime64[D]").astype("int64")
    numbers = _period_numbers(days, averaging)
    first = numbers.min()
    slots = numbers - first
    count = int(slots.max()) + 1
    present = ~np.isnan(values)
    n_valid = np.bincount(slots[present], minlength=count)
    sums = np.bincount(slots[present], weights=values[present], minlength=count)
    with np.errstate(invalid="ignore", divide="ignore"):
        means = np.where(n_valid > 0, sums / np.maximum(n_valid, 1), np.nan)
    labels = _period_labels(np.arange(first, first + count), averaging)
    if debug:
        logging.debug("compute_time_average: %d %s periods from %d values (%s)", count,
                      averaging, len(values), data_type)
    return [{"time": pd.Timestamp(label), "value": float(mean), "n_valid": int(valid)}
            for label, mean, valid in zip(labels, means, n_valid)]


# --------------------------------------------------------------------------
# Model loading: date ranges in model file names, dataset summaries and
# their export, station-based model files (plixa.py.model_reader binds these
# names when it loads). Every function here may run in several of the
# loader's worker threads at once.
# --------------------------------------------------------------------------

import contextlib  # noqa: E402
import json  # noqa: E402
import tempfile  # noqa: E402
import threading  # noqa: E402

# Date ranges of model file names, tried in this order: whole hours, days,
# months ("i3bw_2018010100-2018013118_O3.grb", "i3bw_20180101-20181231_O3.nc",
# "i3bw_201801-201812_O3.nc"), else one day ("i3bw_20181231_00.nc").
_RANGE_FORMS = (
    (re.compile(r"(?<!\d)(\d{10})-(\d{10})(?!\d)"), "hour"),
    (re.compile(r"(?<!\d)(\d{8})-(\d{8})(?!\d)"), "day"),
    (re.compile(r"(?<!\d)(\d{6})-(\d{6})(?!\d)"), "month"),
)
_SINGLE_DAY = re.compile(r"(?<!\d)(\d{8})(?!\d)")


def _instant(digits, last_of_month=False):
    """The datetime of YYYYMM[DD[HH]] digits, or None when they name no
    date (or a year outside _FIRST_YEAR.._LAST_YEAR). A month alone is its
    first day, or with ``last_of_month`` its last day, at midnight."""
    year, month = int(digits[:4]), int(digits[4:6])
    if not _FIRST_YEAR <= year <= _LAST_YEAR or not 1 <= month <= 12:
        return None
    if len(digits) == 6:
        if not last_of_month:
            return datetime(year, month, 1)
        return datetime(year + month // 12, month % 12 + 1, 1) - timedelta(days=1)
    try:
        return datetime(year, month, int(digits[6:8]), int(digits[8:10] or 0))
    except ValueError:
        return None


def extract_date_range_from_filename(filename, debug=False):
    """The date range a model file name gives, as ``(start, end)``.

    "YYYYMMDD-YYYYMMDD" gives both days at midnight (a file of January 2018
    is "..._20180101-20180131_..."; the loader reads an end at midnight as
    the whole day). "YYYYMMDDHH-YYYYMMDDHH" gives both hours;
    "YYYYMM-YYYYMM" the first day of the first month to the last day of the
    last month, at midnight. A name with no range but one date "YYYYMMDD"
    gives that day as start and end. The first form found decides; dates
    that do not exist, years outside 1800..2200 and a range ending before it
    starts count as no range. No range: ``(None, None)``.
    """
    name = os.path.basename(str(filename))
    found = None
    for pattern, unit in _RANGE_FORMS:
        match = pattern.search(name)
        if match:
            start = _instant(match.group(1))
            end = _instant(match.group(2), last_of_month=unit == "month")
            found = (start, end) if start and end and start <= end else (None, None)
            break
    if found is None:
        match = _SINGLE_DAY.search(name)
        day = _instant(match.group(1)) if match else None
        found = (day, day)
    if debug:
        if found[0] is None:
            logging.debug("No date range in file name %s", name)
        else:
            logging.debug("File name %s covers %s to %s", name, found[0], found[1])
    return found


def file_overlaps_date_range(start, end, period_start, period_end):
    """Whether the range start..end and the period overlap, both inclusive
    (a file ending on the period's first instant overlaps). A missing bound
    overlaps nothing."""
    if start is None or end is None or period_start is None or period_end is None:
        return False
    return start <= period_end and end >= period_start


def _index_range(index):
    """(first, last) of a coordinate's index without NaN/NaT, as JSON-ready
    values; None when it holds none or is not ordered data."""
    try:
        present = index[~index.isna()] if hasattr(index, "isna") else index
        if len(present) == 0:
            return None
        low, high = present.min(), present.max()
    except (TypeError, ValueError):
        return None
    return [_plain(low), _plain(high)]


def _plain(value):
    """A numpy number as a Python one, a date as its text."""
    if isinstance(value, np.datetime64):
        import pandas as pd

        return str(pd.Timestamp(value)) if not np.isnat(value) else None
    if isinstance(value, np.generic):
        value = value.item()
    if hasattr(value, "isoformat"):
        return str(value)
    return value


def _json_value(value):
    """The JSON form of what json.dump does not know (numpy values, dates,
    arrays in attributes)."""
    plain = _plain(value)
    return plain if plain is None or isinstance(plain, (bool, int, float, str)) else str(plain)


def _time_range(ds):
    """The first and last time of the dataset's time index; numbers counted
    in "<unit> since <date>" (a file opened without time decoding) are
    decoded from the index alone (cftime, netCDF4's own decoder)."""
    if "time" not in ds.indexes:
        return None
    span = _index_range(ds.indexes["time"])
    if span is None:
        return None
    result = {"start": span[0], "end": span[1], "steps": int(ds.sizes["time"])}
    variable = ds.variables["time"]
    units = variable.attrs.get("units") or variable.encoding.get("units")
    if units and " since " in str(units) and all(isinstance(v, (int, float)) for v in span):
        import cftime

        calendar = str(variable.attrs.get("calendar", "standard"))
        try:
            dates = cftime.num2date(span, str(units), calendar, only_use_cftime_datetimes=False)
            result["start"], result["end"] = (str(date) for date in dates)
        except (ValueError, TypeError, OverflowError):
            result["units"] = str(units)
    return result


def summarize_model_data_dataset(ds, data_type, file_path, debug=False):
    """A summary of a model file as opened: a ``dict`` with "file" (base
    name), "path", "data_type", "dimensions" (name -> size), "coordinates"
    (name -> dims, size, units and, for index coordinates, the first and
    last value as "range"), "variables" (data variable -> dims, shape,
    dtype, units, long_name), "time_range" ("start", "end", "steps"; None
    without a time index) and "attributes" (the global attributes as text).

    Only what xarray holds in memory after opening is read (the indexes and
    attributes), never a data value, so it costs the same for any file size.
    The values are plain JSON types (see export_metadata). With ``debug``
    one line names the file and its dimensions.
    """
    coordinates = {}
    for name in ds.coords:
        coord = ds.variables[name]
        entry = {"dims": [str(d) for d in coord.dims], "size": int(coord.size),
                 "units": _plain(coord.attrs.get("units"))}
        if name in ds.indexes:
            entry["range"] = _index_range(ds.indexes[name])
        coordinates[str(name)] = entry
    variables = {}
    for name in ds.data_vars:
        variable = ds.variables[name]
        variables[str(name)] = {
            "dims": [str(d) for d in variable.dims],
            "shape": [int(n) for n in variable.shape],
            "dtype": str(variable.dtype),
            "units": _plain(variable.attrs.get("units")),
            "long_name": _plain(variable.attrs.get("long_name")),
        }
    summary = {
        "file": os.path.basename(str(file_path)),
        "path": str(file_path),
        "data_type": None if data_type is None else str(data_type),
        "dimensions": {str(name): int(size) for name, size in ds.sizes.items()},
        "coordinates": coordinates,
        "variables": variables,
        "time_range": _time_range(ds),
        "attributes": {str(k): _plain(v) if isinstance(v, (str, int, float, np.generic))
                       else str(v) for k, v in ds.attrs.items() if k != "metadata"},
    }
    if debug:
        logging.debug("Summary of %s: dimensions %s, variables %s", summary["file"],
                      summary["dimensions"], list(variables))
    return summary


def print_metadata(ds, label=None, debug=False):
    """Log, at debug level and only with ``debug``, what a loaded model
    dataset holds: its label (the file), dimensions, coordinates, data
    variables with their units, the time range and the file summary's
    name. Reads no data values."""
    if not debug:
        return
    logging.debug("Model dataset %s:", label if label is not None else "(unnamed)")
    logging.debug("  Dimensions: %s", dict(ds.sizes))
    logging.debug("  Coordinates: %s", list(ds.coords))
    for name, variable in ds.data_vars.items():
        logging.debug("  Variable %s %s [%s]", name, tuple(variable.dims),
                      variable.attrs.get("units", "no units"))
    time_range = _time_range(ds)
    if time_range is not None:
        logging.debug("  Time range: %s to %s (%d steps)", time_range["start"],
                      time_range["end"], time_range["steps"])
    metadata = ds.attrs.get("metadata")
    if isinstance(metadata, dict) and metadata.get("file"):
        logging.debug("  From file: %s", metadata["file"])


def export_metadata(ds, file, meta_dir, debug=False):
    """Write the metadata of one model file as JSON to
    ``<meta_dir>/<file>.json`` and return that path.

    The content is the dataset's "metadata" attribute (the summary the
    loader attached; a new summary when it has none) with "loaded": the
    dimensions and data variables of the dataset as handed back. ``file``
    is reduced to its base name, so the file always lands in ``meta_dir``,
    which is created when missing. The JSON goes to a temporary file in
    ``meta_dir`` that replaces the target only when complete: a reader never
    sees a partial file, and exports from several threads do not mix.
    """
    name = os.path.basename(str(file))
    metadata = ds.attrs.get("metadata")
    if not isinstance(metadata, dict):
        metadata = summarize_model_data_dataset(ds, None, file)
    content = dict(metadata)
    content["loaded"] = {"dimensions": {str(k): int(v) for k, v in ds.sizes.items()},
                         "variables": [str(v) for v in ds.data_vars]}
    os.makedirs(meta_dir, exist_ok=True)
    target = os.path.join(meta_dir, name + ".json")
    descriptor, temporary = tempfile.mkstemp(prefix="." + name + ".", suffix=".tmp", dir=meta_dir)
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as stream:
            json.dump(content, stream, indent=2, default=_json_value)
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
    if debug:
        logging.debug("Metadata of %s written to %s", name, target)
    return target


def _netcdf_lock():
    """The process-wide lock around NetCDF opens and reads that the
    extension modules share (a threading.RLock kept on plixa.py)."""
    import plixa.py as package

    return package.__dict__.setdefault("_netcdf_lock", threading.RLock())


def _station_coordinates(ds, path):
    for lat, lon in (("lat", "lon"), ("latitude", "longitude")):
        if lat in ds.variables and lon in ds.variables:
            return lat, lon
    raise ValueError(f"No station coordinates (lat/lon or latitude/longitude) in {path}")


def _stations_of_file(path, variable, region_bounds, start_date, end_date):
    """The stations and times of one file that the region and the period
    keep, loaded into memory (the file is closed); None when none is."""
    import xarray as xr

    from plixa.py.model_reader import _kernels

    with _netcdf_lock(), xr.open_dataset(path) as ds:
        if variable not in ds.data_vars:
            raise KeyError(f"Variable '{variable}' not found in {path}; "
                           f"data variables: {list(ds.data_vars)}")
        dims = ds[variable].dims
        if "station" not in dims or "time" not in dims:
            raise ValueError(f"Variable '{variable}' of {path} is not along 'station' and "
                             f"'time' (dimensions {dims})")
        lat, lon = _station_coordinates(ds, path)
        if ds[lat].dims != ("station",) or ds[lon].dims != ("station",):
            raise ValueError(f"Station coordinates '{lat}'/'{lon}' of {path} are not along "
                             "'station'")
        stations = np.arange(ds.sizes["station"])
        if region_bounds is not None and len(region_bounds):
            inside = _kernels.stations_in_region(ds[lat].values.astype("float64"),
                                                 ds[lon].values.astype("float64"), region_bounds)
            stations = np.flatnonzero(inside)
        times = np.arange(ds.sizes["time"])
        if start_date is not None and end_date is not None:
            values = ds["time"].values
            if not np.issubdtype(values.dtype, np.datetime64):
                raise ValueError(f"The times of {path} are not date-times ({values.dtype})")
            times = np.flatnonzero(_kernels.period_mask(values, start_date, end_date))
        if len(stations) == 0 or len(times) == 0:
            return None
        # The variable and what describes the stations (names, identifiers,
        # elevation: variables along "station" alone).
        keep = [variable] + [name for name in ds.data_vars
                             if name != variable and ds[name].dims == ("station",)]
        selected = ds[keep].set_coords([lat, lon]).isel(station=stations, time=times)
        return selected.load()


def load_model_sites_to_dataframe(files, variable, region_bounds=None, start_date=None,
                                  end_date=None, debug=False):
    """The stations of station-based model NetCDF files as one
    ``xarray.Dataset`` (the name is kept for its callers), or None when the
    region and the period leave nothing.

    Each file holds ``variable`` along "station" and "time", with "lat" and
    "lon" (or "latitude" and "longitude") along "station". The stations kept
    are those inside ``region_bounds`` (lat_min, lat_max, lon_min, lon_max;
    the loaders' region rule: longitudes on 0..360, a minimum above the
    maximum crosses the zero meridian; None keeps all), the times those of
    start_date..end_date (an end at midnight keeps its whole day; both None
    keep all). Variables along "station" alone (names, identifiers) come
    along. The result is read into memory and the files are closed; several
    files are joined along "time". A missing variable or station layout
    raises.
    """
    parts = []
    for path in files:
        part = _stations_of_file(path, variable, region_bounds, start_date, end_date)
        if part is not None:
            parts.append(part)
    if not parts:
        if debug:
            logging.debug("No stations of %s inside the region and period in %s", variable,
                          [os.path.basename(str(p)) for p in files])
        return None
    if len(parts) == 1:
        return parts[0]
    import xarray as xr

    return xr.concat(parts, dim="time", data_vars="minimal", coords="minimal",
                     compat="override", join="outer")


def load_model_nc_files(files, variable=None, debug=False):
    """NetCDF model files opened and joined along "time", in the order
    given, read into memory (the files are closed); only ``variable`` among
    the data variables when it is given. None for an empty list. Bound by
    plixa.py.model_reader, which loads file by file and does not call it."""
    import xarray as xr

    parts = []
    for path in files:
        with _netcdf_lock(), xr.open_dataset(path) as ds:
            parts.append((ds[[variable]] if variable is not None else ds).load())
        if debug:
            logging.debug("Read %s", path)
    if not parts:
        return None
    return parts[0] if len(parts) == 1 else xr.concat(parts, dim="time", data_vars="minimal",
                                                      coords="minimal", compat="override")


# --------------------------------------------------------------------------
# Maps: longitude selection of sections, station labels
# --------------------------------------------------------------------------

def create_longitude_mask(lon, lon_min, lon_max, debug=False, exp_name=None):
    """One bool per longitude: True inside [lon_min, lon_max].

    Longitudes and bounds are compared on 0..360 (negative values move up by
    360); a minimum above the maximum is a range across the zero meridian
    (350..40 holds 355 and 10), and a span of 360 degrees, or equal bounds
    once shifted (-180..180), holds every longitude.
    """
    values = np.asarray(lon, dtype=float)
    low = float(lon_min)
    high = float(lon_max)
    full_circle = abs(high - low) >= 360.0
    on_circle = np.where(values < 0.0, values + 360.0, values)
    low = low + 360.0 if low < 0.0 else low
    high = high + 360.0 if high < 0.0 else high
    if full_circle or low == high:
        mask = ~np.isnan(values)
    elif low > high:
        mask = (on_circle >= low) | (on_circle <= high)
    else:
        mask = (on_circle >= low) & (on_circle <= high)
    if debug:
        prefix = f"[{exp_name}] " if exp_name else ""
        logging.debug("%screate_longitude_mask: %d of %d longitudes within [%s, %s]", prefix,
                      int(mask.sum()), values.size, lon_min, lon_max)
    return mask


def _map_positions(station_df):
    """Station positions as points of a plane in which distances on the
    globe are roughly kept: longitude scaled by the cosine of latitude, both
    in degrees (longitudes on 0..360 and -180..180 alike)."""
    lat = np.asarray(station_df["lat"], dtype=float)
    lon = np.asarray(station_df["lon"], dtype=float) % 360.0
    # Longitudes are unwrapped around the stations' mean direction, so that
    # stations either side of the zero meridian lie close together.
    angle = np.deg2rad(lon)
    centre = np.rad2deg(np.arctan2(np.nanmean(np.sin(angle)), np.nanmean(np.cos(angle))))
    lon = (lon - centre + 180.0) % 360.0 - 180.0
    points = np.column_stack([lon * np.cos(np.deg2rad(lat)), lat])
    return np.nan_to_num(points, nan=0.0)


def select_label_stations_by_density(station_df, density=0.4, min_labels=1, max_labels=100):
    """The rows of ``station_df`` to label on a station map (used by the
    station location map of ``plixa.py.map_charts``).

    About ``density`` of the stations (``round(len * density)``), at least
    ``min_labels`` and at most ``max_labels``, never more than there are,
    chosen spread over the map: the first row, then again and again the
    station farthest from every one chosen so far (distances from ``lat`` and
    ``lon``). Deterministic; ties go to the earlier row. Returns those rows
    of ``station_df`` in table order, row labels unchanged.
    """
    count = len(station_df)
    if count == 0:
        return station_df.iloc[0:0]
    wanted = int(round(count * float(density)))
    wanted = max(int(min_labels), min(int(max_labels), wanted))
    wanted = min(wanted, count)
    if wanted <= 0:
        return station_df.iloc[0:0]
    points = _map_positions(station_df)
    chosen = [0]
    nearest = np.hypot(*(points - points[0]).T)
    for _ in range(wanted - 1):
        candidate = int(np.argmax(nearest))
        chosen.append(candidate)
        nearest = np.minimum(nearest, np.hypot(*(points - points[candidate]).T))
    return station_df.iloc[sorted(chosen)]


# --------------------------------------------------------------------------
# Plot dispatch: the variable of a model dataset
# (plixa.py.processing binds check_variable_exists when it loads)
# --------------------------------------------------------------------------

def check_variable_exists(*, ds, mapped_name, var_requested, debug=False):
    """Whether the dataset ``ds`` holds ``mapped_name``, the model's name of
    the variable asked for as ``var_requested``.

    A missing variable is logged as a warning naming both and the variables
    the dataset holds; with ``debug`` a present one is logged at debug level.
    """
    present = mapped_name in ds
    if not present:
        held = list(getattr(ds, "data_vars", ds))
        logging.warning("Variable %r (requested as %r) not found in the dataset; it holds %s",
                        mapped_name, var_requested, held)
    elif debug:
        logging.debug("Variable %r (requested as %r) found in the dataset", mapped_name,
                      var_requested)
    return present


# --------------------------------------------------------------------------
# Time-series plots: line styles, time axes, time indexes, value keys
# (plixa.py.series_charts binds these names when it loads)
# --------------------------------------------------------------------------

# Colours of the model series: matplotlib's "tab10" without its gray, which
# the station bands use. Black belongs to the observations.
_MODEL_COLOURS = ("#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
                  "#e377c2", "#bcbd22", "#17becf")
# Model key -> its colour, given in order of first request, so that every
# figure of a run draws an experiment in the same colour.
_colour_of_key = {}


def get_line_style(key):
    """Line properties of a time-series curve: a new dict on every call,
    without ``label`` or ``zorder`` (callers add their own and may change
    ``linewidth``). "obs" is a black solid line; any other key (a model key
    such as "O3_expA") gets a colour of its own, the same for the key in
    every figure of the process."""
    if key == "obs":
        return {"color": "black", "linestyle": "-", "linewidth": 2.0}
    colour = _colour_of_key.get(key)
    if colour is None:
        colour = _MODEL_COLOURS[len(_colour_of_key) % len(_MODEL_COLOURS)]
        _colour_of_key[key] = colour
    return {"color": colour, "linestyle": "-", "linewidth": 1.2}


def _period_bounds(period):
    """(first day, last day) of a (start, end) pair of dates or date texts,
    as Timestamps at midnight; None when the pair is absent or unreadable."""
    import pandas as pd

    if period is None:
        return None
    try:
        start, end = (pd.Timestamp(value) for value in period)
    except (TypeError, ValueError):
        return None
    if start is pd.NaT or end is pd.NaT:
        return None
    if start.tzinfo is not None:
        start = start.tz_convert(None)
    if end.tzinfo is not None:
        end = end.tz_convert(None)
    start, end = start.normalize(), end.normalize()
    return (start, end) if start <= end else (end, start)


def _period_formatter(locator, first, last):
    """A concise date formatter whose offset text (the year, month or day
    shown once beside the axis) is that of the period first..last, not that
    of the last tick, which may lie past the period's end."""
    import matplotlib.dates as mdates

    class PeriodDateFormatter(mdates.ConciseDateFormatter):
        def format_ticks(self, values):
            labels = super().format_ticks(values)
            if self.offset_string and len(values):
                shown = mdates.num2date(values[-1]).replace(tzinfo=None)
                for fmt in self.offset_formats:
                    if fmt and shown.strftime(fmt) == self.offset_string:
                        start, end = first.strftime(fmt), last.strftime(fmt)
                        self.offset_string = start if start == end else f"{start} \u2013 {end}"
                        break
            return labels

    return PeriodDateFormatter(locator)


def apply_time_axis_format(ax, time_values, force_full_year=None, period=None):
    """Date ticks on the x axis of ``ax``: an automatic date locator with the
    concise date formatter.

    With ``period`` (the task's first and last day, dates or date texts) the
    axis spans that period, and the time values where they reach beyond it,
    with a small margin that stays within the first and the last day (so
    that no tick of the day before or after shows), and the offset text
    names the period. With ``force_full_year`` set, the axis spans the whole
    calendar years of the time values, or of the period (1 January of the
    first year to 1 January after the last). Empty or all-missing time
    values without a period leave the limits as they are."""
    import matplotlib.dates as mdates
    import pandas as pd

    locator = mdates.AutoDateLocator()
    ax.xaxis.set_major_locator(locator)
    bounds = _period_bounds(period)
    times = normalize_time_index(time_values)
    times = times[~times.isna()]
    if bounds is None:
        ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
        if not force_full_year or len(times) == 0:
            return
        ax.set_xlim(pd.Timestamp(year=times.min().year, month=1, day=1),
                    pd.Timestamp(year=times.max().year + 1, month=1, day=1))
        return
    first, last = bounds
    low, high = first, last
    if len(times):
        low, high = min(low, times.min()), max(high, times.max())
    ax.xaxis.set_major_formatter(_period_formatter(locator, low, high))
    if force_full_year:
        ax.set_xlim(pd.Timestamp(year=low.year, month=1, day=1),
                    pd.Timestamp(year=high.year + 1, month=1, day=1))
        return
    # A margin keeps the first and last points off the frame; the end of
    # the last day bounds it, so that no tick of the next day shows.
    margin = min((high - low) * 0.02, pd.Timedelta(hours=12)) or pd.Timedelta(hours=12)
    end_of_day = high.normalize() + pd.Timedelta(days=1) - pd.Timedelta(seconds=1)
    ax.set_xlim(low - margin, min(high + margin, end_of_day))


def normalize_time_index(time_values):
    """A site's time values as a tz-naive DatetimeIndex of the same length
    and order (missing times NaT), so that equal instants of different sites
    compare equal: aware times are converted to UTC first. The figure
    routines of series_charts apply this same rule in C++."""
    import pandas as pd

    values = list(time_values) if not hasattr(time_values, "dtype") else time_values
    try:
        index = pd.DatetimeIndex(pd.to_datetime(values))
    except ValueError:
        # Aware times of several zones: read them all in UTC.
        index = pd.DatetimeIndex(pd.to_datetime(values, utc=True))
    if index.tz is not None:
        index = index.tz_convert(None)
    return index


def extract_keys(data, variable):
    """The observation key and the model keys of a per-site series map, as
    the pair (``variable + "_obs"`` when some site holds it, else None; the
    other keys that begin with ``variable + "_"``, sorted)."""
    obs_key = f"{variable}_obs"
    found = set()
    for entry in data.values():
        found.update(k for k in entry if isinstance(k, str) and k.startswith(f"{variable}_"))
    return (obs_key if obs_key in found else None), sorted(found - {obs_key})


# Units whose values are logarithms already (a logarithmic axis would take
# the logarithm twice).
_LOG_UNITS = {"db", "dbz", "ph", "dex"}


def is_log_unit(unit):
    """Whether ``unit`` names a logarithmic quantity: "log..." or "ln(...)"
    forms such as "log10(ppb)", and dB, dBZ, pH, dex; False for None or an
    empty unit."""
    if not isinstance(unit, str):
        return False
    text = unit.strip().lower()
    return text.startswith("log") or text.startswith("ln(") or text in _LOG_UNITS
