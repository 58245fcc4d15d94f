import logging
import os
import subprocess
import sys
import textwrap

import pandas as pd
import pytest

import plixa
from plixa.py import style

BUILD = os.path.dirname(os.path.dirname(plixa.__file__))

TABLE = pd.DataFrame({"site_id": ["a"], "time": ["2024-01-01"], "NO2_obs": [1.0],
                      "NO2_exp1": [2.0]})


def validate(config, table=TABLE, variable="NO2", experiments=("exp1",), **kwargs):
    return style.validate_collocation_units(table, config, variable, list(experiments), **kwargs)


@pytest.mark.parametrize("table", [None, pd.DataFrame(), pd.DataFrame({"O3_obs": []}),
                                   pd.DataFrame(index=[0, 1])])
def test_no_table_means_no_check(table, caplog):
    with caplog.at_level(logging.DEBUG):
        assert validate({}, table=table) is None
    assert caplog.messages == []


def test_no_conversion_mode_skips_even_the_column_check(caplog):
    table = pd.DataFrame({"O3_obs": [1.0]})
    with caplog.at_level(logging.DEBUG):
        assert validate({"unit_to": None}, table=table, context="scatter plot") is None
    assert caplog.messages == [
        "[scatter plot] Skipping unit validation: target unit is N/A (no conversion mode)"]


@pytest.mark.parametrize("unit_to, expected", [
    ("  ug/m3 ", "ug/m3"),
    ("N/A", "N/A"),
    ("UNKNOWN", "UNKNOWN"),
    ("ppb", "ppb"),
])
def test_a_configured_unit_is_returned(no_catalogue, unit_to, expected, caplog):
    with caplog.at_level(logging.INFO):
        assert validate({"unit_to": unit_to, "obs_type": "ebas"}) == expected
    assert caplog.messages == []


@pytest.mark.parametrize("config", [
    {"unit_to": "unknown", "obs_type": "ebas"},
    {"obs_type": "ebas"},
    {"unit_to": "", "obs_type": "ebas", "region": "EU"},
    {"unit_to": "   ", "obs_type": "ebas"},
])
def test_without_a_unit_the_observation_unit_is_used(catalogue_down, caplog, config):
    with caplog.at_level(logging.INFO):
        assert validate(config, context="station value map") == "ug/m3"
    assert caplog.messages[-1] == ("[station value map] unit_to not set in config, using "
                                   "observation native unit: 'ug/m3'")


@pytest.mark.parametrize("config, region", [
    ({"obs_type": "airnow", "plot_region": "US", "region": "NA"}, "US"),
    ({"obs_type": "airnow", "region": "NA"}, "NA"),
    ({"obs_type": "airnow"}, ""),
    ({}, ""),
])
def test_the_mapping_is_asked_for_the_plot_region(monkeypatch, config, region):
    calls = []

    def fake_get_var_catalog(**kwargs):
        calls.append(kwargs)
        return {"unit": "ppb"}

    monkeypatch.setattr(style, "get_var_catalog", fake_get_var_catalog)
    assert validate(config) == "ppb"
    assert calls == [{"data_type": config.get("obs_type", ""), "variable": "NO2",
                      "region": region}]


@pytest.mark.parametrize("answer, warning", [
    ({"unit": ""}, "[plotting] Could not determine observation unit, proceeding without unit "
                   "validation"),
    ({}, "[plotting] Could not determine observation unit, proceeding without unit validation"),
    (RuntimeError("tables missing"), "[plotting] Could not get observation unit mapping: "
                                     "tables missing, proceeding without unit validation"),
])
def test_an_unknown_observation_unit_gives_none(monkeypatch, caplog, answer, warning):
    def fake_get_var_catalog(**kwargs):
        if isinstance(answer, Exception):
            raise answer
        return answer

    monkeypatch.setattr(style, "get_var_catalog", fake_get_var_catalog)
    with caplog.at_level(logging.INFO):
        assert validate({"obs_type": "ebas"}) is None
    assert caplog.messages == [warning]


def test_a_missing_catalogue_module_gives_none(no_catalogue, caplog):
    with caplog.at_level(logging.WARNING):
        assert validate({"obs_type": "ebas"}) is None
    assert caplog.messages[0].startswith("[plotting] Could not get observation unit mapping: ")


