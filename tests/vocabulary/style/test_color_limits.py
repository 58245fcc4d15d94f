import logging
import math

import numpy as np
import pytest
from matplotlib import colors

from plixa.py import style


def nice_reference(value, round_up=True):
    """The rounding written out in plain Python, for comparison."""
    if value == 0:
        return 0
    if value < 0:
        return -nice_reference(-value, not round_up)
    magnitude = 10 ** np.floor(np.log10(value))
    normalized = value / magnitude
    if normalized > 5.0:
        return float(10.0 * magnitude if round_up else 5.0 * magnitude)
    step = np.ceil(normalized / 0.5) if round_up else np.floor(normalized / 0.5)
    return float(step * 0.5 * magnitude)


@pytest.mark.parametrize("value, up, down", [
    (2.3, 2.5, 2.0),
    (0.82, 1.0, 0.5),
    (6.7, 10.0, 5.0),
    (0.0034, 0.0035, 0.003),
    (0.00055, 0.001, 0.0005),
    (12, 15.0, 10.0),
    (47, 50.0, 45.0),
    (5000, 5000.0, 5000.0),
    (5001, 10000.0, 5000.0),
    (1000, 1000.0, 1000.0),
    (-2.3, -2.0, -2.5),
    (-6.7, -5.0, -10.0),
    (1e-12, 1e-12, 1e-12),
    (np.float32(2.3), 2.5, 2.0),
])
def test_round_to_nice_value(value, up, down):
    assert style.round_to_nice_value(value) == pytest.approx(up, rel=1e-12)
    assert style.round_to_nice_value(value, round_up=False) == pytest.approx(down, rel=1e-12)


@pytest.mark.parametrize("value", [0, 0.0, -0.0, np.float64(0), False])
def test_round_to_nice_value_zero_is_integer(value):
    for up in (True, False):
        result = style.round_to_nice_value(value, up)
        assert result == 0 and type(result) is int


def test_round_to_nice_value_matches_plain_arithmetic():
    rng = np.random.default_rng(7)
    values = np.concatenate([rng.uniform(-1e4, 1e4, 300), 10.0 ** rng.uniform(-9, 9, 300),
                             [0.3, 0.7, 0.9, 3.0, 4.5, 0.15, 1e-7]])
    for value in values:
        for up in (True, False):
            assert style.round_to_nice_value(float(value), up) == nice_reference(float(value), up)
    # Floating-point order decides: 0.3 / 0.1 is just below 3.
    assert style.round_to_nice_value(0.3, round_up=False) == 0.25


def test_round_to_nice_value_nan_and_bad_input():
    assert math.isnan(style.round_to_nice_value(float("nan")))
    assert type(style.round_to_nice_value(2)) is float
    with pytest.raises(TypeError):
        style.round_to_nice_value("2.3")
    with pytest.raises(TypeError):
        style.round_to_nice_value(None)


@pytest.mark.parametrize("variable, unit, limits", [
    ("NO2", "ppb", (0, 80)),
    ("NO2", "ug/m3", (0, 100)),
    ("PM2.5", "ug N/m3", (0, 50)),
    ("PM10", "ug S/m3", (0, 80)),
    ("Dry_Sulphate", "ug C/m3", (0, 10)),
    ("EC", "ug/m3", (0, 5)),
    ("CO", "ug/m3", (0, 50)),
    ("CO", "ppb", (0, 5000)),
    ("O3", "ppb", (0, 150)),
    ("O3", "ug/m3", (0, 120)),
    ("XYZ", "ppb", (0, 100)),
    ("XYZ", "ug/m3", (0, 50)),
    ("O3", "hPa", (950, 1050)),
    ("anything", "K", (250, 320)),
    # Exact matching of both names; no unit or an unknown one.
    ("NO2", None, (0, 100)),
    ("NO2", "\u00b5g/m3", (0, 100)),
    ("NO2", "UG/M3", (0, 100)),
    ("no2", "ppb", (0, 100)),
    ("NO2", " ppb", (0, 100)),
    (None, "ppb", (0, 100)),
    (None, None, (0, 100)),
])
def test_get_variable_colorbar_limits(variable, unit, limits):
    result = style.get_variable_colorbar_limits(variable, unit)
    assert result == limits
    assert all(type(bound) is int for bound in result)


def test_get_variable_colorbar_limits_default_unit():
    assert style.get_variable_colorbar_limits(variable="O3") == (0, 100)


@pytest.mark.parametrize("variable, limits", [
    ("PM2.5", (0, 50)),
    ("PM10", (0, 100)),
    ("O3", (0, 150)),
    ("CO", (0, 5)),
    ("pm10", (None, None)),
    ("NH3", (None, None)),
    (None, (None, None)),
])
def test_get_variable_colorbar_limits2(variable, limits):
    assert style.get_variable_colorbar_limits2(variable) == limits


