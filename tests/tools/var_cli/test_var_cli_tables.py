import types

import pytest

from plixa.py import var_cli
from var_cli_fixtures import args, catalogue, record  # noqa: F401

SEARCH_HEADING = ("Variable ID               Source               Param/GRIB      Unit"
                  "            Description")
LIST_HEADING = "Variable ID               GRIB Code       Unit            Description"


def test_search_table(catalogue, capsys):
    fake = catalogue(records=[
        record("go3", grib_param="210203", unit="kg kg**-1", data_source="ifs",
               display_name="Ozone mass mixing ratio"),
        record("o3_with_a_much_longer_identifier", grib_param="", unit="m² s⁻¹",
               data_source="a-network-with-a-long-name", display_name="O" * 60,
               long_description="not shown"),
        record("sfc_o3_é", grib_param=None, unit="a unit of many words", data_source="ebas"),
    ])
    assert var_cli.cmd_search(args(pattern="o3", source="ifs", exact=False)) == 0
    assert fake.calls == [("search_variables", "o3", "ifs")]
    assert capsys.readouterr().out.splitlines() == [
        "",
        "Found 3 variables matching 'o3':",
        "",
        SEARCH_HEADING,
        "=" * 110,
        "go3                       ifs                  210203          kg kg**-1       "
        "Ozone mass mixing ratio",
        "o3_with_a_much_longer_id  a-network-with-a-lo  N/A             m² s⁻¹          "
        + "O" * 50,
        "sfc_o3_é                  ebas                 N/A             a unit of many  "
        "sfc_o3_é",
    ]


def test_search_columns_line_up_in_characters(catalogue, capsys):
    catalogue(records=[types.SimpleNamespace(var_id="o3é", display_name="Ozone", grib_param="",
                                             unit="\u00b5g m-3", data_source="r\u00e9seau")])
    var_cli.cmd_search(args(pattern="o3", source=None, exact=False))
    row = capsys.readouterr().out.splitlines()[-1]
    assert [row[i - 1:i + 1] for i in (26, 47, 63, 79)] == [" r", " N", " \u00b5", " O"]


@pytest.mark.parametrize("exact, label", [(False, "'xyz'"), (True, "exact match 'xyz'")])
def test_search_without_results(catalogue, capsys, exact, label):
    catalogue(records=[record("o3")])
    assert var_cli.cmd_search(args(pattern="xyz", source=None, exact=exact)) == 1
    assert capsys.readouterr().out == f"No variables found matching {label}\n"


def test_exact_search_and_missing_attributes(catalogue, capsys):
    fake = catalogue(records=[record("sfc_O3", display_name="O3"),
                              record("pl_O3", display_name="O3")])
    assert var_cli.cmd_search(args(pattern="O3", exact=True, source="ebas")) == 0
    assert fake.calls == [("search_variables_exact", "O3", "ebas")]
    assert "Found 2 variables matching exact match 'O3':" in capsys.readouterr().out
    var_cli.cmd_search(args(pattern="o3"))
    assert fake.calls[-1] == ("search_variables", "o3", None)


def test_sources_table_loads_every_table_first(catalogue, capsys):
    fake = catalogue(sources={"obs:ebas": 35, "model:ifs": 3,
                              "model:a-key-longer-than-thirty-characters": 1})
    assert var_cli.cmd_list(args(sources=True, source="ignored", limit=5)) == 0
    assert fake.calls == [("search_variables", "", None), ("list_available_sources",)]
    assert capsys.readouterr().out.splitlines() == [
        "", "Available sources:", "",
        "Source                         Variables",
        "=" * 50,
        "model:a-key-longer-than-thirty-characters 1",
        "model:ifs                      3",
        "obs:ebas                       35",
    ]


@pytest.mark.parametrize("limit, shown, trailer", [
    (20, 20, ["", "... and 15 more", "Use --limit=35 to show all"]),
    (35, 35, []),
    (50, 35, []),
    (0, 35, []),
    (None, 35, []),
])
def test_source_table_and_its_limit(catalogue, capsys, limit, shown, trailer):
    variables = [record(f"v{i}", grib_param=f"{i}.210", unit="K") for i in range(35)]
    catalogue(by_source={"ebas": variables})
    assert var_cli.cmd_list(args(sources=False, source="EBAS", limit=limit)) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[:5] == ["", "Variables for EBAS (35 total):", "", LIST_HEADING, "=" * 100]
    assert lines[5] == "v0                        0.210           K               v0"
    assert lines[5:] == [f"{f'v{i}':<25} {f'{i}.210':<15} {'K':<15} v{i}"
                         for i in range(shown)] + trailer


@pytest.mark.parametrize("typed, table", [("model:ifs", "ifs"), ("obs:ebas", "ebas"),
                                          ("OBS:ebas", "ebas"), ("ifs", "ifs")])
def test_source_labels_of_the_sources_table_are_accepted(catalogue, capsys, typed, table):
    fake = catalogue(by_source={"ifs": [record("t")], "ebas": [record("o3")]})
    assert var_cli.cmd_list(args(sources=False, source=typed, limit=None)) == 0
    assert fake.calls == [("get_all_variables_for_source", table)]
    assert f"Variables for {typed} (1 total):" in capsys.readouterr().out


def test_unknown_source(catalogue, capsys):
    catalogue()
    assert var_cli.cmd_list(args(sources=False, source="nowhere", limit=None)) == 1
    assert capsys.readouterr().out == (
        "No variables found for source 'nowhere'\n"
        "\nUse 'plixa-vars list --sources' to see available sources\n")


@pytest.mark.parametrize("source", [None, ""])
def test_list_needs_a_source(catalogue, capsys, source):
    fake = catalogue()
    assert var_cli.cmd_list(args(sources=False, source=source, limit=None)) == 1
    assert capsys.readouterr().out == "ERROR: --source is required when not using --sources\n"
    assert fake.calls == []
