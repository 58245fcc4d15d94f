"""Runs of plixa-extract-sites: the command as users start it, and the
driver's choices and exits."""

import json
import logging
import os
import subprocess
import sys
from pathlib import Path

import pytest

from site_archives import (ABISKO, LONDON, PARIS, STATION_HEADER, WASHINGTON,  # noqa: F401
                           console, ghost_tree,
                           messages, run_tool, tool, write_csv, write_station_nc,
                           write_stations_csv)

REPO = Path(__file__).resolve().parents[3]
BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", REPO / "build")).resolve()
COMMAND = BUILD / "bin" / "plixa-extract-sites"
# The set-up's console command (made by scripts/setup.sh, which test.sh runs).
VENV_COMMAND = REPO / ".venv" / "bin" / "plixa-extract-sites"
VERSION = "v_20240216"


def four_cities(tmp_path):
    write_stations_csv(tmp_path / "obs" / "ebas_daily" / VERSION / "201901" / "sites.csv",
                       [LONDON, PARIS, ABISKO, WASHINGTON, LONDON])


@pytest.mark.parametrize("command", [COMMAND, VENV_COMMAND], ids=["build", "venv"])
def test_the_command_writes_the_urban_stations_of_a_region(tmp_path, command):
    if not command.exists():
        pytest.skip(f"{command} is made by scripts/setup.sh")
    four_cities(tmp_path)
    run = subprocess.run([str(command), "--obs-path", "obs", "--obs-type", "ebas_daily",
                          "--obs-version", VERSION, "--output", "out/st.csv", "--station-type",
                          "urban", "--region", "EU"], cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout == ""
    assert (tmp_path / "out" / "st.csv").read_bytes() == (
        b"# Site ID, Site Name, Latitude, Longitude, Altitude (m)\n"
        b"FR0002,Paris,48.856600,2.352200,40.0\r\n"
        b"GB0001,London,51.507200,-0.127600,35.0\r\n")
    lines = run.stderr.splitlines()
    assert "[INFO]   Urban stations: 3 (75.0%)" in lines
    assert lines[:3] == ["[INFO] " + "=" * 80, "[INFO] PLIXA Station Extractor",
                         "[INFO] " + "=" * 80]
    assert lines[-2:] == ["[INFO] Station extraction complete", "[INFO] " + "=" * 80]


def test_the_command_reports_option_errors_and_lists_regions(tmp_path):
    run = subprocess.run([str(COMMAND), "--obs-path", "obs", "--obs-type", "t"],
                         capture_output=True, text=True)
    assert run.returncode == 2
    assert run.stderr.splitlines()[-1] == ("plixa-extract-sites: error: --output is required "
                                           "(unless using --list-regions)")
    listing = subprocess.run([str(COMMAND), "--list-regions"], capture_output=True, text=True)
    assert listing.returncode == 0 and "Total: 79 regions available" in listing.stdout


def test_loading_sets_up_the_console():
    script = ("import logging, warnings\n"
              "import plixa.py.extract_sites\n"
              "logging.info('shown'); logging.debug('hidden')\n"
              "warnings.warn('A ChainedAssignmentError arose', FutureWarning)\n"
              "warnings.warn('other', FutureWarning)\n")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         env=dict(os.environ, PYTHONPATH=str(BUILD)))
    assert run.returncode == 0, run.stderr
    assert run.stderr.splitlines()[0] == "[INFO] shown"
    assert "ChainedAssignmentError" not in run.stderr and "other" in run.stderr


@pytest.fixture
def found(monkeypatch):
    """The finders replaced by recorders that find nothing."""
    calls = {}

    def recorder(name):
        def record(*args, **kwargs):
            calls[name] = (args, kwargs)
            return []
        return record

    monkeypatch.setattr(tool, "find_observation_files", recorder("network"))
    monkeypatch.setattr(tool, "find_ghost_observation_files", recorder("ghost"))
    return calls


def write_task(tmp_path, **task):
    path = tmp_path / "plixa_config.json"
    path.write_text(json.dumps([{"name": "t", **task}]))
    return path


