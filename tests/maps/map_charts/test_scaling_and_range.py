"""Scaling factors of normalised maps and the unified colour range."""

import logging

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from map_messages import messages


@pytest.mark.parametrize("p99, factor", [(2.5e-9, 1e11), (100.0, 1.0), (1000.0, 0.1),
                                         (50.0, 1.0), (0.004, 1e4), (3.2e-9, 1e10),
                                         (0.0, 1.0), (np.inf, 1.0)])
def test_single_array_factor(map_charts, p99, factor):
    assert map_charts._get_scaling_factor_for_normalization(np.full(10, p99), "x") == factor


def test_halves_round_to_even(map_charts):
    # log10(100 / 10**-0.5) = 2.5 and log10(100 / 10**0.5) = 1.5
    assert map_charts._get_scaling_factor_for_normalization([100 / 10 ** 2.5], "x") == 100.0
    assert map_charts._get_scaling_factor_for_normalization([100 / 10 ** 1.5], "x") == 100.0


def test_pooled_factor_uses_finite_values_only(map_charts, caplog):
    caplog.set_level(logging.INFO)
    a = np.array([1e-9, np.nan, np.inf, 2e-9])
    b = np.array([[3e-9, -np.inf]])
    expected = 10.0 ** np.round(np.log10(100 / np.percentile([1e-9, 2e-9, 3e-9], 99)))
    assert map_charts.calculate_unified_scaling_factor_from_data(
        [a, None, np.array([]), b], "o3", debug=True) == expected
    info = messages(caplog, logging.INFO)[-1]
    assert info.startswith("[o3] Unified scale from 4 arrays, 3 values: p50=2.000e-09, p99=")
    assert map_charts.calculate_unified_scaling_factor_from_data([], "o3") == 1.0
    assert map_charts.calculate_unified_scaling_factor_from_data(None, "o3") == 1.0
    assert map_charts.calculate_unified_scaling_factor_from_data([[np.nan]], "o3") == 1.0
    with pytest.raises(ValueError, match="need at least one array to concatenate"):
        map_charts.calculate_unified_scaling_factor_from_data([None, []], "o3")


def dataset(values, plev=True):
    values = np.asarray(values, float)
    dims = ("time", "plev", "lat", "lon") if plev else ("time", "lat", "lon")
    coords = {"lat": np.arange(values.shape[-2]) * 10.0, "lon": np.arange(values.shape[-1]) * 10.0}
    if plev:
        coords["plev"] = np.linspace(10000, 100000, values.shape[1])
    return xr.Dataset({"o3": (dims, values)}, coords=coords)


def test_experiments_form_pools_surface_time_means_and_observations(map_charts, caplog):
    caplog.set_level(logging.INFO)
    field = np.ones((2, 3, 4, 5))
    field[:, -1] = 4e-9  # the surface level
    field[:, :-1] = 1.0
    datasets = {"e1": [dataset(field)], "e2": [], "e3": [dataset(field).rename(o3="no2")]}
    obs = pd.DataFrame({"o3": [4e-9, np.nan], "o3_obs": [1.0, 1.0]})
    factor = map_charts.calculate_unified_scaling_factor_from_experiments(
        datasets, ["e1", "e2", "e3", "e4"], "o3", station_timeseries_obs=obs)
    assert factor == 1e10
    assert messages(caplog, logging.INFO)[-1] == (
        "UNIFIED scaling factor for all plots: 1.00e+10 (calculated from 2 datasets: 4 exp + obs)")
    assert map_charts.calculate_unified_scaling_factor_from_experiments(datasets, [], "o3") is None
    assert map_charts.calculate_unified_scaling_factor_from_experiments(
        {"e3": datasets["e3"]}, ["e3"], "o3") is None
    assert messages(caplog, logging.WARNING)[-1] == "No data arrays collected for unified scaling"


def test_experiments_form_converts_collocated_model_values(map_charts, monkeypatch):
    import plixa.py.style as style

    monkeypatch.setattr(style, "get_var_catalog", lambda **kw: {"unit": kw["data_type"]})
    monkeypatch.setattr(style, "get_unit_from_mapping", lambda mapping, dtype: mapping["unit"])
    seen = []

    def convert(values, unit_from, unit_to, variable, config):
        seen.append((unit_from, unit_to))
        return np.asarray(values) * 1000

    monkeypatch.setattr(style, "convert_units", convert)
    field = np.full((2, 1, 2, 2), 4e-6)
    factor = map_charts.calculate_unified_scaling_factor_from_experiments(
        {"e1": [dataset(field)]}, ["e1"], "o3", obs_type="ebas", config={"mod_type": "x"})
    assert seen == [("mod", "ebas")] and factor == 1e4


def test_failing_experiment_is_left_out(map_charts, caplog):
    # A level axis without a level has no surface to take.
    assert map_charts.calculate_unified_scaling_factor_from_experiments(
        {"e1": [dataset(np.ones((1, 0, 2, 2)))]}, ["e1"], "o3") is None
    assert messages(caplog, logging.WARNING)[0] == (
        "Could not collect data from e1 for unified scaling: the level axis holds no levels")