def bounds(norm):
    return norm.vmin, norm.vmax


@pytest.mark.parametrize("values, variable, unit, kind, expected", [
    # Whole decades around the data for mixing ratios.
    ([2e-10, 3e-08], "NO2", "kg/kg", colors.LogNorm, (1e-10, 1e-07)),
    ([2e-10, np.nan, 3e-08], "NO2", " KG/KG ", colors.LogNorm, (1e-10, 1e-07)),
    ([5e-9, 7e-9], "O3", "kgkg", colors.LogNorm, (1e-09, 1e-08)),
    ([0.0, 3e-08], "NO2", "kg/kg", colors.Normalize, (0, 3e-08)),
    # Linear: limited to the usual range of the variable, then rounded.
    ([3.2, 140.0], "PM2.5", "ug/m3", colors.Normalize, (3.0, 100.0)),
    ([0.5, 0.5, np.nan], "O3", "ppb", colors.Normalize, (0.4, 1.0)),
    ([-3.0, 12.0], "NO2", "ug/m3", colors.Normalize, (0, 15.0)),
    ([1000.5], "X", "hPa", colors.Normalize, (500.0, 1500.0)),
    ([0.01, 50.0], "NO2", "ug/m3", colors.Normalize, (0.01, 50.0)),
    ([-40.0, -5.0], "T", "degC", colors.Normalize, (0, -5.0)),
])
def test_calculate_color_norm(values, variable, unit, kind, expected):
    norm = style.calculate_color_norm(np.array(values), variable, unit)
    assert type(norm) is kind
    assert bounds(norm) == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize("values, variable, unit, kind, expected", [
    ([0.01, 50.0], "NO2", "ug/m3", colors.LogNorm, (0.01, 50.0)),
    ([2e-10, 3e-08], "NO2", "kg/kg", colors.LogNorm, (2e-10, 3e-08)),
    ([3.2, 140.0], "PM2.5", "ug/m3", colors.Normalize, (3.0, 100.0)),
    ([-3.0, 12.0], "NO2", "ug/m3", colors.Normalize, (0, 15.0)),
    # Widened narrow range, then logarithmic for the unit hint, not rounded.
    ([0.5, 0.5], "O3", "kg/kg", colors.LogNorm, (0.4, 0.6)),
    # The limited range decides, not only the raw one.
    ([1e-3, 2.0, 5000.0], "NO2", "ppb", colors.LogNorm, (1e-3, 120.0)),
    ([0.0, 5000.0], "NO2", "ppb", colors.Normalize, (0, 150.0)),
])
def test_calculate_color_norm1(values, variable, unit, kind, expected):
    norm = style.calculate_color_norm1(np.array(values), variable, unit)
    assert type(norm) is kind
    assert bounds(norm) == pytest.approx(expected, rel=1e-12)


def test_calculate_color_norm1_log_floor():
    # A positive minimum below 1e-12 is raised for the LogNorm.
    norm = style.calculate_color_norm1(np.array([1e-15, 1e-9]), "X", "kg/kg")
    assert type(norm) is colors.LogNorm
    assert bounds(norm) == pytest.approx((1e-12, 1e-9))


@pytest.mark.parametrize("builder", [style.calculate_color_norm, style.calculate_color_norm1])
@pytest.mark.parametrize("dtype", [np.float32, np.float64, ">f8", np.int32])
def test_norms_take_any_numeric_buffer(builder, dtype):
    values = np.array([[3, 40], [7, 45]], dtype=dtype)[:, ::-1]  # not contiguous
    norm = builder(values, "NO2", "ug/m3")
    assert bounds(norm) == (3.0, 45.0)


@pytest.mark.parametrize("builder", [style.calculate_color_norm, style.calculate_color_norm1])
def test_norm_data_range_matches_numpy(builder):
    rng = np.random.default_rng(3)
    field = rng.gamma(2.0, 10.0, size=(40, 60)).astype(np.float32)
    field[rng.random(field.shape) < 0.3] = np.nan
    expected = style.calculate_color_norm(np.array([np.nanmin(field), np.nanmax(field)],
                                                   dtype=np.float64), "NO2", "ug/m3")
    assert bounds(style.calculate_color_norm(field, "NO2", "ug/m3")) == bounds(expected)
    # Lists, pandas and xarray values are read the same way.
    import pandas as pd
    import xarray as xr
    flat = field.ravel()
    for values in (list(map(float, flat)), pd.Series(flat), xr.DataArray(field)):
        assert bounds(builder(values, "NO2", "ug/m3")) == bounds(builder(field, "NO2", "ug/m3"))


