import logging
import subprocess
import sys
import textwrap

import pytest

from catalogue_homes import catalogue_home, debug_log, messages  # noqa: F401
from plixa.py.var_catalog import VarCatalogManager


@pytest.fixture
def home(catalogue_home):
    h = catalogue_home
    h.registry([("ifs", "ifs.csv", "IFSParameterTable", None, ""),
                ("gone", "missing.csv", "IFSParameterTable", None, "")])
    h.ifs_table("ifs.csv", [
        ("2 metre temperature", "2t", "K", "167"),
        ("Ozone", "pl_o3", "kg/kg", "203.210"),
        ("Code one", "c1", "1", "128.210"),
        ("Code two", "c2", "1", "210"),
        ("Odd code", "c3", "1", "1.2.3"),
        ("Zero table", "c4", "1", "128.0"),
        ("Particles", "pm2p5", "kg/m3", "73.210"),
    ])
    h.obs_table("ebas_variables.csv", [("NO2", "nitrogen_dioxide", "ug/m3"),
                                       ("O3", "ozone", "ug/m3")]).ghost_marker()
    return h


@pytest.fixture
def catalogue(home):
    return VarCatalogManager(home.root)


@pytest.mark.parametrize("text, parsed", [
    ("pl:o3", ("pl", "o3")),
    (" PL : o3 ", ("pl", "o3")),
    ("pl_o3", ("pl", "o3")),
    ("ML_O3", ("ml", "O3")),
    ("pl_o3:x", ("pl_o3", "x")),
    ("a:b:c", ("a", "b:c")),
    ("hybrid:o3", ("hybrid", "o3")),
    ("hybrid_o3", ("sfc", "hybrid_o3")),
    ("o3", ("sfc", "o3")),
    (":o3", ("", "o3")),
    ("pl:", ("pl", "")),
    ("210.128", ("sfc", "210.128")),
])
def test_parse_user_input(catalogue, text, parsed):
    assert catalogue._parse_user_input(text, "sfc") == parsed


def test_parse_user_input_default_level_is_lower_cased(catalogue):
    assert catalogue._parse_user_input("o3", "ML") == ("ml", "o3")


@pytest.mark.parametrize("args, message", [
    ((None,), "user_input must be str, got NoneType"),
    (("o3", None), "levtype_default must be str, got NoneType"),
    ((210.128,), "user_input must be str, got float"),
])
def test_argument_types(catalogue, args, message):
    with pytest.raises(TypeError, match=message):
        catalogue.resolve_variable_for_mars(*args)


def test_stored_key_returns_the_record_itself(catalogue):
    catalogue._load_table_by_key("ifs")
    record = catalogue.resolve_variable_for_mars("PL:O3")
    assert record is catalogue._master_index["pl_o3"]


def test_name_found_for_another_level_gives_a_new_record(catalogue):
    record = catalogue.resolve_variable_for_mars("ml:o3")
    stored = catalogue._master_index["o3"]
    assert record is not stored
    assert (record.var_id, record.levtype, record.unit, record.source_type, record.data_source) == (
        "ml_o3", "ml", "ug/m3", "obs", "ebas")
    assert record.native_name is None and record.coordinates == {} and record.table_file is None


def test_normalised_name(catalogue):
    record = catalogue.resolve_variable_for_mars("PM2.5")
    assert record.var_id == "sfc_PM2.5" and record.display_name == "Particles"


def test_model_only_variable_is_found_on_the_first_call(home):
    code = textwrap.dedent(f"""
        from plixa.py.var_catalog import get_var_catalog_manager
        record = get_var_catalog_manager({str(home.root)!r}).resolve_variable_for_mars("2t")
        print(record.var_id, record.grib_param, record.unit, record.levtype)
    """)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env={"PYTHONPATH": ":".join(sys.path), "HOME": str(home.root)})
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["sfc_2t", "167", "K", "sfc"]


@pytest.mark.parametrize("code, var_id", [
    ("203.210", "pl_o3"),
    ("210203", "pl_o3"),
    ("210.128", "c2"),        # base table: the parameter number itself
    ("0210", "c2"),
    ("128.210", "c1"),
    ("210128", "c1"),
    ("128", "c4"),            # 128.0 is table 0, parameter 128
    ("1.2.3", "c3"),
    ("73.210", "pm2p5"),
    ("210073", "pm2p5"),
])
def test_grib_codes(catalogue, code, var_id):
    record = catalogue.resolve_variable_for_mars(code)
    assert record.display_name == catalogue._master_index[var_id].display_name
    assert record.var_id == f"sfc_{code}"


@pytest.mark.parametrize("code", ["1.2.4", "a.b", "210.129", "999"])
def test_unknown_codes_and_names(catalogue, debug_log, code):
    assert catalogue.resolve_variable_for_mars(code) is None
    assert messages(debug_log, logging.WARNING)[-1] == (
        f"Variable not found: {code} (searched as sfc:{code})")


def test_registry_tables_are_loaded_once_and_failures_skipped(catalogue, debug_log):
    assert catalogue.resolve_variable_for_mars(" nope ") is None
    assert list(catalogue.model_tables) == ["ifs"]
    assert "Variable not found:  nope  (searched as sfc:nope)" in messages(debug_log)
    assert catalogue.resolve_variable_for_mars("c3").var_id == "sfc_c3"


def test_non_text_stored_code_is_a_type_error(catalogue):
    catalogue._load_table_by_key("ifs")
    catalogue.model_tables["ifs"].variables[0].grib_param = 167
    with pytest.raises(TypeError, match="grib_param must be str, got int"):
        catalogue.resolve_variable_for_mars("999")
