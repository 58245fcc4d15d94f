import logging
from pathlib import Path

import pytest

from catalogue_homes import catalogue_home, debug_log, messages  # noqa: F401
from plixa.py import var_catalog
from plixa.py.var_catalog import VarCatalogManager


def test_home_without_config_logs_and_stays_empty(tmp_path, debug_log):
    catalogue = VarCatalogManager(tmp_path / "nowhere")
    assert catalogue.table_registry == {}
    assert catalogue.model_name_to_table == {}
    assert catalogue.obs_tables == {}
    registry = tmp_path / "nowhere" / "config" / "tables" / "model_variables" / "table_registry.csv"
    assert messages(debug_log, logging.ERROR) == [
        f"Table registry file not found: {registry}",
        "Cannot proceed without table registry. No model tables will be available.",
    ]
    names = registry.parent / "model_name_table.csv"
    assert f"Model name mapping file not found: {names}" in messages(debug_log, logging.WARNING)
    assert "Using default mapping: all models \u2192 'ifs' table" in messages(debug_log, logging.INFO)
    assert messages(debug_log)[-1] == "VarCatalogManager initialized with 0 observation tables"


@pytest.mark.parametrize("home", [None, ""])
def test_default_home_is_plixa_in_the_user_home(home, monkeypatch, tmp_path):
    monkeypatch.setenv("HOME", str(tmp_path))
    catalogue = VarCatalogManager(home)
    assert catalogue.plixa_home == tmp_path / "plixa"
    assert catalogue.tables_dir == tmp_path / "plixa" / "config" / "tables"
    assert catalogue.model_dir == catalogue.tables_dir / "model_variables"
    assert catalogue.obs_dir == catalogue.tables_dir / "obs_database"


def test_state_is_made_of_python_containers(catalogue_home):
    catalogue = VarCatalogManager(str(catalogue_home.root))
    assert isinstance(catalogue.plixa_home, Path)
    for name in ("model_tables", "obs_tables", "model_name_to_table", "table_registry",
                 "_master_index"):
        assert type(getattr(catalogue, name)) is dict
    for name in ("_used_variables", "_loaded_obs_tables", "_loaded_model_tables"):
        assert type(getattr(catalogue, name)) is set
    # The containers are the catalogue's own: a change shows in the next read.
    catalogue._master_index["x"] = 1
    assert catalogue._master_index == {"x": 1}
    assert not hasattr(catalogue, "_obs_tables_fully_loaded")
    assert VarCatalogManager.__doc__.startswith("Central orchestrator of all variable mappings")


def test_config_overrides_must_be_a_dict(catalogue_home):
    with pytest.raises(TypeError, match="config_overrides must be dict or None, got list"):
        VarCatalogManager(catalogue_home.root, [("O3", {})])
    assert VarCatalogManager(catalogue_home.root, {}).config_overrides == {}


REGISTRY_TEXT = """# the registry of model tables
table_key,table_file,table_class,fallback_key,description
ifs, ifs-param-db.csv ,IFSParameterTable,,IFS parameter database
compo,compo.csv,IFSCompoHAMM7Table,  ifs  ,aerosol bins # trailing comment
blank,blank.csv,IFSCompoAERTable,   ,
compo,compo2.csv,IFSCompoHAMM7Table,,second row wins
"""


def test_registry_reading(catalogue_home, debug_log):
    catalogue_home.registry(None, text=REGISTRY_TEXT)
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue.table_registry == {
        "ifs": {"file": "ifs-param-db.csv", "class": "IFSParameterTable", "fallback": None,
                "description": "IFS parameter database"},
        "compo": {"file": "compo2.csv", "class": "IFSCompoHAMM7Table", "fallback": None,
                  "description": "second row wins"},
        "blank": {"file": "blank.csv", "class": "IFSCompoAERTable", "fallback": None,
                  "description": ""},
    }
    assert list(catalogue.table_registry["ifs"]) == ["file", "class", "fallback", "description"]
    debug = messages(debug_log, logging.DEBUG)
    assert "Loaded table registry: 3 table definitions" in debug
    assert "Available tables: ['ifs', 'compo', 'blank']" in debug


def test_registry_fallback_is_trimmed_and_comment_cuts_description(catalogue_home):
    catalogue_home.registry(None, text="table_key,table_file,table_class,fallback_key,description\n"
                                       "a,a.csv,IFSParameterTable, b ,before # after\n")
    entry = VarCatalogManager(catalogue_home.root).table_registry["a"]
    assert entry["fallback"] == "b"
    assert entry["description"] == "before"