@pytest.mark.parametrize("builder", [style.calculate_color_norm, style.calculate_color_norm1])
@pytest.mark.parametrize("values, unit, expected", [
    ([np.nan, np.nan], "ppb", (0, 80)),
    ([np.nan], "ug/m3", (0, 100)),
    ([np.nan], "kg/kg", (0, 100)),
])
def test_all_nan_field_falls_back_to_default_limits(builder, values, unit, expected, caplog):
    with caplog.at_level(logging.WARNING):
        norm = builder(np.array(values, dtype=np.float32), "NO2", unit)
    assert type(norm) is colors.Normalize
    assert bounds(norm) == expected
    assert [r.levelname for r in caplog.records] == ["WARNING"]
    assert "NO2" in caplog.records[0].getMessage()
    assert "vmin=0" in caplog.records[0].getMessage()


@pytest.mark.parametrize("builder", [style.calculate_color_norm, style.calculate_color_norm1])
def test_norm_errors(builder):
    with pytest.raises(ValueError, match="empty"):
        builder(np.array([]), "NO2", "ppb")
    with pytest.raises(AttributeError):
        builder(np.array([1.0, 2.0]), "NO2", None)
    with pytest.raises(ValueError):
        builder(np.array(["a", "b"]), "NO2", "ppb")


@pytest.mark.parametrize("builder, values, unit, line", [
    (style.calculate_color_norm, [2e-10, 3e-08], "kg/kg", "[LOG] kg/kg: vmin=1e-10, vmax=1e-7"),
    # The ceiling of a small negative logarithm is minus zero.
    (style.calculate_color_norm, [0.2, 0.5], " KG/KG", "[LOG]  KG/KG: vmin=1e-1, vmax=1e-0"),
    (style.calculate_color_norm, [0.2, 1.0], "kg/kg", "[LOG] kg/kg: vmin=1e-1, vmax=1e0"),
    (style.calculate_color_norm, [3.2, 140.0], "ug/m3", "[LIN] ug/m3: vmin=3, vmax=100 (rounded)"),
    (style.calculate_color_norm, [-3.0, 12.0], "ug/m3", "[LIN] ug/m3: vmin=0, vmax=15 (rounded)"),
    (style.calculate_color_norm1, [0.01, 50.0], "ug/m3", "Color scale: vmin=0.01, vmax=50, scale=log"),
    (style.calculate_color_norm1, [3.2, 140.0], "ug/m3",
     "Color scale: vmin=3, vmax=100, scale=linear (rounded)"),
    (style.calculate_color_norm1, [1e-15, 1e-9], "kg/kg",
     "Color scale: vmin=1e-15, vmax=1e-09, scale=log"),
])
def test_norm_debug_lines(builder, values, unit, line, caplog):
    with caplog.at_level(logging.DEBUG):
        builder(np.array(values), "PM2.5", unit, debug=True)
    assert [r.getMessage() for r in caplog.records] == [line]
    assert caplog.records[0].levelname == "DEBUG" and caplog.records[0].name == "root"


@pytest.mark.parametrize("builder", [style.calculate_color_norm, style.calculate_color_norm1])
def test_norms_log_nothing_without_debug(builder, caplog):
    with caplog.at_level(logging.DEBUG):
        builder(np.array([3.2, 140.0]), "PM2.5", "ug/m3")
    assert caplog.records == []


@pytest.mark.parametrize("name, region, expected", [
    ("PM2.5", None, (0, 60)),
    ("pm25", None, (0, 60)),
    ("PM2.5", "China", (0, 150)),
    ("PM25", "China", (0, 150)),
    ("PM2.5", "CHINA", (0, 60)),
    ("PM10", "China", (0, 80)),
    ("o3", None, (0, 120)),
    ("NO2", None, (0, 60)),
    ("SO2", None, (0, 40)),
    ("CO", None, (0, 2000)),
    ("PM1", None, (None, None)),
])
def test_get_cmap_and_norm(name, region, expected):
    cmap, norm = style.get_cmap_and_norm(name, region=region)
    assert cmap.name == "viridis"
    assert type(norm) is colors.Normalize
    assert bounds(norm) == expected


def test_get_cmap_and_norm_needs_text():
    with pytest.raises(AttributeError):
        style.get_cmap_and_norm(None)


@pytest.mark.parametrize("builder", [style.calculate_color_norm, style.calculate_color_norm1])
@pytest.mark.parametrize("dtype", [np.float32, np.float64, np.int64])
def test_masked_values_are_missing(builder, dtype):
    values = np.ma.masked_greater(np.array([3, 45, 900, 7], dtype=dtype), 100)
    assert bounds(builder(values, "NO2", "ug/m3")) == (3.0, 45.0)
    assert values.mask.tolist() == [False, False, True, False]  # the caller's array is untouched
