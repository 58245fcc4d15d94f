import pathlib

import pytest

from plixa.py import param_tables
from plixa.py.param_tables import (IFSCompoAERTable, IFSCompoHAMM7Table, IFSParameterTable,
                                   ParameterTable, load_table, normalize_variable_name)

IFS = "Name;Short name;Units;ID\nOzone;go3;K;1\n"


def test_load_table_picks_the_class_and_caches_the_table(write):
    path = write("ifs-param-db.csv", IFS)
    table = load_table(str(path))
    assert type(table) is IFSParameterTable and table.table_type == "ifs-param-db"
    assert load_table(str(path)) is table
    assert load_table(str(path), "auto") is table
    assert load_table(table_path=str(path), table_type="auto") is table
    path.write_text(IFS + "More;x;K;2\n")  # a stored table is not read again
    assert len(load_table(str(path)).variables) == 1


@pytest.mark.parametrize("value", [pathlib.Path("ifs-param-db.csv"), None, 5])
def test_arguments_must_be_text(value):
    with pytest.raises(TypeError, match="table_path must be str"):
        load_table(value)
    with pytest.raises(TypeError, match="table_type must be str"):
        load_table("ifs-param-db.csv", value)


@pytest.mark.parametrize("name, cls", [
    ("IFS-PARAM-DB.CSV", IFSParameterTable),
    ("ifs-bins_hamm7ver1.1.csv", IFSCompoHAMM7Table),
    ("ifs-types_aerver8.csv", IFSCompoAERTable),
    ("my_types.csv", IFSCompoAERTable),
    ("aerver8.csv", IFSCompoAERTable),
    ("ifs-param-db_hamm7.csv", IFSParameterTable),
    ("hamm7/table.csv", ParameterTable),         # only the file name counts
    ("ifs_param_db.csv", ParameterTable),
])
def test_auto_detection_by_file_name(tmp_path, name, cls):
    table = load_table(str(tmp_path / name))  # missing files give empty tables
    assert type(table) is cls and table.variables == []


def test_explicit_types(write, tmp_path):
    path = write("anything.csv", "number,name,long_name,gribod550\n1,a,A,5\n")
    assert type(load_table(str(path), "ifs-compo-aer")) is IFSCompoAERTable
    upper = load_table(str(tmp_path / "missing.csv"), "IFS-COMPO-AER")
    assert type(upper) is ParameterTable and upper.table_type == "IFS-COMPO-AER"


def test_generic_tables_of_existing_files_fail_and_are_not_stored(write):
    path = write("ifs_param_db.csv", IFS)
    for _ in range(2):
        with pytest.raises(NotImplementedError, match="Subclasses must implement load"):
            load_table(str(path))


def test_failed_loads_are_tried_again(write):
    path = write("ifs-param-db.csv", IFS + "short;row\n")
    with pytest.raises(ValueError):
        load_table(str(path))
    path.write_text(IFS)
    assert [r.var_id for r in load_table(str(path)).variables] == ["go3"]


def test_missing_files_are_stored_as_empty_tables(tmp_path):
    path = tmp_path / "ifs-param-db.csv"
    table = load_table(str(path))
    path.write_text(IFS)
    assert load_table(str(path)) is table and table.variables == []


def test_least_recently_used_tables_are_dropped(tmp_path):
    first, kept = str(tmp_path / "first.csv"), str(tmp_path / "kept.csv")
    table, kept_table = load_table(first), load_table(kept)
    for i in range(31):
        load_table(str(tmp_path / f"other{i}.csv"))
        assert load_table(kept) is kept_table  # a hit keeps it recent
    assert load_table(first) is not table


@pytest.mark.parametrize("name, expected", [
    ("PM2.5", ".m2.5"),
    ("PM2p5", ".m2.5"),
    ("O₃", "o3"),
    ("CO₂ ", "co2"),
    ("N₂O₄₅", "n2o4₅"),
    ("SO4_as", "so4_as"),
    ("  Sea salt\t", "sea salt"),
    ("", ""),
])
def test_normalize_variable_name(name, expected):
    assert normalize_variable_name(name) == expected


def test_normalize_variable_name_needs_text():
    with pytest.raises(TypeError, match="name must be str, not bytes"):
        normalize_variable_name(b"o3")


def test_module_surface():
    for name in ["VariableDefinition", "ParameterTable", "IFSParameterTable", "IFSCompoHAMM7Table",
                 "IFSCompoAERTable", "ObservationTable", "load_table", "normalize_variable_name",
                 "main"]:
        assert hasattr(param_tables, name), name
    for cls in [IFSParameterTable, IFSCompoHAMM7Table, IFSCompoAERTable,
                param_tables.ObservationTable]:
        assert issubclass(cls, ParameterTable) and cls.__module__ == "plixa.py.param_tables"
