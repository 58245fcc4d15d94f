import logging

import pytest

from plixa.py.var_parser_api import VariableParser

PLIXA_CONF = """\
[VARIABLE_REGISTRY]
o3 = sfc:O3,210203,Ozone
no2 = sfc:NO2,210121,Nitrogen dioxide
so2 = sfc:SO2
nh4 = pl:NH4,249.210,Ammonium

[VARIABLE_GROUPS]
gases = o3;no2,210999

[MARS_DEFAULTS]
class = rd
stream = oper
time = 00
step = 0
step_pl = 3
levelist = 1/2/3
format = grib
"""

WORKFLOW = """\
#!/bin/bash
SUBSCRIPT_NAMES=("A1-MARS")
return 0
[VARIABLE_REGISTRY]
CO,sfc:CO,210123,Carbon monoxide
o3 = sfc:O3,999,Ozone from the workflow

[MARS_DEFAULTS]
stream = lwda
"""


@pytest.fixture
def conf(tmp_path):
    path = tmp_path / "config" / "plixa.conf"
    path.parent.mkdir()
    path.write_text(PLIXA_CONF)
    return path


@pytest.fixture
def workflow_file(tmp_path):
    path = tmp_path / "plixa_wf.conf"
    path.write_text(WORKFLOW)
    return path


def listed(items):
    return [(item.var_id, item.myvar, item.param, item.levtype, item.description)
            for item in items]


@pytest.mark.parametrize("var_filter, expected", [
    ("O3", [("O3", "O3", "210203", "sfc", "Ozone")]),
    ("O3,NO2", [("O3", "O3", "210203", "sfc", "Ozone"),
                ("NO2", "NO2", "210121", "sfc", "Nitrogen dioxide")]),
    ("O3,210999", [("O3", "O3", "210999", "sfc", "Ozone")]),
    ("pl_NH4,35.212;pl_NO3,36.212", [("pl_NH4", "NH4", "35.212", "pl", "Ammonium"),
                                     ("pl_NO3", "NO3", "36.212", "pl", "")]),
    ("ml_X,1; O3 ", [("ml_X", "X", "1", "ml", ""), ("O3", "O3", "210203", "sfc", "Ozone")]),
    ("@gases", [("o3", "o3", "210203", "sfc", "Ozone"),
                ("no2", "no2", "210999", "sfc", "Nitrogen dioxide")]),
    ("O3;O3", [("O3", "O3", "210203", "sfc", "Ozone")]),
])
def test_variables_of_a_filter(conf, var_filter, expected):
    assert listed(VariableParser(str(conf)).get_variables(var_filter)) == expected


def test_a_variable_without_grib_code_is_left_out_with_a_warning(conf, caplog):
    with caplog.at_level(logging.WARNING):
        assert listed(VariableParser(conf).get_variables("SO2,O3")) == [
            ("O3", "O3", "210203", "sfc", "Ozone")]
    assert "'SO2' has no GRIB parameter" in caplog.text


@pytest.mark.parametrize("var_filter", ["../etc,1", "a b,1", "O3;NO2,21x"])
def test_names_and_codes_that_are_no_names_or_codes(conf, var_filter):
    with pytest.raises(ValueError):
        VariableParser(conf).get_variables(var_filter)


def test_the_workflow_entries_win(conf, workflow_file):
    parser = VariableParser(str(conf), workflow_config_file=str(workflow_file))
    assert listed(parser.get_variables("co,O3")) == [
        ("co", "co", "210123", "sfc", "Carbon monoxide"),
        ("O3", "O3", "999", "sfc", "Ozone from the workflow")]
    assert parser.mars_defaults["stream"] == "lwda"


def test_missing_configuration_is_named(tmp_path):
    with pytest.raises(FileNotFoundError) as error:
        VariableParser(str(tmp_path / "plixa.conf"))
    assert str(tmp_path / "plixa.conf") in str(error.value)


def test_request_files(conf, workflow_file, tmp_path):
    parser = VariableParser(str(conf), workflow_config_file=str(workflow_file))
    output = tmp_path / "Results" / "e1"
    output.mkdir(parents=True)
    paths = parser.generate_mars_requests(
        output_dir=str(output), var_filter="O3;pl_NH4,249.210", experiment="e1",
        start_date="2024-01-01", end_date="2024-01-31",
        workflow_overrides={"TIME": "12", "STEP_PL": "6", "SECRET": "x"},
        cmdline_overrides={"TIME": "18", "NML": None, "CLASS": "od"})
    assert paths == [str(output / "mars_request_e1_20240101-20240131_O3.req"),
                     str(output / "mars_request_e1_20240101-20240131_pl_NH4.req")]
    assert (output / "mars_request_e1_20240101-20240131_O3.req").read_text() == (
        'retrieve,\n'
        '    class="od",\n'
        '    stream="lwda",\n'
        '    time="18",\n'
        '    step="0",\n'
        '    format="grib",\n'
        '    expver="e1",\n'
        '    levtype="sfc",\n'
        '    param="999",\n'
        '    date="2024-01-01/to/2024-01-31",\n'
        f'    target="{output}/e1_20240101-20240131_O3.grib"\n')
    pressure_levels = (output / "mars_request_e1_20240101-20240131_pl_NH4.req").read_text()
    assert '    step="6",\n' in pressure_levels and '    levelist="1/2/3",\n' in pressure_levels
    assert sorted(path.name for path in output.iterdir()) == sorted(
        path.rsplit("/", 1)[1] for path in paths)


def test_every_registry_variable_without_a_filter(conf, tmp_path):
    paths = VariableParser(conf).generate_mars_requests(
        output_dir=tmp_path, var_filter=None, experiment="e1", start_date="2024-01-01",
        end_date="2024-01-02", workflow_overrides={}, cmdline_overrides={})
    assert [path.rsplit("_", 1)[1] for path in paths] == ["o3.req", "no2.req", "nh4.req"]


@pytest.mark.parametrize("overrides, keyword", [
    ({"GRID": '1/1",\n    target="/etc/passwd'}, "grid"),
    ({"AREA": "E'"}, "area"),
    ({"CLASS": "rd\r"}, "class"),
])
def test_values_that_could_change_the_request_are_refused(conf, tmp_path, overrides, keyword):
    with pytest.raises(ValueError, match=f"^Request keyword '{keyword}'"):
        VariableParser(conf).generate_mars_requests(
            output_dir=tmp_path, var_filter="O3", experiment="e1", start_date="2024-01-01",
            end_date="2024-01-02", workflow_overrides={}, cmdline_overrides=overrides)
    assert list(tmp_path.glob("*.req")) == []
