import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import plixa
from plixa.py import style

GLOBAL_BOX = (-90.0, 90.0, -180.0, 180.0)


@pytest.mark.parametrize("code, normalize, expected", [
    ("EU", True, (35.0, 70.0, 350.0, 40.0)),
    ("eu", True, (35.0, 70.0, 350.0, 40.0)),
    ("EU", False, (35.0, 70.0, -10.0, 40.0)),
    ("NA", True, (15.0, 70.0, 190.0, 310.0)),
    ("SA", True, (-60.0, 15.0, 270.0, 330.0)),
    ("OC", True, (-50.0, 10.0, 110.0, 180.0)),
    ("PAC", True, (-60.0, 60.0, 120.0, 240.0)),
    ("PAC", False, (-60.0, 60.0, 120.0, -120.0)),
    ("DE-MUC", True, (48.05, 48.25, 11.4, 11.7)),
    # Full-circle rows that are not global keep the whole circle on 0..360.
    ("ANT", True, (-90.0, -60.0, 0.0, 360.0)),
    ("NP", True, (85.0, 90.0, 0.0, 360.0)),
    ("ARC", True, (66.0, 90.0, 0.0, 360.0)),
    ("SOU", True, (-70.0, -50.0, 0.0, 360.0)),
    ("ANT", False, (-90.0, -60.0, -180.0, 180.0)),
    ("WORLD", True, GLOBAL_BOX),
    ("world", False, GLOBAL_BOX),
    ("Globe", True, GLOBAL_BOX),
    ("GLOBAL", True, GLOBAL_BOX),
    ("XYZ", True, GLOBAL_BOX),
    ("XYZ", False, GLOBAL_BOX),
    ("South_America", True, GLOBAL_BOX),
    ("EU", 0, (35.0, 70.0, -10.0, 40.0)),
    ("EU", "", (35.0, 70.0, -10.0, 40.0)),
])
def test_get_region_bounds(code, normalize, expected):
    assert style.get_region_bounds(code, normalize) == expected


def test_region_bounds_default_is_0_360():
    assert style.get_region_bounds(region_code="US") == (24.0, 49.5, 235.0, 293.5)


@pytest.mark.parametrize("code, expected", [
    ("eu", "Europe"), ("WORLD", "Global"), ("Globe", "Globe"), ("xyz", "xyz"),
    ("bw-de", "Baden-Württemberg, Germany"),
])
def test_get_readable_region_name(code, expected):
    assert style.get_readable_region_name(code) == expected


@pytest.mark.parametrize("path, expected", [
    ("/data/EBAS/2020/file.nc", "ebas"),
    ("/data/ebas_airnow/x.csv", "ebas"),
    ("/obs/AirNow/2021", "airnow"),
    ("/obs/castnet/x", "castnet"),
    ("/obs/China_AQ/x", "china_aq"),
    ("/obs/aqs/x", "unknown"),
])
def test_get_observation_type(path, expected):
    assert style.get_observation_type(path) == expected


@pytest.mark.parametrize("call", [
    lambda: style.get_region_bounds(42),
    lambda: style.get_readable_region_name(None),
    lambda: style.get_observation_type(b"/ebas"),
])
def test_lookups_need_texts(call):
    with pytest.raises(AttributeError):
        call()


def test_normalize_flag_without_truth_value_raises_its_own_error():
    with pytest.raises(ValueError, match="truth value"):
        style.get_region_bounds("EU", np.array([True, False]))


def test_region_table_rows():
    table = style.REGION_METADATA
    assert len(table) == 79
    codes = list(table)
    assert codes[:6] == ["Globe", "Global", "WORLD", "ASIA", "AFRICA", "EU"]
    assert codes[-1] == "FR-DE"
    assert sum(1 for row in table.values() if "projection_params" in row) == 15
    assert list(table["EU"]) == ["name", "bounds", "projection_params"]
    assert table["EU"]["projection_params"] == {
        "central_longitude": 12, "central_latitude": 52, "standard_parallels": (43, 62)}
    assert table["SA"] == table["South_America"]
    assert table["Globe"] == table["Global"] == table["WORLD"]
    assert table["WORLD"]["projection_params"] == {"central_longitude": 0}
    us = table["US"]["projection_params"]
    assert isinstance(us["central_longitude"], int)
    assert us["standard_parallels"] == (29.5, 45.5)
    assert table["PAC"] == {"name": "Pacific Ocean", "bounds": (-60.0, 60.0, 120.0, -120.0)}


def test_style_does_not_load_without_chart_config(tmp_path):
    # A package copy without the chart configuration module.
    source = os.path.dirname(plixa.__file__)
    target = tmp_path / "plixa"
    shutil.copytree(source, target, ignore=shutil.ignore_patterns("chart_config.py", "__pycache__"))
    result = subprocess.run([sys.executable, "-c", "import plixa.py.style"], cwd=tmp_path,
                            env={**os.environ, "PYTHONPATH": str(tmp_path)},
                            capture_output=True, text=True)
    assert result.returncode != 0
    assert "ModuleNotFoundError" in result.stderr and "chart_config" in result.stderr
