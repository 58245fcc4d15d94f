import logging
from collections import UserDict
from types import MappingProxyType

import pytest

from plixa.py import style

KEYS = ["user_var", "model_var", "model_op", "model_fac", "obs_var", "obs_op", "obs_fac",
        "unit_to", "unit_fac", "obs_dataset", "model_name", "mod_type"]


def context(user, model=None, model_op=None, model_fac=1.0, obs=None, obs_op=None, obs_fac=1.0,
            unit=None, unit_fac=1.0, obs_dataset="", model_name="", mod_type="mod"):
    return dict(zip(KEYS, [user, model, model_op, model_fac, obs, obs_op, obs_fac, unit,
                           unit_fac, obs_dataset, model_name, mod_type]))


NO_TARGET = ("Variable 'PM2.5': No target unit specified - applying custom factors "
             "(modFAC=1e+09, obsFAC=1) without unit conversion")
MODEL_ONLY = ("Variable 'PM2.5': N/A with unitFAC=1e+09 \u2014 treating as model-only factor "
              "(equivalent to modVAR,*,1e+09)")


@pytest.mark.parametrize("spec, expected, messages", [
    ("PM2.5|PM2p5,*,1e9|pm2p5lbsf550|N/A",
     context("PM2.5", "PM2p5", "*", 1e9, "pm2p5lbsf550"), [NO_TARGET]),
    # A unit factor without a target unit becomes the model factor ...
    ("PM2.5|PM2p5|pm2p5lbsf550|N/A,1e9",
     context("PM2.5", "PM2p5", "*", 1e9, "pm2p5lbsf550"), [MODEL_ONLY, NO_TARGET]),
    # ... replacing a model transform, keeping the observation one.
    ("PM2.5|PM2p5,+,5|pm2p5lbsf550,:,2|none,1e9",
     context("PM2.5", "PM2p5", "*", 1e9, "pm2p5lbsf550", ":", 2.0),
     [MODEL_ONLY, "Variable 'PM2.5': No target unit specified - applying custom factors "
                  "(modFAC=1e+09, obsFAC=2) without unit conversion"]),
    # A target unit sets the transforms aside.
    ("Temp|t,-,273.15|temperature|degC", context("Temp", "t", obs="temperature", unit="degC"),
     ["Variable 'Temp': Target unit 'degC' specified - ignoring modFAC/obsFAC, "
      "using standard unit conversion"]),
    ("X|x,*,2|y,*,3|ug/m3,1e9", context("X", "x", obs="y", unit="ug/m3", unit_fac=1e9),
     ["Variable 'X': Target unit 'ug/m3' with unitFAC=1000000000.0 specified - "
      "ignoring modFAC/obsFAC, using standard unit conversion"]),
    ("X|x|y,*,0.001|ppb,2.5", context("X", "x", obs="y", unit="ppb", unit_fac=2.5),
     ["Variable 'X': Target unit 'ppb' with unitFAC=2.5 specified - "
      "ignoring modFAC/obsFAC, using standard unit conversion"]),
    # Factors of exactly 1: silent; the operation goes with a unit factor only.
    ("X|x,*,1|y|ug/m3,1e9", context("X", "x", obs="y", unit="ug/m3", unit_fac=1e9), []),
    ("X|x,+,1|y|ug/m3", context("X", "x", "+", 1.0, "y", unit="ug/m3"), []),
    ("X|x,*,1|y", context("X", "x", "*", 1.0, "y"), []),
    # Two fields: one transform for both sides.
    ("MyVAR|var,:,2", context("MyVAR", "var", ":", 2.0, "var", ":", 2.0),
     ["Variable 'MyVAR': No target unit specified - applying custom factors "
      "(modFAC=2, obsFAC=2) without unit conversion"]),
    ("T|t,*,0.001", context("T", "t", "*", 0.001, "t", "*", 0.001),
     ["Variable 'T': No target unit specified - applying custom factors "
      "(modFAC=0.001, obsFAC=0.001) without unit conversion"]),
    ("T|t,*,0|u", context("T", "t", "*", 0.0, "u"),
     ["Variable 'T': No target unit specified - applying custom factors "
      "(modFAC=0, obsFAC=1) without unit conversion"]),
    # The word "none" names no variable.
    ("NO2|none|no2", context("NO2", None, obs="no2"), []),
    ("NO2|no2|NONE", context("NO2", "no2"), []),
    ("NO2|None,*,2|no2|ppb", context("NO2", None, obs="no2", unit="ppb"),
     ["Variable 'NO2': Target unit 'ppb' specified - ignoring modFAC/obsFAC, "
      "using standard unit conversion"]),
    ("NO2|nonesuch|no2", context("NO2", "nonesuch", obs="no2"), []),
    # ";" separates specifications, not fields.
    ("Temp;t;temperature;degC",
     context("Temp;t;temperature;degC", "Temp;t;temperature;degC"), []),
    ("O3", context("O3", "O3"), []),
])
def test_factor_rules(spec, expected, messages, caplog):
    with caplog.at_level(logging.INFO):
        result = style.prepare_var_catalog_context({}, spec)
    assert result == expected
    assert list(result) == KEYS
    assert [r.getMessage() for r in caplog.records if r.levelno == logging.INFO] == messages
    assert all(r.name == "root" for r in caplog.records)


@pytest.mark.parametrize("config, settings", [
    ({}, ("", "", "mod")),
    ({"obs_type": "ebas"}, ("ebas", "", "mod")),
    ({"obs_dataset_type": "ghost-ebas", "obs_type": "ebas"}, ("ghost-ebas", "", "mod")),
    # Values are passed on as stored, whatever they are.
    ({"obs_dataset_type": None, "obs_type": "ebas", "model_name": "IFS", "mod_type": 3},
     (None, "IFS", 3)),
    (UserDict({"obs_type": "airnow", "mod_type": "mod_tavg"}), ("airnow", "", "mod_tavg")),
    (MappingProxyType({"model_name": "cams"}), ("", "cams", "mod")),
])
def test_settings_from_config(config, settings):
    result = style.prepare_var_catalog_context(config=config, variable_spec="O3|o3|O3")
    assert (result["obs_dataset"], result["model_name"], result["mod_type"]) == settings


def test_config_is_not_changed_and_results_are_new():
    config = {"obs_type": "ebas", "unit_fac": 3.0}
    first = style.prepare_var_catalog_context(config, "X|x|y|ppb")
    first["unit_to"] = "changed"
    assert config == {"obs_type": "ebas", "unit_fac": 3.0}
    assert style.prepare_var_catalog_context(config, "X|x|y|ppb")["unit_to"] == "ppb"


@pytest.mark.parametrize("spec, message", [
    ("", "Variable specification cannot be empty"),
    (None, "Variable specification cannot be empty"),
    ("T|t,/,2|temp", "Invalid operation '/' in 't,/,2'. Valid operations: ['*', '+', '-', ':']"),
    ("T|t|u|ug/m3,nan", "Invalid numeric value 'nan' for unitFAC in 'ug/m3,nan'"),
])
def test_parse_errors_pass_unchanged(spec, message, caplog):
    with caplog.at_level(logging.INFO), pytest.raises(ValueError) as raised:
        style.prepare_var_catalog_context({}, spec)
    assert str(raised.value) == message
    assert caplog.records == []


def test_config_must_offer_get():
    # The specification is parsed (and its errors raised) before config is read.
    with pytest.raises(ValueError):
        style.prepare_var_catalog_context(None, "")
    with pytest.raises(AttributeError, match="get"):
        style.prepare_var_catalog_context(None, "O3")
