"""Loading the map module prepares the process for offline drawing; the
installed map data are checked before each map."""

import json
import logging
import os
import subprocess
import sys
import urllib.request
from pathlib import Path

import pytest

from map_messages import messages

REQUIRED = [
    "shapefiles/natural_earth/physical/ne_110m_coastline.shp",
    "shapefiles/natural_earth/physical/ne_110m_land.shp",
    "shapefiles/natural_earth/physical/ne_110m_ocean.shp",
    "shapefiles/natural_earth/physical/ne_50m_coastline.shp",
    "shapefiles/natural_earth/physical/ne_50m_land.shp",
    "shapefiles/natural_earth/cultural/ne_110m_admin_0_countries.shp",
    "shapefiles/natural_earth/cultural/ne_50m_admin_0_countries.shp",
]

_FRESH_PROCESS = r"""
import json, os, sys, urllib.request
sys.path.insert(0, sys.argv[1])
import plixa.py.style
import cartopy, cartopy.io
import plixa.py.map_charts as mc
import matplotlib as mpl
refused = []
for opener in (urllib.request.urlopen, cartopy.io.urlopen):
    try:
        opener("https://naturalearth.s3.amazonaws.com/110m_physical/ne_110m_coastline.zip")
    except RuntimeError as error:
        refused.append(str(error))
print(json.dumps({
    "env": [os.environ.get(k) for k in ("CARTOPY_DATA_DIR", "CARTOPY_OFFLINE_MODE",
                                         "CARTOPY_USER_BACKGROUNDS")],
    "data_dir": str(mc._venv_cartopy_data),
    "pre_existing": cartopy.config["pre_existing_data_dir"],
    "fonts": [mpl.rcParams["font.family"], mpl.rcParams["font.serif"][:4],
              mpl.rcParams["mathtext.fontset"], mpl.rcParams["font.size"]],
    "refused": refused,
}))
"""


def test_loading_after_style_sets_the_process_up_offline(tmp_path):
    build = os.environ.get("PLIXA_BUILD_DIR", str(Path(__file__).resolve().parents[3] / "build"))
    env = dict(os.environ, CARTOPY_OFFLINE_MODE="0", MPLBACKEND="Agg")
    out = subprocess.run([sys.executable, "-c", _FRESH_PROCESS, build], env=env,
                         capture_output=True, text=True, check=True).stdout
    state = json.loads(out.splitlines()[-1])
    data_dir = str(Path(sys.prefix) / "share" / "cartopy")
    assert state["data_dir"] == data_dir
    assert state["env"] == [data_dir, "1", "false"]
    assert state["pre_existing"] == data_dir
    assert state["fonts"] == [["serif"],
                              ["Times New Roman", "DejaVu Serif", "Computer Modern Roman", "serif"],
                              "stix", 10.0]
    assert len(state["refused"]) == 2
    for text in state["refused"]:
        assert text.startswith("BLOCKED: Download attempt to https://naturalearth.s3")
        assert text.endswith(". All data must be pre-installed with: "
                             "plixa-install-extras --cartopy_downloads")


@pytest.mark.parametrize("url", [
    "https://www.NaturalEarthData.com/download/x.zip",
    "HTTPS://NATURALEARTH.S3.AMAZONAWS.COM/50m_physical/ne_50m_land.zip",
])
def test_natural_earth_urls_are_refused_in_any_case(map_charts, url):
    with pytest.raises(RuntimeError) as raised:
        map_charts._blocked_urlopen(url)
    assert str(raised.value) == (f"BLOCKED: Download attempt to {url}. All data must be "
                                 "pre-installed with: plixa-install-extras --cartopy_downloads")


def test_a_request_object_is_judged_and_named_by_its_url(map_charts):
    request = urllib.request.Request("https://naturalearth.s3.amazonaws.com/x.zip")
    with pytest.raises(RuntimeError, match="Download attempt to https://naturalearth.s3"):
        map_charts._blocked_urlopen(request)


def test_other_urls_reach_the_saved_opener_unchanged(map_charts, monkeypatch):
    calls = []
    answer = object()

    def opener(*args, **kwargs):
        calls.append((args, kwargs))
        return answer

    monkeypatch.setattr(map_charts, "_original_urlopen", opener)
    data = b"x"
    assert map_charts._blocked_urlopen("https://example.org/a", data, timeout=3) is answer
    assert map_charts._blocked_urlopen(url="https://example.org/b") is answer
    assert calls == [(("https://example.org/a", data), {"timeout": 3}),
                     (("https://example.org/b",), {})]

    def failing(*args, **kwargs):
        raise ConnectionError("offline")

    monkeypatch.setattr(map_charts, "_original_urlopen", failing)
    with pytest.raises(ConnectionError, match="offline"):
        map_charts._blocked_urlopen("https://example.org/c")


def test_validation_of_a_missing_directory_reports_only_the_directory(map_charts, tmp_path,
                                                                        monkeypatch, caplog):
    missing = tmp_path / "nowhere"
    monkeypatch.setattr(map_charts, "_venv_cartopy_data", missing)
    with pytest.raises(RuntimeError) as raised:
        map_charts.validate_cartopy_data()
    assert str(raised.value) == (f"Cartopy data directory not found: {missing}. "
                                 "Run: plixa-install-extras --cartopy_downloads")
    lines = messages(caplog, logging.ERROR)
    assert lines[:5] == ["=" * 80, "CRITICAL ERROR: Cartopy data directory not found!", "=" * 80,
                         f"Expected location: {missing}", ""]
    assert lines[-1] == "=" * 80 and not any("Missing files" in line for line in lines)


def test_validation_lists_every_missing_file_in_order(map_charts, tmp_path, monkeypatch, caplog):
    (tmp_path / "extra.txt").write_text("")
    for present in REQUIRED[2:4]:
        (tmp_path / present).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / present).write_text("")
    monkeypatch.setattr(map_charts, "_venv_cartopy_data", tmp_path)
    with pytest.raises(RuntimeError, match="^Required Natural Earth data missing. Run: "
                                           "plixa-install-extras --cartopy_downloads$"):
        map_charts.validate_cartopy_data()
    lines = messages(caplog, logging.ERROR)
    listed = [line[4:] for line in lines if line.startswith("  - ")]
    assert listed == REQUIRED[:2] + REQUIRED[4:]
    assert lines[3] == f"Data directory: {tmp_path}"


def test_complete_data_validate_quietly_and_are_found_when_installed_later(
        map_charts, tmp_path, monkeypatch, caplog):
    monkeypatch.setattr(map_charts, "_venv_cartopy_data", tmp_path)
    with pytest.raises(RuntimeError):
        map_charts.validate_cartopy_data()
    for relative in REQUIRED:
        (tmp_path / relative).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / relative).write_text("")
    caplog.clear()
    caplog.set_level(logging.DEBUG)
    assert map_charts.validate_cartopy_data() is True
    assert [r.levelno for r in caplog.records] == [logging.DEBUG]
    assert caplog.records[0].getMessage() == f"Cartopy Natural Earth data validated: {tmp_path}"