def test_task_values_win_over_options(tmp_path, monkeypatch, console, found):
    config = write_task(tmp_path, obs_path="/data/obs", obs_dataset_type="airbase",
                        variable="O3|o3|o3,*,2|ppb; NO2|no2;PM25", start_date="2019-01-01",
                        end_date="2019-12-31")
    status = run_tool(monkeypatch, "--config", config, "--obs-path", "other", "--obs-type", "x",
                      "--obs-version", "v_9", "--variables", "so2", "--start-date", "2019-06-01",
                      "--output", tmp_path / "st.csv", "--sample-size", "3")
    assert status == 1
    args, _ = found["network"]
    # the variables are tested on what the files hold, not on their names
    assert args[:4] == ("/data/obs", "airbase", "latest", None)
    assert (args[4].isoformat(), args[5].isoformat(), args[6]) == (
        "2019-06-01T00:00:00", "2019-12-31T00:00:00", 3)
    log = messages(console)
    assert "  Variables: o3, no2, PM25" in log and "  Date range: 2019-06-01 to 2019-12-31" in log
    assert messages(console, logging.ERROR) == ["No observation files found. Cannot extract stations."]
    assert not (tmp_path / "st.csv").exists()


@pytest.mark.parametrize("variables, expected", [
    ("o3, no2,", ["o3", "no2"]),
    (",", None),
])
def test_variable_option_pieces(tmp_path, monkeypatch, console, found, variables, expected):
    run_tool(monkeypatch, "--obs-path", tmp_path, "--obs-type", "t", "--output", "f",
             "--variables", variables)
    assert found["network"][0][3] is None
    shown = [m for m in messages(console) if m.startswith("  Variables: ")]
    assert shown == ([f"  Variables: {', '.join(expected)}"] if expected else [])


@pytest.mark.parametrize("task, message", [
    (None, "Config file not found: {tmp}/missing.json"),
    ("{not json", "Config file {tmp}/plixa_config.json is not valid JSON: "),
    ([], "Task index 0 out of range (config has 0 tasks)"),
    ([{"obs_dataset_type": "ebas"}], "Task 0 of {config} has no 'obs_path'"),
    ([{"obs_path": "/o"}], "Task 0 of {config} has no 'obs_dataset_type' (or 'obs_type')"),
    ([{"obs_path": "/o", "obs_type": "ebas", "start_date": 20190101, "end_date": "x"}],
     "Task key 'start_date' must be text, not int"),
    ([{"obs_path": "/o", "obs_type": "ebas", "variable": "O3|o3|o3,^,2"}],
     "Task variable 'O3|o3|o3,^,2' is not a variable specification: "),
])
def test_bad_tasks_end_with_one_error_line(tmp_path, monkeypatch, console, found, task, message):
    config = tmp_path / "plixa_config.json"
    if isinstance(task, str):
        config.write_text(task)
    elif task is not None:
        config.write_text(json.dumps(task))
    else:
        config = tmp_path / "missing.json"
    assert run_tool(monkeypatch, "--config", config, "--output", "f") == 1
    (error,) = messages(console, logging.ERROR)
    assert error.startswith(message.format(tmp=tmp_path, config=config))
    assert found == {}


def test_a_task_may_name_its_type_obs_type(tmp_path, monkeypatch, console, found):
    config = write_task(tmp_path, obs_path=str(tmp_path), obs_type="ebas_daily")
    run_tool(monkeypatch, "--config", config, "--output", "f")
    assert found["network"][0][1] == "ebas_daily"


@pytest.mark.parametrize("start, end", [("2019/01/01", "2019-02-01"), ("2019-01-01", "2019-13-01")])
def test_dates_that_do_not_parse(tmp_path, monkeypatch, console, found, start, end):
    status = run_tool(monkeypatch, "--obs-path", tmp_path, "--obs-type", "t", "--output", "f",
                      "--start-date", start, "--end-date", end)
    assert status == 1
    first, second = messages(console, logging.ERROR)
    assert first.startswith("Error parsing dates: ") and second == "Expected format: YYYY-MM-DD"
    assert found == {}


def test_a_single_date_gives_no_range(tmp_path, monkeypatch, console, found):
    run_tool(monkeypatch, "--obs-path", tmp_path, "--obs-type", "t", "--output", "f",
             "--start-date", "2019/01/01")
    assert found["network"][0][4:6] == (None, None)
    assert not any(m.startswith("  Date range") for m in messages(console))


