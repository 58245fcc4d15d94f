"""The command line of plixa-extract-sites and its JSON task file."""

import json
import logging
import sys

import pytest

from site_archives import console, messages, tool  # noqa: F401


def parse(monkeypatch, *argv):
    monkeypatch.setattr(sys, "argv", ["plixa-extract-sites", *argv])
    return tool.parse_arguments()


def test_defaults(monkeypatch):
    args = parse(monkeypatch, "--obs-path", "obs", "--obs-type", "ebas", "--output", "st.csv")
    assert vars(args) == {
        "config": None, "task": 0, "obs_path": "obs", "obs_type": "ebas",
        "obs_version": "latest", "output": "st.csv", "variables": None, "start_date": None,
        "end_date": None, "station_type": "all", "urban_radius_km": 50.0, "region": None,
        "list_regions": False, "max_stations": None, "metadata_file": None, "sample_size": None,
        "debug": False}
    assert parse(monkeypatch, "--config", "c.json", "--output=o", "--urban-radius-km", "25",
                 "--max-stations", "0").urban_radius_km == 25.0


@pytest.mark.parametrize("argv, error", [
    (["--obs-path", "o", "--obs-type", "t"], "--output is required (unless using --list-regions)"),
    (["--obs-path", "o", "--obs-type", "t", "--output", ""], "--output is required"),
    ([], "--output is required"),
    (["--obs-path", "o", "--output", "f"],
     "Either --config or both --obs-path and --obs-type must be provided"),
    (["--config", "", "--obs-path", "o", "--output", "f"], "Either --config or both"),
    (["--obs-path", "o", "--obs-type", "t", "--output", "f", "--station-type", "Urban"],
     "argument --station-type: invalid choice: 'Urban'"),
    (["--config", "c", "--output", "f", "--task", "one"], "argument --task: invalid int value"),
    (["--config", "c", "--output", "f", "--max-stations", "-1"],
     "argument --max-stations: must not be negative: -1"),
    (["--config", "c", "--output", "f", "--sample-size", "2.5"],
     "argument --sample-size: invalid int value: '2.5'"),
    (["--config", "c", "--output", "f", "extra"], "unrecognized arguments: extra"),
    (["--config", "c", "--output", "f", "--max-stations", "99999999999999999999"],
     "argument --max-stations: out of range: 99999999999999999999"),
    (["--config", "c", "--output", "f", "--sample-size", "9223372036854775808"],
     "argument --sample-size: out of range: 9223372036854775808"),
    (["--config", "c", "--output", "f", "--task", "-99999999999999999999"],
     "argument --task: out of range: -99999999999999999999"),
    (["--obs-path", "o", "--obs-type", "../../..", "--output", "f"],
     "--obs-type '../../..' is not a folder name: it must not be empty, '.' or '..', nor hold "
     "'/' or '\\'"),
    (["--obs-path", "o", "--obs-type", "t", "--obs-version", "..", "--output", "f"],
     "--obs-version '..' is not a folder name"),
    (["--obs-path", "o", "--obs-type", "a\\b", "--output", "f"], "--obs-type 'a\\\\b' is not"),
    (["--obs-path", "o", "--obs-type", "t", "--obs-version", ".", "--output", "f"],
     "--obs-version '.' is not"),
])
def test_option_errors_end_with_status_2(monkeypatch, capsys, argv, error):
    with pytest.raises(SystemExit) as stop:
        parse(monkeypatch, *argv)
    assert stop.value.code == 2
    err = capsys.readouterr().err
    assert err.startswith("usage: plixa-extract-sites")
    assert f"plixa-extract-sites: error: {error}" in err


def test_complete_option_sets(monkeypatch):
    assert parse(monkeypatch, "--config", "c.json", "--output", "f").config == "c.json"
    assert parse(monkeypatch, "--config", "", "--obs-path", "o", "--obs-type", "t",
                 "--output", "f").obs_path == "o"


def test_debug_lowers_the_root_logger(monkeypatch, console):
    parse(monkeypatch, "--config", "c", "--output", "f", "--debug")
    assert logging.getLogger().level == logging.DEBUG


def test_help_shows_the_banner_block(monkeypatch, capsys):
    with pytest.raises(SystemExit) as stop:
        parse(monkeypatch, "--help")
    assert stop.value.code == 0
    out = capsys.readouterr().out
    assert "Extract station metadata from observation datasets" in out
    banner = out[out.index("#" * 80):].rstrip("\n").split("\n")
    assert len(banner) == 24 and banner[-1] == "#" * 80
    assert banner[3] == "# Purpose: Extract station metadata from observation datasets and create "
    assert banner[11].endswith("ebas_daily \\")


def write_tasks(tmp_path, content):
    path = tmp_path / "plixa_config.json"
    path.write_text(json.dumps(content))
    return path


def test_task_selection_and_path_expansion(tmp_path, monkeypatch, console):
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("OBS_ROOT", "/data/obs")
    monkeypatch.delenv("PLIXA_UNSET", raising=False)
    tasks = [
        {"name": "first", "obs_path": "~/obs//ebas/", "station_file": "$OBS_ROOT/./st.csv",
         "output_base_name": "$PLIXA_UNSET/../out", "start_date": "2019-01-01", "extra": [1]},
        {"obs_path": None, "obs_dataset_type": "ghost_ebas", "variable": "o3,no2"},
    ]
    path = write_tasks(tmp_path, tasks)
    first = tool.load_config_from_json(str(path), 0)
    assert first == dict(tasks[0], obs_path=f"{tmp_path}/obs/ebas", station_file="/data/obs/st.csv",
                         output_base_name="$PLIXA_UNSET/../out")
    last = tool.load_config_from_json("~/plixa_config.json", -1)
    assert last == tasks[1]
    assert messages(console) == [
        f"Loading configuration from: {path}", "  Task: first", f"  Obs path: {tmp_path}/obs/ebas",
        "  Obs type: N/A", "  Variables: N/A",
        "Loading configuration from: ~/plixa_config.json", "  Task: Unnamed", "  Obs path: None",
        "  Obs type: ghost_ebas", "  Variables: o3,no2"]


@pytest.mark.parametrize("content, index, error, message", [
    ({"obs_path": "x"}, 1, IndexError, r"^Task index 1 out of range \(config has 1 tasks\)$"),
    ([], 0, IndexError, r"^Task index 0 out of range \(config has 0 tasks\)$"),
    ([{}], -2, IndexError, "list index out of range"),
    ([["not", "a", "task"]], 0, TypeError, "is not a JSON object"),
])
def test_task_index_and_kind_errors(tmp_path, content, index, error, message):
    path = write_tasks(tmp_path, content)
    with pytest.raises(error, match=message):
        tool.load_config_from_json(str(path), index)


def test_task_file_errors(tmp_path, console):
    with pytest.raises(FileNotFoundError, match=f"^Config file not found: {tmp_path}/none.json$"):
        tool.load_config_from_json(f"{tmp_path}//none.json", 0)
    assert messages(console) == [f"Loading configuration from: {tmp_path}//none.json"]
    bad = tmp_path / "bad.json"
    bad.write_text("{not json")
    with pytest.raises(json.JSONDecodeError):
        tool.load_config_from_json(str(bad), 0)
    with pytest.raises(IsADirectoryError):
        tool.load_config_from_json(str(tmp_path), 0)
