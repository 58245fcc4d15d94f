"""plixa-py on tiny campaigns that go wrong: a step that logs its failure
instead of raising is listed at the end and the command exits 1; a task
that fails never stops the next one; the command line and the task file
reader refuse what they cannot run in one line."""

import json
import os
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "scripts"))
import sample_campaign  # noqa: E402

from plixa.py.evaluation import main  # noqa: E402


@pytest.fixture(scope="module")
def campaign(tmp_path_factory):
    """Two stations, two days, one experiment whose O3 comes as one file per
    day (so that one file can go missing from an otherwise good set)."""
    # As in a run, the map libraries load before xarray's GRIB engine, whose
    # ecCodes sets a PROJ_LIB that GDAL would otherwise take.
    import plixa.py.style  # noqa: F401
    import xarray as xr

    root = tmp_path_factory.mktemp("campaign")
    task_file = sample_campaign.write_campaign(
        root, stations=2, days=2, grid_step=6.0, levels=(1000.0,),
        experiments=(("a001", "Control", "nc"),), variables=("O3",), maps_experiment=None)
    [whole] = (root / "model" / "a001").glob("*.nc")
    with xr.open_dataset(whole) as data:
        data = data.load()
    for day, part in data.groupby("time.day"):
        part.to_netcdf(whole.parent / f"a001_202401{day:02d}-202401{day:02d}_O3.nc")
    whole.unlink()
    task = json.loads(task_file.read_text())[0]
    task.update(experiments="a001", exp_labels="Control", variable="O3|O3|O3|ug/m3",
                time_averages=["daily"], plot_type=[], save_matched_data=False,
                save_regional_means=False, show_station_map=False)
    return root, task


@pytest.fixture
def evaluate(campaign, tmp_path, monkeypatch, capsys, natural_earth):
    """Runs plixa-py on tasks made from the campaign's with some keys
    changed (a value None removes the key); returns the exit status, the
    standard error and the log of each task."""
    from mapdata import use_in_map_module

    root, base = campaign
    use_in_map_module(natural_earth, monkeypatch)
    monkeypatch.setenv("HOME", str(root / "home"))
    from plixa.py import var_catalog

    monkeypatch.setattr(var_catalog, "_global_manager", None)

    def run(*changes):
        tasks = []
        for number, change in enumerate(changes):
            task = dict(base, name=f"t{number}", output_base_name=str(tmp_path / f"t{number}" /
                                                                          "run"))
            task.update(change)
            tasks.append({key: value for key, value in task.items() if value is not None})
        path = tmp_path / "task.json"
        path.write_text(json.dumps(tasks))
        status = main([str(path)])
        logs = [tmp_path / f"t{number}" / "run.log" for number in range(len(tasks))]
        return (status, capsys.readouterr().err,
                [log.read_text() if log.is_file() else None for log in logs])

    return run


def failed_steps(log):
    """The failed steps that a run's log lists at its end."""
    lines = log.splitlines()
    start = next(i for i, line in enumerate(lines) if "failed step(s):" in line)
    return [line.split("[ERROR]   ", 1)[1] for line in lines[start + 1:]
            if "[ERROR]   " in line]


MODEL_ONLY = dict(use_obs=False, use_collocation=False, obs_path=None, obs_dataset_type=None)


@pytest.fixture
def truncated_model_file(campaign):
    """The second day's model file cut after its first 200 bytes, for one
    test; returns its path."""
    root, _ = campaign
    path = root / "model" / "a001" / "a001_20240102-20240102_O3.nc"
    content = path.read_bytes()
    path.write_bytes(content[:200])
    yield path
    path.write_bytes(content)


@pytest.fixture
def lost_monthly_collocation(monkeypatch):
    """The monthly collocated file is gone once the collocation pass is
    over (as if its saver had written nothing); returns what its name
    adds to the output base."""
    from plixa.py import stations

    collocate = stations.collocate_datasets
    name = "_ifs_synthnet_hourly_EU_O3_20240101-20240102_monthly_collocated_obs_mod_a001"

    def collocating(**arguments):
        collocate(**arguments)
        folder = os.path.dirname(arguments["output_base"])
        for entry in os.listdir(folder):
            if entry.endswith(name + ".csv"):
                os.remove(os.path.join(folder, entry))

    monkeypatch.setattr(stations, "collocate_datasets", collocating)
    return name