@pytest.mark.parametrize("layout, obs_path, expected", [
    ("complete", "ghost/ebas/v_20251206", ("ghost", "ebas", "v_20251206")),
    ("network", "ghost/ebas", ("ghost", "ebas", "latest")),
    ("prefixed", "ghost/ghost_ebas", ("ghost", "ghost_ebas", "latest")),
    ("base", "ghost", ("ghost", "ghost_ebas", "latest")),
    ("other case", "ghost/EBAS", ("ghost/EBAS", "ebas", "latest")),
])
def test_ghost_location(tmp_path, monkeypatch, console, found, layout, obs_path, expected):
    (tmp_path / "ghost" / "ebas" / "v_20251206").mkdir(parents=True)
    (tmp_path / "ghost" / "EBAS").mkdir(parents=True)
    if layout == "base":
        (tmp_path / "ghost" / "ghost_ebas").mkdir(parents=True)
    monkeypatch.chdir(tmp_path)
    run_tool(monkeypatch, "--obs-path", obs_path, "--obs-type", "GHOST-EBAS", "--output", "f",
             "--variables", "o3", "--sample-size", "4")
    _, kwargs = found["ghost"]
    base, network, version = expected
    assert (kwargs["obs_path"], kwargs["network"], kwargs["obs_version"]) == (
        str(Path(base)), network, version)
    assert (kwargs["frequency"], kwargs["sample_size"]) == ("monthly", 4)
    assert "Detected GHOST observation type: network=ebas, frequency=monthly" in messages(console)
    assert (f"Using complete GHOST path: base=ghost, network=ebas, version=v_20251206"
            in messages(console)) == (layout == "complete")


def test_paths_are_expanded_before_use(tmp_path, monkeypatch, console, found):
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("NETWORK", "ebas")
    monkeypatch.delenv("PLIXA_UNSET", raising=False)
    run_tool(monkeypatch, "--obs-path", "~/obs/$NETWORK/${PLIXA_UNSET}", "--obs-type", "t",
             "--output", "f")
    assert found["network"][0][0] == f"{tmp_path}/obs/ebas/${{PLIXA_UNSET}}"
    assert f"  Observation path: {tmp_path}/obs/ebas/${{PLIXA_UNSET}}" in messages(console)


def write_files(tmp_path, count):
    for i in range(count):
        write_csv(tmp_path / "obs" / "t" / "v_1" / f"f{i:02d}.csv", ["site_id", "lat", "lon"],
                  [[f"S{i}", 10 + i, 20 + i]])


@pytest.mark.parametrize("debug, shown", [(False, [10, 20]), (True, list(range(1, 26)))])
def test_processing_lines(tmp_path, monkeypatch, console, debug, shown):
    # The root logger's own level decides, so it is set here, where pytest's
    # --log-level cannot lower it again.
    console.set_level(logging.INFO)
    write_files(tmp_path, 25)
    argv = ["--obs-path", tmp_path / "obs", "--obs-type", "t", "--obs-version", "v_1",
            "--output", tmp_path / "st.csv"] + (["--debug"] if debug else [])
    assert run_tool(monkeypatch, *argv) == 0
    numbers = [int(m.split()[2].split("/")[0]) for m in messages(console)
               if m.startswith("  Processing file ")]
    assert numbers == shown
    assert "  Unique stations found: 25" in messages(console)


def test_station_sample_is_repeatable(tmp_path, monkeypatch, console):
    write_files(tmp_path, 12)
    outputs = []
    for limit, name in [("5", "a.csv"), ("5", "b.csv"), ("0", "c.csv"), ("12", "d.csv")]:
        assert run_tool(monkeypatch, "--obs-path", tmp_path / "obs", "--obs-type", "t",
                        "--obs-version", "v_1", "--output", tmp_path / name,
                        "--max-stations", limit) == 0
        outputs.append((tmp_path / name).read_bytes().splitlines()[1:])
    assert outputs[0] == outputs[1] and len(outputs[0]) == 5
    assert len(outputs[2]) == len(outputs[3]) == 12
    assert messages(console).count("\n  Sampling 5 stations from 12 available (random selection)") == 2


def test_files_without_stations(tmp_path, monkeypatch, console):
    root = tmp_path / "obs" / "t" / "v_1"
    write_csv(root / "no_id.csv", ["name", "lat"], [["x", 1]])
    (root / "broken.nc").write_text("not netcdf")
    assert run_tool(monkeypatch, "--obs-path", tmp_path / "obs", "--obs-type", "t",
                    "--obs-version", "v_1", "--output", tmp_path / "st.csv") == 1
    assert messages(console, logging.WARNING) == [
        "  2 of 2 file(s) gave no station metadata (--debug names the reason of each)"]
    assert messages(console, logging.ERROR) == [
        "No station metadata could be extracted from observation files."]


