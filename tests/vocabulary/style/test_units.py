import logging
import operator
from collections import UserDict
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import style

# Values that show every rounding and special case of float64 arithmetic.
VALUES = np.concatenate([
    [0.0, -0.0, 1.0, -2.5, 1e-300, 5e-324, 1.7e308, -1.7e308, np.nan, np.inf, -np.inf],
    np.random.default_rng(7).normal(0.0, 1e3, 1001),
])

mul, div, add, sub = operator.mul, operator.truediv, operator.add, operator.sub


def assert_same_floats(result, expected):
    """Equal bit for bit (NaN payloads aside), as numpy computes them."""
    assert type(result) is type(expected)
    assert result.dtype == expected.dtype and result.shape == expected.shape
    same = (result == expected) | (np.isnan(result) & np.isnan(expected))
    assert same.all()
    assert (np.signbit(result) == np.signbit(expected)).all()


# (unit_from, unit_to, variable, the plain numpy computation)
CONVERSIONS = [
    ("K", "degC", "T2m", (sub, 273.15)),
    ("K", "deg.C", "t", (sub, 273.15)),
    ("K", "deg C", "t", (sub, 273.15)),
    ("K", "degc", "t", (sub, 273.15)),
    ("K", "\u00b0C", "t", (sub, 273.15)),
    ("K", "C", "t", (sub, 273.15)),
    ("K", "c", "t", (sub, 273.15)),
    ("degC", "K", "t", (add, 273.15)),
    ("C", "K", "t", (add, 273.15)),
    ("c", "K", "t", (add, 273.15)),
    ("\u00b0C", "K", "t", (add, 273.15)),
    ("Pa", "hPa", "sp", (mul, 0.01)),
    ("Pa", "mbar", "sp", (mul, 0.01)),
    ("hPa", "Pa", "sp", (mul, 100.0)),
    ("mbar", "Pa", "sp", (mul, 100.0)),
    ("millibar", "Pa", "sp", (mul, 100.0)),
    ("J/m2", "kJ/m2", "ssrd", (mul, 0.001)),
    ("J m-2", "kJ m-2", "ssrd", (mul, 0.001)),
    ("kJ/m2", "J/m2", "ssrd", (mul, 1000.0)),
    ("ppb", "ug/m3", "no2", (mul, 46.0055 / 24.45)),
    ("ppb", "\u00b5g m-3", "O3", (mul, 48.0 / 24.45)),
    ("ppb", "\u03bcg/m3", "so4_as", (mul, 96.061 / 24.45)),
    ("ppb", "ug/m3", "H2SO4", (mul, 98.061 / 24.45)),
    ("ppb", "ug/m3", "nox", (mul, 46.0055 / 24.45)),
    ("kg/kg", "ug/m3", "pm10", (mul, 1.225e9)),
    ("kg kg-1", "ug m-3", "pm10", (mul, 1.225e9)),
    ("ug/m3", "kg/kg", "pm10", (div, 1.225e9)),
    ("kg/m3", "ug/m3", "pm10", (mul, 1e9)),
    ("kg m-3", "ug/m3", "pm10", (mul, 1e9)),
    ("mg/m3", "ug/m3", "co", (mul, 1000.0)),
    ("ng/m3", "ug/m3", "bap", (mul, 0.001)),
    ("ug N/m3", "ug/m3", "NO3", (mul, 62.0049 / 14.0067)),
    ("ug N m-3", "ug/m3", "nh4", (mul, 18.0385 / 14.0067)),
    ("ug S/m3", "ug/m3", "SO4", (mul, 96.061 / 32.0065)),
    ("kg/kg", "ppb", "CO", (mul, (28.97 / 28.01) * 1e9)),
    ("kg/kg", "ppm", "ch4", (mul, (28.97 / 16.04) * 1e6)),
    ("kg/kg", "kg/m2", "tcw", (mul, 10000.0)),
]


@pytest.mark.parametrize("unit_from, unit_to, variable, plain", CONVERSIONS)
def test_conversions_match_numpy(unit_from, unit_to, variable, plain):
    data = VALUES.copy()
    op, value = plain
    result = style.convert_units(data, unit_from, unit_to, variable)
    with np.errstate(over="ignore"):
        expected = op(VALUES, value)
    assert_same_floats(result, expected)
    assert result is not data
    assert_same_floats(data, VALUES)  # never changed in place


