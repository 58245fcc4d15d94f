"""Urban and rural stations: the distance, the city table and the type
filter of the station list tool."""

import logging
import math

import numpy as np
import pandas as pd
import pytest

from site_archives import console, messages, station_frame, tool  # noqa: F401


@pytest.mark.parametrize("points, km, tolerance", [
    ((10.0, 20.0, 10.0, 20.0), 0.0, 0.0),
    ((0.0, 0.0, 1.0, 0.0), 6371 * math.pi / 180, 1e-9),
    ((0.0, 0.0, 0.0, 1.0), 6371 * math.pi / 180, 1e-9),
    ((51.5074, -0.1278, 48.8566, 2.3522), 343.556, 5e-4),
    # Longitudes on 0..360 and on -180..180 give one distance.
    ((51.9474, 359.8722, 51.5074, -0.1278), 48.93, 5e-3),
])
def test_haversine_distance(points, km, tolerance):
    assert tool.haversine_distance(*points) == pytest.approx(km, abs=tolerance)


@pytest.mark.parametrize("lat, lon, radius, urban", [
    (51.9474, -0.1278, 50.0, True),     # 48.93 km from London
    (51.9574, -0.1278, 50.0, False),    # 50.04 km from London, 133.69 from Birmingham
    (51.9574, -0.1278, 51.0, True),
    (51.9474, 359.8722, 50.0, True),    # the same place on 0..360
    (24.0, 45.0, 50.0, True),           # 15.03 km from Riyadh
    (51.5074, -0.1278, 0.0, True),      # exactly on a listed position
    (51.5075, -0.1278, 0.0, False),
    (51.5074, -0.1278, -1.0, False),
    (float("nan"), -0.1278, 50.0, False),
    (68.3538, 18.8164, 50.0, False),    # Abisko
])
def test_is_urban_station(lat, lon, radius, urban):
    assert tool.is_urban_station(lat, lon, radius) is urban


def test_a_distance_equal_to_the_radius_counts_as_urban():
    radius = tool.haversine_distance(52.1, 13.0, 52.52, 13.405)  # to Berlin
    assert tool.is_urban_station(52.1, 13.0, radius)
    assert not tool.is_urban_station(52.1, 13.0, np.nextafter(radius, 0))


def test_classification_matches_the_plain_haversine_over_many_positions():
    rng = np.random.default_rng(7)
    lat = rng.uniform(-60, 70, 3000)
    lon = rng.uniform(-180, 360, 3000)
    cities = np.array([(c[0], c[1]) for c in tool.MAJOR_CITIES])

    def plain(la, lo, radius):
        return any(tool.haversine_distance(la, lo, c_lat, c_lon) <= radius
                   for c_lat, c_lon in cities)

    for radius in (50.0, 400.0):
        ours = [tool.is_urban_station(la, lo, radius) for la, lo in zip(lat, lon)]
        assert ours == [plain(la, lo, radius) for la, lo in zip(lat, lon)]


def test_major_cities_table():
    cities = tool.MAJOR_CITIES
    assert len(cities) == 269
    rows = {
        1: (51.5074, -0.1278, "London", 9000000),
        2: (48.8566, 2.3522, "Paris", 2200000),
        3: (52.52, 13.405, "Berlin", 3700000),
        48: (52.4862, -1.8904, "Birmingham", 1140000),
        59: (34.3416, 108.9398, "Xi'an", 12000000),
        70: (35.6762, 139.6503, "Tokyo", 37400000),
        125: (23.8859, 45.0792, "Riyadh", 7540000),
        126: (21.4225, 39.8262, "Jeddah", 4697000),
        127: (24.7136, 46.6753, "Riyadh-North", 7682000),
        158: (38.9072, -77.0369, "Washington DC", 705000),
        164: (40.7608, -111.891, "Salt Lake City", 200000),
        169: (49.2827, -123.1207, "Vancouver", 675000),
        174: (43.2557, -79.8711, "Hamilton", 536000),
        251: (-12.4634, 130.8456, "Darwin", 147000),
        254: (-43.5321, 172.6362, "Christchurch", 381000),
        255: (-37.787, 175.2793, "Hamilton", 179000),
        261: (61.524, 105.3188, "Krasnoyarsk", 1093000),
        269: (37.9601, 58.3261, "Ashgabat", 1031000),
    }
    for row, expected in rows.items():
        assert cities[row - 1] == expected
    lats, lons, names, pops = zip(*cities)
    assert (min(lats), max(lats)) == (-43.5321, 61.524)
    assert (min(lons), max(lons)) == (-123.1207, 175.2793)
    assert (min(pops), max(pops)) == (147000, 37400000)
    assert {"Düsseldorf", "São Paulo", "Ciudad Juárez"} <= set(names)


def three_stations():
    return station_frame([
        ("A", "London", 51.5, -0.12, 10.0),
        ("B", "Moor", 55.0, -3.0, 200.0),
        ("C", "Nowhere", float("nan"), 5.0, np.nan),
    ], index=[7, 8, 9])


@pytest.mark.parametrize("station_type, kept", [("urban", ["A"]), ("rural", ["B", "C"])])
def test_type_filter_selects_and_reports(console, station_type, kept):
    stations = three_stations()
    result = tool.filter_stations_by_type(stations, station_type)
    assert list(result.site_id) == kept
    assert list(result.index) == [{"A": 7, "B": 8, "C": 9}[k] for k in kept]
    assert len(stations) == 3
    assert messages(console) == [
        "\nFiltering stations by type: " + station_type,
        "  Urban classification radius: 50.0 km",
        "  Total stations: 3",
        "  Urban stations: 1 (33.3%)",
        "  Rural stations: 2 (66.7%)",
        f"  Selected {len(kept)} {station_type} stations",
    ]


def test_type_filter_shares_of_forty_stations(console):
    rows = [(f"U{i}", "", 51.5, -0.12, 0.0) for i in range(10)]
    rows += [(f"R{i}", "", 0.0, -30.0, 0.0) for i in range(30)]
    tool.filter_stations_by_type(station_frame(rows), "urban", urban_radius_km=12.5)
    assert "  Urban classification radius: 12.5 km" in messages(console)
    assert "  Urban stations: 10 (25.0%)" in messages(console)
    assert "  Rural stations: 30 (75.0%)" in messages(console)


def test_type_all_returns_every_row_unread(console):
    stations = station_frame([("A", "x", "not a number", "?", None)])
    result = tool.filter_stations_by_type(stations, "all")
    assert result.equals(stations) and result is not stations
    assert messages(console) == []


def test_other_type_logs_the_summary_and_keeps_every_row(console):
    result = tool.filter_stations_by_type(three_stations(), "Urban")
    assert list(result.site_id) == ["A", "B", "C"]
    assert "  Urban stations: 1 (33.3%)" in messages(console)
    assert not any(m.startswith("  Selected") for m in messages(console))


def test_type_filter_of_an_empty_table(console):
    result = tool.filter_stations_by_type(station_frame([]), "rural")
    assert len(result) == 0
    assert "  Urban stations: 0 (0.0%)" in messages(console)


@pytest.mark.parametrize("call", [
    lambda: tool.is_urban_station("51.5", 0.0),
    lambda: tool.haversine_distance(None, 0.0, 1.0, 1.0),
    lambda: tool.filter_stations_by_type(three_stations(), None),
    lambda: tool.filter_stations_by_type(three_stations(), "urban", urban_radius_km="50"),
])
def test_arguments_of_the_wrong_kind(console, call):
    with pytest.raises(TypeError):
        call()
    assert messages(console) == []