@pytest.mark.parametrize("code, hint", [
    ("XX", ""), ("eu", " (did you mean EU?)"), ("EUR", " (did you mean EU")])
def test_an_unknown_region_fails_before_any_file_is_read(tmp_path, monkeypatch, console, found,
                                                         code, hint):
    status = run_tool(monkeypatch, "--obs-path", tmp_path / "obs", "--obs-type", "ebas_daily",
                      "--output", tmp_path / "st.csv", "--region", code)
    assert status == 1
    assert found == {}
    (error,) = messages(console, logging.ERROR)
    assert error.startswith(f"Unknown region code {code!r}{hint}")
    listed = error.partition("; the 79 region codes: ")[2]
    assert listed.startswith("Globe, ") and ", EU, " in listed and ", FR-PAR, " in listed
    assert listed.endswith(" (plixa-extract-sites --list-regions shows their names and boxes)")
    assert len(listed.split(" (")[0].split(", ")) == 79
    assert not (tmp_path / "st.csv").exists()


def test_missing_observation_path_and_unwritable_output(tmp_path, monkeypatch, console):
    assert run_tool(monkeypatch, "--obs-path", tmp_path / "none", "--obs-type", "t",
                    "--output", tmp_path / "st.csv") == 1
    assert messages(console, logging.ERROR) == [
        f"Cannot find observation data at: {tmp_path / 'none'}"]
    four_cities(tmp_path)
    (tmp_path / "taken").mkdir()
    assert run_tool(monkeypatch, "--obs-path", tmp_path / "obs", "--obs-type", "ebas_daily",
                    "--obs-version", VERSION, "--output", tmp_path / "taken") == 1
    assert messages(console, logging.ERROR)[-1].startswith(
        f"Cannot write station file {tmp_path / 'taken'}: ")


def test_csv_and_netcdf_files_with_enrichment(tmp_path, monkeypatch, console):
    root = tmp_path / "obs" / "t" / "latest"
    write_stations_csv(root / "201901" / "a.csv", [LONDON, ("007", "Ridge_Top", 47.0, 350.0, 0)])
    write_station_nc(root / "201902" / "b.nc", ["A1", "a1", "10", "9"], lat=[1.0, 2.0, 3.0, 4.0],
                     lon=[1.0, 2.0, 3.0, 4.0])
    meta = write_csv(tmp_path / "meta.csv", ["site_id", "site_name", "altitude"],
                     [["007", "North_Ridge", "1200"], ["10", "", "0"]])
    assert run_tool(monkeypatch, "--obs-path", tmp_path / "obs", "--obs-type", "t",
                    "--output", tmp_path / "st.csv", "--metadata-file", meta) == 0
    assert (tmp_path / "st.csv").read_bytes().splitlines()[1:] == [
        b"007,North Ridge,47.000000,350.000000,1200.0", b"10,10,3.000000,3.000000,",
        b"9,9,4.000000,4.000000,", b"A1,A1,1.000000,1.000000,", b"GB0001,London,51.507200,"
        b"-0.127600,35.0", b"a1,a1,2.000000,2.000000,"]
    assert f"\nEnriching with metadata file: {meta}" in messages(console)
    assert "  Enriched with metadata: 2/6 stations matched" in messages(console)


# ----------------------------------------------------------------------------
# The evaluation's task and archive: the sample campaign's layout
# ----------------------------------------------------------------------------

@pytest.fixture(scope="module")
def campaign(tmp_path_factory):
    """A tiny sample campaign (8 stations, 2 days) and its task, as
    scripts/sample_campaign.py writes them."""
    sys.path.insert(0, str(REPO / "scripts"))
    import sample_campaign

    root = tmp_path_factory.mktemp("campaign")
    task_file = sample_campaign.write_campaign(root, stations=8, days=2, grid_step=6.0,
                                               levels=(1000.0,), maps_experiment=None)
    return root, json.loads(task_file.read_text())[0]


def station_ids(path):
    return sorted(line.split(",")[0] for line in path.read_text().splitlines()[1:])