@pytest.mark.parametrize("data", [
    pytest.param(VALUES.reshape(2, -1)[:, :500].copy(), id="2-D"),
    pytest.param(np.asfortranarray(VALUES[:1000].reshape(10, 100)), id="fortran-order"),
    pytest.param(VALUES[::3], id="strided"),
    pytest.param(np.array([], dtype=float), id="empty"),
    pytest.param(np.zeros((3, 0)), id="empty-2-D"),
    pytest.param(np.array(300.0), id="0-d"),
    pytest.param(np.float64(300.0), id="numpy-scalar"),
    pytest.param(VALUES[11:].astype(np.float32), id="float32"),
    pytest.param(np.arange(5), id="int"),
    pytest.param(VALUES.astype(">f8"), id="big-endian"),
    pytest.param(np.ma.masked_invalid(VALUES), id="masked"),
])
def test_array_kinds_are_converted_as_numpy_does(data):
    expected = data - 273.15
    result = style.convert_units(data, "K", "degC", "t")
    assert type(result) is type(expected)
    assert np.shape(result) == np.shape(expected)
    assert np.asarray(result).dtype == np.asarray(expected).dtype
    if isinstance(result, np.ndarray):
        assert result.flags.f_contiguous == expected.flags.f_contiguous
    np.testing.assert_array_equal(result, expected)


def test_read_only_array():
    data = VALUES.copy()
    data.flags.writeable = False
    assert_same_floats(style.convert_units(data, "Pa", "hPa", "sp"), data * 0.01)


@pytest.mark.parametrize("series", [
    pd.Series(VALUES[:50], index=pd.date_range("2020-01-01", periods=50, freq="H"), name="no2"),
    pd.Series([1.0, np.nan, 3.0], index=["a", "b", "c"]),
    pd.Series([1, 2, 3], name="counts"),
    pd.Series([1.5, None], dtype="Float64"),
    pd.DataFrame({"no2": [1.0, 2.0], "o3": [3.0, 4.0]})["o3"],
])
def test_series_keep_index_name_and_attrs(series):
    series.attrs["units"] = "ppb"
    original = series.copy()
    result = style.convert_units(series, "ppb", "ug/m3", "NO2")
    expected = series * (46.0055 / 24.45)
    pd.testing.assert_series_equal(result, expected, check_exact=True)
    assert result.attrs == {"units": "ppb"}
    assert result.index is expected.index
    pd.testing.assert_series_equal(series, original)


def test_frames_go_through_their_own_arithmetic():
    frame = pd.DataFrame({"a": [1.0, 2.0], "b": [3.0, 4.0]})
    pd.testing.assert_frame_equal(style.convert_units(frame, "hPa", "Pa", "sp"), frame * 100.0)


@pytest.fixture
def data_array():
    array = xr.DataArray(
        VALUES[:60].reshape(3, 20), dims=("time", "lat"), name="t2m",
        coords={"time": pd.date_range("2020-01-01", periods=3), "lat": np.linspace(-60, 60, 20),
                "station": ("lat", [f"s{i}" for i in range(20)])},
        attrs={"units": "K", "long_name": "2 metre temperature"})
    array.encoding["dtype"] = "float32"
    return array


@pytest.mark.parametrize("keep_attrs", ["default", False, True])
def test_data_arrays_as_xarray_computes_them(data_array, keep_attrs):
    original = data_array.copy(deep=True)
    with xr.set_options(keep_attrs=keep_attrs):
        result = style.convert_units(data_array, "K", "degC", "t2m")
        expected = data_array - 273.15
    xr.testing.assert_identical(result, expected)
    assert result.attrs == expected.attrs and result.encoding == expected.encoding
    xr.testing.assert_identical(data_array, original)
    assert data_array.encoding == {"dtype": "float32"}


@pytest.mark.parametrize("make", [
    pytest.param(lambda a: a["lat"], id="dimension-coordinate"),
    pytest.param(lambda a: a.isel(time=1).astype(np.float32), id="float32"),
    pytest.param(lambda a: a.isel(time=0), id="selection"),
    pytest.param(lambda a: a.to_dataset(), id="dataset"),
])
def test_other_xarray_values(data_array, make):
    value = make(data_array)
    xr.testing.assert_identical(style.convert_units(value, "hPa", "Pa", "sp"), value * 100.0)


