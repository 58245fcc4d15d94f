import logging

import pytest

import plain_tables
from plixa.py.param_tables import (IFSCompoAERTable, IFSCompoHAMM7Table, IFSParameterTable,
                                   ParameterTable)

IFS_HEADER = "Name;Short name;Units;ID;Format;Access method\n"
HAMM7_HEADER = "number, type, name, long_name, descriptive_name, grib, gribsrc, gribod\n"
AER_HEADER = "number,name,long_name,gribod550\n"
MODEL_COORDINATES = {"time": "time", "lat": "lat", "lon": "lon", "lev": "level"}


def as_dicts(table):
    return [r.to_dict() for r in table.variables]


def test_ifs_parameter_database(write, caplog):
    path = write("ifs-param-db.csv", IFS_HEADER +
                 "Ozone mass mixing ratio;go3;kg kg**-1;210203;grib2;mars\n"
                 ";2t;;167;;\n"
                 "Skipped;;K;1;;\n"
                 "Skipped too;x;K;  ;;\n"
                 "Dust;pm;µg/m3;0210;;\n")
    with caplog.at_level(logging.DEBUG):
        table = IFSParameterTable(path)
    assert (type(table), table.table_type) == (IFSParameterTable, "ifs-param-db")
    assert isinstance(table, ParameterTable)
    go3, t2m, dust = table.variables
    assert go3.to_dict() == {
        "var_id": "go3", "display_name": "Ozone mass mixing ratio", "grib_param": "210203",
        "netcdf_name": "go3", "unit": "kg kg**-1", "levtype": "sfc", "source_type": "model",
        "data_source": "ifs", "native_name": None, "coordinates": MODEL_COORDINATES,
        "long_description": "Ozone mass mixing ratio", "table_file": "ifs-param-db.csv",
        "metadata": {}}
    assert (t2m.display_name, t2m.long_description, t2m.unit) == ("2t", "", "unknown")
    assert (dust.unit, dust.grib_param) == ("ug/m3", "0210")
    assert go3.coordinates is not t2m.coordinates
    assert table.get_by_grib("0210") is dust and table.get_by_grib("210") is None
    assert "Loaded 3 variables from IFS parameter database" in caplog.messages


def test_hamm7_table(write):
    path = write("ifs-bins_hamm7ver1.1.csv", HAMM7_HEADER +
                 " 3 , bin , aermr01 , Sea salt 1 , Sea salt (0.03-0.5 um) , 210001 , 1 , 2\n"
                 "4,bin,aermr02,,,210002,,\n"
                 "5,bin,,Skipped,,210003,,\n")
    table = IFSCompoHAMM7Table(path)
    first, second = table.variables
    assert first.to_dict() == {
        "var_id": "aermr01", "display_name": "Sea salt 1", "grib_param": "210001",
        "netcdf_name": "aermr01", "unit": "kg/kg", "levtype": "sfc", "source_type": "model",
        "data_source": "ifs-compo-hamm7", "native_name": None, "coordinates": MODEL_COORDINATES,
        "long_description": "Sea salt (0.03-0.5 um)", "table_file": "ifs-bins_hamm7ver1.1.csv",
        "metadata": {"number": "3", "type": "bin", "gribsrc": "1", "gribod": "2"}}
    assert (second.display_name, second.long_description) == ("aermr02", "")
    assert table.table_type == "ifs-compo-hamm7"


def test_hamm7_without_optional_columns(write):
    path = write("h.csv", "number,type,name,long_name,grib\n1,a,x,Long X,5\n")
    [record] = IFSCompoHAMM7Table(path).variables
    assert record.long_description == "Long X"
    assert record.metadata == {"number": "1", "type": "a", "gribsrc": None, "gribod": None}