@pytest.mark.parametrize("region, expected", [
    (None, ["SY0001", "SY0002", "SY0003", "SY0004", "SY0005", "SY0006", "SY0007", "SY0008"]),
    ("CH", ["SY0005", "SY0006"]),
    (["CH", "AT"], ["SY0001", "SY0005", "SY0006", "SY0007"]),
    ("CH, AT", ["SY0001", "SY0005", "SY0006", "SY0007"]),
])
def test_the_task_of_the_evaluation_gives_network_period_region_and_variables(
        campaign, tmp_path, monkeypatch, console, region, expected):
    root, task = campaign
    task = dict(task, region=region) if region else {k: v for k, v in task.items()
                                                     if k != "region"}
    config = write_task(tmp_path, **task)
    output = tmp_path / "st.csv"
    assert run_tool(monkeypatch, "--config", config, "--output", output) == 0
    assert station_ids(output) == expected
    log = messages(console)
    assert f"Scanning for observation files in: {root / 'obs' / 'synthnet' / 'hourly' / 'latest'}" \
        in log
    assert "  Variables: O3, NO2" in log and "  Date range: 2024-01-01 to 2024-01-02" in log
    assert "  Variable filter: 2 of 2 file(s) hold O3, NO2" in log
    assert messages(console, logging.WARNING) == []


def test_the_command_line_region_wins_over_the_task_s(campaign, tmp_path, monkeypatch, console):
    _, task = campaign
    config = write_task(tmp_path, **task)
    assert run_tool(monkeypatch, "--config", config, "--region", "CH",
                    "--output", tmp_path / "st.csv") == 0
    assert station_ids(tmp_path / "st.csv") == ["SY0005", "SY0006"]


@pytest.mark.parametrize("task, error", [
    ({"variable": "PM10|pm10|pm10|ug/m3"},
     "None of the 2 file(s) holds a variable named pm10 (their variables: "),
    ({"region": "Europe"}, "Unknown region code 'Europe'"),
    ({"region": ["EU", 3]}, "Task 0 of {config}: 'region' must be text or a list of texts"),
    ({"obs_dataset_type": "../synthnet_hourly"}, "Task 0 of {config}: 'obs_dataset_type' "
     "'../synthnet_hourly' is not a folder name"),
    ({"obs_dataset_version": ".."}, "Task 0 of {config}: 'obs_dataset_version' '..' is not a "
     "folder name"),
])
def test_task_values_that_end_the_run(campaign, tmp_path, monkeypatch, console, task, error):
    _, sample_task = campaign
    config = write_task(tmp_path, **dict(sample_task, **task))
    assert run_tool(monkeypatch, "--config", config, "--output", tmp_path / "st.csv") == 1
    (message,) = messages(console, logging.ERROR)
    assert message.startswith(error.format(config=config))
    assert not (tmp_path / "st.csv").exists()


def test_the_variable_filter_reads_the_columns_of_csv_files(tmp_path, monkeypatch, console):
    root = tmp_path / "obs" / "ebas" / "daily" / "latest" / "201901"
    write_csv(root / "a.csv", [*STATION_HEADER, "o3"], [[*LONDON, 40.0]])
    write_csv(root / "b.csv", [*STATION_HEADER, "NO2"], [[*PARIS, 12.0]])
    assert run_tool(monkeypatch, "--obs-path", tmp_path / "obs", "--obs-type", "ebas_daily",
                    "--variables", "O3", "--output", tmp_path / "st.csv") == 0
    assert station_ids(tmp_path / "st.csv") == ["GB0001"]
    assert "  Variable filter: 1 of 2 file(s) hold O3" in messages(console)


def test_paths_that_are_not_utf8_are_taken_as_they_are(tmp_path, monkeypatch, console):
    base = os.fsdecode(bytes(tmp_path) + b"/obs\xff")
    write_stations_csv(Path(base, "ebas", "daily", "latest", "201901", "sites.csv"),
                       [LONDON, PARIS])
    meta = write_csv(os.fsdecode(bytes(tmp_path) + b"/meta\xfc.csv"),
                     ["site_id", "site_name", "altitude"], [["FR0002", "Paris_Centre", "41"]])
    output = os.fsdecode(bytes(tmp_path) + b"/st\xe9.csv")
    task = write_task(tmp_path, obs_path=base, obs_dataset_type="ebas_daily")
    config = os.fsdecode(bytes(tmp_path) + b"/task\xff.json")
    os.rename(task, config)
    assert run_tool(monkeypatch, "--config", config, "--metadata-file", meta,
                    "--output", output) == 0
    assert Path(output).read_bytes().splitlines()[1:] == [
        b"FR0002,Paris Centre,48.856600,2.352200,41.0",
        b"GB0001,London,51.507200,-0.127600,35.0"]
