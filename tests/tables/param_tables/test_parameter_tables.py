import logging
import random
from types import SimpleNamespace

import pytest

import plain_tables
from plixa.py.param_tables import ParameterTable, VariableDefinition


class ListTable(ParameterTable):
    """A table whose `load` appends the records given to the class."""
    records = []

    def __init__(self, table_path, records=()):
        type(self).records = list(records)
        super().__init__(table_path, "listed")

    def load(self):
        self.loaded = getattr(self, "loaded", 0) + 1
        self.variables.extend(type(self).records)


def rec(var_id, display_name="", grib=None, netcdf=None, description=""):
    return VariableDefinition(var_id, display_name or var_id, grib_param=grib, netcdf_name=netcdf,
                              long_description=description)


@pytest.fixture
def table_file(tmp_path):
    path = tmp_path / "table.csv"
    path.write_text("")
    return path


def test_constructor_runs_the_subclass_load_and_builds_the_indexes(table_file, caplog):
    records = [rec("go3", "Ozone", "210203"), rec("sfc_no2", "NO2", "1")]
    with caplog.at_level(logging.DEBUG):
        table = ListTable(table_file, records)
    assert table.loaded == 1
    assert table.table_type == "listed" and table.table_path == table_file
    assert type(table.variables) is list and table.variables == records
    assert all(a is b for a, b in zip(table.variables, records))
    assert table._index_by_name == {"go3": records[0], "sfc_no2": records[1]}
    assert table._index_by_grib == {"210203": records[0], "1": records[1]}
    assert table._index_by_varname == {"go3": [records[0]], "no2": [records[1]]}
    assert table.get_by_name("sfc_no2") is records[1]
    assert [r.message for r in caplog.records if r.levelno == logging.DEBUG][-3:] == [
        "Built indices for 2 variables from table.csv",
        "  _index_by_name has 2 entries",
        "  _index_by_varname has 2 entries"]


def test_missing_file_gives_an_empty_table(tmp_path, caplog):
    path = tmp_path / "nothing.csv"
    table = ListTable(path, [rec("go3")])
    assert not hasattr(table, "loaded") and table.variables == []
    assert f"Table file not found: {path}" in caplog.messages
    assert table.get_by_name("go3") is None and table.get_by_grib("1") is None
    assert table.search_by_varname("go3") == [] and table.search_fuzzy("") == []


def test_the_base_class_cannot_load(table_file, tmp_path):
    with pytest.raises(NotImplementedError, match=r"^Subclasses must implement load\(\)$"):
        ParameterTable(table_file)
    empty = ParameterTable(str(tmp_path / "missing.csv"))
    assert (empty.table_type, empty.variables) == ("generic", [])


def test_lookups_by_name_grib_and_netcdf_name(table_file):
    first, second = rec("go3", grib="210203"), rec("GO3", grib="0210203")
    shared_a, shared_b = rec("o3_a", netcdf="o3"), rec("o3_b", netcdf="O3")
    table = ListTable(table_file, [first, second, shared_a, shared_b])
    assert table.get_by_name("go3") is second and table.get_by_name("Go3") is second
    assert table.get_by_name(" go3") is None
    assert table.get_by_grib("210203") is first
    assert table.get_by_grib(" 210203") is None and table.get_by_grib("210203.0") is None
    assert table.search_by_varname("O3") == [shared_a, shared_b]
    assert table.search_fuzzy("go3") == [first, second]


def test_search_by_varname_returns_the_index_list_itself(table_file):
    table = ListTable(table_file, [rec("o3")])
    found = table.search_by_varname("O3")
    assert found is table._index_by_varname["o3"]
    missed = table.search_by_varname("no2")
    missed.append("x")
    assert table.search_by_varname("no2") == []


def test_fuzzy_search(table_file):
    records = [rec("go3", "Ozone", "210203", description="GEMS ozone"),
               rec("t2m", "2 metre temperature", "167"),
               rec("pm2p5", "PM 2.5", description="Particulate matter d < 2.5 um")]
    table = ListTable(table_file, records)
    assert table.search_fuzzy("") == records
    assert table.search_fuzzy("OZONE") == [records[0]]
    assert table.search_fuzzy("0203") == [records[0]]           # the GRIB code
    assert table.search_fuzzy("2") == records                     # table order
    assert table.search_fuzzy("PARTICULATE") == [records[2]]      # the long description
    table.variables.append(records[0])
    assert table.search_fuzzy("ozone") == [records[0]]            # each record once
    result = table.search_fuzzy("")
    result.clear()
    assert len(table.variables) == 4


