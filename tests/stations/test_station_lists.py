"""Station list files: the CSV list and the TXT file of named arrays."""

import logging
import math

import pytest

import plixa.py.stations as stations

HEADER = "# Site ID, Site Name, Latitude, Longitude, Altitude (m)"


def write(tmp_path, text, name="stations.csv"):
    path = tmp_path / name
    path.write_text(text)
    return str(path)


def test_csv_with_semicolons_and_a_hash_before_the_first_name(tmp_path):
    path = write(tmp_path, "#Site ID;Site Name;Latitude;Longitude;Altitude (m)\n"
                           "001234;Jungfraujoch;46.5;7.98;3580\n"
                           "FR0001;Brest;48.4;-4.5;\n")
    assert stations.read_stations_from_csv(path) == [
        {"lat": 46.5, "lon": 7.98, "site_id": "001234", "site_name": "Jungfraujoch",
         "elevation": 3580.0},
        {"lat": 48.4, "lon": 355.5, "site_id": "FR0001", "site_name": "Brest",
         "elevation": pytest.approx(float("nan"), nan_ok=True)}]


def test_csv_identifiers_stay_as_written(tmp_path):
    path = write(tmp_path, f"{HEADER}\n1234,a,1,181,1\n,b,2,2,2\nNA,c,3,3,3\n")
    records = stations.read_stations_from_csv(path)
    assert [r["site_id"] for r in records] == ["1234", "S001", "NA"]
    assert records[0]["lon"] == 181.0


@pytest.mark.parametrize("ids, named, repeated", [
    # No identifiers: "S" and the position in the list, as the stations of
    # observation files without identifiers are named.
    (["", "", ""], ["S000", "S001", "S002"], None),
    # The position counts the rows without a position too.
    (["", None, ""], ["S000", "S002"], None),
    # A name an identifier of the list holds already takes a suffix.
    (["S001", "", "S001_1", ""], ["S001", "S001_2", "S001_1", "S003"], None),
    (["", "S000"], ["S000_1", "S000"], None),
    # A repeated identifier stays with its first station; the later ones
    # take suffixes, past those the list holds itself.
    (["A", "B", "A", "", "B", "A"], ["A", "B", "A_1", "S003", "B_1", "A_2"], "A, B"),
    (["A", "A", "A_1"], ["A", "A_2", "A_1"], "A"),
])
def test_csv_stations_get_an_identifier_of_their_own(tmp_path, caplog, ids, named, repeated):
    rows = "".join(f"{sid or ''},n{k},{'' if sid is None else k},{k},1\n"
                   for k, sid in enumerate(ids))
    path = write(tmp_path, f"{HEADER}\n{rows}")
    records = stations.read_stations_from_csv(path)
    assert [r["site_id"] for r in records] == named
    assert caplog.messages == ([] if repeated is None else [
        f"Station identifiers repeated in {path} (their later stations take the suffixes "
        f"_1, _2, ...): {repeated}"])


def test_csv_repeated_identifiers_are_named_up_to_twenty(tmp_path, caplog):
    rows = "".join(f"R{n},n,{n},{n},1\n" for n in range(22) for _ in range(2))
    path = write(tmp_path, f"{HEADER}\n{rows}")
    records = stations.read_stations_from_csv(path)
    assert len({r["site_id"] for r in records}) == len(records) == 44
    assert caplog.messages == [
        f"Station identifiers repeated in {path} (their later stations take the suffixes "
        "_1, _2, ...): " + ", ".join(f"R{n}" for n in range(20)) + ", ... (2 more)"]


