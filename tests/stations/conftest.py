"""Fixtures of the station layer's suites: a small variable mapping in place
of the catalogue, and the module's shown-once flags reset per test."""

import pytest

import plixa.py.stations as stations

# Coordinate names per data type as the built-in mappings give them.
COORDS = {
    "mod": {"time": "time", "lat": "lat", "lon": "lon", "lev": "plev"},
    "ebas": {"time": "time", "lat": "latitude", "lon": "longitude", "lev": "unknown"},
}


def fake_var_catalog(data_type, region=None, variable=None, unit=None, levels=None,
                     default_coords=None, model_name=None):
    """A variable mapping: the variable under its own name (the display part
    of a specification), the coordinates of the data type."""
    name = variable.split("|")[0].strip() if isinstance(variable, str) else variable
    coords = COORDS.get(data_type, {"time": "time", "lat": "lat", "lon": "lon"})
    return {"mapped_name": name, "variable": name, "unit": "ppb", "unit_model": "ppb",
            "unit_obs": "ppb", "levels": "unknown", "coords": dict(coords)}


@pytest.fixture
def catalog(monkeypatch):
    """The stations module maps variables through fake_var_catalog; returns
    the list of the calls' keyword arguments."""
    calls = []

    def recording(**kwargs):
        calls.append(kwargs)
        return fake_var_catalog(**kwargs)

    monkeypatch.setattr(stations, "get_var_catalog", recording)
    return calls


@pytest.fixture(autouse=True)
def fresh_flags(monkeypatch):
    monkeypatch.setattr(stations, "_spatial_interp_warning_shown", False)
    monkeypatch.setattr(stations, "_temporal_interp_warning_shown", False)
