import logging

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from map_messages import messages

NAN = np.nan


def dataset(values, dims=("time", "lat", "lon"), name="O3", **coords):
    values = np.asarray(values)
    shape = dict(zip(dims, values.shape))
    coordinates = {"lat": np.linspace(40.0, 50.0, shape.get("lat", 1)),
                   "lon": np.linspace(0.0, 10.0, shape.get("lon", 1))}
    coordinates = {k: v for k, v in coordinates.items() if k in shape}
    if "time" in shape:
        coordinates["time"] = pd.date_range("2023-01-01", periods=shape["time"])
    coordinates.update(coords)
    return xr.Dataset({name: (dims, values), "other": ("lat", np.ones(shape.get("lat", 1)))},
                      coords=coordinates, attrs={"source": "model"})


@pytest.fixture
def difference(map_charts):
    def call(exp, ref, variable="O3", **kwargs):
        return map_charts._compute_dataset_difference([exp], [ref], variable, "a", "c", **kwargs)
    return call


@pytest.fixture
def catalogue(monkeypatch, map_charts):
    """style.get_var_catalog answering with a fixed mapping (looked up at call time)."""
    from plixa.py import style
    calls = []

    def answer(mapping):
        def get_var_catalog(**kwargs):
            calls.append(kwargs)
            return mapping
        monkeypatch.setattr(style, "get_var_catalog", get_var_catalog)
        return calls
    return answer


def test_plain_difference_of_time_means_with_its_attributes(difference, caplog):
    caplog.set_level(logging.INFO)
    exp = dataset(np.arange(12.0).reshape(3, 2, 2).astype(np.float32))
    ref = dataset(np.ones((3, 2, 2), np.float32))
    before = (exp.copy(deep=True), ref.copy(deep=True))
    result, factor = difference(exp, ref)
    expected = exp["O3"].mean("time") - ref["O3"].mean("time")
    np.testing.assert_allclose(result["O3"].values, expected.values, rtol=1e-6)
    assert result["O3"].dims == ("lat", "lon") and result["O3"].dtype == np.float32
    assert factor is None
    assert result.attrs == {"source": "model", "experiment": "a-c", "diff_exp": "a",
                            "diff_ref": "c", "history": "Difference computed: a - c"}
    assert result["other"] is not None and "time" not in result["O3"].coords
    xr.testing.assert_identical(exp, before[0])
    xr.testing.assert_identical(ref, before[1])
    assert exp.attrs == {"source": "model"}
    assert messages(caplog, logging.INFO) == [
        "Time-averaged exp: mean before=5.500000e+00, after=5.500000e+00",
        "Time-averaged ref: mean before=1.000000e+00, after=1.000000e+00"]


def test_a_mapped_name_is_read_from_both(difference, catalogue):
    calls = catalogue({"mapped_name": "go3"})
    exp, ref = dataset(np.ones((1, 2, 2)), name="go3"), dataset(np.zeros((1, 2, 2)), name="go3")
    result, _ = difference(exp, ref, config={"var_spec": "O3|go3"})
    assert calls == [{"data_type": "mod", "region": None, "variable": "O3|go3"}]
    np.testing.assert_array_equal(result["go3"].values, np.ones((2, 2)))


def test_a_variable_found_under_neither_name(difference, catalogue, caplog):
    catalogue({"mapped_name": "go3"})
    caplog.set_level(logging.DEBUG)
    assert difference(dataset(np.ones((1, 2, 2))), dataset(np.ones((1, 2, 2)), name="NO2"),
                      debug=True) == (None, None)
    assert messages(caplog, logging.ERROR) == ["Variable O3 or go3 not found in both datasets"]
    assert "Exp vars: ['O3', 'other']" in messages(caplog)
    assert "Ref vars: ['NO2', 'other']" in messages(caplog)


def test_failures_are_logged_with_a_traceback_in_debug(map_charts, caplog, capsys):
    assert map_charts._compute_dataset_difference([], [], "O3", "a", "c", debug=True) == (None, None)
    assert messages(caplog, logging.ERROR) == [
        "Error computing difference a - c: list index out of range"]
    assert capsys.readouterr().err.rstrip().endswith("IndexError: list index out of range")