@pytest.mark.parametrize("data, expected", [
    (300.0, 300.0 - 273.15),
    (300, 300 - 273.15),
    (Fraction(1, 2), Fraction(1, 2) - 273.15),
])
def test_plain_numbers(data, expected):
    result = style.convert_units(data, "K", "degC", "t")
    assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize("unit_from, unit_to", [
    ("\u00b5g m-3", "ug/m3"),
    ("\u03bcg/m3", "ug/m3"),
    ("millibar", "hPa"),
    ("mbar", "hPa"),
    ("percent", "%"),
    ("kg kg-1", "kg/kg"),
    ("m s-1", "m/s"),
    ("K", "K"),
    ("nmol/mol", "nmol/mol"),
    ("", "ppb"),
    (None, "ppb"),
    ("ppb", ""),
    ("ppb", None),
    ("ppb", "unknown"),
    ("K", "UnKnown"),
])
def test_nothing_to_convert_returns_the_same_object(unit_from, unit_to, caplog):
    data = np.array([1.0, 2.0])
    with caplog.at_level(logging.DEBUG):
        assert style.convert_units(data, unit_from, unit_to, "no2") is data
    assert caplog.records == []


@pytest.mark.parametrize("unit_from, unit_to, message", [
    ("unknown", "ppb", "Unsupported unit conversion: unknown -> ppb"),
    ("ppb", "N/A", "Unsupported unit conversion: ppb -> N/A"),
    ("ppb", "none", "Unsupported unit conversion: ppb -> none"),
    ("ppb", "-", "Unsupported unit conversion: ppb -> -"),
    ("ppm", "ppb", "Unsupported unit conversion: ppm -> ppb"),
    ("ppm", "ug/m3", "Unsupported unit conversion: ppm -> ug/m3"),
    ("ppb", "ppm", "Unsupported unit conversion: ppb -> ppm"),
    ("ug/m3", "ppb", "Unsupported unit conversion: ug/m3 -> ppb"),
    ("nmol/mol", "ug/m3", "Unsupported unit conversion: nmol/mol -> ug/m3"),
    ("ppb", "\u00b5g/m\u00b3", "Unsupported unit conversion: ppb -> ug/m\u00b3"),
    ("deg_C", "K", "Unsupported unit conversion: deg_C -> K"),
    ("k", "degC", "Unsupported unit conversion: k -> degC"),
    ("kg m-3", "ng m-3", "Unsupported unit conversion: kg/m3 -> ng/m3"),
])
def test_unsupported_pairs(unit_from, unit_to, message, caplog):
    data = np.array([1.0])
    with caplog.at_level(logging.INFO), pytest.raises(ValueError) as raised:
        style.convert_units(data, unit_from, unit_to, "no2")
    assert str(raised.value) == message
    source, target = message.split(": ", 1)[1].split(" -> ")
    assert caplog.messages == [f"Unit conversion: {source} -> {target} for variable 'NO2'"]
    np.testing.assert_array_equal(data, [1.0])


@pytest.mark.parametrize("unit_from, unit_to, variable, message", [
    ("ppb", "ug/m3", "PM10", "No molar mass defined for variable 'PM10' \u2014 "
                             "cannot convert from ppb to ug/m3"),
    ("ppb", "ug/m3", "NO2_SURF", "No molar mass defined for variable 'NO2_SURF' \u2014 "
                                 "cannot convert from ppb to ug/m3"),
    ("ppb", "ug/m3", " no2", "No molar mass defined for variable ' NO2' \u2014 "
                             "cannot convert from ppb to ug/m3"),
    ("ug N/m3", "ug/m3", "pm25", "No molar mass defined for variable 'PM25' \u2014 "
                                 "cannot convert from 'ug N/m3' to 'ug/m3'"),
    ("ug S m-3", "ug/m3", "x", "No molar mass defined for variable 'X' \u2014 "
                               "cannot convert from 'ug S/m3' to 'ug/m3'"),
    ("kg/kg", "ppb", "dust", "No molar mass defined for variable 'DUST' \u2014 "
                             "cannot convert from kg/kg to ppb"),
    ("kg kg-1", "ppm", "aod", "No molar mass defined for variable 'AOD' \u2014 "
                              "cannot convert from kg/kg to ppm"),
])
def test_species_without_molar_mass(unit_from, unit_to, variable, message, caplog):
    with caplog.at_level(logging.INFO), pytest.raises(ValueError) as raised:
        style.convert_units(np.array([1.0]), unit_from, unit_to, variable)
    assert str(raised.value) == message
    assert len(caplog.records) == 1 and caplog.messages[0].startswith("Unit conversion: ")


@pytest.mark.parametrize("unit_from, unit_to", [("K", "K"), ("ppb", "ug/m3"), ("", "")])
def test_variable_is_required(unit_from, unit_to):
    with pytest.raises(ValueError) as raised:
        style.convert_units(np.array([1.0]), unit_from, unit_to, None)
    assert str(raised.value) == "Variable name is required for conversion involving molecular mass."


