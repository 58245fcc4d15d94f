"""The C++ steps of decoding against the plain pandas/numpy computation on
random input."""

import netCDF4
import numpy as np
import pandas as pd
import pytest

from plixa.py.obs_reader import _kernels

RNG = np.random.default_rng(7)


def plain_window(times, start, end):
    start, end = pd.Timestamp(start), pd.Timestamp(end)
    last = end + pd.Timedelta(days=1) - pd.Timedelta(1, "ns") if end == end.normalize() else end
    return ((times >= start) & (times <= last)).to_numpy()


@pytest.mark.parametrize("start, end", [
    ("2020-01-10", "2020-01-20"), ("2020-01-10", "2020-01-20 06:30"), ("1969-12-30", "1970-01-01"),
])
def test_date_window_mask_matches_pandas(start, end):
    times = pd.Series(pd.Timestamp("1969-12-25") + pd.to_timedelta(
        RNG.integers(0, 40 * 86400, 5000), unit="s"))
    times[RNG.random(5000) < 0.05] = pd.NaT
    assert (_kernels.date_window_mask(times, start, end) == plain_window(times, start, end)).all()


@pytest.mark.parametrize("bounds", [(35, 70, -10, 40), (35, 70, 350, 40), (-60, 60, 120, -120),
                                    (-90, -60, -180, 180)])
def test_stations_inside_matches_numpy(bounds):
    min_lat, max_lat, min_lon, max_lon = bounds
    for _ in range(50):
        lat = RNG.uniform(-90, 90, 3)
        lon = RNG.uniform(-180, 360, 3)
        shifted = np.where(lon < 0, lon + 360, lon)
        lo, hi = (b + 360 if b < 0 else b for b in (min_lon, max_lon))
        if lo == hi or hi - lo >= 360:
            lon_in = np.ones(3, bool)
        elif lo > hi:
            lon_in = (shifted >= lo) | (shifted <= hi)
        else:
            lon_in = (shifted >= lo) & (shifted <= hi)
        expected = bool(((lat >= min_lat) & (lat <= max_lat) & lon_in).any())
        assert _kernels.stations_inside(lat, lon, bounds) == expected


@pytest.mark.parametrize("whole", [False, True])
@pytest.mark.parametrize("calendar", ["standard", "proleptic_gregorian", "noleap", "360_day",
                                      "julian"])
def test_decoded_times_match_timestamps_built_from_the_dates(calendar, whole):
    values = np.sort(RNG.uniform(0, 3000, 2000))
    if whole:  # decoded through netCDF4's integer path
        values = np.round(values)
    dates = netCDF4.num2date(values, "days since 1999-12-01 06:00", calendar)
    try:
        expected = pd.DatetimeIndex([pd.Timestamp(d.year, d.month, d.day, d.hour, d.minute,
                                                  d.second) for d in dates])
    except ValueError as error:
        with pytest.raises(ValueError, match=str(error)):
            _kernels.decode_since_times(values, "days since 1999-12-01 06:00", calendar)
        return
    decoded = _kernels.decode_since_times(values, "days since 1999-12-01 06:00", calendar)
    assert decoded.equals(expected)
    assert _kernels.dates_to_timestamps(dates).equals(expected)


@pytest.mark.parametrize("times, identical", [
    (["2020-01-01", "2020-01-01"], True), (["2020-01-01", "NaT", "2020-01-01"], True),
    (["2020-01-01", "2020-01-02"], False), (["NaT", "NaT"], False), (["2020-01-01"], False),
])
def test_times_all_identical(times, identical):
    assert _kernels.times_all_identical(pd.DatetimeIndex(times)) == identical
