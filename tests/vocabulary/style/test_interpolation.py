import logging

import numpy as np
import pytest
import xarray as xr

from plixa.py import style

SPATIAL_VALID = ("{'nearest', 'pad', 'ffill', 'backfill', 'bfill', 'linear', 'cubic', "
                 "'quadratic', 'slinear', 'zero'}")


def choice(method, operation="sel", **kwargs):
    return {"method": method, "operation": operation, "kwargs": kwargs}


def spatial_warning(method):
    return (f"Unknown spatial interpolation method '{method}'. Valid: {SPATIAL_VALID}. "
            "Using default 'nearest'")


def temporal_warning(method):
    return f"Unknown temporal interpolation method '{method}'. Using default 'nearest'"


def type_warning(kind):
    return f"Unknown method_type '{kind}', using spatial default"


@pytest.mark.parametrize("config, method_type, expected, warnings", [
    (None, "spatial", choice("nearest"), []),
    (None, "temporal", choice("nearest"), []),
    (None, "vertical", choice("nearest"), []),
    ({}, "spatial", choice("nearest"), []),
    ({}, "temporal", choice("nearest"), []),
    ({}, "vertical", choice("nearest"), [type_warning("vertical")]),
    ({"spatial_interp_method": "linear"}, "spatial", choice("linear", "interp"), []),
    ({"spatial_interp_method": "zero"}, "spatial", choice("zero", "interp"), []),
    ({"spatial_interp_method": "bfill"}, "spatial", choice("bfill"), []),
    ({"spatial_interp_method": "spline"}, "spatial", choice("nearest"), [spatial_warning("spline")]),
    ({"spatial_interp_method": "time"}, "spatial", choice("nearest"), [spatial_warning("time")]),
    ({"spatial_interp_method": None}, "spatial", choice("nearest"), [spatial_warning("None")]),
    ({"spatial_interp_method": "Linear"}, "spatial", choice("nearest"), [spatial_warning("Linear")]),
    # The temporal setting does not change spatial work, and the other way round.
    ({"temporal_interp_method": "linear"}, "spatial", choice("nearest"), []),
    ({"spatial_interp_method": "linear"}, "temporal", choice("nearest"), []),
    ({"temporal_interp_method": "linear"}, "temporal", choice("linear"), []),
    ({"temporal_interp_method": "cubic"}, "temporal", choice("cubic"), []),
    ({"temporal_interp_method": "akima"}, "temporal", choice("akima"), []),
    ({"temporal_interp_method": "spline", "spline_order": 5}, "temporal",
     choice("spline", order=5), []),
    ({"temporal_interp_method": "spline"}, "temporal", choice("spline", order=3), []),
    ({"temporal_interp_method": "polynomial"}, "temporal", choice("polynomial", order=2), []),
    ({"temporal_interp_method": "polynomial", "polynomial_order": 4, "spline_order": 9},
     "temporal", choice("polynomial", order=4), []),
    ({"temporal_interp_method": None}, "temporal", choice(None), []),
    ({"temporal_interp_method": "bogus"}, "temporal", choice("nearest"), [temporal_warning("bogus")]),
    ({"temporal_interp_method": 3}, "temporal", choice("nearest"), [temporal_warning("3")]),
    # Work of another kind is not validated.
    ({"spatial_interp_method": "bogus"}, "vertical", choice("bogus"), [type_warning("vertical")]),
    ({"spatial_interp_method": "linear"}, "vertical", choice("linear"), [type_warning("vertical")]),
    ({"spatial_interp_method": "linear"}, None, choice("linear"), [type_warning("None")]),
])
def test_get_interpolation_method(config, method_type, expected, warnings, caplog):
    with caplog.at_level(logging.DEBUG):
        result = style.get_interpolation_method(config, method_type)
    assert result == expected
    assert list(result) == ["method", "operation", "kwargs"]
    assert [r.getMessage() for r in caplog.records] == warnings
    assert all(r.levelname == "WARNING" and r.name == "root" for r in caplog.records)


def test_get_interpolation_method_defaults():
    assert style.get_interpolation_method() == choice("nearest")
    assert style.get_interpolation_method(method_type="temporal",
                                          config={"temporal_interp_method": "pchip"}) == choice("pchip")


def test_get_interpolation_method_returns_new_kwargs():
    first = style.get_interpolation_method(None)
    first["kwargs"]["order"] = 1
    assert style.get_interpolation_method(None)["kwargs"] == {}