def test_one_experiment_column_is_enough_and_debug_confirms(caplog):
    table = pd.DataFrame({"NO2_exp1": [1.0]})
    with caplog.at_level(logging.DEBUG):
        assert validate({"unit_to": "ppb"}, table=table, experiments=["exp1", "exp2"],
                        debug=True, context="scatter plot") == "ppb"
    assert caplog.messages == [
        "Unit validation passed for scatter plot: expecting all data in 'ppb'",
        "Data columns validated: ['NO2_exp1']",
    ]


def test_debug_lists_observation_then_experiments(caplog):
    table = pd.DataFrame({"NO2_b": [1.0], "NO2_a": [1.0], "NO2_obs": [1.0]})
    with caplog.at_level(logging.DEBUG):
        validate({"unit_to": "ppb"}, table=table, experiments=["a", "b"], debug=True)
    assert caplog.messages[-1] == "Data columns validated: ['NO2_obs', 'NO2_a', 'NO2_b']"


@pytest.mark.parametrize("config, experiments, error", [
    (["unit_to"], ["exp1"], TypeError),
    (("ppb",), ["exp1"], AttributeError),
    ({"unit_to": "ppb"}, None, TypeError),
    ({"unit_to": 5}, ["exp1"], AttributeError),
])
def test_wrong_argument_kinds_fail(config, experiments, error):
    with pytest.raises(error):
        style.validate_collocation_units(TABLE, config, "NO2", experiments)


EXIT_SCRIPT = textwrap.dedent("""
    import logging, sys
    import pandas as pd
    sys.path.insert(0, sys.argv[1])
    logging.basicConfig(filename=sys.argv[2], level=logging.INFO, format="%(levelname)s %(message)s")
    from plixa.py import style
    table = pd.DataFrame({"site_id": ["a"], "time": ["t"], "O3_obs": [1.0]})
    try:
        style.validate_collocation_units(table, {"unit_to": "ppb"}, "NO2", ["exp1", "exp2"],
                                         context="station value map")
    except Exception as error:  # the plots' own error handling must not stop the exit
        print("caught", error)
    print("still running")
""")


def test_no_value_column_ends_the_process(tmp_path):
    log_file = tmp_path / "run.log"
    done = subprocess.run([sys.executable, "-c", EXIT_SCRIPT, BUILD, str(log_file)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 1, done.stderr
    assert done.stdout == ""
    assert log_file.read_text().splitlines() == [
        "ERROR " + "=" * 80,
        "ERROR CRITICAL: NO DATA COLUMNS FOUND FOR station value map",
        "ERROR Variable: NO2",
        "ERROR Expected columns: NO2_obs, ['NO2_exp1', 'NO2_exp2']",
        "ERROR Available columns: ['site_id', 'time', 'O3_obs']",
        "ERROR " + "=" * 80,
    ]


@pytest.mark.parametrize("columns, var_base, expected", [
    (["time", "NO2", "NO2_obs", "NO2_exp1", "NO2_exp_2", "NO2x", "NO_obs"], "NO2",
     (["NO2", "NO2_obs", "NO2_exp1", "NO2_exp_2"], "NO2_obs", ["exp1", "exp_2"])),
    (["time", "NO2", "NO2_obs", "NO2_exp1", "NO2_exp_2", "NO2x", "NO_obs"], "NO",
     (["NO_obs"], "NO_obs", [])),
    (["NO2_obs_2", "NO2_b", "NO2_a"], "NO2", (["NO2_obs_2", "NO2_b", "NO2_a"], None,
                                              ["obs_2", "b", "a"])),
    (["site_id", "O3_obs"], "NO2", ([], None, [])),
    ([], "NO2", ([], None, [])),
    (["NO2_", 0, "NO2"], "NO2", (["NO2_", "NO2"], None, [""])),
])
def test_load_variable_columns(columns, var_base, expected):
    table = pd.DataFrame(columns=columns)
    before = list(table.columns)
    assert style.load_variable_columns(table, var_base=var_base) == expected
    assert list(table.columns) == before
