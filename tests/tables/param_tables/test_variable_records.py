import copy
import pickle

import pytest

from plixa.py.param_tables import VariableDefinition

FIELDS = ["var_id", "display_name", "grib_param", "netcdf_name", "unit", "levtype",
          "source_type", "data_source", "native_name", "coordinates", "long_description",
          "table_file", "metadata"]


def test_construction_normalises_identifier_unit_and_netcdf_name():
    record = VariableDefinition("  sfc_go3 ", "Ozone", unit=" µg/m3 ")
    assert record.var_id == "sfc_go3"
    assert record.netcdf_name == "go3"
    assert record.unit == "ug/m3"
    assert list(record.to_dict()) == FIELDS


@pytest.mark.parametrize("var_id, netcdf_name, expected", [
    ("sfc_go3", None, "go3"),
    ("pl_t_850", None, "t_850"),
    ("ml_q", None, "q"),
    ("go3", None, "go3"),
    ("SFC_go3", None, "SFC_go3"),        # the prefixes are case-sensitive
    ("surface_o3", None, "surface_o3"),  # the text before "_" must be the prefix itself
    ("sfc_", None, ""),
    ("sfc_go3", "", "go3"),              # an empty name is derived as if absent
    ("sfc_go3", " o3 ", " o3 "),         # a given name is kept, blanks included
    (" pl_x ", None, "x"),               # derived from the stripped identifier
])
def test_netcdf_name(var_id, netcdf_name, expected):
    assert VariableDefinition(var_id, "x", netcdf_name=netcdf_name).netcdf_name == expected


@pytest.mark.parametrize("unit, expected", [
    (" µg/m3 ", "ug/m3"),
    ("\u03bcg/m3", "ug/m3"),
    ("µµ", "uu"),
    ("", ""),
    ("\u00a0kg\u2003", "kg"),  # Unicode blanks are stripped as str.strip() does
])
def test_unit(unit, expected):
    assert VariableDefinition("x", "x", unit=unit).unit == expected


def test_defaults_and_positional_construction():
    record = VariableDefinition("x", "X")
    assert record.to_dict() == {
        "var_id": "x", "display_name": "X", "grib_param": None, "netcdf_name": "x",
        "unit": "unknown", "levtype": "sfc", "source_type": "model", "data_source": "unknown",
        "native_name": None, "coordinates": {}, "long_description": "", "table_file": None,
        "metadata": {}}
    values = ["a", "A", "1", "n", "K", "pl", "obs", "ebas", "nat", {"time": "t"}, "desc",
              "t.csv", {"k": 1}]
    assert list(VariableDefinition(*values).to_dict().values()) == values


def test_each_record_has_its_own_mappings_returned_by_identity():
    first, second = VariableDefinition("a", "A"), VariableDefinition("b", "B")
    assert first.coordinates is not second.coordinates
    assert first.metadata is not second.metadata
    exported = first.to_dict()
    assert exported["coordinates"] is first.coordinates
    assert exported["metadata"] is first.metadata
    exported["coordinates"]["time"] = "t"
    assert first.coordinates == {"time": "t"}
    assert first.to_dict() is not exported  # a new mapping per call


def test_fields_change_without_normalisation():
    record = VariableDefinition("x", "X")
    record.unit = " µg "
    record.netcdf_name = ""
    assert (record.unit, record.netcdf_name) == (" µg ", "")


def test_equality_compares_all_fields():
    assert VariableDefinition("a", "A", unit="K") == VariableDefinition(" a", "A", unit="K ")
    assert VariableDefinition("a", "A") != VariableDefinition("a", "A", metadata={"k": 1})
    assert VariableDefinition("a", "A") != ("a", "A")


def test_copies_and_pickles_equal_the_record():
    record = VariableDefinition("sfc_", "A", grib_param="1", coordinates={"time": "t"})
    for clone in (copy.copy(record), copy.deepcopy(record), pickle.loads(pickle.dumps(record))):
        assert clone == record and clone is not record
    assert "VariableDefinition(var_id='sfc_', display_name='A'" in repr(record)


@pytest.mark.parametrize("args, kwargs, message", [
    (("x",), {}, "missing 1 required positional argument: 'display_name'"),
    ((), {}, "missing 2 required positional arguments: 'var_id' and 'display_name'"),
    (("x", "X"), {"colour": "red"}, "unexpected keyword argument 'colour'"),
    (("x", "X"), {"var_id": "y"}, "multiple values for argument 'var_id'"),
    ((5, "X"), {}, "var_id must be str, not int"),
    (("x", "X"), {"unit": None}, "unit must be str, not NoneType"),
    (tuple("abcdefghijklmn"), {}, "takes from 3 to 14 positional arguments but 15 were given"),
])
def test_bad_arguments_are_type_errors(args, kwargs, message):
    with pytest.raises(TypeError, match=message):
        VariableDefinition(*args, **kwargs)


def test_subclasses_of_the_record():
    class Tagged(VariableDefinition):
        pass

    record = Tagged("sfc_o3", "O3")
    record.tag = "mine"
    assert (record.netcdf_name, record.tag) == ("o3", "mine")
    assert record != VariableDefinition("sfc_o3", "O3")  # another class
