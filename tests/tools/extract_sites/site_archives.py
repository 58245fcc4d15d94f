"""Small observation archives for the station list tool, written into a
folder the test owns (network type / version / YYYYMM / files; GHOST network
/ version / YYYYMM / <var>_<freq>.nc), and the tool itself, loaded without
leaving its console set-up on the test process."""

import importlib
import logging
import sys
import warnings
from pathlib import Path

import netCDF4
import numpy as np
import pytest

TOOL = "plixa.py.extract_sites"


def load_tool():
    """plixa.py.extract_sites. Loading it configures the root logger and a
    warnings filter for the tool's console; both are put back so that the
    other suites of this process see the logging they expect."""
    root = logging.getLogger()
    handlers, level = root.handlers[:], root.level
    filters = warnings.filters[:]
    try:
        return importlib.import_module(TOOL)
    finally:
        root.handlers[:] = handlers
        root.setLevel(level)
        warnings.filters[:] = filters


tool = load_tool()


def write_csv(path, header, rows):
    """A CSV file of text lines: `header` and `rows` are lists of cells,
    written as they are (no quoting), so empty and odd cells stay exact."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    lines = [",".join(header)] + [",".join(str(cell) for cell in row) for row in rows]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


STATION_HEADER = ["SITE_ID", "SITE_NAME", "LATITUDE", "LONGITUDE", "ELEVATION"]

# Positions of the end-to-end station set: two cities of Europe, a rural
# site north of the Arctic circle and a city outside Europe.
LONDON = ("GB0001", "London", 51.5072, -0.1276, 35)
PARIS = ("FR0002", "Paris", 48.8566, 2.3522, 40)
ABISKO = ("SE0003", "Abisko", 68.3538, 18.8164, 385)
WASHINGTON = ("US0004", "Washington", 38.9, -77.03, 20)


def write_stations_csv(path, stations):
    return write_csv(path, STATION_HEADER, [list(station) for station in stations])


def write_station_nc(path, ids, lat=None, lon=None, alt=None, names=None, id_name="station_id",
                     id_kind="str", name_name="station_name", lat_fill=None):
    """A NetCDF station file: identifiers as variable-length text ("str"),
    a character array ("char") or integers ("int"); coordinates by station."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    with netCDF4.Dataset(path, "w") as ds:
        ds.createDimension("station", len(ids))
        if id_kind == "char":
            width = max(len(str(i).encode()) for i in ids) + 2
            ds.createDimension("id_strlen", width)
            var = ds.createVariable(id_name, "S1", ("station", "id_strlen"))
            raw = np.array([str(i).encode() if isinstance(i, str) else i for i in ids],
                           dtype=f"S{width}")
            var[:] = raw.view("S1").reshape(len(ids), width)
        elif id_kind == "int":
            ds.createVariable(id_name, "i4", ("station",))[:] = np.asarray(ids)
        else:
            var = ds.createVariable(id_name, str, ("station",))
            for i, value in enumerate(ids):
                var[i] = value
        if names is not None:
            var = ds.createVariable(name_name, str, ("station",))
            for i, value in enumerate(names):
                var[i] = value
        for name, values, fill in (("lat", lat, lat_fill), ("lon", lon, None), ("alt", alt, None)):
            if values is not None:
                ds.createVariable(name, "f8", ("station",), fill_value=fill)[:] = values
    return path


def ghost_tree(base, network, version, months, names=("o3_monthly.nc",)):
    """GHOST month directories holding the given (empty) files; the finder
    does not open them."""
    for month in months:
        folder = Path(base, network, version, month)
        folder.mkdir(parents=True, exist_ok=True)
        for name in names:
            (folder / name).touch()
    return Path(base, network, version)


def station_frame(rows, index=None):
    """A station table with the tool's five columns."""
    import pandas as pd

    frame = pd.DataFrame(rows, columns=["site_id", "site_name", "latitude", "longitude",
                                        "altitude"])
    if index is not None:
        frame.index = index
    return frame


def messages(caplog, level=None):
    return [r.getMessage() for r in caplog.records if level is None or r.levelno == level]


@pytest.fixture
def console(caplog):
    """The tool's console at info level; --debug changes are undone after
    the test."""
    caplog.set_level(logging.INFO)
    return caplog


def run_tool(monkeypatch, *argv):
    """Runs the command in this process; returns its exit status."""
    monkeypatch.setattr(sys, "argv", ["plixa-extract-sites", *map(str, argv)])
    try:
        result = tool.main()
    except SystemExit as stop:
        return 0 if stop.code is None else stop.code
    assert result is None
    return 0
