"""The spacing of datasets' time steps as a pandas frequency text."""

import logging

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import plixa.py.stations as stations


def timed(times, name="time", source=None, **attrs):
    ds = xr.Dataset({"O3": (name, np.zeros(len(times)))}, coords={name: times}, attrs=attrs)
    if source:
        ds.encoding["source"] = source
    return ds


@pytest.mark.parametrize("times, text", [
    (pd.date_range("2024-01-01", periods=48, freq="H"), "1H"),
    (pd.date_range("2024-01-01", periods=20, freq="15T"), "15T"),
    (pd.date_range("2024-01-01", periods=10, freq="D"), "1D"),
    (pd.date_range("2024-01-01", periods=10, freq="3H"), "3H"),
    (pd.date_range("2024-01-01", periods=12, freq="MS"), "4W"),
    (pd.date_range("2024-01-01", periods=5, freq="60S"), "1T"),
    (pd.date_range("2024-01-01", periods=5, freq="W"), "1W"),
    (pd.date_range("2024-01-01", periods=5, freq="100L"), "0S"),
    (pd.date_range("2024-01-01", periods=5, freq="90S"), "1T"),
    (np.arange(0, 50, 10), "0S"),  # plain numbers are nanosecond counts
    (pd.to_datetime(["2024-01-01 00:00", "2024-01-01 02:00", "2024-01-01 01:00",
                     "2024-01-01 01:00", "2024-01-01 02:00"]), "1H"),  # only positive steps
])
def test_frequency_texts(times, text):
    assert stations.infer_time_frequency_from_datasets([timed(times)]) == text


def test_steps_are_pooled_over_datasets():
    hourly = timed(pd.date_range("2024-01-01", periods=10, freq="H"))
    daily = timed(pd.date_range("2024-01-01", periods=100, freq="D"))
    assert stations.infer_time_frequency_from_datasets([hourly, daily]) == "1D"


def test_nothing_to_measure_is_hourly(caplog):
    caplog.set_level(logging.DEBUG)
    assert stations.infer_time_frequency_from_datasets([], debug=True) == "H"
    assert "No datasets provided - defaulting to hourly" in caplog.text
    caplog.clear()
    one = timed(pd.date_range("2024-01-01", periods=1))
    assert stations.infer_time_frequency_from_datasets([None, one], debug=True) == "H"
    assert caplog.messages == [
        "Dataset 0: None/invalid, skipping",
        "Dataset 1 (dataset_1): 1 time values",
        "  Time range: 2024-01-01 00:00:00 to 2024-01-01 00:00:00",
        "Dataset 1: Less than 2 time values, skipping",
        "No valid time differences found in any dataset - defaulting to hourly"]


def test_identical_times_are_reported_and_left_out(caplog):
    same = timed(pd.to_datetime(["2024-01-01"] * 3), source="/data/obs/o3_2024.nc")
    daily = timed(pd.date_range("2024-01-01", periods=3, freq="D"))
    assert stations.infer_time_frequency_from_datasets([same, daily]) == "1D"
    assert caplog.messages == [
        "Dataset 0 (o3_2024.nc): All time values are identical (2024-01-01 00:00:00). "
        "Time decoding may have failed. Skipping for frequency inference."]


def test_a_time_dimension_found_under_another_name_serves_later_datasets(caplog):
    caplog.set_level(logging.DEBUG)
    first = timed(pd.date_range("2024-01-01", periods=3, freq="D"), name="date")
    second = timed(pd.date_range("2024-01-01", periods=30, freq="H"), name="date")
    second["time"] = ("date", pd.date_range("2000-01-01", periods=30, freq="W"))
    # The second dataset has "time" but is read under "date" now.
    assert stations.infer_time_frequency_from_datasets([first, second], debug=True) == "1H"
    assert "Inferred time frequency from 31 time differences: 1H (median diff: 0 days 01:00:00)" \
        in caplog.messages


def test_decoded_times_of_the_loader_come_first(caplog):
    caplog.set_level(logging.DEBUG)
    ds = timed(np.arange(4.0), _decoded_time_values=pd.date_range("2024-01-01", periods=4,
                                                                   freq="D").values)
    assert stations.infer_time_frequency_from_datasets([ds], debug=True) == "1D"
    assert "Dataset 0: Using pre-decoded time values from metadata" in caplog.messages


def test_a_failing_dataset_is_left_out(caplog):
    caplog.set_level(logging.DEBUG)
    broken = timed(["2024-01-01", "not a date"])
    good = timed(pd.date_range("2024-01-01", periods=4, freq="3H"))
    assert stations.infer_time_frequency_from_datasets([broken, good], debug=True) == "3H"
    assert any(m.startswith("Dataset 0: Could not infer frequency: ") for m in caplog.messages)