@pytest.mark.parametrize("change, arrange, expected", [
    # The station layer writes no experiment series file without the
    # collocated figures; the collocation pass logs that it found none.
    (dict(show_station_timeseries_com=False), None,
     "collocation of O3 (EU): [COLLOCATE] Collocation failed for tavg=daily: [ERROR] File not "
     "found: "),
    # One of the two model files is broken: the loader skips it, and the run
    # would cover half of the period.
    (MODEL_ONLY, "truncated_model_file", "loading O3 of experiment a001: Failed to load {0}: "),
    # The statistics find no monthly collocated file to read.
    (dict(time_averages=["daily", "monthly"]), "lost_monthly_collocation",
     "reading {run}{0}: Expected data file not found: {run}{0}.csv"),
], ids=["collocation-without-experiment-files", "model-file-skipped", "monthly-file-missing"])
def test_a_step_that_only_logs_its_failure_fails_the_run(request, evaluate, tmp_path, change,
                                                         arrange, expected):
    detail = request.getfixturevalue(arrange) if arrange else None
    status, err, [log] = evaluate(change)
    assert status == 1
    assert "plixa-py: 1 of 1 task(s) failed: task 0 ('t0')" in err
    assert "Traceback" not in err
    text = expected.format(detail, run=tmp_path / "t0" / "run")
    assert any(step.startswith(text) for step in failed_steps(log)), failed_steps(log)


def test_a_task_that_fails_never_stops_the_next(evaluate, monkeypatch):
    # The first task's log cannot be made, the second fails a step, the third
    # runs, without a station list (the README's default): the network's
    # stations, and a monthly table of too few pairs for statistics, which
    # its log line says rather than failing to format.
    from plixa.py import log_setup

    setup_logging = log_setup.setup_logging

    def refusing(path, debug=False):
        if Path(path).parent.name == "t0":
            raise PermissionError(13, "Permission denied", str(path))
        setup_logging(path, debug=debug)

    monkeypatch.setattr(log_setup, "setup_logging", refusing)
    status, err, logs = evaluate({}, dict(show_station_timeseries_com=False),
                                 dict(time_averages=["monthly"], use_station_file=False,
                                      station_file=None))
    assert status == 1
    assert "plixa-py: task 0 ('t0') could not run: PermissionError: [Errno 13] Permission " \
           "denied: " in err
    assert "plixa-py: 2 of 3 task(s) failed: task 0 ('t0'), task 1 ('t1')" in err
    assert "Traceback" not in err and "Logging error" not in err
    assert logs[0] is None
    assert "task 1 ('t1') finished with 1 failed step(s):" in logs[1]
    assert logs[2].rstrip().endswith("task 2 ('t2') finished: every step ran")
    assert "[STATS] O3 monthly a001: R=n/a RMSE=n/a MB=n/a" in logs[2]



def test_the_grib_library_leaves_proj_its_database(tmp_path):
    # ecCodes' bindings, once imported, would send PROJ (and GDAL, which
    # reads the map layers) to a folder without proj.db: every map would
    # log "Cannot find proj.db". A fresh process, as plixa-py starts.
    import os
    import subprocess

    script = ("import os, sys\n"
              "from plixa.py.evaluation.command import keep_proj_search_path\n"
              "keep_proj_search_path()\n"
              "import eccodes\n"
              "print(os.environ.get('PROJ_LIB'))\n")
    env = {name: value for name, value in os.environ.items() if name != "PROJ_LIB"}
    env["PYTHONPATH"] = os.pathsep.join(sys.path)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            env=env, cwd=tmp_path, timeout=120, check=True)
    assert result.stdout.strip() == "None"
