"""The utilities of the station layer: identifiers and names as text, time
units and CF time decoding, per-station period averages."""

import math

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import utils


@pytest.mark.parametrize("raw, text", [
    (b"DE0001R", "DE0001R"),
    (np.bytes_(b"AT0002\x00\x00"), "AT0002"),
    ("  FR0003 ", "FR0003"),
    (1234.0, "1234"),
    (np.float32(1234.0), "1234"),
    (np.int64(42), "42"),
    (7, "7"),
    (12.5, "12.5"),
    (float("nan"), "nan"),
    ("001234", "001234"),
    (np.str_("ES0004\t"), "ES0004"),
    ("Zürich".encode(), "Zürich"),
    (None, "None"),
])
def test_site_ids_as_text(raw, text):
    assert utils.normalize_site_id(raw) == text


@pytest.mark.parametrize("raw, text", [
    (b"Jungfraujoch\x00", "Jungfraujoch"),
    (b"\xff\xfeBad", "\ufffd\ufffdBad"),
    ("Mace Head", "Mace Head"),
    (np.str_("Ispra "), "Ispra"),
    (3, "3"),
    (None, None),
])
def test_safe_decode(raw, text):
    assert utils.safe_decode(raw) == text


def test_time_units_from_variable_encoding_or_dataset():
    decoded = xr.Dataset(coords={"time": pd.date_range("2024-01-01", periods=2, freq="H")})
    assert utils.get_time_units(decoded, "time") == "already_decoded"
    raw = xr.Dataset({"time": ("time", [0.0, 1.0], {"units": "hours since 2024-01-01"})})
    assert utils.get_time_units(raw, "time") == "hours since 2024-01-01"
    moved = xr.Dataset({"time": ("time", [0.0, 1.0])})
    moved["time"].encoding["units"] = "days since 2000-01-01"
    assert utils.get_time_units(moved, "time") == "days since 2000-01-01"
    fallback = xr.Dataset({"time": ("time", [0.0])}, attrs={"time_units": "seconds since 1970-01-01"})
    assert utils.get_time_units(fallback, "time") == "seconds since 1970-01-01"
    assert utils.get_time_units(xr.Dataset({"time": ("time", [0.0])}), "time") == ""


@pytest.mark.parametrize("values, units, calendar, expected", [
    ([0, 1.5, np.nan], "hours since 2020-1-1", "standard",
     ["2020-01-01T00:00", "2020-01-01T01:30", "NaT"]),
    ([[0, 31]], "days since 2000-01-01 00:00:00", "gregorian",
     ["2000-01-01", "2000-02-01"]),
    ([59, 60], "days since 2001-01-01", "noleap", ["2001-03-01", "2001-03-02"]),
    ([0.5], "seconds since 1970-01-01", "proleptic_gregorian", ["1970-01-01T00:00:00.5"]),
])
def test_cf_time_decoding(values, units, calendar, expected):
    decoded = utils.decode_obs_time(np.asarray(values, dtype=float), units, calendar)
    assert decoded.dtype == np.dtype("datetime64[ns]")
    assert decoded.tolist() == np.array(expected, dtype="datetime64[ns]").tolist()


def test_cf_time_decoding_needs_since():
    with pytest.raises(ValueError, match="since"):
        utils.decode_obs_time([1.0], "hours")


def _resampled(times, values, rule):
    """The plain pandas way: the averaging module's resampling per station."""
    series = pd.Series(values, index=pd.DatetimeIndex(times))
    means = series.resample(rule).mean()
    counts = series.resample(rule).count()
    return [(t, m, c) for t, m, c in zip(means.index, means.values, counts.values)]


@pytest.mark.parametrize("averaging, rule", [
    ("daily", "D"), ("weekly", "W"), ("monthly", "M"), ("annual", "A")])
def test_period_averages_follow_the_resampling(averaging, rule):
    rng = np.random.default_rng(3)
    # Irregular hours over 14 months, a gap of several weeks, some NaN.
    times = np.sort(pd.Timestamp("2023-12-30 17:00").to_datetime64()
                    + rng.integers(0, 430 * 24, 600).astype("timedelta64[h]"))
    times = times[(times < np.datetime64("2024-03-02")) | (times > np.datetime64("2024-04-20"))]
    values = rng.normal(size=len(times))
    values[rng.random(len(times)) < 0.2] = np.nan
    result = utils.compute_time_average({"time": list(pd.DatetimeIndex(times)), "value": values},
                                        averaging=averaging, data_type="ebas", debug=True)
    expected = _resampled(times, values, rule)
    assert [r["time"] for r in result] == [t for t, _, _ in expected]
    assert [r["n_valid"] for r in result] == [c for _, _, c in expected]
    for got, (_, mean, _) in zip(result, expected):
        assert (math.isnan(got["value"]) and math.isnan(mean)) or got["value"] == pytest.approx(mean)
    assert all(isinstance(r["time"], pd.Timestamp) and list(r) == ["time", "value", "n_valid"]
               for r in result)


def test_week_and_month_edges():
    # Sunday 23:00 is still that week; Monday 00:00 starts the next one;
    # weeks without a value are periods of their own.
    times = pd.to_datetime(["2024-01-07 23:00", "2024-01-08 00:00", "2024-01-31 23:59:59"])
    weekly = utils.compute_time_average({"time": times, "value": [1.0, 2.0, 4.0]}, "weekly")
    assert [str(r["time"].date()) for r in weekly] == [
        "2024-01-07", "2024-01-14", "2024-01-21", "2024-01-28", "2024-02-04"]
    assert [r["n_valid"] for r in weekly] == [1, 1, 0, 0, 1]
    assert [r["value"] for r in weekly][::4] == [1.0, 4.0] and math.isnan(weekly[2]["value"])
    monthly = utils.compute_time_average({"time": times, "value": [1.0, 2.0, 4.0]}, "monthly")
    assert [(str(r["time"]), r["value"], r["n_valid"]) for r in monthly] == [
        ("2024-01-31 00:00:00", 7.0 / 3, 3)]


@pytest.mark.parametrize("averaging", ["raw", "mean", "Daily", ""])
def test_other_names_give_none(averaging):
    assert utils.compute_time_average({"time": ["2024-01-01"], "value": [1.0]}, averaging) is None


def test_steps_without_time_are_left_out_and_lengths_must_agree():
    result = utils.compute_time_average(
        {"time": [pd.NaT, "2024-01-02 03:00"], "value": [5.0, 1.0]}, "daily")
    assert [(str(r["time"]), r["value"], r["n_valid"]) for r in result] == [
        ("2024-01-02 00:00:00", 1.0, 1)]
    assert utils.compute_time_average({"time": [pd.NaT], "value": [1.0]}, "daily") == []
    with pytest.raises(ValueError, match="length"):
        utils.compute_time_average({"time": ["2024-01-01"], "value": [1.0, 2.0]}, "daily")


def test_defaultdict_is_the_standard_one():
    import collections

    assert utils.defaultdict is collections.defaultdict
