"""Where a run's stations come from, and what is extracted at them."""

import logging

import pytest

import plixa.py.stations as stations
from station_datasets import hourly, station_dataset

pytestmark = pytest.mark.usefixtures("catalog")

BOUNDS = (30.0, 70.0, 350.0, 40.0)
STATION = {"lat": 45.0, "lon": 7.0, "site_id": "A", "site_name": None, "elevation": None}


@pytest.fixture
def recorded(monkeypatch):
    """The operations read_station_data calls, replaced by recorders."""
    calls = []

    def recorder(name, result):
        def call(*args, **kwargs):
            calls.append((name, args, kwargs))
            return result
        monkeypatch.setattr(stations, name, call)

    recorder("read_stations_from_csv", [dict(STATION, site_id="csv")])
    recorder("read_stations_from_txt", [dict(STATION, site_id="txt")])
    recorder("get_station_coords_from_obs", [dict(STATION, site_id="obs")])
    recorder("extract_station_values", (["series"], ["means"]))
    return calls


def read(config, variable="O3", data_type="ebas", debug=False):
    return stations.read_station_data(config, ["ds"], "2024-01-01", "2024-01-31", BOUNDS,
                                      data_type, debug=debug, variable=variable, exp="a1")


def test_the_extraction_gets_the_stations_and_the_settings(recorded, tmp_path):
    path = tmp_path / "list.csv"
    path.write_text("x")
    assert read({"station_file": str(path)}) == (["series"], ["means"])
    assert recorded[0] == ("read_stations_from_csv", (str(path),), {"debug": False})
    name, args, kwargs = recorded[1]
    assert name == "extract_station_values" and args == ()
    assert kwargs == {"datasets": ["ds"], "station_coords": [dict(STATION, site_id="csv")],
                      "variable": "O3", "start_date": "2024-01-01", "end_date": "2024-01-31",
                      "data_type": "ebas", "station_radius": 0.5, "model_level": None,
                      "use_uniform_time_grid": False,
                      "config": {"station_file": str(path)}, "debug": False}


def test_txt_files_need_their_naming_keys(recorded, tmp_path, caplog):
    path = tmp_path / "list.txt"
    path.write_text("x")
    config = {"station_file": str(path), "station_network": "EBAS", "station_suffix": "daily"}
    assert read(config) == ([], [])
    assert caplog.messages == ["TXT station files require network, suffix, and station_type."]
    config["station_type"] = "concentration"
    read(config)
    assert recorded[0] == ("read_stations_from_txt",
                           (str(path), "EBAS", "daily", "concentration"), {"debug": False})


def test_suffixes_are_exact(recorded, tmp_path, caplog):
    path = tmp_path / "list.CSV"
    path.write_text("x")
    assert read({"station_file": str(path)}) == ([], [])
    assert caplog.messages == [f"Unsupported station file format: {path}"]
    assert recorded == []


def test_a_missing_file_falls_back_to_the_datasets(recorded, tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    missing = str(tmp_path / "gone.csv")
    read({"station_file": missing, "plot_region": "EU,DE", "station_radius_deg": 1.5},
         debug=True)
    assert f"Station file not found: {missing}. Taking the stations from the datasets " \
           "inside the region." in caplog.messages
    assert "that are located within the region name provided: EU (30.0, 70.0, 350.0, 40.0)." \
        in caplog.messages
    name, args, kwargs = recorded[0]
    assert name == "get_station_coords_from_obs" and kwargs["region_name"] == "EU"
    assert kwargs["variable"] == "O3" and kwargs["debug"] is True
    assert recorded[1][2]["station_radius"] == 1.5


def test_no_station_file_uses_the_globe(recorded):
    read({})
    assert recorded[0][2]["region_name"] == "Globe"


def test_given_stations_stand_in_for_the_datasets_but_not_for_a_file(recorded, tmp_path):
    given = [dict(STATION, site_id="given")]
    stations.read_station_data({}, ["ds"], "2024-01-01", "2024-01-31", BOUNDS, "mod",
                               variable="O3", stations=given)
    assert [call[0] for call in recorded] == ["extract_station_values"]
    assert recorded[0][2]["station_coords"] == given
    path = tmp_path / "list.csv"
    path.write_text("x")
    stations.read_station_data({"station_file": str(path)}, ["ds"], "2024-01-01", "2024-01-31",
                               BOUNDS, "mod", variable="O3", stations=given)
    assert recorded[1][0] == "read_stations_from_csv"
    assert recorded[2][2]["station_coords"] == [dict(STATION, site_id="csv")]


@pytest.mark.parametrize("bounds, kept", [
    ((45.0, 56.0, 5.0, 16.0), ["in", "edge"]),          # a country box
    ((30.0, 70.0, 350.0, 40.0), ["in", "edge", "west"]),  # across the zero meridian
    ((-90.0, 90.0, -180.0, 180.0), ["in", "edge", "west", "far"]),  # the globe: all
])
def test_a_station_list_keeps_the_stations_inside_the_region(tmp_path, caplog, bounds, kept):
    path = tmp_path / "list.csv"
    path.write_text("# Site ID, Site Name, Latitude, Longitude, Altitude (m)\n"
                    "in,In,50.0,10.0,1\nedge,Edge,56.0,16.0,2\nwest,West,53.3,-9.9,3\n"
                    "far,Far,-30.0,150.0,4\n")
    caplog.set_level(logging.INFO)
    found, _ = stations.read_station_data({"station_file": str(path), "plot_region": "DE"}, [],
                                          "2024-01-01", "2024-01-31", bounds, "ebas",
                                          variable=None)
    assert [r["site_id"] for r in found] == kept
    # The list is read for every variable and source of a run: said once.
    stations.read_station_data({"station_file": str(path), "plot_region": "DE"}, [],
                               "2024-01-01", "2024-01-31", bounds, "ebas", variable=None)
    lines = [m for m in caplog.messages if "lie outside" in m]
    assert lines == ([] if len(kept) == 4 else
                     [f"{4 - len(kept)} of 4 stations of {path} lie outside DE and are left out"])


@pytest.mark.parametrize("variable", [None, "", "None"])
def test_without_a_variable_only_the_stations(recorded, variable):
    assert read({}, variable=variable) == ([dict(STATION, site_id="obs")], [])
    assert [call[0] for call in recorded] == ["get_station_coords_from_obs"]


def test_mod_tavg_takes_no_series(recorded, caplog):
    caplog.set_level(logging.DEBUG)
    assert read({}, data_type="mod_tavg", debug=True) == ([dict(STATION, site_id="obs")], [])
    assert caplog.messages[-2:] == ["Skipping time series extraction for mod_tavg.",
                                    "End:   " + "*" * 24 + " read_station_data " + "*" * 24]


def test_the_extraction_must_give_a_pair(monkeypatch, recorded):
    monkeypatch.setattr(stations, "extract_station_values", lambda **kw: ([], [], []))
    with pytest.raises(ValueError, match="too many values to unpack"):
        read({})


def test_from_the_datasets_to_the_series():
    ds = station_dataset(["A", "B"], [45.0, 80.0], [7.0, 7.0], hourly("2024-01-01", 3))
    series, means = stations.read_station_data({}, [ds], "2024-01-01", "2024-01-01", BOUNDS,
                                               "ebas", variable="O3")
    assert [s["site_id"] for s in series] == ["A"] and len(series[0]["O3"]) == 3
    assert means[0]["unknown"] == "A"