def test_get_interpolation_method_needs_a_mapping():
    with pytest.raises(AttributeError):
        style.get_interpolation_method(["spatial_interp_method"])


@pytest.fixture
def ten_levels():
    plev = np.array([100, 200, 300, 400, 500, 600, 700, 850, 925, 1000], dtype=float)
    return xr.Dataset({"t": (("time", "plev", "lat"), np.zeros((2, 10, 3)))},
                      coords={"plev": plev})


@pytest.mark.parametrize("user_level, index", [
    (None, 9), (0, 0), (9, 9), (4, 4), (True, 1), (np.int64(3), 3),
])
def test_get_surface_level_index(ten_levels, user_level, index, caplog):
    with caplog.at_level(logging.DEBUG):
        result = style.get_surface_level_index(ten_levels, "plev", user_level)
    assert result == index
    # A given level comes back as it was given; the surface as a plain int.
    assert result is user_level if user_level is not None else type(result) is int
    assert caplog.records == []


def test_surface_level_of_a_data_array(ten_levels):
    assert style.get_surface_level_index(ten_levels["t"], level_dim_name="plev") == 9


def test_level_dimension_of_size_zero():
    empty = xr.Dataset({"t": (("lev",), np.zeros(0))})
    assert style.get_surface_level_index(empty, "lev") == -1


@pytest.mark.parametrize("user_level", [10, -1])
def test_level_out_of_bounds(ten_levels, user_level, caplog):
    with caplog.at_level(logging.DEBUG), pytest.raises(ValueError) as raised:
        style.get_surface_level_index(ten_levels, "plev", user_level)
    assert str(raised.value) == f"model_level {user_level} out of bounds [0, 9] for 'plev'"
    assert [r.getMessage() for r in caplog.records] == [
        f"FATAL: model_level {user_level} is out of bounds for dimension 'plev'",
        "       Dataset has 10 levels, valid indices: 0 (TOA) to 9 (surface)",
        "       To auto-detect surface level, omit model_level or set to None",
    ]
    assert all(r.levelname == "ERROR" and r.name == "root" for r in caplog.records)


@pytest.mark.parametrize("user_level, type_name, shown", [
    (5.0, "float", "5.0"), ("3", "str", "3"), (np.float64(2), "float64", "2.0"),
])
def test_level_of_wrong_type(ten_levels, user_level, type_name, shown, caplog):
    with caplog.at_level(logging.DEBUG), pytest.raises(ValueError) as raised:
        style.get_surface_level_index(ten_levels, "plev", user_level)
    assert str(raised.value) == f"Invalid model_level type: {type_name}. Must be integer or None."
    assert [r.getMessage() for r in caplog.records] == [
        f"FATAL: model_level must be an integer, got {type_name} = {shown}",
        "       Valid values: None (auto-detect surface) or 0-9 for explicit level",
    ]
    assert all(r.levelname == "ERROR" for r in caplog.records)


def test_missing_level_dimension(ten_levels, caplog):
    with caplog.at_level(logging.DEBUG), pytest.raises(ValueError) as raised:
        style.get_surface_level_index(ten_levels, "mlev", 3)
    assert str(raised.value) == (
        "Level dimension 'mlev' not found in dataset. Available: ['time', 'plev', 'lat']")
    assert caplog.records == []
    with pytest.raises(ValueError, match=r"Available: \['time', 'plev', 'lat'\]"):
        style.get_surface_level_index(ten_levels["t"], "level")


@pytest.mark.parametrize("user_level, line", [
    (None, "Level selection: dim=plev, n_levels=10, user_level=None, selected_index=9, "
           "selected_value=1000.0"),
    (7, "Level selection: dim=plev, n_levels=10, user_level=7, selected_index=7, "
        "selected_value=850.0"),
])
def test_level_debug_line(ten_levels, user_level, line, caplog):
    with caplog.at_level(logging.DEBUG):
        style.get_surface_level_index(ten_levels, "plev", user_level, debug=True)
    assert [r.getMessage() for r in caplog.records] == [line]
    assert caplog.records[0].levelname == "DEBUG"


def test_level_debug_without_coordinate_values():
    # A dimension without a coordinate variable reads as 0..n-1.
    ds = xr.Dataset({"t": (("ml",), np.zeros(4))})
    assert style.get_surface_level_index(ds, "ml", debug=True) == 3