@pytest.mark.parametrize("header, row", [
    ("table_key,table_file,table_class", "a,a.csv,IFSParameterTable"),
    ("table_class,table_key,table_file,notes", "IFSParameterTable,a,a.csv,x"),
    ("table_key,table_file,table_class,description", "a,a.csv,IFSParameterTable,d"),
])
def test_registry_optional_columns_may_be_missing(catalogue_home, header, row):
    catalogue_home.registry(None, text=f"{header}\n{row}\n")
    entry = VarCatalogManager(catalogue_home.root).table_registry["a"]
    assert entry["file"] == "a.csv" and entry["class"] == "IFSParameterTable"
    assert entry["fallback"] is None
    assert entry["description"] in ("", "d")


@pytest.mark.parametrize("text, kept", [
    ("table_key,table_file\na,a.csv\n", []),
    ("table_key,table_file,table_class\na,a.csv,IFSParameterTable\n,b.csv,IFSParameterTable\n",
     ["a"]),
    ("table_key,table_file,table_class\na,a.csv,IFSParameterTable\nb,,IFSParameterTable\n", ["a"]),
])
def test_unusable_registry_rows_are_logged_with_traceback(catalogue_home, debug_log, text, kept):
    catalogue_home.registry(None, text=text)
    catalogue = VarCatalogManager(catalogue_home.root)
    assert list(catalogue.table_registry) == kept
    errors = messages(debug_log, logging.ERROR)
    assert errors[0].startswith("Failed to load table registry: ")
    # The second line is the formatted error with its traceback.
    assert errors[1].rstrip().endswith(errors[0].split(": ", 1)[1])


def test_model_name_mapping(catalogue_home, debug_log):
    catalogue_home.model_names([("exp1", "ifs"), ("compo", "hamm"), ("exp1", "compo")])
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue.model_name_to_table == {"exp1": "compo", "compo": "hamm"}
    assert "Loaded model name mappings: 2 entries" in messages(debug_log)
    assert "Model mappings: {'exp1': 'compo', 'compo': 'hamm'}" in messages(debug_log)


def test_malformed_model_name_mapping_keeps_default(catalogue_home, debug_log):
    catalogue_home.model_dir.mkdir(parents=True)
    (catalogue_home.model_dir / "model_name_table.csv").write_text("name,key\na,b\n")
    catalogue = VarCatalogManager(catalogue_home.root)
    assert catalogue.model_name_to_table == {}
    assert messages(debug_log, logging.ERROR) [-1].startswith("Failed to load model name mapping: ")
    assert messages(debug_log, logging.INFO)[-1] == "Using default mapping: all models \u2192 'ifs' table"


def test_override_updates_observation_record_in_place(catalogue_home):
    catalogue_home.obs_table("ebas_variables.csv", [("o3", "ozone", "ug/m3")]).ghost_marker()
    catalogue = VarCatalogManager(catalogue_home.root,
                                  {"O3": {"grib_param": "203.210", "unit": "ppb",
                                          "netcdf_name": "go3", "display_name": "ignored"}})
    record = catalogue._master_index["o3"]
    table = catalogue.obs_tables["ebas"]
    assert record is table.variables[0]
    assert (record.grib_param, record.unit, record.netcdf_name) == ("203.210", "ppb", "go3")
    assert record.display_name == "o3" and record.native_name == "ozone"
    # The table's own indexes follow the change.
    assert table.search_by_varname("go3") == [record]
    assert table.get_by_grib("203.210") is record


def test_override_of_unknown_variable_creates_a_record(catalogue_home):
    catalogue = VarCatalogManager(catalogue_home.root, {"sfc_New": {}, "X2": {"unit": " µg "}})
    record = catalogue._master_index["sfc_new"]
    assert (record.var_id, record.display_name, record.unit, record.levtype, record.source_type,
            record.data_source, record.netcdf_name, record.grib_param) == (
        "sfc_New", "sfc_New", "unknown", "sfc", "model", "user-override", "New", None)
    assert catalogue._master_index["x2"].unit == "ug"


@pytest.mark.parametrize("overrides, error", [
    ({1: {}}, AttributeError),
    ({"O3": ["unit", "ppb"]}, TypeError),
])
def test_bad_overrides_raise(catalogue_home, overrides, error):
    with pytest.raises(error):
        VarCatalogManager(catalogue_home.root, overrides)


def test_module_binds_the_table_names():
    from plixa.py import param_tables
    for name in ("VariableDefinition", "ParameterTable", "IFSParameterTable", "IFSCompoHAMM7Table",
                 "IFSCompoAERTable", "ObservationTable", "normalize_variable_name"):
        assert getattr(var_catalog, name) is getattr(param_tables, name)
