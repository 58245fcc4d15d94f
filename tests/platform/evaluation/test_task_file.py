"""The task file of plixa-py: what a task must hold, the one clear message for
each kind of bad input (exit status 1, nothing written), and the config that
the operations then receive."""

import json
import os
import subprocess
import sys

import pytest

from plixa.py.evaluation import main
from plixa.py.evaluation.tasks import TaskError, check_task, read_task_file

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
BUILD = os.path.abspath(os.environ.get("PLIXA_BUILD_DIR", os.path.join(REPO, "build")))
sys.path.insert(0, os.path.join(REPO, "scripts"))
import sample_campaign  # noqa: E402


@pytest.fixture
def folders(tmp_path, monkeypatch):
    """The folders a task names, and a home whose catalogue knows the
    sample's network and model (the checks look units up in it)."""
    from plixa.py import var_catalog

    for name in ("model/a001", "obs", "out"):
        (tmp_path / name).mkdir(parents=True)
    sample_campaign.write_runtime_home(tmp_path / "home" / "plixa")
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    monkeypatch.setattr(var_catalog, "_global_manager", None)
    (tmp_path / "stations.csv").write_text("# Site ID, Site Name, Latitude, Longitude, "
                                           "Altitude (m)\r\nS1,One,50.0,10.0,100\r\n")
    return tmp_path


def good_task(root, **changes):
    task = {"name": "t", "start_date": "2024-01-01", "end_date": "2024-01-31",
            "output_base_name": str(root / "out" / "run"), "region": "EU",
            "variable": "O3|O3|O3|ug/m3;NO2", "use_mod": True, "mod_path": str(root / "model"),
            "experiments": "a001,b002", "use_obs": True, "obs_path": str(root / "obs"),
            "obs_dataset_type": "synthnet_hourly"}
    task.update(changes)
    return {key: value for key, value in task.items() if value is not None}


def run(path, *arguments, capsys):
    status = main([str(path), *arguments])
    return status, capsys.readouterr().err


def write(path, content):
    path.write_text(content if isinstance(content, str) else json.dumps(content))
    return path


@pytest.mark.parametrize("content, message", [
    ("{not json", "is not a JSON task file: Expecting property name enclosed in double quotes"),
    ("", "is not a JSON task file: Expecting value: line 1 column 1 (char 0)"),
    ([[1, 2]], "Task 0 of"),
    ([], "Task index 0 out of range (config has 0 tasks)"),
    ("[" * 100000 + "]" * 100000, "is not a JSON task file: nested too deeply"),
    ('[{"name": 1' + "0" * 5000 + "}]", "is not a JSON task file: Exceeds the limit"),
], ids=["broken", "empty", "task-not-object", "no-task", "nested-too-deeply", "huge-number"])
def test_a_broken_task_file_gives_one_line_and_status_1(tmp_path, capsys, content, message):
    status, err = run(write(tmp_path / "task.json", content), capsys=capsys)
    assert status == 1
    assert err.startswith("plixa-py: ") and message in err
    assert err.count("\n") == 1


@pytest.mark.parametrize("kind", ["fifo", "device", "folder", "huge"])
@pytest.mark.parametrize("task_index", [None, "0"])
def test_what_is_no_task_file_is_refused_unread(tmp_path, kind, task_index):
    # In a child with a time limit: a FIFO would block the reader for ever,
    # a device fill the memory.
    path = {"fifo": tmp_path / "task.json", "device": "/dev/zero", "folder": tmp_path,
            "huge": tmp_path / "task.json"}[kind]
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "huge":
        with open(path, "wb") as file:
            file.truncate(17 * 1024 * 1024)
    script = ("import sys; sys.path.insert(0, sys.argv[1]); "
              "from plixa.py.evaluation import main; sys.exit(main(sys.argv[2:]))")
    arguments = [str(path)] + (["--task", task_index] if task_index else [])
    result = subprocess.run([sys.executable, "-c", script, BUILD, *arguments],
                            capture_output=True, text=True, timeout=60)
    reason = {"huge": "is larger than 16 MB", "folder": "Is a directory"}.get(
        kind, "is not a regular file")
    assert result.returncode == 1, result.stderr
    assert result.stderr.startswith("plixa-py: ") and reason in result.stderr, result.stderr
    assert result.stderr.count("\n") == 1