NOTES = {
    "NOX": "NOX is a lumped NOx tracer \u2014 NO2 molar mass (46.0055 g/mol) used as surrogate. "
           "Override: provide explicit factor via targetUNIT,unitFAC or modVAR[,op,value]|N/A "
           "in the variable spec.",
    "NOY": "NOY is a lumped total reactive nitrogen tracer \u2014 NO2 molar mass (46.0055 g/mol) "
           "used as surrogate. Override: e.g. 'Noy|noy,*,6.30e8|NOY|N/A' or "
           "'Noy|noy|NOY|ppb,6.30e8'.",
    "NHX": "NHX is a lumped reduced-nitrogen tracer \u2014 NH3 molar mass (17.0310 g/mol) used as "
           "surrogate. Override via targetUNIT,unitFAC or modVAR[,op,value]|N/A in the spec.",
    "SOX": "SOX is a lumped oxidised-sulphur tracer \u2014 SO2 molar mass (64.0660 g/mol) used as "
           "surrogate. Override via targetUNIT,unitFAC or modVAR[,op,value]|N/A in the spec.",
    "OC": "OC molar mass assumed as elemental carbon (12.011 g/mol). Actual value varies with "
          "organic composition \u2014 provide explicit factor if precision matters.",
}


@pytest.mark.parametrize("unit_from, unit_to, variable, lines", [
    ("K", "degC", "t2m", ["convert_units for T2M: K -> degC, offset = -273.15"]),
    ("degC", "K", "t2m", ["convert_units for T2M: degC -> K, offset = +273.15"]),
    ("Pa", "hPa", "sp", ["convert_units for SP: Pa -> hPa, conversion_factor = 1.000000e-02"]),
    ("mbar", "Pa", "sp", ["convert_units for SP: hPa -> Pa, conversion_factor = 1.000000e+02"]),
    ("ppb", "ug/m3", "no2",
     ["convert_units for NO2: ppb -> ug/m3, conversion_factor = 1.881616e+00"]),
    ("ppb", "ug/m3", "NOx",
     ["convert_units [NOX]: " + NOTES["NOX"],
      "convert_units for NOX: ppb -> ug/m3, conversion_factor = 1.881616e+00"]),
    ("ug N/m3", "ug/m3", "noy",
     ["convert_units [NOY]: " + NOTES["NOY"],
      "convert_units for NOY: ug N/m3 -> ug/m3, conversion_factor = 3.284535e+00"]),
    ("kg/kg", "ppb", "nhx",
     ["convert_units [NHX]: " + NOTES["NHX"],
      "convert_units for NHX: kg/kg -> ppb, conversion_factor = 1.701016e+09 "
      "(M_air=28.97, M_species=17.031)"]),
    ("ug S/m3", "ug/m3", "sox",
     ["convert_units [SOX]: " + NOTES["SOX"],
      "convert_units for SOX: ug S/m3 -> ug/m3, conversion_factor = 2.001656e+00"]),
    ("kg/kg", "ppm", "oc",
     ["convert_units [OC]: " + NOTES["OC"],
      "convert_units for OC: kg/kg -> ppm, conversion_factor = 2.411956e+06 "
      "(M_air=28.97, M_species=12.011)"]),
    ("kg/kg", "ppb", "CO",
     ["convert_units for CO: kg/kg -> ppb, conversion_factor = 1.034273e+09 "
      "(M_air=28.97, M_species=28.01)"]),
    ("kg/kg", "ppb", "o3",
     ["convert_units for O3: kg/kg -> ppb, conversion_factor = 6.035417e+08 "
      "(M_air=28.97, M_species=48.0)"]),
    ("ug/m3", "kg/kg", "pm10",
     ["convert_units for PM10: ug/m3 -> kg/kg, conversion_factor = 1.225000e+09"]),
    ("kg/kg", "kg/m2", "tcw",
     ["convert_units for TCW: kg/kg -> kg/m2, conversion_factor = 1.000000e+04"]),
    # Notes belong to the molar-mass conversions only.
    ("mg/m3", "ug/m3", "nox",
     ["convert_units for NOX: mg/m3 -> ug/m3, conversion_factor = 1.000000e+03"]),
])
def test_logged_lines(unit_from, unit_to, variable, lines, caplog):
    with caplog.at_level(logging.INFO):
        style.convert_units(np.array([1.0]), unit_from, unit_to, variable)
    source, target = lines[-1].split(": ", 1)[1].split(",")[0].split(" -> ")
    assert caplog.messages == [
        f"Unit conversion: {source} -> {target} for variable '{variable.upper()}'", *lines]
    assert all(r.levelno == logging.INFO and r.name == "root" for r in caplog.records)


