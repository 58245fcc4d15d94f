import logging
import os
import subprocess
import sys

import pytest

from ghost_fixtures import STANDARDS, write_ghost_software
from plixa.py import ghostkit
from plixa.py.ghostkit import (generate_ghost_network_table, map_ghost_to_plixa_variable,
                               parse_ghost_standards_file)
from plixa.py.param_tables import ObservationTable

COLUMNS = ("variable,native_name,unit,coordinate_time,coordinate_lat,coordinate_lon,"
           "coordinate_lev,description")


def parse(write, text):
    return parse_ghost_standards_file(write("GHOST_standards.py", text))


def test_every_species_is_found_and_the_last_entry_is_kept(write, caplog):
    caplog.set_level(logging.INFO)
    path = write("GHOST_standards.py", STANDARDS)
    species = parse_ghost_standards_file(path)
    assert list(species) == ["O3", "NO2", "PM2.5", "SO4--", "PM10_NO3-"]
    assert species["PM2.5"] == {"long_parameter_name": "PM2.5 mass", "matrix": "pm2.5",
                                "standard_units": "ug m-3", "ebas_parameter_name": "pm25_mass",
                                "uk_air_name": "PM2.5"}
    assert species["PM10_NO3-"]["ebas_parameter_name"] == "nitrate"
    assert species["O3"]["ebas_parameter_name"] == ["ozone", "O3_total"]
    assert caplog.messages == [f"Parsing GHOST standards from {path}",
                               "Parsed 5 chemical species from GHOST standards"]


@pytest.mark.parametrize("value, expected", [
    ("'text'", "text"),
    ("''", ""),
    ('"double quoted"', "double quoted"),
    ("'it''s' ' joined'", "its joined"),
    ("'with \\'escape\\' and \\u00b5'", "with 'escape' and µ"),
    ("12.5", "12.5"),
    ("1e-9", "1e-9"),
    ("-5", "-5"),
    ("-2.5E+3", "-2.5E+3"),
    ("['a', 'b']", ["a", "b"]),
    ("('a', 'b')", ["a", "b"]),
    ("['a', 5, None, 'b']", ["a", "b"]),
    ("[1, 2]", []),
    ("[]", []),
    ("('alone')", "alone"),
])
def test_values_are_read_as_data(write, value, expected):
    species = parse(write, "{'X1': {'key': %s, 'last': 'z'}}" % value)
    assert species == {"X1": {"key": expected, "last": "z"}}


@pytest.mark.parametrize("value", ["np.nan", "None", "f'{x}'", "b'raw'", "1 / 3", "'a' % x",
                                   "call('x')", "{'inner': 'pair'}"])
def test_values_that_are_not_literals_give_no_pair(write, value):
    species = parse(write, "{'X1': {'key': %s, 'last': 'z'}}" % value)
    assert "key" not in species["X1"] and species["X1"]["last"] == "z"


def test_nested_dictionaries_join_the_species_entry(write):
    species = parse(write, "{'X1': {'a': '1', 'limits': {'low': '0', 'high': '9'}, 'b': '2'},\n"
                           " 'X2': {'c': {'d': {'e': '5'}}, }}")
    assert species["X1"] == {"a": "1", "low": "0", "high": "9", "b": "2"}
    assert species["X2"] == {"e": "5"}


@pytest.mark.parametrize("opening, closing", [("[", "]"), ("{'k': ", "}"), ("(", ")")],
                         ids=["list", "dict", "tuple"])
