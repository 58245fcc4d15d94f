import logging
import os

import numpy as np
import pytest

from plixa.py import style


def spec(user, model=None, model_op=None, model_fac=1.0, obs=None, obs_op=None, obs_fac=1.0,
         unit=None, unit_fac=1.0):
    return {"user_var": user, "model_var": model, "model_op": model_op, "model_fac": model_fac,
            "obs_var": obs, "obs_op": obs_op, "obs_fac": obs_fac, "target_unit": unit,
            "unit_fac": unit_fac}


@pytest.mark.parametrize("text, expected", [
    ("T2m", spec("T2m", "T2m")),
    ("T2m|2t|temp|degC", spec("T2m", "2t", obs="temp", unit="degC")),
    ("PM2.5|PM2p5,*,1e9|pm2p5lbsf550|N/A",
     spec("PM2.5", "PM2p5", "*", 1e9, "pm2p5lbsf550")),
    ("MyVAR|var,:,2", spec("MyVAR", "var", ":", 2.0, "var", ":", 2.0)),
    (" T2m | 2t , * , 2 | temp ", spec("T2m", "2t", "*", 2.0, "temp")),
    ("T|t,*,0|temp", spec("T", "t", "*", 0.0, "temp")),
    ("T2m||temp", spec("T2m", None, obs="temp")),
    ("PM2p5,*,1e9", spec("PM2p5,*,1e9", "PM2p5,*,1e9")),
    ("Temp;t;temperature;degC", spec("Temp;t;temperature;degC", "Temp;t;temperature;degC")),
    ("X|x|y|", spec("X", "x", obs="y")),
    ("X|x|y|kg m-3,1e9", spec("X", "x", obs="y", unit="kg m-3", unit_fac=1e9)),
    ("T|t,+,-273.15|temp", spec("T", "t", "+", -273.15, "temp")),
])
def test_parse_variable_spec_extended(text, expected):
    result = style.parse_variable_spec_extended(text)
    assert result == expected
    assert list(result) == list(expected)


@pytest.mark.parametrize("text, message", [
    ("a|b|c|d|e", "Variable spec must be 1, 2, 3, or 4 parts, got 5 parts: 'a|b|c|d|e'"),
    ("T|t,*|temp", "Transform specification must be 'var,op,value' or 'var', got: 't,*'"),
    ("T2m|2t,*,2,3|temp",
     "Transform specification must be 'var,op,value' or 'var', got: '2t,*,2,3'"),
    ("T|t,/,2|temp", "Invalid operation '/' in 't,/,2'. Valid operations: ['*', '+', '-', ':']"),
    ("T|t,*,x|temp", "Invalid numeric value 'x' in 't,*,x'"),
    ("T|t,*,nan|temp", "Invalid numeric value 'nan' in 't,*,nan'"),
    ("T|t,*,inf|temp", "Invalid numeric value 'inf' in 't,*,inf'"),
    ("T|t,*,1\x00|temp", "Invalid numeric value '1\x00' in 't,*,1\x00'"),
    ("T|t,:,0|temp", "Cannot divide by zero in transform specification"),
    ("T|t,:,-0.0|temp", "Cannot divide by zero in transform specification"),
    ("T|t|u|ug/m3,1,2", "Unit specification must be 'unit,unitFAC' or 'unit', got: 'ug/m3,1,2'"),
    ("T|t|u|ug/m3,abc", "Invalid numeric value 'abc' for unitFAC in 'ug/m3,abc'"),
    ("T|t|u|ug/m3,-inf", "Invalid numeric value '-inf' for unitFAC in 'ug/m3,-inf'"),
    # Of several faults, the model field is reported before the observation field.
    ("T|t,/,1|u,*,x", "Invalid operation '/' in 't,/,1'. Valid operations: ['*', '+', '-', ':']"),
    (None, "Variable specification cannot be empty"),
    ("", "Variable specification cannot be empty"),
    (0, "Variable specification cannot be empty"),
    ("   ", "Variable specification cannot be empty"),
])
def test_malformed_specifications_raise(text, message):
    with pytest.raises(ValueError) as raised:
        style.parse_variable_spec_extended(text)
    assert str(raised.value) == message


