"""What load_model_data does with the loaded datasets: the metadata report
of the first, longitudes on 0..360, the model side of the variable's
transformation, and a failure in one of these steps dropping that file
only."""

import logging
from datetime import datetime

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from model_files import experiment_dir, write_gridded_nc
from plixa.py import model_reader, utils

JAN1, FEB1, MAR1 = datetime(2018, 1, 1), datetime(2018, 2, 1), datetime(2018, 3, 1)


def monthly_files(base, var="O3", extra=None, freq="D"):
    folder = experiment_dir(base)
    for start in (JAN1, FEB1, MAR1):
        end = (pd.Timestamp(start) + pd.offsets.MonthEnd(0)).strftime("%Y%m%d")
        times = pd.date_range(start, end, freq=freq)
        write_gridded_nc(folder / f"i3bw_{start:%Y%m%d}-{end}_{var}.nc", times, var=var,
                         extra={name: np.ones((len(times), 2, 3)) for name in extra or ()})
    return folder


def load(base, var="O3", **kwargs):
    return model_reader.load_model_data("i3bw", var, str(base), datetime(2018, 1, 15),
                                        datetime(2018, 3, 15), **kwargs)


def context(**entries):
    base = {"model_var": "O3", "model_op": "*", "model_fac": 2.0, "unit_to": "N/A",
            "variable_spec": "O3|O3,*,2|O3|N/A"}
    base.update(entries)
    return base


def test_a_model_transformation_without_unit_conversion(tmp_path, caplog):
    monthly_files(tmp_path)
    plain = load(tmp_path)
    with caplog.at_level(logging.DEBUG):
        doubled = load(tmp_path, variable_context=context(), debug=True)
    for key in plain:
        np.testing.assert_array_equal(doubled[key]["O3"].values, 2 * plain[key]["O3"].values)
        assert doubled[key]["O3"].attrs["units"] == "kg kg-1*2"
        assert f"  Transformed O3 in dataset {key}" in caplog.messages
    assert "Applying transformation to model data: * 2" in caplog.messages


@pytest.mark.parametrize("entries", [
    {"unit_to": "ppb"},
    {"model_op": None},
    {"model_op": ""},
])
def test_no_transformation_when_units_are_converted_or_no_operation_is_given(tmp_path, entries):
    monthly_files(tmp_path)
    plain = load(tmp_path)
    kept = load(tmp_path, variable_context=context(**entries))
    for key in plain:
        np.testing.assert_array_equal(kept[key]["O3"].values, plain[key]["O3"].values)


@pytest.mark.parametrize("names, model_var, var, target", [
    (["NO3", "O3_sfc"], "O3", "O3", "O3_sfc"),
    (["NO3", "O3"], None, "O3", "O3"),
    (["go3", "O3"], "go3", "O3", "go3"),
    (["NO3", "PM10"], "O3", "O3", "NO3"),
    (["temp", "PM10"], "O3", "O3", None),
])
def test_the_variable_the_transformation_applies_to(tmp_path, names, model_var, var, target):
    import xarray as xr

    ds = xr.Dataset({name: ("x", np.arange(3.0)) for name in names})
    monkey = {"model_var": model_var} if model_var else {"model_var": None}
    folder = experiment_dir(tmp_path)
    ds.assign_coords(time=("x", pd.date_range("2018-01-15", periods=3))).swap_dims(
        {"x": "time"}).to_netcdf(folder / f"i3bw_20180101-20181231_{var}.nc")
    loaded = load(tmp_path, var=var, variable_context=context(**monkey))[JAN1]
    for name in names:
        expected = [0.0, 2.0, 4.0] if name == target else [0.0, 1.0, 2.0]
        assert loaded[name].values.tolist() == expected, name


def test_without_a_target_the_dataset_stays_and_a_debug_line_says_so(tmp_path, caplog):
    write_gridded_nc(experiment_dir(tmp_path) / "i3bw_20180101-20181231_O3.nc",
                     pd.date_range("2018-01-15", periods=3), var="temp")
    with caplog.at_level(logging.DEBUG):
        datasets = load(tmp_path, variable_context=context(model_var="SO2"), debug=True)
    assert f"  Warning: Could not find variable to transform in dataset {JAN1}" in caplog.messages
    np.testing.assert_array_equal(datasets[JAN1]["temp"].values, load(tmp_path)[JAN1]["temp"])