def test_a_missing_task_file_is_named(tmp_path, capsys):
    status, err = run(tmp_path / "absent.json", capsys=capsys)
    assert status == 1
    assert err == f"plixa-py: Config file not found: {tmp_path / 'absent.json'}\n"


@pytest.mark.parametrize("changes, message", [
    (dict(start_date=None), "missing required key 'start_date'"),
    (dict(end_date="31.01.2024"), "'end_date' must be a date YYYY-MM-DD, not '31.01.2024'"),
    (dict(end_date="2023-12-31"), "'end_date' 2023-12-31 lies before 'start_date' 2024-01-01"),
    (dict(output_base_name=None), "missing required key 'output_base_name'"),
    (dict(mod_path="/no/such/folder"), "'mod_path' is not an existing folder: /no/such/folder"),
    (dict(obs_path=None), "missing required key 'obs_path'"),
    (dict(obs_dataset_type=None), "'use_obs' is true but 'obs_dataset_type' is missing"),
    (dict(experiments=""), "'use_mod' is true but 'experiments' names no experiment"),
    (dict(experiments="a001,../b"), "experiment '../b' must be a plain name"),
    (dict(region="EU,XYZ"), "unknown region 'XYZ'"),
    (dict(variable="O3|a|b|c|d"), "variable specification 'O3|a|b|c|d' does not parse: "
                                   "Variable spec must be 1, 2, 3, or 4 parts, got 5 parts"),
    (dict(variable="O3;NO2|x;O3"), "variable 'O3' is named twice"),
    (dict(variable="a/b|O3"), "variable name 'a/b' must be a plain name"),
    (dict(use_obs=False, use_collocation=True),
     "'use_collocation' needs both model data ('use_mod') and observations ('use_obs')"),
    (dict(use_obs=False, use_collocation=True, use_mod="yes"),
     "'use_mod' must be true or false, not 'yes'"),
    (dict(time_averages=["daily", "hourly"]), "'time_averages' holds 'hourly'; choose from raw"),
    (dict(time_averages=[]), "'time_averages' is empty"),
    (dict(save_data_format="xlsx"), "'save_data_format' must be one of csv, nc, not 'xlsx'"),
    (dict(save_plot_formats="png,gif"), "'save_plot_formats' holds 'gif'"),
    (dict(plot_type=["map", "contour"]), "'plot_type' holds 'contour'; choose from map, burden"),
    (dict(max_workers=0), "'max_workers' must be a whole number of at least 1, not 0"),
    (dict(use_station_file=True), "'use_station_file' is true but 'station_file' is missing"),
    (dict(use_station_file=True, station_file="/no/stations.csv"),
     "'station_file' is not an existing file: /no/stations.csv"),
    # What would fail only once the run is under way.
    (dict(variable="O3|O3|O3|furlongs"), "variable O3: the unit conversion does not reach "
     "'furlongs' from kg kg-1 (model ifs): Unsupported unit conversion: kg/kg -> furlongs; give "
     "a factor with the unit ('furlongs,<factor>')"),
    (dict(variable="O3|O3|O3|ug/m3;NO2|NO2|NO2|ppb", use_mod=False, experiments=None,
          mod_path=None),
     "variable NO2: the unit conversion does not reach 'ppb' from ug/m3 (observations "
     "synthnet_hourly): Unsupported unit conversion: ug/m3 -> ppb"),
    # The factor of the specification converts the model values alone.
    (dict(variable="O3|O3|O3|ppb,2e9"), "variable O3: the unit conversion does not reach 'ppb' "
     "from ug/m3 (observations synthnet_hourly): Unsupported unit conversion: ug/m3 -> ppb; the "
     "factor of the specification applies to the model values only: give a target unit the "
     "observations reach, or the observations a factor of their own ('obs_fac')"),
    (dict(variable="O3||"), "variable specification 'O3||' has an empty model field"),
    (dict(variable="O3|"), "variable specification 'O3|' has an empty model field"),
    (dict(variable="O3|O3|"), "variable specification 'O3|O3|' has an empty observation field"),
    (dict(obs_dataset_type="ebas_daily"),
     "the catalogue does not know the observation type 'ebas_daily': no table for it in "),
    (dict(station_radius_deg=0), "'station_radius_deg' must be a number of degrees above 0, "
                                 "not 0"),
    (dict(station_radius_deg=-5), "'station_radius_deg' must be a number of degrees above 0"),
    (dict(station_radius_deg=float("nan")), "'station_radius_deg' must be a number of degrees "
                                            "above 0, not nan"),
    (dict(station_radius_deg="wide"), "'station_radius_deg' must be a number of degrees above "
                                      "0, not 'wide'"),
    (dict(start_date="0001-01-01"), "'start_date' 0001-01-01 lies outside the years 1678 to "
                                    "2261 that the time axes hold"),
    (dict(end_date="2262-06-01"), "'end_date' 2262-06-01 lies outside the years 1678 to 2261"),
    (dict(mod_type="model_output"),
     "'mod_type' holds 'model_output'; choose from mod, mod_tavg, mod_ver0d"),
    (dict(output_base_name="/proc/none/run"),
     "'output_base_name': the folder /proc/none cannot be made: No such file or directory"),
    pytest.param(dict(output_base_name="/sys/run"),  # refused to every user, root too
                 "'output_base_name': the folder /sys cannot be written: Permission denied",
                 marks=pytest.mark.skipif(not os.path.ismount("/sys"),
                                          reason="no sysfs at /sys (a bare chroot)")),
    (dict(output_base_name="{root}/stations.csv/run"),
     "'output_base_name': {root}/stations.csv is a file, not a folder"),
    (dict(output_base_name="{root}/out/" + "x" * 300 + "/run"),
     "'output_base_name' holds a name of 300 bytes, longer than the 255 the file system takes"),
    (dict(output_base_name="{root}/out/" + "/".join(["y" * 200] * 25)),
     "'output_base_name' is longer than the 4096 bytes a path may have"),
])
def test_a_task_that_cannot_run_names_the_task_and_the_key(folders, capsys, changes, message):
    changes = {key: value.format(root=folders) if isinstance(value, str) else value
               for key, value in changes.items()}
    message = message.format(root=folders)
    task_file = write(folders / "task.json", [good_task(folders, name="first"),
                                              good_task(folders, **changes)])
    status, err = run(task_file, capsys=capsys)
    assert status == 1
    assert err.startswith("plixa-py: task 1 ('t'): ") and message in err, err
    assert err.count("\n") == 1
    assert os.listdir(folders / "out") == []  # every task is checked before the first runs


