"""Stored times in CF "<unit> since <reference>" units, decoded in C++ from
the numeric buffer, against the dates netCDF4.num2date gives for the same
values: tables of the forms decoded directly, of the forms left to netCDF4,
and random units, calendars and values."""

import netCDF4
import numpy as np
import pandas as pd
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from plixa.py.obs_reader import _kernels

# netCDF4 warns of dates before the year 1, which random cases reach.
pytestmark = pytest.mark.filterwarnings("ignore::cftime.CFWarning")

NAT = np.datetime64("NaT", "ns")


def netcdf4_stamps(values, units, calendar, whole_seconds=True):
    """The plain way: netCDF4's dates of the present values, each made a
    time stamp from its fields (the fraction of a second dropped, or kept to
    the microsecond); NaN and masked values NaT."""
    values = np.ravel(values)
    missing = np.ma.getmaskarray(values)
    data = np.ma.getdata(values)
    if data.dtype.kind == "f":
        missing = missing | np.isnan(data)
    dates = netCDF4.num2date(data[~missing], units, calendar, only_use_cftime_datetimes=False)
    stamps = np.full(len(data), NAT)
    stamps[~missing] = [
        pd.Timestamp(d.year, d.month, d.day, d.hour, d.minute, d.second,
                     0 if whole_seconds else d.microsecond).to_datetime64()
        for d in np.ravel(dates)]
    return stamps


def outcome(decode):
    """The stamps a decoding gives, or the type and text of its error."""
    try:
        return np.asarray(decode(), dtype="datetime64[ns]").tolist()
    except Exception as error:  # noqa: BLE001 - the error itself is compared
        return type(error), str(error)


def assert_as_netcdf4(values, units, calendar):
    expected = outcome(lambda: netcdf4_stamps(values, units, calendar))
    assert outcome(lambda: _kernels.decode_since_times(values, units, calendar)) == expected


# --------------------------------------------------------- decoded directly

DAY = 86_400

DIRECT = {
    "hours, standard": ([0, 1.5, -24, 1e5], "hours since 1990-01-01 00:00:00", "standard"),
    "unit words in any case": ([1, 2], "HRS since 2000-1-1", "Gregorian"),
    "microseconds": ([1, -1, 1.5e12], "microseconds since 2000-01-01", "standard"),
    "microsec, fractions": ([0.4, 0.5, 1.5, 2.5], "microsec since 2000-01-01", "standard"),
    "msecs": ([999.9995, -0.6, 1e11], "msecs since 1970-01-01", "proleptic_gregorian"),
    "ms": ([1, 86_400_000], "ms since 1970-01-01", "standard"),
    "s": ([59.9999995, -0.5, 1e9], "s since 1970-01-01T00:00:00Z", "standard"),
    "secs, fraction in the reference": ([0, 0.25], "secs since 2000-01-01 00:00:00.5",
                                        "standard"),
    "min": ([1, 90, -1], "min since 2000-01-01 12:30", "standard"),
    "h with a UTC offset": ([0, 1], "h since 2000-01-01 00:00:00 +01:30", "standard"),
    "offset without a colon": ([0], "hours since 2000-01-01 00:00:00-0600", "standard"),
    "offset of whole hours": ([0], "hours since 2000-01-01 06:00+02", "standard"),
    "closing UTC": ([0, 1], "hours since 2000-01-01 00:00:00 UTC", "standard"),
    "d": ([0.5, 365.25], "d since 1900-01-01", "standard"),
    "days, tiny fractions": ([1.75 / DAY, 1 - 0.6e-6 / DAY, -0.6e-6 / DAY],
                             "days since 2020-02-28", "standard"),
    "centuries after the reference": ([699_999.08, 700_000.345, 737_000.1],
                                      "days since 0001-01-01", "proleptic_gregorian"),
    "year 0 of proleptic_gregorian": ([730_000.5], "days since 0000-01-01",
                                      "proleptic_gregorian"),
    "the reform day itself": ([150_000], "days since 1582-10-15", "standard"),
    "first and last whole seconds of the range": ([-9_223_372_036, 9_223_372_036.5],
                                                  "seconds since 1970-01-01", "standard"),
    "noleap": ([0, 59, 365 * 30 + 59.5], "days since 1970-01-01", "noleap"),
    "365_day": ([58.99], "days since 2020-01-01", "365_day"),
    "all_leap": ([31, 366], "days since 2001-01-01 06:00", "all_leap"),
    "366_day, 29 February of a leap year": ([59], "days since 2000-01-01", "366_DAY"),
    "360_day": ([0, 29.5, 60, -1], "days since 2000-01-01", "360_day"),
    "noleap from year 0": ([2000 * 365], "days since 0000-01-01", "noleap"),
    "missing values": ([0, np.nan, 2], "hours since 2000-01-01", "standard"),
    "missing values, noleap": ([np.nan, 59], "days since 2001-01-01", "noleap"),
}


