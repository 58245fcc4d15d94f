"""The unit of each variable, decided once by the evaluation command and
handed to every step in its settings."""

from types import SimpleNamespace

import pytest

import plixa.py.style as style
from plixa.py.evaluation.run import decide_variable_unit, unit_settings
from plixa.py.evaluation.tasks import Variable


@pytest.fixture
def catalogue(monkeypatch):
    """The catalogue's answers: the model's mapping (its unit_to is the
    specification's target, or what the catalogue configures) and the
    network's unit."""
    answers = {"catalogue unit_to": None, "obs unit": "ppb"}

    def get_var_catalog(data_type, variable, model_name=None, **_):
        target = style.parse_variable_spec_extended(variable)["target_unit"]
        if data_type == "mod":
            return {"unit_model": "kg kg-1", "unit_to": target or answers["catalogue unit_to"]}
        return {"unit_obs": answers["obs unit"], "unit_to": target}

    monkeypatch.setattr(style, "get_var_catalog", get_var_catalog)
    return answers


def settings(spec, task_config=None, use_obs=True, **answers):
    task = SimpleNamespace(config=task_config or {}, mod_type="mod", model="ifs",
                           use_obs=use_obs, obs_type="net")
    context = style.prepare_var_catalog_context(task.config, spec)
    variable = Variable(spec, style.extract_var_from_spec(spec))
    return unit_settings(decide_variable_unit(task, variable, context), context)


@pytest.mark.parametrize("spec, task_config, use_obs, expected", [
    ("O3|O3|O3|ug/m3", {"unit_to": "ppm"}, True, {"unit_to": "ug/m3"}),
    ("O3|O3|O3|ug/m3,2.45e9", {}, True, {"unit_to": "ug/m3", "unit_fac": 2.45e9}),
    ("O3", {}, True, {"unit_to": "ppb"}),                  # the observation unit
    ("O3", {}, False, {}),                                 # nothing names a unit
    ("O3", {"unit_to": "ppm"}, True, {"unit_to": "ppm"}),
    ("O3", {"unit_to": " ppm "}, True, {"unit_to": "ppm"}),
    ("O3", {"unit_to": "unknown"}, True, {"unit_to": "ppb"}),
    ("O3", {"unit_to": None}, True, {"unit_to": None}),    # no conversion anywhere
    ("O3", {"unit_to": "N/A"}, True, {"unit_to": None}),
    ("O3|O3|O3|N/A", {}, True, {"unit_to": None}),
    ("O3|O3|O3|N/A,1e9", {}, True, {"unit_to": None}),     # the factor is a model factor
    ("O3|O3,*,2|O3", {}, True, {"unit_to": None}),         # factors without conversion
    ("O3|O3|O3|none", {"unit_to": "ppm"}, True, {"unit_to": None}),
])
def test_the_unit_of_a_variable(catalogue, spec, task_config, use_obs, expected):
    assert settings(spec, task_config, use_obs) == expected


def test_a_unit_the_catalogue_configures_comes_before_the_tasks(catalogue):
    catalogue["catalogue unit_to"] = "ug/m3"
    assert settings("O3", {"unit_to": "ppm"}) == {"unit_to": "ug/m3"}


def test_a_network_without_a_unit_leaves_the_unit_undecided(catalogue):
    catalogue["obs unit"] = "unknown"
    assert settings("O3") == {}