@pytest.mark.parametrize("changes, message", [
    (dict(obs_suffix="../../../ESC"), "'obs_suffix' '../../../ESC' must be a plain name"),
    (dict(station_basename="a/b"), "'station_basename' 'a/b' must be a plain name"),
    (dict(mod_suffix_no_model=".."), "'mod_suffix_no_model' '..' must be a plain name"),
    (dict(mod_suffix_no_model=["x"]), "'mod_suffix_no_model' must be text, not ['x']"),
    (dict(mod_suffix="../../maps"), "'mod_suffix' '../../maps' must be a plain name"),
    (dict(station_suffix="x/.."), "'station_suffix' 'x/..' must be a plain name"),
    (dict(obs_dataset_version="../../../../.."),
     "'obs_dataset_version' '../../../../..' must be a plain name"),
    (dict(obs_dataset_version="v\\1"), "'obs_dataset_version' 'v\\\\1' must be a plain name"),
    (dict(obs_dataset_type="."), "observation type '.' must be a plain name"),
    (dict(model="ifs\udcfc"), "model 'ifs\\udcfc' is not valid UTF-8 text"),
    (dict(experiments="a001,b\ud800"), "experiment 'b\\ud800' is not valid UTF-8 text"),
    (dict(obs_suffix="z\udcfcrich"), "'obs_suffix' 'z\\udcfcrich' is not valid UTF-8 text"),
])
def test_names_that_become_file_names_are_plain_utf8_names(folders, capsys, changes, message):
    task_file = write(folders / "task.json", [good_task(folders, **changes)])
    status, err = run(task_file, capsys=capsys)
    assert status == 1
    assert err.startswith("plixa-py: task 0 ('t'): ") and message in err, err
    assert err.count("\n") == 1
    assert os.listdir(folders / "out") == []