def test_burden_sums_levels_and_keeps_empty_columns_missing(difference, caplog):
    caplog.set_level(logging.INFO)
    values = np.ones((2, 3, 2, 2))
    values[:, :, 0, 0] = NAN            # a column without any value
    values[0, 1, 1, 1] = NAN            # a missing layer: the others count
    exp = dataset(values, dims=("time", "level", "lat", "lon"))
    ref = dataset(np.zeros((2, 3, 2, 2)), dims=("time", "level", "lat", "lon"))
    result, _ = difference(exp, ref, is_burden=True)
    np.testing.assert_array_equal(result["O3"].values, [[NAN, 3.0], [3.0, 2.5]])
    assert "Burden diff: summing over 3 vertical levels" in messages(caplog)
    assert result["O3"].dims == ("lat", "lon")


def test_burden_of_pressure_levels_and_of_fields_without_levels(difference, caplog):
    exp = dataset(np.ones((2, 2, 2)), dims=("plev", "lat", "lon"))
    result, _ = difference(exp, dataset(np.ones((2, 2, 2)), dims=("plev", "lat", "lon")),
                           is_burden=True)
    np.testing.assert_array_equal(result["O3"].values, np.zeros((2, 2)))
    assert difference(dataset(np.ones((1, 2, 2))), dataset(np.ones((1, 2, 2))),
                      is_burden=True) == (None, None)
    assert messages(caplog, logging.WARNING) == [
        "Burden mode requested but no vertical dimension found. Available: ('time', 'lat', 'lon')"]


def test_burden_with_a_reference_without_the_level(difference, caplog):
    exp = dataset(np.ones((2, 2, 2)), dims=("level", "lat", "lon"))
    assert difference(exp, dataset(np.ones((1, 2, 2))), is_burden=True) == (None, None)
    error, = messages(caplog, logging.ERROR)
    assert error.startswith("Error computing difference a - c: ")


@pytest.mark.parametrize("exp, ref, message", [
    (dataset(np.ones((1, 2, 2))), dataset(np.ones((2, 2)), dims=("lat", "lon")), None),
    (dataset(np.ones((2, 2, 2)), dims=("level", "lat", "lon")), dataset(np.ones((1, 2, 2))),
     "Dimension mismatch: exp=('level', 'lat', 'lon'), ref=('lat', 'lon')"),
    (dataset(np.ones((2, 3)), dims=("lat", "lon")), dataset(np.ones((3, 2)), dims=("lon", "lat")),
     "Dimension mismatch: exp=('lat', 'lon'), ref=('lon', 'lat')"),
    (dataset(np.ones((2, 3)), dims=("lat", "lon")), dataset(np.ones((2, 4)), dims=("lat", "lon")),
     "Shape mismatch: exp=(2, 3), ref=(2, 4)"),
    (dataset(np.ones((2, 3)), dims=("lat", "lon")),
     dataset(np.ones((2, 3)), dims=("lat", "lon"), lat=[41.0, 51.0]),
     "Coordinate mismatch: values of 'lat' differ between exp and ref"),
    (dataset(np.ones((2, 2)), dims=("plev", "lat"), plev=[500.0, 1000.0]),
     dataset(np.ones((2, 2)), dims=("plev", "lat"), plev=[1000.0, 850.0]),
     "Coordinate mismatch: values of 'plev' differ between exp and ref"),
])
def test_fields_must_match(difference, caplog, exp, ref, message):
    caplog.set_level(logging.INFO)
    result, _ = difference(exp, ref)
    if message is None:  # the time mean is taken per field
        np.testing.assert_array_equal(result["O3"].values, np.zeros((2, 2)))
        assert [m for m in messages(caplog) if m.startswith("Time-averaged")] == [
            "Time-averaged exp: mean before=1.000000e+00, after=1.000000e+00"]
    else:
        assert result is None
        assert messages(caplog, logging.ERROR) == [message]


@pytest.mark.parametrize("dim, levels", [("plev", [500.0, 850.0, 1000.0]),
                                         ("level", [135.0, 136.0, 137.0])])
def test_levels_stored_in_opposite_orders_are_paired_by_value(difference, dim, levels):
    dims = ("time", dim, "lat", "lon")
    values = np.arange(24.0).reshape(2, 3, 2, 2)
    exp = dataset(values, dims=dims, **{dim: levels})
    ref = dataset(values[:, ::-1] / 2, dims=dims, **{dim: levels[::-1]})
    result, _ = difference(exp, ref)
    assert result["O3"].dims == (dim, "lat", "lon")
    assert result[dim].values.tolist() == levels
    np.testing.assert_allclose(result["O3"].values, values.mean(axis=0) / 2)