def test_aer_table(write):
    path = write("ifs-types_aerver8.csv", AER_HEADER +
                 " 3,aer01, Sea salt ,210301\n"
                 "4,aer02,,210302,extra\n"
                 "5,aer03,Dust\n")
    with pytest.raises(ValueError):
        IFSCompoAERTable(path)
    path = write("ifs-types_aerver8.csv", AER_HEADER + " 3,aer01, Sea salt ,210301\n"
                 "4,aer02,,210302,extra\n")
    first, second = IFSCompoAERTable(path).variables
    assert (first.display_name, first.long_description, first.unit) == ("Sea salt", "Sea salt",
                                                                         "kg/kg")
    assert first.metadata == {"number": " 3"}
    assert (second.display_name, second.long_description) == ("aer02", "")
    assert second.data_source == "ifs-compo-aer"


def test_aer_row_without_number_value(write):
    path = write("aer.csv", "name,long_name,gribod550,number\nx,X,1\n")
    [record] = IFSCompoAERTable(path).variables
    assert record.metadata == {"number": None}


@pytest.mark.parametrize("cls, text, prefix", [
    (IFSParameterTable, IFS_HEADER + "Ozone;go3;K;1;;\nOnly;two\n",
     "Error loading IFS parameter table: "),
    (IFSParameterTable, IFS_HEADER + "Ozone;go3;K;1;;\n   \n", "Error loading IFS parameter table: "),
    (IFSParameterTable, IFS_HEADER + "# a comment\nOzone;go3;K;1;;\n",
     "Error loading IFS parameter table: "),
    (IFSCompoHAMM7Table, HAMM7_HEADER + "1,a,x,X,,5,,\n2,a,y,Y,,6,,,extra\n",
     "Error loading IFS-COMPO HAMM7 table: "),
    (IFSCompoHAMM7Table, HAMM7_HEADER + "1,a,x,X,,5,,\n2,a,y,Y,,6,\n",
     "Error loading IFS-COMPO HAMM7 table: "),
    (IFSCompoHAMM7Table, "\n1,a,x,X,,5,,\n", "Error loading IFS-COMPO HAMM7 table: "),
    (IFSCompoAERTable, AER_HEADER + "1,x\n", "Error loading IFS-COMPO AER table: "),
])
def test_a_short_or_long_row_fails_the_load(write, caplog, cls, text, prefix):
    path = write("table.csv", text)
    with pytest.raises(ValueError) as raised:
        cls(path)
    assert str(raised.value).startswith(f"{path}, line ")
    errors = [r.message for r in caplog.records if r.levelno == logging.ERROR]
    assert errors == [prefix + str(raised.value)]


@pytest.mark.parametrize("cls, text", [
    (IFSParameterTable, ""),
    (IFSParameterTable, IFS_HEADER),
    (IFSParameterTable, "\nOzone;go3;K;1;;\n"),               # an empty header names nothing
    (IFSParameterTable, IFS_HEADER.replace(";", ",") + "Ozone,go3,K,1,,\n"),
    (IFSCompoAERTable, "\n1,x,X,5\n"),
    (IFSCompoHAMM7Table, HAMM7_HEADER),
])
def test_tables_without_records(write, cls, text):
    assert cls(write("table.csv", text)).variables == []


def test_byte_order_mark_is_removed(write):
    path = write("ifs-param-db.csv", "\ufeff" + IFS_HEADER + "Ozone;go3;K;1;;\n")
    [record] = IFSParameterTable(path).variables
    assert (record.display_name, record.long_description) == ("Ozone", "Ozone")


def test_csv_quoting_line_ends_and_duplicates(write):
    path = write("ifs-param-db.csv",
                 'Name;Short name;Units;ID\r\n'
                 '"Ozone; total ""column""";tco3;"kg\r\nm**-2";206\r\n'
                 '\r\n'
                 'Dup;x;K;1\rDup again;x;K;2\r'
                 '"quoted"tail;q;K;3\n')
    table = IFSParameterTable(path)
    assert [(r.display_name, r.var_id, r.unit, r.grib_param) for r in table.variables] == [
        ('Ozone; total "column"', "tco3", "kg\nm**-2", "206"),
        ("Dup", "x", "K", "1"), ("Dup again", "x", "K", "2"), ("quotedtail", "q", "K", "3")]
    assert table.get_by_name("x").grib_param == "2"
    assert [r.to_dict() for r in table.variables] == plain_tables.read_ifs_parameter_database(path)


