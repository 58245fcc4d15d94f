import pytest

from plixa.py import var_cli
from var_cli_fixtures import args, catalogue, record  # noqa: F401


def test_the_detail_block_of_every_field(catalogue, capsys):
    fake = catalogue(resolved={"O3": record(
        "sfc_O3", display_name="Ozone", netcdf_name="go3", grib_param="210203", unit="kg kg**-1",
        levtype="sfc", source_type="model", data_source="ifs", native_name="O3_native",
        coordinates={"time": "valid_time", "latitude": "lat"},
        long_description="Ozone mass mixing ratio",
        metadata={"note": 1, "a-long-metadata-key": "x"})})
    assert var_cli.cmd_info(args(variable="O3")) == 0
    assert fake.calls == [("resolve_variable_for_mars", "O3")]
    assert capsys.readouterr().out.splitlines() == [
        "",
        "Variable Information: sfc_O3",
        "",
        "=" * 70,
        "Display Name:    Ozone",
        "NetCDF Name:     go3",
        "GRIB Parameter:  210203",
        "Unit:            kg kg**-1",
        "Level Type:      sfc",
        "Source Type:     model",
        "Data Source:     ifs",
        "Native Name:     O3_native",
        "",
        "Coordinates:",
        "  time       : valid_time",
        "  latitude   : lat",
        "",
        "Description:",
        "  Ozone mass mixing ratio",
        "",
        "Additional Metadata:",
        "  note            : 1",
        "  a-long-metadata-key : x",
    ]


@pytest.mark.parametrize("grib", [None, ""])
def test_a_bare_record_prints_eleven_lines(catalogue, capsys, grib):
    catalogue(resolved={"pl:X": record("pl_X", grib_param=grib, native_name="")})
    assert var_cli.cmd_info(args(variable="pl:X")) == 0
    lines = capsys.readouterr().out.splitlines()
    assert len(lines) == 11
    assert lines[6] == "GRIB Parameter:  N/A"


@pytest.mark.parametrize("text, table", [("ifs:O3", "ifs"), (" IFS : O3 ", "ifs"),
                                         ("cams:O3", "ifs")])
def test_a_model_name_before_the_colon_shows_that_table_s_record(catalogue, capsys, text,
                                                                 table):
    model = record("O3", grib_param="210203", source_type="model", data_source="ifs")
    fake = catalogue(records=[model], resolved={text: record("ifs_O3", source_type="obs")})
    fake.table_registry = {"ifs": {}}
    fake.model_name_to_table = {"cams": "ifs"}
    assert var_cli.cmd_info(args(variable=text)) == 0
    assert fake.calls == [("search_variables_exact", "O3", table)]
    assert "Source Type:     model" in capsys.readouterr().out


@pytest.mark.parametrize("text", ["pl:O3", "obs:O3", "O3", "ifs:O3:x"])
def test_other_texts_go_to_the_archive_resolution(catalogue, text):
    fake = catalogue(resolved={text: record("x")})
    fake.table_registry = {"ifs": {}, "pl": {}}
    var_cli.cmd_info(args(variable=text))
    assert fake.calls == [("resolve_variable_for_mars", text)]


def test_a_variable_that_does_not_resolve(catalogue, capsys):
    catalogue()
    assert var_cli.cmd_info(args(variable="XYZ")) == 1
    assert capsys.readouterr().out == (
        "Variable not found: XYZ\n\nTry searching: plixa-vars search <pattern>\n")


def test_catalogue_errors_reach_the_caller(catalogue):
    catalogue(resolved={"a:b:c": ValueError("too many ':'")})
    with pytest.raises(ValueError, match="too many"):
        var_cli.cmd_info(args(variable="a:b:c"))