@pytest.mark.parametrize("unit_from, unit_to, target_text", [
    ("ppb", "ug/m3", "ug/m3"),
    ("K", "degC", "degC"),
    ("K", "K", "K"),
    ("ppm", "ppb", "ppb"),
    ("ppb", "", "N/A"),
    ("ppb", None, "N/A"),
    ("", "", "N/A"),
    ("\u00b5g m-3", "unknown", "unknown"),
])
def test_explicit_factor_replaces_the_conversion(unit_from, unit_to, target_text, caplog):
    data = VALUES.copy()
    with caplog.at_level(logging.INFO):
        result = style.convert_units(data, unit_from, unit_to, "no2", config={"unit_fac": 2.0})
    with np.errstate(over="ignore"):
        assert_same_floats(result, VALUES * 2.0)
    source = (unit_from or "").replace("\u00b5g m-3", "ug/m3")
    assert caplog.messages == [
        f"convert_units [NO2]: unit_fac=2.000000e+00 applied for {source}\u2192'{target_text}' "
        "\u2014 auto-conversion skipped"]


@pytest.mark.parametrize("config, data, expected", [
    # The factor is used as given, so the types mix as Python mixes them.
    ({"unit_fac": 3}, np.arange(3), np.arange(3) * 3),
    ({"unit_fac": 0.5}, np.arange(3), np.arange(3) * 0.5),
    ({"unit_fac": np.float32(0.1)}, VALUES, VALUES * np.float32(0.1)),
    ({"unit_fac": np.longdouble(3)}, VALUES[:5], VALUES[:5] * np.longdouble(3)),
    ({"unit_fac": 2**60 + 1}, VALUES[:5], VALUES[:5] * (2**60 + 1)),
    ({"unit_fac": 1e9}, pd.Series([1.0, 2.0], name="x"), pd.Series([1e9, 2e9], name="x")),
    ({"unit_fac": 0}, np.array([1.0, -1.0]), np.array([0.0, -0.0])),
    (UserDict({"unit_fac": 10.0}), np.array([1.5]), np.array([15.0])),
])
def test_explicit_factor_kinds(config, data, expected):
    result = style.convert_units(data, "ppb", "ug/m3", "no2", config)
    if isinstance(expected, pd.Series):
        pd.testing.assert_series_equal(result, expected)
    else:
        assert result.dtype == expected.dtype
        np.testing.assert_array_equal(result, expected)
        assert (np.signbit(result) == np.signbit(expected)).all()


@pytest.mark.parametrize("config", [
    None, {}, {"obs_type": "ebas"}, {"unit_fac": 1.0}, {"unit_fac": 1}, {"unit_fac": None},
    {"unit_fac": True},
    # Not mappings: no factor.
    [("unit_fac", 2.0)], "unit_fac", 2.0,
])
def test_automatic_conversion_without_a_factor(config):
    result = style.convert_units(np.array([1.0]), "ppb", "ug/m3", "no2", config)
    np.testing.assert_array_equal(result, [46.0055 / 24.45])


@pytest.mark.parametrize("factor", [float("nan"), float("inf"), -np.inf, "2", [2.0], 10**400])
def test_unusable_factors_are_refused(factor):
    with pytest.raises(ValueError) as raised:
        style.convert_units(np.array([1.0]), "ppb", "ug/m3", "no2", {"unit_fac": factor})
    assert str(raised.value) == (
        f"Invalid unit_fac {factor!r} in config: the unit factor must be a finite number")


@pytest.mark.parametrize("args", [
    (np.array([1.0]), 1, "K", "t"),
    (np.array([1.0]), b"K", "degC", "t"),
    (np.array([1.0]), "K", 5, "t"),
    (np.array([1.0]), "K", "degC", 7),
])
def test_units_and_variable_must_be_texts(args):
    with pytest.raises(AttributeError):
        style.convert_units(*args)


def test_keywords_and_positions():
    data = np.array([1.0])
    by_name = style.convert_units(data_var=data, unit_from="hPa", unit_to="Pa", variable="sp",
                                  config={"unit_fac": 3.0})
    assert style.convert_units(data, "hPa", "Pa", "sp", {"unit_fac": 3.0}) == by_name == 3.0
    with pytest.raises(TypeError):
        style.convert_units(data, "hPa", "Pa")