@pytest.mark.parametrize("text, expected", [
    ("kg m-3,1e9", ("kg m-3", 1e9)),
    ("degC", ("degC", 1.0)),
    ("N/A", (None, 1.0)),
    ("None", (None, 1.0)),
    ("-", (None, 1.0)),
    ("", (None, 1.0)),
    (None, (None, 1.0)),
    ("none,2", (None, 2.0)),
    (" NONE , 1e9 ", (None, 1e9)),
])
def test_parse_target_unit(text, expected):
    assert style.parse_target_unit(text) == expected


@pytest.mark.parametrize("text, expected", [
    ("pm2p5", {"var": "pm2p5", "op": None, "fac": 1.0}),
    ("", {"var": None, "op": None, "fac": 1.0}),
    (None, {"var": None, "op": None, "fac": 1.0}),
    ("   ", {"var": "", "op": None, "fac": 1.0}),
    ("temp,-,273.15", {"var": "temp", "op": "-", "fac": 273.15}),
    (",*,2", {"var": "", "op": "*", "fac": 2.0}),
])
def test_parse_transform(text, expected):
    assert style.parse_transform(transform_str=text) == expected


@pytest.mark.parametrize("text, expected", [
    ("T2m|2t,*,1e9|pm2p5lbsf550|N/A", "T2m"),
    ("  O3  ", "O3"),
    ("", ""),
    (None, None),
])
def test_extract_var_from_spec(text, expected):
    assert style.extract_var_from_spec(text) == expected


def test_parse_logs_the_split_at_debug_level(caplog):
    with caplog.at_level(logging.DEBUG):
        style.parse_variable_spec_extended(" NO2|no2|it's ")
    assert caplog.messages == [
        "Parsing variable spec: 'NO2|no2|it's' (length: 12)",
        "Split into 3 parts: ['NO2', 'no2', \"it's\"]",
    ]


def test_each_call_returns_a_new_mapping():
    first = style.parse_variable_spec_extended("O3")
    first["user_var"] = "changed"
    assert style.parse_variable_spec_extended("O3")["user_var"] == "O3"


@pytest.mark.parametrize("call, error", [
    # A false value of any kind is absent, as `if not value` reads it.
    (lambda: style.parse_transform(0), {"var": None, "op": None, "fac": 1.0}),
    (lambda: style.parse_target_unit(False), (None, 1.0)),
    (lambda: style.extract_var_from_spec(0), 0),
    # Other non-texts fail as the string operation they lack.
    (lambda: style.parse_variable_spec_extended(b"T2m"), AttributeError),
    (lambda: style.parse_transform(42), AttributeError),
    (lambda: style.extract_var_from_spec(["T2m"]), AttributeError),
    # An object without a truth value raises its own error, not a stray one.
    (lambda: style.extract_var_from_spec(np.array([1, 2])), ValueError),
    (lambda: style.parse_variable_spec_extended(np.array([1, 2])), ValueError),
])
def test_arguments_that_are_not_texts(call, error):
    if isinstance(error, type):
        with pytest.raises(error):
            call()
    else:
        assert call() == error


def test_specifications_holding_text_that_is_not_utf8_round_trip():
    name = os.fsdecode(b"o3_\xe9")  # as Python holds such a file name or argument
    assert style.parse_variable_spec_extended(f"{name}|{name},*,2|{name}|{name},3") == \
        spec(name, name, "*", 2.0, name, unit=name, unit_fac=3.0)
    assert style.extract_var_from_spec(name + "|x") == name
    assert style.parse_transform(name) == {"var": name, "op": None, "fac": 1.0}
    assert style.parse_target_unit(name + ",3") == (name, 3.0)
    with pytest.raises(ValueError) as raised:
        style.parse_transform(name + ",/,2")
    assert str(raised.value) == \
        f"Invalid operation '/' in '{name},/,2'. Valid operations: ['*', '+', '-', ':']"
