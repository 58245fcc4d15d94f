import logging
import os
import re
import subprocess
import sys
import types
from pathlib import Path

import pytest

import plixa.py.version as version
from plixa.py import log_setup

REPO = Path(__file__).resolve().parents[3]
BUILD = Path(version.__file__).resolve().parents[2]


@pytest.fixture
def info_messages(caplog):
    caplog.set_level(logging.INFO)
    return lambda: [record.getMessage() for record in caplog.records
                    if record.levelno == logging.INFO]


def test_version_texts_come_from_the_build():
    project = re.search(r"project\(plixa VERSION (\S+)", (REPO / "CMakeLists.txt").read_text())
    cache = (BUILD / "CMakeCache.txt").read_text()
    cached = dict(re.findall(r"^(PLIXA_RELEASE_DATE|PLIXA_DISTRIBUTION):STRING=(.*)$", cache,
                             re.MULTILINE))
    assert version.PLIXA_VERSION == project.group(1)
    assert version.PLIXA_RELEASE_DATE == cached["PLIXA_RELEASE_DATE"]
    assert version.PLIXA_DISTRIBUTION == cached["PLIXA_DISTRIBUTION"]
    assert (log_setup.PLIXA_VERSION, log_setup.PLIXA_RELEASE_DATE,
            log_setup.PLIXA_DISTRIBUTION) == (version.PLIXA_VERSION, version.PLIXA_RELEASE_DATE,
                                              version.PLIXA_DISTRIBUTION)


def test_banner_frames_the_three_version_texts(info_messages):
    assert log_setup.log_plixa_banner() is None
    rule = "=" * 65
    lines = info_messages()
    assert lines == [
        rule,
        f"PLIXA Version       : {version.PLIXA_VERSION}",
        f"PLIXA Release Date  : {version.PLIXA_RELEASE_DATE}",
        f"PLIXA Mode          : {version.PLIXA_DISTRIBUTION}",
        rule,
    ]
    assert {line.index(":") for line in lines[1:4]} == {20}


def test_banner_shows_the_text_form_of_each_value(info_messages, monkeypatch):
    monkeypatch.setattr(log_setup, "PLIXA_VERSION", 2.5)
    monkeypatch.setattr(log_setup, "PLIXA_RELEASE_DATE", None)
    monkeypatch.setattr(log_setup, "PLIXA_DISTRIBUTION", ["dev"])
    log_setup.log_plixa_banner()
    assert info_messages()[1:4] == ["PLIXA Version       : 2.5",
                                    "PLIXA Release Date  : None",
                                    "PLIXA Mode          : ['dev']"]


@pytest.mark.parametrize("missing", ["PLIXA_VERSION", "PLIXA_RELEASE_DATE", "PLIXA_DISTRIBUTION"])
def test_loading_fails_without_a_version_name(missing):
    names = {"PLIXA_VERSION": "1", "PLIXA_RELEASE_DATE": "2", "PLIXA_DISTRIBUTION": "3"}
    del names[missing]
    script = (
        "import sys, types\n"
        "stand_in = types.ModuleType('plixa.py.version')\n"
        f"stand_in.__dict__.update({names!r})\n"
        "sys.modules['plixa.py.version'] = stand_in\n"
        "try:\n"
        "    import plixa.py.log_setup\n"
        "except ImportError as error:\n"
        "    print(error)\n")
    env = dict(os.environ, PYTHONPATH=str(BUILD))
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            env=env, check=True)
    assert result.stdout.strip() == f"cannot import name '{missing}' from 'plixa.py.version'"


MOD_ON = "Model input path available: "
OBS_ON = "Observation input path available: "
STATION_ON = "Station file available: "
MOD_OFF = "No model input path ('mod_path') provided. Model processing will be skipped."
OBS_OFF = ("No observation input path ('obs_path') provided. "
           "Observation processing will be skipped.")
STATION_OFF = "No station file provided. Region-based station selection will be used if needed."


@pytest.mark.parametrize("config, expected", [
    ({}, [MOD_OFF, OBS_OFF, STATION_OFF]),
    ({"use_mod": True, "mod_path": "/data/mod", "use_obs": True, "obs_path": "~/obs",
      "use_station_file": True, "station_file": "sites.csv"},
     [MOD_ON + "/data/mod", OBS_ON + "~/obs", STATION_ON + "sites.csv"]),
    # Only the switch counts: a path without its switch is not shown.
    ({"mod_path": "/data/mod", "use_obs": False, "obs_path": "/o", "use_station_file": 0},
     [MOD_OFF, OBS_OFF, STATION_OFF]),
    # Switches by truth value: any non-empty text is on, even "false".
    ({"use_mod": "false", "mod_path": "/m", "use_obs": 2, "obs_path": 7,
      "use_station_file": ""}, [MOD_ON + "/m", OBS_ON + "7", STATION_OFF]),
    ({"use_mod": True, "mod_path": ""}, [MOD_ON, OBS_OFF, STATION_OFF]),
    (types.MappingProxyType({"use_station_file": 1, "station_file": Path("a/b.csv")}),
     [MOD_OFF, OBS_OFF, STATION_ON + "a/b.csv"]),
])
def test_input_availability(info_messages, config, expected):
    assert log_setup.log_input_availability(config) is None
    assert info_messages() == expected


def test_a_switch_without_its_path_raises_after_the_lines_before_it(info_messages):
    with pytest.raises(KeyError, match="obs_path"):
        log_setup.log_input_availability(config={"use_mod": 1, "mod_path": "/m", "use_obs": 1})
    assert info_messages() == [MOD_ON + "/m"]