def test_a_reference_naming_its_axes_latitude_and_longitude_is_paired(difference):
    exp = dataset(np.full((1, 2, 2), 3.0))
    ref = dataset(np.ones((1, 2, 2))).rename(lat="latitude", lon="longitude")
    result, _ = difference(exp, ref)
    assert result["O3"].dims == ("lat", "lon")
    np.testing.assert_array_equal(result["O3"].values, np.full((2, 2), 2.0))


def test_log_difference_masks_values_that_are_not_positive(difference, caplog):
    caplog.set_level(logging.DEBUG)
    exp = dataset(np.array([[[10.0, 0.0], [100.0, 5.0]]]))
    ref = dataset(np.array([[[1.0, 1.0], [-1.0, 5.0]]]))
    result, factor = difference(exp, ref, use_log_scale=True, use_normalized_scale=True, debug=True)
    np.testing.assert_allclose(result["O3"].values, [[1.0, NAN], [NAN, 0.0]], equal_nan=True)
    assert factor is None
    assert messages(caplog)[0] == "Computing difference (log scale) (normalized scale): a - c for variable O3"
    assert "Burden log diff: mean(log10(exp))=1.233, mean(log10(ref))=0.233" in messages(caplog)
    assert "Burden log diff: mean(diff)=0.500, expected=1.000" in messages(caplog)


def test_log_difference_without_positive_cells_is_all_missing(difference, caplog):
    caplog.set_level(logging.INFO)
    result, factor = difference(dataset(-np.ones((1, 2, 2))), dataset(np.zeros((1, 2, 2))),
                                use_log_scale=True)
    assert np.isnan(result["O3"].values).all() and factor is None
    assert "Burden log diff: mean(log10(exp))=nan, mean(log10(ref))=nan" in messages(caplog)


def test_log_burden_converts_kg_per_kg(difference, catalogue, caplog):
    catalogue({"mapped_name": "O3", "unit_model": "kg/kg"})
    caplog.set_level(logging.DEBUG)
    exp = dataset(np.full((2, 2, 2), 2e-6), dims=("level", "lat", "lon"))
    ref = dataset(np.full((2, 2, 2), 1e-6), dims=("level", "lat", "lon"))
    result, _ = difference(exp, ref, is_burden=True, use_log_scale=True)
    np.testing.assert_allclose(result["O3"].values, np.log10(2.0))
    assert "Burden log diff BEFORE conversion: mean_exp=4.000000e-06, mean_ref=2.000000e-06" in \
        messages(caplog)
    assert "Burden log diff conversion factors: exp=10000.0x, ref=10000.0x" in messages(caplog)


@pytest.mark.parametrize("reference, factor", [(0.004, 1e4), (0.0, 1.0)])
def test_normalised_difference(difference, reference, factor):
    exp = dataset(np.full((1, 2, 2), reference + 0.001))
    result, returned = difference(exp, dataset(np.full((1, 2, 2), reference)),
                                  use_normalized_scale=True)
    assert returned == factor
    np.testing.assert_allclose(result["O3"].values, 0.001 * factor)


@pytest.mark.parametrize("plev, config, factor", [
    ([500.0, 1000.0], None, 1e4),                   # the surface is the last level
    ([1000.0, 500.0], None, 1e4),                   # ... or the first, stored surface-first
    ([1000.0, 500.0], {"model_level": 1}, 1.0),     # a model_level is a plain index
])
def test_the_normalised_factor_comes_from_the_level_the_map_draws(difference, plev, config,
                                                                   factor):
    values = np.empty((1, 2, 2, 2))
    values[:, plev.index(500.0)] = 50.0
    values[:, plev.index(1000.0)] = 0.004
    dims = ("time", "plev", "lat", "lon")
    ref = dataset(values, dims=dims, plev=plev)
    _, returned = difference(dataset(values * 2, dims=dims, plev=plev), ref,
                             use_normalized_scale=True, config=config)
    assert returned == factor


def test_mixed_precision_gives_doubles(difference):
    result, _ = difference(dataset(np.ones((1, 2, 2), np.float32)), dataset(np.ones((1, 2, 2))))
    assert result["O3"].dtype == np.float64