def test_values_nested_too_deep_are_malformed_entries_not_a_crash(write, opening, closing):
    # 25,000 levels overflowed the stack once: run the parse in a child
    # process so that a crash fails this test instead of ending the run.
    deep = opening * 25000 + "'x'" + closing * 25000
    path = write("GHOST_standards.py", "{'X1': {'a': %s, 'b': '2'},\n 'X2': {'c': '3'}}" % deep)
    child = subprocess.run(
        [sys.executable, "-c",
         "import sys; from plixa.py.ghostkit import parse_ghost_standards_file as parse\n"
         "print(sorted(parse(sys.argv[1]).items()))", str(path)],
        capture_output=True, text=True, timeout=120,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == "[('X1', {'b': '2'}), ('X2', {'c': '3'})]"
    assert f"Skipped malformed values in GHOST standards file {path}: nested more than 200 " \
           "levels deep" in child.stderr


def test_values_nested_as_deep_as_python_allows_are_read(write):
    deep = "[" * 199 + "'x'" + "]" * 199
    species = parse(write, "{'X1': {'a': %s, 'b': ['y']}}" % deep)
    assert species["X1"] == {"a": [], "b": ["y"]}


def test_species_names_and_repeats(write):
    species = parse(write, """
# 'IN_COMMENT': {'ebas_parameter_name': 'no'},
'''docstring 'IN_STRING': {'ebas_parameter_name': 'no'}, '''
standard = {
    'lower': {'ebas_parameter_name': 'no'},
    'CA++': {'matrix': 'pm10'},
    'X1': {'k': '1', 'k': '2'},
    'NH4+': {'matrix': 'pm10'},
    'X1': {'k': '3'},
}
""")
    assert list(species) == ["CA++", "X1", "NH4+"]
    assert species["X1"] == {"k": "3"}


@pytest.mark.parametrize("text", ["", "standard_parameters = {}\n", "x = 1\n"])
def test_files_without_species(write, caplog, text):
    caplog.set_level(logging.INFO)
    assert parse(write, text) == {}
    assert caplog.messages[-1] == "Parsed 0 chemical species from GHOST standards"


def test_the_file_is_never_run(write, tmp_path):
    marker = tmp_path / "ran"
    text = f"open({str(marker)!r}, 'w').close()\nraise SystemExit(3)\n{{'O3': {{'matrix': 'gas'}}}}\n"
    assert parse(write, text) == {"O3": {"matrix": "gas"}}
    assert not marker.exists()


def test_missing_and_undecodable_files(tmp_path, write, caplog):
    missing = tmp_path / "none.py"
    assert parse_ghost_standards_file(missing) == {}
    assert caplog.messages[-1] == f"GHOST standards file not found: {missing}"
    with pytest.raises(UnicodeDecodeError):
        parse(write, b"{'O3': {'unit': '\xb5g'}}")


@pytest.mark.parametrize("species, matrix, expected", [
    ("O3", "pm10", "O3"),
    ("PM2.5", "pm2.5", "PM2.5"),
    ("PM10_SO4", "pm10", "PM10_SO4"),
    ("PM10_PM10_X", "pm10", "PM10_X"),
    ("PM2.5_PM2.5_OC", "pm2.5", "PM2.5_OC"),
    ("SO4--", "pm10", "SO4_ion"),
    ("NO3-", "pm10", "NO3_ion"),
    ("CA++", "pm10", "CA_ion"),
    ("NH4+", "pm10", "NH4+"),
    ("PM10_NO3-", "pm10", "PM10_NO3-"),
    ("X+-", "gas", "X_ion"),
    ("BENZENE", "gas", "BENZENE"),
])
def test_map_ghost_to_plixa_variable(species, matrix, expected):
    assert map_ghost_to_plixa_variable(species, matrix) == expected
    assert map_ghost_to_plixa_variable(ghost_species=species, matrix=matrix) == expected


@pytest.mark.parametrize("args, message", [
    ((5, "gas"), "ghost_species must be str, not int"),
    (("O3", ["gas"]), "matrix must be str, not list"),
    (("O3",), "incompatible function arguments"),
])
def test_map_ghost_to_plixa_variable_argument_errors(args, message):
    with pytest.raises(TypeError, match=message):
        map_ghost_to_plixa_variable(*args)


@pytest.fixture
def species(write):
    return parse(write, STANDARDS)


def test_network_table(species, tmp_path, caplog):
    caplog.set_level(logging.INFO)
    out = tmp_path / "out" / "obs_database"
    path = generate_ghost_network_table(species, "ebas", "ebas_parameter_name", out)
    assert path == out / "ghost_ebas_variables.csv"
    assert path.read_bytes().decode("utf-8").split("\r\n") == [
        COLUMNS,
        "O3,ozone,nmol mol-1,time,latitude,longitude,unknown,ozone",
        'NO2,nitrogen_dioxide,nmol mol-1,time,latitude,longitude,unknown,"nitrogen dioxide, total"',
        "PM2.5,pm25_mass,ug m-3,time,latitude,longitude,unknown,PM2.5 mass",
        "SO4_ion,sulphate_total,\"['ug m-3', 'ug S m-3']\",time,latitude,longitude,unknown,sulphate",
        "PM10_NO3-,nitrate,unknown,time,latitude,longitude,unknown,PM10 nitrate",
        ""]
    assert caplog.messages[-1] == f"Generated ebas table: {path} (5 variables)"
    assert sorted(os.listdir(out)) == ["ghost_ebas_variables.csv"]  # no temporary file left
    table = ObservationTable(path, "ghost-ebas")
    assert [r.var_id for r in table.variables] == ["O3", "NO2", "PM2.5", "SO4_ion", "PM10_NO3-"]
    assert table.get_by_name("no2").long_description == "nitrogen dioxide, total"
    assert table.variables[0].coordinates == {"time": "time", "lat": "latitude",
                                              "lon": "longitude", "lev": "unknown"}


@pytest.mark.parametrize("value, native", [
    ("'code'", "code"), ("44201", "44201"), ("['a', 'b']", "a"),
    ("''", None), ("[]", None), ("['', 'b']", None)])
def test_network_values(write, tmp_path, value, native):
    species = parse(write, "{'X1': {'net': %s}, 'X2': {'net': 'other'}}" % value)
    path = generate_ghost_network_table(species, "n", "net", tmp_path)
    rows = path.read_text().splitlines()
    expected = ([f"X1,{native},unknown,time,latitude,longitude,unknown,X1"] if native else []) + [
        "X2,other,unknown,time,latitude,longitude,unknown,X2"]
    assert rows[1:] == expected


def test_a_network_without_species_writes_nothing(species, tmp_path, caplog):
    out = tmp_path / "new" / "folder"
    assert generate_ghost_network_table(species, "none", "none_code", out) is None
    assert out.is_dir() and list(out.iterdir()) == []
    assert caplog.messages[-1] == "No variables found for network none"
    old = out / "ghost_none_variables.csv"
    old.write_text("old table")
    assert generate_ghost_network_table(species, "none", "none_code", out) is None
    assert old.read_text() == "old table"


def test_a_table_replaces_the_old_one_and_a_failed_write_keeps_it(species, tmp_path):
    tmp_path = tmp_path / "tables"
    tmp_path.mkdir()
    target = tmp_path / "ghost_aqs_variables.csv"
    target.write_text("old")
    generate_ghost_network_table(species, "aqs", "aqs_code", tmp_path)
    assert target.read_text().startswith("variable,")
    blocked = tmp_path / "ghost_naps_variables.csv"
    blocked.mkdir()  # the rename onto it fails
    (blocked / "keep").write_text("x")
    with pytest.raises(OSError):
        generate_ghost_network_table(species, "naps", "naps_code", tmp_path)
    assert (blocked / "keep").read_text() == "x"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["ghost_aqs_variables.csv",
                                                          "ghost_naps_variables.csv"]


@pytest.mark.parametrize("name", ["../escape", "a/b", "..", "a\\b", "x..y"])
def test_network_names_cannot_leave_the_folder(species, tmp_path, name):
    out = tmp_path / "deep" / "out"
    with pytest.raises(ValueError, match="must not contain a path separator or '..'"):
        generate_ghost_network_table(species, name, "ebas_parameter_name", out)
    assert not (tmp_path / "deep").exists()


@pytest.mark.parametrize("args, message", [
    (([], "ebas", "k", "."), "species_dict must be a mapping, not list"),
    (({}, 5, "k", "."), "network_name must be str, not int"),
    (({}, "ebas", None, "."), "network_mapping_key must be str, not NoneType"),
    (({"O3": {"k": "o3", "matrix": ["gas"]}}, "ebas", "k", None), None),
    (({"O3": "not a mapping"}, "ebas", "k", None), "the entry of species 'O3' must be a mapping"),
    (({}, "ebas", "k"), "incompatible function arguments"),
])
def test_generate_argument_errors(tmp_path, args, message):
    args = tuple(tmp_path if a is None and i == 3 else a for i, a in enumerate(args))
    with pytest.raises(TypeError, match=message or "matrix must be str, not list"):
        generate_ghost_network_table(*args)


def test_module_functions_take_keywords(species, tmp_path):
    path = generate_ghost_network_table(species_dict=species, network_name="aqs",
                                        network_mapping_key="aqs_code", output_dir=str(tmp_path))
    assert path.name == "ghost_aqs_variables.csv"
    assert ghostkit.parse_ghost_standards_file(ghost_standards_path=str(tmp_path / "x")) == {}


def test_paths_that_are_not_utf8(tmp_path):
    folder = tmp_path / os.fsdecode(b"caf\xe9")
    folder.mkdir()
    (folder / "GHOST_standards.py").write_text("{'O3': {'ebas_parameter_name': 'ozone'}}")
    species = parse_ghost_standards_file(str(folder / "GHOST_standards.py"))
    assert species == {"O3": {"ebas_parameter_name": "ozone"}}
    table = generate_ghost_network_table(species, "ebas", "ebas_parameter_name", str(folder))
    assert table == folder / "ghost_ebas_variables.csv" and table.exists()
