import logging

import pytest

import plain_tables
from plixa.py.param_tables import ObservationTable, ParameterTable

HEADER = ("variable,native_name,unit,coordinate_time,coordinate_lat,coordinate_lon,"
          "coordinate_lev,description\n")


def test_network_table(write, caplog):
    path = write("ebas_variables.csv",
                 "# EBAS variables\n" + HEADER +
                 "O3,ozone, µg/m3 ,time,lat,lon,lev,  Ozone, \"surface\"\n"
                 " sfc_NO2 ,,ppb,t,la,lo,le,\"Nitrogen dioxide, total\"\n")
    with caplog.at_level(logging.DEBUG):
        table = ObservationTable(path, "EBAS")
    assert isinstance(table, ParameterTable)
    assert (table.network_name, table.table_type) == ("EBAS", "obs-EBAS")
    o3, no2 = table.variables
    assert o3.to_dict() == {
        "var_id": "O3", "display_name": "O3", "grib_param": None, "netcdf_name": "O3",
        "unit": "ug/m3", "levtype": "unknown", "source_type": "obs", "data_source": "ebas",
        "native_name": "ozone", "coordinates": {"time": "time", "lat": "lat", "lon": "lon",
                                                "lev": "lev"},
        "long_description": '  Ozone', "table_file": "ebas_variables.csv", "metadata": {}}
    assert list(o3.coordinates) == ["time", "lat", "lon", "lev"]
    assert (no2.var_id, no2.native_name, no2.netcdf_name) == ("sfc_NO2", "sfc_NO2", "NO2")
    assert no2.long_description == "Nitrogen dioxide, total"
    assert table.search_by_varname("no2") == [no2] and table.get_by_grib("") is None
    assert "Loaded 2 variables from EBAS obs table" in caplog.messages


@pytest.mark.parametrize("text, expected", [
    ("variable,unit\n  # indented comment\nO3,ppb\n# between\nNO2,ppb\n", ["O3", "NO2"]),
    ("variable,unit\nO3 # not a comment,ppb\n", ["O3 # not a comment"]),
    ("# only comments\nvariable,unit\n# more\n", []),
    ("# comment\n\nvariable,unit\nO3,ppb\n", []),   # the empty line is the header
    ("variable,unit\n\n  ,ppb\nO3,ppb\n\n", ["O3"]),  # empty line, blank variable
    ("\ufeff# comment with a byte-order mark\nvariable\nO3\n", ["O3"]),
    ("\ufeffvariable,unit\nO3,ppb\n", ["O3"]),
    ("variable,unit,variable\nO3,ppb,NO2\n", ["NO2"]),  # the later column wins
])
def test_comments_empty_lines_and_header(write, text, expected):
    table = ObservationTable(write("net_variables.csv", text), "net")
    assert [r.var_id for r in table.variables] == expected


def test_missing_columns_take_defaults_and_empty_values_stay_empty(write):
    table = ObservationTable(write("a.csv", "variable, native_name, unit\nO3,o3,ppb\n"), "a")
    [record] = table.variables
    assert (record.native_name, record.unit) == ("O3", "unknown")
    assert record.coordinates == {"time": "time", "lat": "latitude", "lon": "longitude",
                                  "lev": "unknown"}
    [record] = ObservationTable(write("b.csv", HEADER + "O3,o3,,,,,,\n"), "b").variables
    assert record.unit == "" and record.coordinates == {"time": "", "lat": "", "lon": "",
                                                        "lev": ""}


def test_short_rows_are_skipped_with_a_warning(write, caplog):
    path = write("net_variables.csv",
                 HEADER + "O3,o3,ppb,time,lat,lon,lev,Ozone\n"
                 "NO2,no2\n"                 # lacks unit
                 "SO2,so2,ppb,time\n"        # lacks the coordinates
                 "   \n"                     # blanks only: one value
                 "CO,co,ppb,time,lat,lon,lev\n")  # description may be missing
    table = ObservationTable(path, "net")
    assert [r.var_id for r in table.variables] == ["O3", "CO"]
    assert table.get_by_name("co").long_description == ""
    warnings = [r.message for r in caplog.records if r.levelno == logging.WARNING]
    assert warnings == [
        f"{path}, line 3: skipping the row: the row has 2 fields and no value for the column 'unit'",
        f"{path}, line 4: skipping the row: the row has 4 fields and no value for the column "
        "'coordinate_lat'",
        f"{path}, line 5: skipping the row: the row has 1 field and no value for the column "
        "'native_name'"]
    assert [r.to_dict() for r in table.variables] == plain_tables.read_observation_table(path, "net")


def test_a_short_row_with_an_empty_variable_is_skipped_silently_without_its_coordinates(write, caplog):
    table = ObservationTable(write("n.csv", HEADER + ",n,u\nO3,o3,ppb,t,la,lo,le\n"), "n")
    assert [r.var_id for r in table.variables] == ["O3"]
    assert not [r for r in caplog.records if r.levelno >= logging.WARNING]


def test_unreadable_files_are_logged_and_keep_the_rows_read(write, tmp_path, caplog):
    path = write("bad_variables.csv", (HEADER + "O3,o3,ppb,t,la,lo,le\n").encode() +
                 b"NO2,no2,\xb5g/m3,t,la,lo,le\nSO2,so2,ppb,t,la,lo,le\n")
    table = ObservationTable(path, "bad")
    assert [r.var_id for r in table.variables] == ["O3"]
    assert table.get_by_name("o3") is table.variables[0]
    errors = [r.message for r in caplog.records if r.levelno == logging.ERROR]
    assert errors[-1].startswith("Error loading bad obs table: 'utf-8' codec can't decode")
    folder = tmp_path / "dir_variables.csv"
    folder.mkdir()
    assert ObservationTable(folder, "dir").variables == []
    errors = [r.message for r in caplog.records if r.levelno == logging.ERROR]
    assert errors[-1].startswith("Error loading dir obs table: [Errno 21]")


def test_missing_file_and_argument_types(tmp_path, caplog):
    table = ObservationTable(str(tmp_path / "none.csv"), "none")
    assert table.variables == [] and f"Table file not found: {tmp_path / 'none.csv'}" in caplog.messages
    with pytest.raises(TypeError, match="network_name must be str, not NoneType"):
        ObservationTable(tmp_path / "none.csv", None)


def test_python_subclass_overrides_load(write):
    class Upper(ObservationTable):
        def load(self):
            super().load()
            for record in self.variables:
                record.var_id = record.var_id.upper()

    table = Upper(write("x_variables.csv", "variable\no3\n"), "x")
    assert table.get_by_name("o3").var_id == "O3" and table.network_name == "x"
