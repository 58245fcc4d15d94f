import logging

import pandas as pd
import pytest

from catalogue_homes import catalogue_home, debug_log, messages  # noqa: F401
from plixa.py.var_catalog import VarCatalogManager


@pytest.fixture
def catalogue(catalogue_home):
    catalogue_home.model_names([("exp1", "compo"), ("EXP2 ", "hamm")])
    return VarCatalogManager(catalogue_home.root)


@pytest.mark.parametrize("spec, expected", [
    ("O3", {"user_var": "O3", "model_var": "O3", "obs_var": None, "unit_to": None}),
    ("T2m|2t", {"user_var": "T2m", "model_var": "2t", "obs_var": "2t", "unit_to": None}),
    ("PM2.5|pm2p5,*,1e9|PM2.5|ug/m3,2",
     {"user_var": "PM2.5", "model_var": "pm2p5", "obs_var": "PM2.5", "unit_to": "ug/m3"}),
])
def test_parse_variable_spec(catalogue, spec, expected):
    result = catalogue.parse_variable_spec(spec)
    assert result == expected and list(result) == list(expected)


@pytest.mark.parametrize("spec, error, text", [
    ("a|b|c|d|e", ValueError, "Variable spec must be 1, 2, 3, or 4 parts, got 5"),
    ("", ValueError, "Variable specification cannot be empty"),
    (None, TypeError, "variable_spec must be str, got NoneType"),
])
def test_parse_variable_spec_errors(catalogue, spec, error, text):
    with pytest.raises(error, match=text):
        catalogue.parse_variable_spec(spec)


@pytest.mark.parametrize("spec, expected", [
    ("  T2m  | 2t", "T2m"), ("O3", "O3"), ("", ""), (" NO2 ", "NO2")])
def test_extract_model_var(catalogue, spec, expected):
    assert catalogue.extract_model_var(spec) == expected


def test_extract_model_var_type(catalogue):
    with pytest.raises(TypeError, match="variable_spec must be str, got bytes"):
        catalogue.extract_model_var(b"O3")


@pytest.mark.parametrize("model, key", [
    ("exp1", "compo"), ("EXP2 ", "hamm"), ("EXP2", "ifs"), ("Exp1", "ifs"), ("other", "ifs")])
def test_get_model_table_name(catalogue, debug_log, model, key):
    assert catalogue.get_model_table_name(model) == key
    assert messages(debug_log, logging.DEBUG)[-1] == f"Model '{model}' \u2192 table '{key}'"


def test_get_model_table_name_without_table(tmp_path):
    assert VarCatalogManager(tmp_path).get_model_table_name("exp1") == "ifs"


def test_get_model_table_name_refuses_non_text_key(catalogue):
    catalogue.model_name_to_table["bad"] = 3
    with pytest.raises(TypeError):
        catalogue.get_model_table_name("bad")
    with pytest.raises(TypeError, match="model_name must be str"):
        catalogue.get_model_table_name(None)


def test_save_mapping_documentation(catalogue, tmp_path, debug_log):
    out = tmp_path / "doc.csv"
    catalogue.save_mapping_documentation(
        {"go3": {"obs_var": "O3", "unit_model": "kg/kg", "unit_obs": "ug/m3", "unit_to": None,
                 "match_type": "explicit", "obs_dataset": "ebas", "model_name": "exp1"},
         "2t": {"obs_var": "T"}}, out)
    table = pd.read_csv(out, keep_default_na=False)
    assert list(table.columns) == ["model_var", "obs_var", "unit_model", "unit_obs", "unit_to",
                                   "match_type", "obs_dataset", "model_name"]
    assert table.values.tolist() == [
        ["go3", "O3", "kg/kg", "ug/m3", "", "explicit", "ebas", "exp1"],
        ["2t", "T", "", "", "", "", "", ""]]
    assert messages(debug_log, logging.INFO)[-1] == f"Saved variable mapping documentation: {out}"


def test_save_mapping_documentation_empty_and_errors(catalogue, tmp_path):
    out = tmp_path / "empty.csv"
    catalogue.save_mapping_documentation({}, str(out))
    assert out.exists()
    with pytest.raises(TypeError, match="mappings_used must be dict, got NoneType"):
        catalogue.save_mapping_documentation(None, tmp_path / "none.csv")
    with pytest.raises(AttributeError):
        catalogue.save_mapping_documentation({"x": "not a mapping"}, tmp_path / "bad.csv")
    assert not (tmp_path / "none.csv").exists() and not (tmp_path / "bad.csv").exists()
