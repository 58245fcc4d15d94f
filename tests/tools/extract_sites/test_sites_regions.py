"""The region code list of --list-regions and the region box filter."""

import logging
import subprocess

import numpy as np
import pytest

from site_archives import console, messages, run_tool, station_frame, tool  # noqa: F401


@pytest.fixture
def listing(monkeypatch, capsys):
    def listed(regions=None):
        if regions is not None:
            monkeypatch.setattr(tool, "REGION_METADATA", regions)
        assert run_tool(monkeypatch, "--list-regions") == 0
        return capsys.readouterr().out.split("\n")
    return listed


def test_every_code_is_listed_once_in_its_group(listing):
    lines = listing()
    codes = [line.split()[0] for line in lines if line.startswith("  ")]
    assert sorted(codes) == sorted(tool.REGION_METADATA)
    headings = [line for line in lines if line.endswith(":") and not line.startswith(" ")]
    assert headings == ["Available Region Codes:", "Global/Continental:", "Major Oceans:", "Desert Regions:", "Countries:",
                        "US States:", "Regional Groups:", "Major Cities:", "Other:"]
    countries = lines[lines.index("Countries:") + 1:lines.index("US States:")]
    assert any(line.startswith("  SAU ") and "Saudi Arabia" in line for line in countries)
    other = lines[lines.index("Other:") + 1:]
    assert [line.split()[0] for line in other if line.startswith("  ")][:2] == ["Global", "WORLD"]
    assert lines[:3] == ["", "Available Region Codes:", "=" * 80]
    assert lines[-4:] == ["", f"Total: {len(tool.REGION_METADATA)} regions available", "=" * 80,
                          ""]


def test_list_line_layout(listing):
    lines = listing()
    (europe,) = [line for line in lines if line.startswith("  EU ")]
    assert europe == ("  EU" + " " * 10 + " - Europe" + " " * 24 + " [lat:   35.0 to   70.0,"
                      " lon:   -10.0 to    40.0]")
    assert len(europe) == 96
    # Widths count characters, not UTF-8 bytes.
    (baden,) = [line for line in lines if line.startswith("  BW-DE ")]
    assert baden.index("[lat:") == europe.index("[lat:")


def test_rows_without_four_bounds_and_missing_codes(listing):
    lines = listing({"EU": {"name": "Europe", "bounds": [35.0, 70.0, -10.0]},
                     "ZZ": {"bounds": [1, 2, 3, 4]}})
    assert "  EU           - Europe" in lines
    assert "  ZZ           - ZZ                             [lat:    1.0 to    2.0, lon:     3.0" \
           " to     4.0]" in lines
    assert "Total: 2 regions available" in lines


def test_list_regions_runs_before_the_other_rules(monkeypatch, capsys):
    root = logging.getLogger()
    level = root.level
    assert run_tool(monkeypatch, "--list-regions", "--debug") == 0
    assert root.level == level
    capsys.readouterr()
    assert run_tool(monkeypatch, "--list-regions", "--task", "x") == 2
    assert "Available Region Codes" not in capsys.readouterr().out


def europe_and_pacific():
    return station_frame([
        ("on-bound", "", 35.0, -10.0, 0.0),
        ("paris", "", 48.85, 2.35, 0.0),
        ("east-0-360", "", 50.0, 350.25, 0.0),   # -9.75 on 0..360
        ("atlantic", "", 50.0, -20.0, 0.0),
        ("no-lat", "", np.nan, 5.0, 0.0),
        ("fiji", "", -17.0, 178.0, 0.0),
        ("samoa", "", -13.8, -172.0, 0.0),
        ("hawaii-east", "", 20.0, -119.0, 0.0),
    ], index=range(10, 18))


@pytest.mark.parametrize("region, kept", [
    ("EU", ["on-bound", "paris", "east-0-360"]),
    ("PAC", ["fiji", "samoa"]),
    ("Globe", ["on-bound", "paris", "east-0-360", "atlantic", "fiji", "samoa", "hawaii-east"]),
])
def test_region_filter_keeps_the_stations_inside(console, region, kept):
    stations = europe_and_pacific()
    result = tool.filter_stations_by_region(stations, region)
    assert list(result.site_id) == kept
    assert list(result.columns) == list(stations.columns)
    assert list(result.index) == [10 + list(stations.site_id).index(k) for k in kept]
    assert len(stations) == 8


def test_region_filter_messages(console):
    rows = [(f"in{i}", "", 50.0, 10.0, 0.0) for i in range(15)]
    rows += [(f"out{i}", "", 0.0, 100.0, 0.0) for i in range(25)]
    tool.filter_stations_by_region(station_frame(rows), "EU")
    assert messages(console) == [
        "\nFiltering stations by region: Europe (EU)",
        "  Region bounds: lat=[35.0, 70.0], lon=[-10.0, 40.0]",
        "  Total stations before filtering: 40",
        "  Stations within region: 15 (37.5%)",
        "  Stations excluded: 25 (62.5%)",
    ]


def test_no_station_inside_warns(console, monkeypatch):
    monkeypatch.setattr(tool, "REGION_METADATA", {"BOX": {"name": "Box", "bounds": [0, 1, 2, 3]}})
    result = tool.filter_stations_by_region(europe_and_pacific(), "BOX")
    assert len(result) == 0
    assert "  Region bounds: lat=[0, 1], lon=[2, 3]" in messages(console)
    assert messages(console, logging.WARNING) == ["  WARNING: No stations found within region bounds!"]
    tool.filter_stations_by_region(station_frame([]), "BOX")
    assert "  Stations within region: 0 (0.0%)" in messages(console)


def test_region_faults(console, monkeypatch):
    with pytest.raises(ValueError) as unknown:
        tool.filter_stations_by_region(europe_and_pacific(), "eu")
    codes = ", ".join(sorted(tool.REGION_METADATA))
    assert str(unknown.value) == ("Region 'eu' not found in REGION_METADATA. "
                                  f"Available regions: {codes}")
    monkeypatch.setattr(tool, "REGION_METADATA", {"EU": {"name": "Europe", "bounds": [1, 2, 3]}})
    with pytest.raises(ValueError, match="^Region 'EU' does not have valid bounds in "
                                         "REGION_METADATA$"):
        tool.filter_stations_by_region(europe_and_pacific(), "EU")
    with pytest.raises(TypeError):
        tool.filter_stations_by_region(europe_and_pacific(), None)
    assert messages(console) == []


def test_empty_code_returns_a_copy(console):
    stations = europe_and_pacific()
    result = tool.filter_stations_by_region(stations, "")
    assert result.equals(stations) and result is not stations
    assert messages(console) == []