@pytest.mark.parametrize("values, units, calendar", DIRECT.values(), ids=DIRECT.keys())
@pytest.mark.parametrize("whole_seconds", [True, False])
def test_forms_decoded_directly_give_netcdf4s_instants(values, units, calendar, whole_seconds):
    values = np.asarray(values, dtype=float)
    decoded = _kernels.decode_since_directly(values, units, calendar, whole_seconds=whole_seconds)
    assert decoded is not None
    assert decoded.tolist() == netcdf4_stamps(values, units, calendar, whole_seconds).tolist()


@pytest.mark.parametrize("dtype", ["int8", "int16", "int32", "int64", "uint8", "uint16",
                                   "uint32", "float16", "float32", "float64"])
def test_every_numeric_type_is_read_from_its_buffer(dtype):
    values = np.array([[0, 3], [7, 12]], dtype=dtype)  # any shape, flattened
    decoded = _kernels.decode_since_directly(values, "hours since 2000-01-01", "standard")
    assert decoded is not None
    assert decoded.tolist() == netcdf4_stamps(values, "hours since 2000-01-01",
                                              "standard").tolist()
    assert _kernels.decode_since_times(values, "hours since 2000-01-01", "standard").equals(
        pd.DatetimeIndex(decoded))


def test_masked_values_are_missing():
    values = np.ma.masked_array([0.0, 1.0, 2.0], mask=[False, True, False])
    expected = netcdf4_stamps(values, "hours since 2000-01-01", "standard")
    assert _kernels.decode_since_directly(values, "hours since 2000-01-01",
                                          "standard").tolist() == expected.tolist()
    # Masked integers go through netCDF4, which reads their mask.
    integers = np.ma.masked_array([0, 1, 2], mask=[False, True, False])
    assert _kernels.decode_since_directly(integers, "hours since 2000-01-01", "standard") is None
    assert _kernels.decode_since_times(integers, "hours since 2000-01-01",
                                       "standard").values.tolist() == expected.tolist()


# ------------------------------------------------------- left to netCDF4

FALLBACK = {
    "julian": ([0, 1.5, 365], "days since 2000-01-01", "julian"),
    "julian with a missing value": ([0, np.nan], "days since 2000-01-01", "julian"),
    "standard before the reform": ([0, 150_000.5], "days since 1582-10-01", "standard"),
    "standard in the reform's gap": ([0], "days since 1582-10-10", "standard"),
    "hour without minutes (read as midnight)": ([0, 1], "hours since 2000-01-01 12",
                                                "standard"),
    "another time zone word": ([0], "hours since 2000-01-01 00:00:00 GMT", "standard"),
    "two blanks before the time": ([0], "hours since 2000-01-01  06:00", "standard"),
    "months of 360_day": ([0, 1, 13], "months since 2000-01-01", "360_day"),
    "common_years of noleap": ([1, 2], "common_years since 2000-01-01", "noleap"),
    "five-digit year": ([0], "days since 02000-01-01", "standard"),
    "beyond 2262": ([0, 300 * 365], "days since 2000-01-01", "standard"),
    "before 1677": ([-400 * 365], "days since 2000-01-01", "proleptic_gregorian"),
    "half a second before the range": ([-9_223_372_036.5], "seconds since 1970-01-01",
                                       "standard"),
    "30 February of 360_day": ([57, 59], "days since 2020-01-01", "360_day"),
    "29 February of all_leap in 2001": ([59], "days since 2001-01-01", "all_leap"),
    "reference day that does not exist": ([0], "days since 2001-02-29", "standard"),
    "year 0 of standard": ([0], "days since 0000-01-01", "standard"),
    "unknown calendar": ([0], "days since 2000-01-01", "none"),
    "unknown unit": ([0], "weeks since 2000-01-01", "standard"),
    "infinite value": ([0, np.inf], "days since 2000-01-01", "standard"),
    "beyond 64-bit microseconds": ([1e14], "days since 2000-01-01", "standard"),
}