def _surface_first(ds):
    """The same field with its levels stored from the ground up."""
    return ds.isel(plev=slice(None, None, -1))


def test_levels_stored_surface_first_give_the_same_factor_and_range(map_charts):
    rng = np.random.default_rng(3)
    field = rng.uniform(1e-9, 5e-9, (2, 3, 4, 5))
    field[:, 0] *= 1000  # the top level is far larger than the surface
    a, b = dataset(field), dataset(field * 2)
    top_down = {"a": [a], "b": [b]}
    surface_first = {"a": [_surface_first(a)], "b": [_surface_first(b)]}
    factor = map_charts.calculate_unified_scaling_factor_from_experiments
    assert factor(surface_first, ["a", "b"], "o3") == factor(top_down, ["a", "b"], "o3") == 1e10
    unified = map_charts.calculate_unified_colorbar_range
    config = {"use_normalized_scale": True}
    assert unified(surface_first, "o3", ["a", "b"], True, config=config) == \
        unified(top_down, "o3", ["a", "b"], True, config=config)
    # A model_level stays an index into the file's own order.
    assert unified(surface_first, "o3", ["a", "b"], True, model_level=2) == \
        unified(top_down, "o3", ["a", "b"], True, model_level=0)


def test_unified_range_envelope_rounded_outward(map_charts, caplog):
    caplog.set_level(logging.INFO)
    low = dataset(np.linspace(0.12, 37.3, 2 * 2 * 4 * 5).reshape(2, 2, 4, 5))
    high = dataset(np.linspace(0.3, 41.8, 2 * 2 * 4 * 5).reshape(2, 2, 4, 5))
    datasets = {"a": [low], "b": [high]}
    vmin, vmax = map_charts.calculate_unified_colorbar_range(datasets, "o3", ["a", "b", "c"], True)
    a = low.o3.isel(plev=-1).mean("time").values
    b = high.o3.isel(plev=-1).mean("time").values
    expected_high = max(np.nanpercentile(a, 99), np.nanpercentile(b, 99))
    import plixa.py.style as style
    assert (vmin, vmax) == (0.0, style.round_to_nice_value(expected_high, round_up=True))
    assert "Publication mode: Setting unified vmin=0 for transparent low values" in messages(
        caplog, logging.INFO)
    assert map_charts.calculate_unified_colorbar_range(datasets, "o3", ["a", "b"], False) == (
        None, None)
    assert map_charts.calculate_unified_colorbar_range(datasets, "o3", ["a"], True) == (None, None)


def test_unified_range_of_a_region_uses_its_cells(map_charts):
    field = np.zeros((1, 1, 4, 5))
    field[..., 1:3, 0:2] = 10.0   # lat 10..20, lon 0..10
    field[..., 3, 4] = -50.0      # outside
    ds = dataset(field)
    whole = map_charts.calculate_unified_colorbar_range({"a": [ds], "b": [ds]}, "o3", ["a", "b"],
                                                        True)
    box = map_charts.calculate_unified_colorbar_range({"a": [ds], "b": [ds]}, "o3", ["a", "b"],
                                                      True, region_bounds=(10, 20, 355, 10))
    assert whole[0] < 0 and box == (0.0, 10.0)
    nothing_inside = map_charts.calculate_unified_colorbar_range(
        {"a": [ds], "b": [ds]}, "o3", ["a", "b"], True, region_bounds=(-80, -70, 0, 10))
    assert nothing_inside == whole


def test_unified_range_normalised_by_the_first_experiment(map_charts):
    small = dataset(np.full((1, 1, 2, 2), 4e-9))
    large = dataset(np.full((1, 1, 2, 2), 40.0))
    config = {"use_normalized_scale": True}
    vmin, vmax = map_charts.calculate_unified_colorbar_range(
        {"a": [small], "b": [large]}, "o3", ["a", "b"], True, config=config)
    assert vmax == pytest.approx(4e11)  # b scaled by the factor of a, 1e10
    config["use_log_scale"] = True
    assert map_charts.calculate_unified_colorbar_range(
        {"a": [small], "b": [large]}, "o3", ["a", "b"], True, config=config)[1] == 40


def test_unified_range_skips_all_missing_and_bad_levels(map_charts, caplog):
    bad = dataset(np.full((1, 2, 2, 2), np.nan))
    good = dataset(np.full((1, 2, 2, 2), 3.2))
    assert map_charts.calculate_unified_colorbar_range(
        {"a": [bad], "b": [good]}, "o3", ["a", "b"], True) == (0.0, 3.5)
    assert messages(caplog, logging.WARNING)[0].startswith("[a] NaN detected! data shape=(2, 2)")
    caplog.clear()
    assert map_charts.calculate_unified_colorbar_range(
        {"a": [good], "b": [good]}, "o3", ["a", "b"], True, model_level=5) == (None, None)
    warnings = messages(caplog, logging.WARNING)
    assert warnings[0].startswith("Could not calculate range for a: model_level 5 out of bounds")
    assert warnings[-1] == "No valid data ranges found for unified colorbar"