@pytest.mark.parametrize("cls, reader, text", [
    (IFSParameterTable, plain_tables.read_ifs_parameter_database,
     IFS_HEADER + "".join(f'"Name {i}; ""{i}""";v{i % 7}_{i};{"µ" if i % 3 else ""}K;{i * 7}\n'
                          for i in range(60)) + " ;;;\nÖl;öl;K;9;x;y;z\n"),
    (IFSCompoHAMM7Table, plain_tables.read_ifs_compo_hamm7,
     HAMM7_HEADER + "".join(f" {i} , t{i % 2} , aer{i} , Long {i} , , {210000 + i} , , {i}\n"
                            for i in range(30))),
    (IFSCompoAERTable, plain_tables.read_ifs_compo_aer,
     AER_HEADER + "".join(f"{i:3d},a{i},Aer {i},{i}{',x' * (i % 2)}\n" for i in range(30))),
])
def test_readers_match_the_plain_csv_way(write, cls, reader, text):
    path = write("table.csv", text)
    assert as_dicts(cls(path)) == reader(path)


def test_undecodable_and_unreadable_files_fail(write, tmp_path, caplog):
    path = write("ifs-param-db.csv", IFS_HEADER.encode() + b"Mu;mu;\xb5g;1;;\n")
    with pytest.raises(UnicodeDecodeError):
        IFSParameterTable(path)
    assert caplog.messages[-1].startswith("Error loading IFS parameter table: 'utf-8' codec")
    folder = tmp_path / "folder.csv"
    folder.mkdir()
    with pytest.raises(IsADirectoryError):
        IFSCompoAERTable(folder)
    assert caplog.messages[-1].startswith("Error loading IFS-COMPO AER table: [Errno 21]")


def test_python_subclass_of_a_model_table(write):
    class Tagged(IFSParameterTable):
        def __init__(self, table_path, tag):
            self.tag = tag
            super().__init__(table_path)

        def load(self):
            super().load()
            for record in self.variables:
                record.metadata["tag"] = self.tag

    table = Tagged(write("ifs-param-db.csv", IFS_HEADER + "Ozone;go3;K;1;;\n"), "mine")
    assert table.table_type == "ifs-param-db"
    assert table.get_by_name("GO3").metadata == {"tag": "mine"}


def test_every_loaded_record_has_mappings_of_its_own(write):
    path = write("ifs-param-db.csv", IFS_HEADER + "".join(f"N{i};v{i};K;{i}\n" for i in range(1, 5)))
    first, second, third, fourth = IFSParameterTable(path).variables
    first.coordinates["lev"] = "pressure"
    second.metadata["seen"] = True
    assert second.coordinates == MODEL_COORDINATES and first.metadata == {}
    exported = third.to_dict()
    assert exported["coordinates"] is third.coordinates and exported["metadata"] is third.metadata
    assert third.coordinates is not fourth.to_dict()["coordinates"]
    assert fourth == IFSParameterTable(path).variables[3]  # compared by value


def test_loaded_records_in_reference_cycles_are_collected(write):
    import gc
    import weakref

    path = write("ifs-param-db.csv", IFS_HEADER + "Ozone;go3;K;1;;\nTemp;t;K;2;;\n")
    table = IFSParameterTable(path)
    first, second = table.variables
    first.metadata["self"] = first
    # Whatever walks a record's references reaches its own mappings.
    [coordinates] = [r for r in gc.get_referents(second) if isinstance(r, dict) and "lev" in r]
    coordinates["lev"] = "via gc"
    assert second.coordinates["lev"] == "via gc" and first.coordinates["lev"] == "level"
    watch = weakref.ref(first)
    del table, first, second
    gc.collect()
    assert watch() is None
