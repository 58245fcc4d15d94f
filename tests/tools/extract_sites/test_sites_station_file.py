"""The station list file: its bytes, its summary, and safe replacement."""

import csv
import io
import logging
import os

import numpy as np
import pandas as pd
import pytest

from site_archives import console, messages, station_frame, tool  # noqa: F401

HEADER = b"# Site ID, Site Name, Latitude, Longitude, Altitude (m)\n"


def written(tmp_path, stations, name="st.csv"):
    path = tmp_path / name
    tool.write_station_file(stations, str(path))
    return path.read_bytes()


def test_file_bytes_and_summary(tmp_path, console):
    stations = station_frame([
        ("ST01", "Hill Top", 47.7667, -3.5, 0.0),
        ("ST02", "Hill, North", 10.0, 350.25, 171.0),
        ("ST03", 'Say "hi"', -5.123, 45, 0.04),
        ("ST04", np.nan, np.nan, 12.0, -0.0),
        ("ST05", "  ", 1.0, np.nan, np.nan),
        ("ST06", "nan", 2.0, 3.0, 7.25),
    ])
    content = written(tmp_path, stations)
    assert content == HEADER + (
        b"ST01,Hill Top,47.766700,-3.500000,\r\n"
        b'ST02,"Hill, North",10.000000,350.250000,171.0\r\n'
        b'ST03,"Say ""hi""",-5.123000,45.000000,0.0\r\n'
        b"ST04,,,12.000000,\r\n"
        b"ST05,  ,1.000000,,\r\n"
        b"ST06,nan,2.000000,3.000000,7.2\r\n")
    assert messages(console) == [
        f"\nWriting station file: {tmp_path / 'st.csv'}",
        "  Total stations: 6",
        "Station file created successfully",
        "\nStatistics:",
        "  Stations with coordinates: 4 (66.7%)",
        "  Stations with altitude: 3",
        "  Latitude range: [-5.12, 47.77]",
        "  Longitude range: [-3.50, 350.25]",
    ]
    # The station layer reads the header's names and CSV records back.
    rows = list(csv.reader(io.StringIO(content.decode("utf-8"))))
    assert rows[2][1] == "Hill, North" and rows[3][1] == 'Say "hi"'


def test_table_without_rows(tmp_path, console):
    assert written(tmp_path, station_frame([])) == HEADER
    log = messages(console)
    assert "  Stations with coordinates: 0 (0.0%)" in log
    assert "  Stations with altitude: 0" in log
    assert not any("range" in m for m in log)


def test_lat_and_lon_columns_are_preferred_and_the_table_is_unchanged(tmp_path):
    short = pd.DataFrame({"site_id": ["A"], "site_name": ["a"], "lat": [1.0], "lon": [2.0],
                          "latitude": [9.0], "longitude": [9.0], "altitude": [3.0]})
    long = station_frame([("A", "a", 1.0, 2.0, 3.0)])
    assert written(tmp_path, short, "a.csv") == written(tmp_path, long, "b.csv")
    assert "lat" not in long.columns
    no_altitude = long.drop(columns="altitude")
    assert written(tmp_path, no_altitude, "c.csv").endswith(b"A,a,1.000000,2.000000,\r\n")


def test_names_are_written_in_utf8_and_parents_made(tmp_path):
    path = tmp_path / "deep" / "er" / "st.csv"
    tool.write_station_file(station_frame([("Ü1", "Düsseldorf-Süd", 51.2, 6.8, 40.0)]), str(path))
    assert path.read_bytes().splitlines()[1] == "Ü1,Düsseldorf-Süd,51.200000,6.800000,40.0".encode()


def test_a_failed_write_leaves_the_previous_file(tmp_path, console):
    path = tmp_path / "st.csv"
    tool.write_station_file(station_frame([("A", "a", 1.0, 2.0, 3.0)]), str(path))
    before = path.read_bytes()
    bad = station_frame([("B", "b", 1.0, 2.0, 3.0), ("C", "c", "north", 2.0, 3.0)])
    with pytest.raises(ValueError, match="north"):
        tool.write_station_file(bad, str(path))
    assert path.read_bytes() == before
    assert os.listdir(tmp_path) == ["st.csv"]


def test_unwritable_targets_raise_os_errors(tmp_path):
    (tmp_path / "folder").mkdir()
    with pytest.raises(IsADirectoryError):
        tool.write_station_file(station_frame([]), str(tmp_path / "folder"))
    (tmp_path / "file").touch()
    with pytest.raises(OSError):
        tool.write_station_file(station_frame([]), str(tmp_path / "file" / "st.csv"))
    with pytest.raises(TypeError):
        tool.write_station_file(station_frame([]), tmp_path / "st.csv")