@pytest.mark.parametrize("key, value", [
    ("name", "x\n[2024-01-01 00:00:00] INFO: forged"), ("exp_labels", "Control,Te\rst"),
    ("variable", ["O3", "NO2\x1b[2J"]), ("region", "EU\x00"), ("mod_type", "mod\t"),
])
def test_control_characters_in_any_task_value_are_refused(folders, capsys, key, value):
    task_file = write(folders / "task.json", [good_task(folders, **{key: value})])
    status, err = run(task_file, capsys=capsys)
    assert status == 1
    assert err.startswith(f"plixa-py: task 0: '{key}' holds a control character: "), err
    assert err.count("\n") == 1
    assert os.listdir(folders / "out") == []


def test_the_output_folder_is_tried_and_what_the_try_made_removed(folders):
    path = write(folders / "task.json", good_task(folders, output_base_name=str(
        folders / "out" / "a" / "b" / "run")))
    [task] = read_task_file(str(path))
    assert os.listdir(folders / "out") == []


@pytest.mark.parametrize("changes, remedy", [
    (dict(), " or give the unit in the variable specification"),
    # No target unit: the unit would come from the model table.
    (dict(variable="O3"), " or give the unit in the variable specification"),
    # A factor replaces the conversion, but the loaders still look the
    # model's variables up in its table.
    (dict(variable="O3|O3|O3|ug/m3,1.225e9", use_obs=False, obs_path=None),
     "; the loaders look the model's variables up in it, with a unit factor too"),
], ids=["target-unit", "no-target-unit", "unit-factor"])
def test_a_home_without_the_model_table_is_named(folders, capsys, monkeypatch, changes, remedy):
    import shutil

    home = folders / "network-only"
    sample_campaign.write_runtime_home(home / "plixa")
    shutil.rmtree(home / "plixa" / "config" / "tables" / "model_variables")
    monkeypatch.setenv("HOME", str(home))
    status, err = run(write(folders / "task.json", good_task(folders, **changes)),
                      capsys=capsys)
    assert status == 1
    assert err == (f"plixa-py: task 0 ('t'): no unit of O3 for model ifs in {home}/plixa/config/"
                   f"tables: add the model table{remedy}\n")
    assert os.listdir(folders / "out") == []


@pytest.mark.parametrize("changes", [
    dict(variable="O3|O3|O3|ug/m3,2.45e9"),        # the observations are in ug/m3
    dict(variable="O3|O3|O3|ppb,2e9", obs_fac=0.5),  # their own factor replaces theirs
    dict(variable="O3|O3|O3|ppb,2e9", use_obs=False, obs_path=None),
])
def test_a_target_with_the_models_factor_that_the_observations_reach(folders, changes):
    assert check_task(good_task(folders, **changes), 0).variables[0].spec == changes["variable"]


def test_a_folder_as_output_base_is_refused(folders):
    with pytest.raises(TaskError, match="'output_base_name' names a folder"):
        check_task(good_task(folders, output_base_name=str(folders / "out")), 0)


def test_one_object_is_a_list_of_one_and_task_selects_by_index(folders):
    path = write(folders / "task.json", good_task(folders, name="only"))
    [task] = read_task_file(str(path))
    assert (task.index, task.label) == (0, "task 0 ('only')")
    path = write(folders / "tasks.json", [good_task(folders, name=n) for n in "abc"])
    assert [t.name for t in read_task_file(str(path))] == ["a", "b", "c"]
    assert [t.name for t in read_task_file(str(path), -1)] == ["c"]
    with pytest.raises(TaskError, match=r"Task index 3 out of range \(config has 3 tasks\)"):
        read_task_file(str(path), 3)