@pytest.mark.parametrize("lons", [
    np.arange(-10.0, 40.0, 2.5),                 # across the zero meridian: rolled in place
    np.arange(-180.0, 180.0, 45.0),              # from -180: rolled in place
    np.array([10.0, -20.0, 30.0, -5.0, 0.0]),   # any other order: sorted
], ids=["europe", "global", "unordered"])
def test_longitudes_on_0_360_in_order_whatever_the_grid(tmp_path, lons):
    rng = np.random.default_rng(4)
    times = pd.date_range("2018-01-01", "2018-01-31", freq="D")
    grid = xr.Dataset(
        {"O3": (("time", "lat", "lon"), rng.random((len(times), 3, lons.size), dtype="float32"),
                {"units": "kg kg-1"}),
         "mask": (("lon", "lat"), rng.random((lons.size, 3)))},
        coords={"time": times, "lat": [40.0, 45.0, 50.0], "lon": lons})
    path = experiment_dir(tmp_path) / "i3bw_20180101-20180131_O3.nc"
    grid.to_netcdf(path)

    (loaded,) = model_reader.load_model_data("i3bw", "O3", str(tmp_path), JAN1,
                                             datetime(2018, 1, 31)).values()

    expected = grid.assign_coords(lon=np.where(lons < 0, lons + 360, lons)).sortby("lon")
    assert loaded["lon"].values.tolist() == expected["lon"].values.tolist()
    for name in ("O3", "mask"):
        np.testing.assert_array_equal(loaded[name].values, expected[name].values)
        assert loaded[name].dims == expected[name].dims


@pytest.mark.parametrize("step", ["print_metadata", "normalize_longitude_to_0_360",
                                  "apply_data_transformation"])
def test_a_failing_step_drops_that_file_only(tmp_path, caplog, monkeypatch, step):
    folder = monthly_files(tmp_path)
    calls = []

    def failing(real):
        def replacement(*args, **kwargs):
            calls.append(1)
            if len(calls) == (1 if step == "print_metadata" else 2):
                raise RuntimeError("broken on purpose")
            return real(*args, **kwargs)
        return replacement

    owner = model_reader if step == "print_metadata" else utils
    monkeypatch.setattr(owner, step, failing(getattr(owner, step)))
    datasets = load(tmp_path, variable_context=context())
    errors = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    if step == "print_metadata":
        # The first entry fails its report and goes; the next becomes the first.
        assert list(datasets) == [FEB1, MAR1]
        dropped = "i3bw_20180101-20180131_O3.nc"
    else:
        assert list(datasets) == [JAN1, MAR1]
        dropped = "i3bw_20180201-20180228_O3.nc"
    (error,) = errors
    assert str(folder / dropped) in error
    assert error.endswith("broken on purpose; the file is left out.")


@pytest.mark.parametrize("freq, line", [
    ("H", "Inferred time resolution: Hourly"),
    ("D", "Inferred time resolution: Daily"),
    ("10D", "Inferred time resolution: Monthly or coarser"),
])
def test_the_time_resolution_of_the_first_dataset(tmp_path, caplog, freq, line):
    monthly_files(tmp_path, freq=freq)
    with caplog.at_level(logging.DEBUG):
        load(tmp_path, debug=True)
    assert [m for m in caplog.messages if m.startswith("Inferred time resolution")] == [line]
    assert any(m.startswith("Model dataset ") and m.endswith("i3bw_20180101-20180131_O3.nc:")
               for m in caplog.messages)


def test_a_first_dataset_of_one_time_step_infers_no_resolution(tmp_path, caplog):
    write_gridded_nc(experiment_dir(tmp_path) / "i3bw_20180101-20181231_O3.nc",
                     pd.DatetimeIndex(["2018-02-01"]))
    with caplog.at_level(logging.DEBUG):
        assert list(load(tmp_path, debug=True)) == [JAN1]
    assert not [m for m in caplog.messages if m.startswith("Inferred time resolution")]