@pytest.mark.parametrize("values, units, calendar", FALLBACK.values(), ids=FALLBACK.keys())
def test_forms_left_to_netcdf4_get_its_dates_or_its_error(values, units, calendar):
    values = np.asarray(values, dtype=float)
    assert _kernels.decode_since_directly(values, units, calendar) is None
    assert_as_netcdf4(values, units, calendar)


@pytest.mark.parametrize("units, calendar", [(b"hours since 2000-01-01", "standard"),
                                             ("hours since 2000-01-01", b"standard"),
                                             ("hours since 2000-01-01 06:00 ä", "standard")])
def test_units_and_calendars_that_are_no_ascii_text_go_to_netcdf4(units, calendar):
    assert _kernels.decode_since_directly([1.0], units, calendar) is None


# ------------------------------------------------------- random cases

UNIT_WORDS = {
    "microseconds": 1e-6, "microsecond": 1e-6, "microsecs": 1e-6, "microsec": 1e-6,
    "milliseconds": 1e-3, "millisecond": 1e-3, "millisecs": 1e-3, "millisec": 1e-3,
    "msecs": 1e-3, "msec": 1e-3, "ms": 1e-3, "seconds": 1, "second": 1, "secs": 1, "sec": 1,
    "s": 1, "minutes": 60, "minute": 60, "mins": 60, "min": 60, "hours": 3600, "hour": 3600,
    "hrs": 3600, "hr": 3600, "h": 3600, "days": DAY, "day": DAY, "d": DAY,
}
CALENDARS = ["standard", "gregorian", "proleptic_gregorian", "noleap", "365_day", "all_leap",
             "366_day", "360_day", "julian"]


@st.composite
def since_units(draw):
    word = draw(st.sampled_from(sorted(UNIT_WORDS)))
    word = draw(st.sampled_from([word, word.upper(), word.title()]))
    year = draw(st.integers(1, 2600))
    date = draw(st.sampled_from(["%04d-%02d-%02d", "%d-%d-%d"])) % (
        year, draw(st.integers(1, 12)), draw(st.integers(1, 31)))
    clock = draw(st.sampled_from(["", " %02d:%02d", "T%02d:%02d:%02d", " %d:%d:%d.%d"]))
    clock %= tuple(draw(st.integers(0, 59)) for _ in range(clock.count("%")))
    zone = draw(st.sampled_from(["", "Z", " +01:00", "-0530", "+02", " UTC"])) if clock else ""
    return word, f"{word} since {date}{clock}{zone}"


@st.composite
def since_cases(draw):
    word, units = draw(since_units())
    calendar = draw(st.sampled_from(CALENDARS))
    seconds_per_unit = UNIT_WORDS[word.lower()]
    # Offsets of up to a few centuries in the unit, whole or not, negative
    # or not, and now and then a missing value.
    span = draw(st.sampled_from([1.0, 1e3, 1e6, 3e9])) / seconds_per_unit
    values = draw(st.lists(
        st.one_of(st.floats(-span, span), st.integers(-10**6, 10**6).map(float),
                  st.just(np.nan)),
        min_size=1, max_size=12))
    return np.array(values), units, calendar


@settings(max_examples=400, deadline=None, database=None, derandomize=True,
          suppress_health_check=[HealthCheck.too_slow])
@given(since_cases())
def test_random_units_calendars_and_values_decode_as_netcdf4(case):
    values, units, calendar = case
    assert_as_netcdf4(values, units, calendar)
    direct = _kernels.decode_since_directly(values, units, calendar, whole_seconds=False)
    if direct is not None:
        assert direct.tolist() == netcdf4_stamps(values, units, calendar,
                                                 whole_seconds=False).tolist()


@pytest.mark.parametrize("calendar", ["standard", "proleptic_gregorian", "noleap"])
@pytest.mark.parametrize("units", ["days since 1850-01-01", "hours since 1990-01-01 06:00",
                                   "seconds since 1970-01-01 00:00:00 -03:00"])
def test_many_random_values_decode_as_netcdf4(units, calendar):
    rng = np.random.default_rng(11)
    per_unit = UNIT_WORDS[units.split()[0]]
    values = rng.uniform(-1, 1, 20_000) * (100 * 365 * DAY / per_unit)
    values[::3] = np.round(values[::3], 3)
    values[::7] = np.round(values[::7])
    assert _kernels.decode_since_directly(values, units, calendar) is not None
    assert_as_netcdf4(values, units, calendar)
