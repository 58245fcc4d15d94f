"""Station names and altitudes from a station metadata file."""

import logging

import numpy as np
import pytest

from site_archives import console, messages, station_frame, tool, write_csv  # noqa: F401

COLUMNS = ["site_id", "site_name", "latitude", "longitude", "altitude"]


def stations():
    return station_frame([
        ("101", "Hill_Top", 47.0, 8.0, 250.0),
        ("102", "Vale", 46.0, 7.0, 250.0),
        ("103", "Lake_Side", 45.0, 6.0, 0.0),
        ("104", "Ridge", 44.0, 5.0, 250.0),
        ("105", "Moor", 43.0, 4.0, np.nan),
    ], index=[5, 6, 7, 8, 9])


def values(table, column):
    return [None if isinstance(v, float) and np.isnan(v) else v for v in table[column]]


def test_names_and_altitudes_from_the_metadata_file(tmp_path, console):
    path = write_csv(tmp_path / "meta.csv", ["site_id", "site_name", "altitude", "latitude"], [
        ["101", "North_Ridge", "120", "0"],
        ["102", "", "", "0"],
        ["103", "Shore", "", "0"],
        ["104", "", "0", "0"],
        ["999", "Elsewhere", "5", "0"],
    ])
    original = stations()
    result = tool.enrich_with_metadata(original, str(path))
    assert list(result.columns) == COLUMNS
    assert list(result.index) == [0, 1, 2, 3, 4]
    assert values(result, "site_name") == ["North Ridge", "Vale", "Shore", "Ridge", "Moor"]
    assert values(result, "altitude") == [120.0, 250.0, None, 0.0, None]
    assert list(result.latitude) == list(original.latitude)
    assert list(original.site_name) == ["Hill_Top", "Vale", "Lake_Side", "Ridge", "Moor"]
    assert messages(console) == ["  Enriched with metadata: 4/5 stations matched"]


def test_a_file_with_identifiers_only_still_tidies_names_and_altitudes(tmp_path, console):
    path = write_csv(tmp_path / "ids.csv", ["site_id"], [["101"], ["103"], ["999"]])
    result = tool.enrich_with_metadata(stations(), str(path))
    assert values(result, "site_name")[:3] == ["Hill Top", "Vale", "Lake Side"]
    assert values(result, "altitude") == [250.0, 250.0, None, 250.0, None]
    assert messages(console) == ["  Enriched with metadata: 2/5 stations matched"]


def test_repeated_identifiers_use_their_first_row(tmp_path, console):
    path = write_csv(tmp_path / "meta.csv", ["site_id", "site_name"],
                     [["102", "First"], ["102", "Second"], ["105", "Heath"], ["105", "Again"]])
    result = tool.enrich_with_metadata(stations(), str(path))
    assert len(result) == 5
    assert values(result, "site_name")[1::3] == ["First", "Heath"]
    assert messages(console, logging.WARNING) == [
        "  2 repeated site_id row(s) in meta.csv ignored; the first row of each station is used"]
    assert "  Enriched with metadata: 2/5 stations matched" in messages(console)


def test_an_all_empty_name_column_keeps_the_names(tmp_path):
    path = write_csv(tmp_path / "meta.csv", ["site_id", "site_name"], [["101", ""], ["102", ""]])
    result = tool.enrich_with_metadata(stations(), str(path))
    assert values(result, "site_name")[:2] == ["Hill Top", "Vale"]


def test_a_bad_altitude_cell_is_missing_with_a_warning(tmp_path, console):
    path = write_csv(tmp_path / "meta.csv", ["site_id", "altitude"], [["101", "high"], ["102", "7"]])
    result = tool.enrich_with_metadata(stations(), str(path))
    assert values(result, "altitude")[:2] == [250.0, 7.0]
    assert len(messages(console, logging.WARNING)) == 1


@pytest.mark.parametrize("write, warning", [
    (None, "Metadata file not found: {path}"),
    (lambda p: p.mkdir(), "Metadata file not found: {path}"),
    (lambda p: p.write_text("SITE_ID,site_name\n101,x\n"),
     "Metadata file missing 'site_id' column, skipping enrichment"),
    (lambda p: p.write_bytes(b"site_id\n\xff\n"), "Error enriching with metadata: "),
])
def test_unusable_files_leave_the_table_as_it_is(tmp_path, console, write, warning):
    path = tmp_path / "meta.csv"
    if write is not None:
        write(path)
    original = stations()
    assert tool.enrich_with_metadata(original, str(path)) is original
    (message,) = messages(console, logging.WARNING)
    assert message.startswith(warning.format(path=path))


def test_a_table_without_site_id(tmp_path, console):
    path = write_csv(tmp_path / "meta.csv", ["site_id"], [["1"]])
    table = stations().drop(columns="site_id")
    assert tool.enrich_with_metadata(table, str(path)) is table
    assert messages(console, logging.WARNING) == [
        "Stations DataFrame missing 'site_id' column, skipping enrichment"]
    with pytest.raises(TypeError):
        tool.enrich_with_metadata(table, None)