def test_csv_rows_without_a_position_are_skipped(tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    path = write(tmp_path, f"{HEADER}\nA,a,,10,1\nB,b,10,-3.5,\nC,c,5,,1\n")
    records = stations.read_stations_from_csv(path, debug=True)
    assert [(r["site_id"], r["lon"]) for r in records] == [("B", 356.5)]
    assert math.isnan(records[0]["elevation"])
    assert "Columns after cleaning: ['Site ID', 'Site Name', 'Latitude', 'Longitude', " \
           "'Altitude (m)']" in caplog.messages
    assert "Read 1 stations from CSV." in caplog.messages
    assert caplog.messages[-1].startswith("End:   ")


def test_csv_without_a_required_column(tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    path = write(tmp_path, "# Site ID, Site Name, Latitude, Longitude\nA,a,1,2\n")
    assert stations.read_stations_from_csv(path) == []
    assert caplog.messages == [
        f"Missing required columns in station CSV: {path}",
        "Found columns: ['Site ID', 'Site Name', 'Latitude', 'Longitude']"]


def test_a_latin1_csv_keeps_every_station_with_one_warning(tmp_path, caplog):
    """Lists written in Latin-1 by other tools: one undecodable byte once
    dropped the whole list."""
    path = tmp_path / "stations.csv"
    path.write_bytes(f"{HEADER}\nCH01,Z\u00fcrich,47.37,8.54,408\nES01,M\u00e1laga,36.72,-4.42,10\n"
                     "DE01,Berlin,52.5,13.4,34\n".encode("latin-1"))
    records = stations.read_stations_from_csv(str(path))
    assert [(r["site_id"], r["site_name"]) for r in records] == [
        ("CH01", "Z\u00fcrich"), ("ES01", "M\u00e1laga"), ("DE01", "Berlin")]
    assert caplog.messages == [f"Station list {path} is not UTF-8 text (byte 0xfc at position "
                               f"{len(HEADER) + 7}); read as Latin-1"]


def test_csv_that_cannot_be_read(tmp_path, caplog):
    assert stations.read_stations_from_csv(str(tmp_path / "missing.csv")) == []
    assert caplog.messages[0].startswith("Failed to read CSV: ")


# ---------------------------------------------------------------- TXT

TXT = """\
# station coordinates
lat_con_EBAS_daily = [ 45.0, 46.5, $
                       47.25, $
   -10.0,]
lon_con_EBAS_daily=[7.0,-3.5,181,1e1]
lat_con_EBAS_daily_old = [1.0]
lat_wet_EBAS_daily = [60.0]
lon_wet_EBAS_daily = [-1.0]
"""


def test_txt_blocks_over_continuation_lines(tmp_path):
    path = write(tmp_path, TXT, "stations.txt")
    records = stations.read_stations_from_txt(path, "EBAS", "daily", "Concentration")
    assert [(r["lat"], r["lon"]) for r in records] == [
        (45.0, 7.0), (46.5, 356.5), (47.25, 181.0), (-10.0, 10.0)]
    assert [r["site_id"] for r in records] == ["S000", "S001", "S002", "S003"]
    assert all(r["site_name"] is None and r["elevation"] is None for r in records)
    wet = stations.read_stations_from_txt(path, "EBAS", "daily", "WET DEPOSITION")
    assert [(r["lat"], r["lon"]) for r in wet] == [(60.0, 359.0)]


def test_a_txt_file_with_latin1_comments_is_read(tmp_path, caplog):
    path = tmp_path / "s.txt"
    path.write_bytes("# Stationen f\u00fcr EBAS\nlat_EBAS_x = [1]\nlon_EBAS_x = [2]\n"
                     .encode("latin-1"))
    records = stations.read_stations_from_txt(str(path), "EBAS", "x", "")
    assert [(r["lat"], r["lon"]) for r in records] == [(1.0, 2.0)]
    assert caplog.messages == [f"Station list {path} is not UTF-8 text (byte 0xfc at position "
                               "13); read as Latin-1"]


def test_txt_type_without_prefix(tmp_path):
    path = write(tmp_path, "lat_EBAS_x = [1]\nlon_EBAS_x = [2]\n", "s.txt")
    assert [(r["lat"], r["lon"]) for r in stations.read_stations_from_txt(
        path, "EBAS", "x", "other")] == [(1.0, 2.0)]


@pytest.mark.parametrize("text, message", [
    ("lat_EBAS_x = [1, 2, 3]\nlon_EBAS_x = [1, 2]\n",
     "Latitude and longitude arrays have different lengths in {path}"),
    ("lat_EBAS_x = [1, 2]\n", "No valid lat/lon arrays found in {path}"),
    ("lat_EBAS_x = []\nlon_EBAS_x = []\n", "No valid lat/lon arrays found in {path}"),
])
def test_txt_arrays_that_do_not_pair(tmp_path, caplog, text, message):
    path = write(tmp_path, text, "s.txt")
    assert stations.read_stations_from_txt(path, "EBAS", "x", "") == []
    assert caplog.messages == [message.format(path=path)]


def test_txt_without_arrays_lists_the_file_with_debug(tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    path = write(tmp_path, "  first line  \n\nlat_EBAS_x = [1]\n", "s.txt")
    stations.read_stations_from_txt(path, "EBAS", "x", "", debug=True)
    at = caplog.messages.index("Available lines in file:")
    assert caplog.messages[at + 1:at + 4] == ["first line", "", "lat_EBAS_x = [1]"]


@pytest.mark.parametrize("text", [
    "lat_EBAS_x = __import__('os').system('touch {marker}')\nlon_EBAS_x = [1]\n",
    "lat_EBAS_x = [1, 2] + [3]\nlon_EBAS_x = [1]\n",
    "lat_EBAS_x = [1, 2\nlon_EBAS_x = [1]\n",
    "lat_EBAS_x\n[1]\nlon_EBAS_x = [1]\n",
    "lat_EBAS_x = [0x10]\nlon_EBAS_x = [1]\n",
])
def test_txt_text_is_data_and_never_runs(tmp_path, caplog, text):
    marker = tmp_path / "ran"
    path = write(tmp_path, text.format(marker=marker), "s.txt")
    assert stations.read_stations_from_txt(path, "EBAS", "x", "") == []
    assert caplog.messages[0].startswith("Failed to read TXT: ")
    assert not marker.exists()


def test_txt_type_must_be_text(tmp_path):
    with pytest.raises(AttributeError, match="lower"):
        stations.read_stations_from_txt(str(tmp_path / "s.txt"), "EBAS", "x", None)