def test_paths_are_expanded_as_the_station_list_tool_expands_them(folders, monkeypatch):
    monkeypatch.setenv("SAMPLE_ROOT", str(folders))
    path = write(folders / "task.json", good_task(
        folders, obs_path="$SAMPLE_ROOT/obs/", output_base_name="${SAMPLE_ROOT}/out//run",
        mod_path="$SAMPLE_ROOT/./model"))
    [task] = read_task_file(str(path))
    assert task.config["obs_path"] == str(folders / "obs")
    assert task.mod_path == task.config["mod_path"] == str(folders / "model")
    assert task.output_base == str(folders / "out" / "run")


def test_the_config_carries_what_the_operations_read(folders):
    task = check_task(good_task(folders, experiments=["a001", "b002"], exp_labels=["A", "B"],
                                time_averages="daily, monthly", save_plot_formats=["png", "pdf"],
                                extra={"kept": True}), 0)
    assert task.experiments == ["a001", "b002"]
    assert [v.name for v in task.variables] == ["O3", "NO2"]
    assert task.variables[0].spec == "O3|O3|O3|ug/m3"
    config = task.config
    assert config["experiments"] == "a001,b002" and config["exp_labels"] == "A,B"
    assert (config["use_mod"], config["use_obs"], config["use_collocation"]) == (True, True, True)
    assert config["model"] == "ifs" and config["mod_type"] == "mod"
    assert config["time_averages"] == ["daily", "monthly"]
    assert config["save_plot_format"] == "png, pdf"
    assert config["plot_type"] == ["map"]
    for key in ("load_station_timeseries_obs", "show_station_timeseries_obs",
                "show_station_map", "show_station_timeseries_com"):
        assert config[key] is True
    assert config["extra"] == {"kept": True}
    # No figure kind: a run without gridded figures.
    assert check_task(good_task(folders, plot_type=[]), 0).config["plot_type"] == []


def test_the_switches_follow_the_inputs_named(folders):
    task = check_task(good_task(folders, use_mod=None, use_obs=None, experiments=None,
                                mod_path=None), 0)
    assert (task.use_mod, task.use_obs, task.use_collocation) == (False, True, False)
    task = check_task(good_task(folders, use_mod=None, use_obs=None, obs_path=None), 0)
    assert (task.use_mod, task.use_obs, task.use_collocation) == (True, False, False)
    assert task.config["load_station_timeseries_obs"] is False


def test_a_task_without_variable_is_a_station_map_task(folders):
    assert check_task(good_task(folders, variable=None), 0).variables == []


def test_the_command_line(tmp_path):
    command = os.path.join(BUILD, "bin", "plixa-py")
    help_text = subprocess.run([command, "--help"], capture_output=True, text=True,
                               cwd=tmp_path, check=True).stdout
    assert "usage: plixa-py [-h] [--task N] [--debug] [--version] TASK_FILE" in help_text
    usage = subprocess.run([command], capture_output=True, text=True, cwd=tmp_path)
    assert usage.returncode == 2
    assert "the following arguments are required: TASK_FILE" in usage.stderr
    not_a_number = subprocess.run([command, "t.json", "--task", "x"], capture_output=True,
                                  text=True, cwd=tmp_path)
    assert not_a_number.returncode == 2
    (tmp_path / "t.json").write_text("[{}, {}]")
    for index in ("2", "-3", "99999999999999999999"):
        outside = subprocess.run([command, "t.json", "--task", index], capture_output=True,
                                 text=True, cwd=tmp_path)
        assert outside.returncode == 2, outside.stderr
        assert outside.stderr.endswith(f"plixa-py: error: argument --task: Task index {index} "
                                       f"out of range (config has 2 tasks)\n")