def test_fuzzy_search_sees_fields_changed_after_loading(table_file):
    record = rec("go3", "Ozone")
    table = ListTable(table_file, [record])
    assert table.search_fuzzy("ozone") == [record]
    record.display_name = "Trioxygen"
    record.long_description = "Formerly OZONE"
    record.grib_param = 210203
    assert table.search_fuzzy("trioxygen") == [record]
    assert table.search_fuzzy("formerly") == [record]
    assert table.search_fuzzy("0203") == [record]
    record.long_description = None
    assert table.search_fuzzy("formerly") == []


def test_indexes_follow_record_changes_only_when_rebuilt(table_file):
    record = rec("go3", grib="1")
    table = ListTable(table_file, [record])
    record.var_id, record.netcdf_name, record.grib_param = "O3", "", "2"
    assert table.get_by_name("go3") is record and table.get_by_name("o3") is None
    held = table._index_by_name
    table._build_indices()
    assert table._index_by_name is held and list(held) == ["o3"]  # emptied and refilled
    assert table.get_by_name("o3") is record and table.get_by_name("go3") is None
    assert table.get_by_grib("2") is record and table.search_by_varname("o3") == [record]


def test_records_of_any_kind_in_the_list(table_file):
    duck = SimpleNamespace(var_id="Duck_X", display_name="Quack", grib_param="", netcdf_name=None,
                           long_description="water bird")
    table = ListTable(table_file, [rec("go3"), duck])
    assert table.get_by_name("duck_x") is duck
    assert table.search_by_varname("duck_x") == [duck]
    assert table.search_fuzzy("bird") == [duck]


def test_fuzzy_search_matches_the_plain_scan_on_mixed_text(table_file):
    rng = random.Random(7)
    alphabet = "abcXYZ_ 2p.µÖöİıẞß"
    def text():
        return "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 8)))
    records = [VariableDefinition("v" + text(), text(), grib_param=rng.choice([None, "", text()]),
                                  long_description=text()) for _ in range(300)]
    table = ListTable(table_file, records)
    plain = [r.to_dict() for r in records]
    for pattern in ["", "a", "X", "ö", "İ", "i", "ss", "p.", "Z_", "µ", "xyz"]:
        expected = [d["var_id"] for d in plain_tables.search_fuzzy(plain, pattern)]
        assert [r.var_id for r in table.search_fuzzy(pattern)] == expected, pattern
    last = {r.var_id.lower(): r for r in records}
    for record in records:
        assert table.get_by_name(record.var_id) is last[record.var_id.lower()]


@pytest.mark.parametrize("method, argument", [
    ("get_by_name", "name"), ("get_by_grib", "grib_code"),
    ("search_by_varname", "varname"), ("search_fuzzy", "pattern")])
@pytest.mark.parametrize("value", [None, 210203, b"go3"])
def test_lookup_arguments_must_be_text(table_file, method, argument, value):
    table = ListTable(table_file, [rec("go3", grib="210203")])
    with pytest.raises(TypeError, match=f"^{argument} must be str, not {type(value).__name__}$"):
        getattr(table, method)(value)


def test_table_type_must_be_text(tmp_path):
    with pytest.raises(TypeError, match="table_type must be str, not NoneType"):
        ParameterTable(tmp_path / "x.csv", None)


def test_fuzzy_search_follows_changes_to_the_record_list(table_file):
    records = [rec(f"v{i}", f"Name {i}", str(100 + i)) for i in range(40)]
    table = ListTable(table_file, records)
    plain = lambda pattern: [r for r in table.variables if pattern in r.var_id.lower()
                             or pattern in r.display_name.lower()
                             or pattern in r.long_description.lower()
                             or (r.grib_param and pattern in r.grib_param.lower())]
    steps = [lambda: None,
             lambda: table.variables.append(rec("extra", "Name 1 extra")),
             lambda: table.variables.pop(3),
             lambda: table.variables.reverse(),
             lambda: setattr(table.variables[0], "display_name", "renamed 1"),
             lambda: table.variables.__setitem__(5, rec("swapped", "x")),
             lambda: setattr(table, "variables", table.variables[:10])]
    for step in steps:
        step()
        for pattern in ["", "name 1", "1", "10", "renamed", "extra", "swapped", "zz"]:
            assert table.search_fuzzy(pattern) == plain(pattern), pattern


def test_fuzzy_search_for_a_pattern_holding_a_nul(table_file):
    table = ListTable(table_file, [rec("a\0b", "x"), rec("ab", "y")])
    assert [r.display_name for r in table.search_fuzzy("a\0")] == ["x"]
    assert [r.display_name for r in table.search_fuzzy("ab")] == ["y"]
