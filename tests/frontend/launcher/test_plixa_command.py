"""The plixa command as users run it: the front end, then the shell workflow
with its steps, with a fake plixa-py on PATH."""

import json
import os
import re
import subprocess
from pathlib import Path

import pytest

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[3] / "build"))
PLIXA = BUILD / "bin" / "plixa"
WORKFLOW_MAIN = BUILD / "plixa" / "py" / "workflow" / "plixa_workflow.sh"

PLIXA_CONF = """\
[VARIABLE_REGISTRY]
o3 = sfc:O3,210203,Ozone

[MARS_DEFAULTS]
class = rd
type = an
"""

WORKFLOW = """\
#!/bin/bash
SUBSCRIPT_NAMES=("A1-MARS" "B1-EVAL")
MARS_RETRIEVALS=("O3")
RESOL=255 # c
touch {marker}
return 0
"""

FAKE_PLIXA_PY = """\
#!/bin/sh
printf '%s\\n' "$@" > "{calls}"
exit {status}
"""


class Run:
    def __init__(self, tmp_path):
        self.root = tmp_path
        self.home = tmp_path / "home"
        self.results = self.home / "Results"
        self.marker = tmp_path / "was-run"
        (self.home / "config" / "workflows").mkdir(parents=True)
        (self.home / "config" / "plixa.conf").write_text(PLIXA_CONF)
        self.workflow(WORKFLOW.format(marker=self.marker))
        (tmp_path / "venv" / "bin").mkdir(parents=True)
        self.bin = tmp_path / "bin"
        self.bin.mkdir()
        self.plixa_py_calls = tmp_path / "plixa-py-calls"
        self.fake_plixa_py(0)
        self.env = {name: value for name, value in os.environ.items()
                    if not name.startswith("PLIXA_")}
        self.env.update(PLIXA_HOME=str(self.home), VIRTUAL_ENV=str(tmp_path / "venv"),
                        HOME=str(tmp_path), PATH=f"{self.bin}:{os.environ['PATH']}")

    def workflow(self, text, name="wf"):
        (self.home / "config" / "workflows" / f"plixa_{name}.conf").write_text(text)

    def fake_plixa_py(self, status):
        path = self.bin / "plixa-py"
        path.write_text(FAKE_PLIXA_PY.format(calls=self.plixa_py_calls, status=status))
        path.chmod(0o755)

    def __call__(self, *words, command=(str(PLIXA),), **env):
        result = subprocess.run([*command, *words], capture_output=True, text=True,
                                env={**self.env, **env}, timeout=60)
        result.lines = result.stdout.splitlines()
        return result

    def call_record(self):
        return json.loads((self.results / "workflow_call.json").read_text())

    def done(self, experiment, var_id, start="20240101", end="20240102"):
        folder = self.results / experiment
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"data_retrieved_{experiment}_{start}-{end}_{var_id}.flag").touch()


@pytest.fixture
def run(tmp_path):
    return Run(tmp_path)


def messages(result, level):
    return [line.split(f"[{level}] ", 1)[1] for line in result.lines if f"[{level}] " in line]


def test_requests_are_written_and_retrieval_is_not_available(run):
    result = run("e1", "2024-01-01", "2024-01-02", "wf", "--myvar=O3,210203")
    assert result.returncode == 1
    request = run.results / "e1" / "mars_request_e1_20240101-20240102_O3.req"
    assert '    param="210203",\n' in request.read_text()
    assert '    resol="255",\n' in request.read_text()
    errors = messages(result, "ERROR")
    assert errors[0] == "A1-MARS: archive retrieval is not available on this machine"
    assert f"A1-MARS: request waiting: {request}" in messages(result, "INFO")
    assert errors[-1] == "Workflow wf: step A1-MARS failed with status 1"
    assert not run.plixa_py_calls.exists()
    assert not list((run.results / "e1").glob("*.flag"))
    assert not run.marker.exists()

    record = run.call_record()
    assert record["argv"] == ["e1", "2024-01-01", "2024-01-02", "wf"]
    assert record["env"]["PLIXA_HOME"] == str(run.home)
    assert record["env"]["PLIXA_CLI_MYVAR"] == "O3,210203"
    assert record["env"]["PLIXA_TOTAL_MARS_REQUESTS"] == "1"
    assert record["env"]["PLIXA_A1_MARS_VAR_INFO"] == "O3|O3|O3|210203|unknown|sfc|unknown|Ozone"
    assert record["env"]["PLIXA_WORKFLOW_OVERRIDES"] == "RESOL=255"


def test_with_the_retrievals_done_the_evaluation_runs(run):
    run.done("e1", "O3")
    run.fake_plixa_py(3)
    result = run("--exps=e1,none", "--start=2024-01-01", "--end=2024-01-02", "--workflow=wf",
                 "--myvar=O3,210203", "--region=EU", "--mod-only", "--grid=1/1",
                 PLIXA_TOTAL_MARS_REQUESTS="7")
    assert result.returncode == 3
    assert "A1-MARS: all 1 retrievals are done; skipping" in messages(result, "INFO")
    task_file = run.results / "plixa_task_wf_20240101-20240102.json"
    assert run.plixa_py_calls.read_text() == f"{task_file}\n"
    [task] = json.loads(task_file.read_text())
    assert task == {
        "name": "wf_20240101-20240102", "experiments": "e1", "exp_labels": "e1",
        "start_date": "2024-01-01", "end_date": "2024-01-02",
        "output_base_name": str(run.results / "wf_20240101-20240102" / "wf"),
        "use_mod": True, "use_obs": False, "mod_path": str(run.results), "variable": "O3",
        "region": "EU", "workflow": "wf", "options": ["--grid=1/1"]}
    env = run.call_record()["env"]
    assert env["PLIXA_A1_MARS_COMPLETE"] == "1" and "PLIXA_TOTAL_MARS_REQUESTS" not in env
    assert run.call_record()["argv"] == ["e1", "none", "2024-01-01", "2024-01-02", "wf",
                                         "--grid=1/1"]
    assert messages(result, "ERROR") == ["Workflow wf: step B1-EVAL failed with status 3"]


@pytest.mark.parametrize("words", [
    ["../x", "2024-01-01", "2024-01-02", "wf"],
    ["e1", "2024-01-01", "2024-01-02", "../../wf"],
    ["e1", "2024-02-30", "2024-03-01", "wf"],
    ["e1", "2024-01-01", "2024-01-02", "wf", "-class=a,b"],
    ["e1", "2024-01-01", "2024-01-02", "wf", "--myvar=a;b", "--param=1,2"],
])
def test_refused_command_lines_create_and_run_nothing(run, words):
    result = run(*words)
    assert result.returncode == 1
    assert len(messages(result, "ERROR")) == 1
    assert not run.results.exists()
    assert not run.plixa_py_calls.exists()


def test_shell_text_in_options_reaches_the_workflow_unchanged(run):
    run.done("e1", "O3")
    payloads = [f"--region=EU;touch {run.marker}", f"--comment=$(touch {run.marker})",
                f"-grid=`touch {run.marker}`", '--quote="a\\b"\t\n!x']
    result = run("e1", "2024-01-01", "2024-01-02", "wf", "--myvar=O3", *payloads)
    assert result.returncode == 0, result.stdout + result.stderr
    assert not run.marker.exists()
    assert run.call_record()["argv"] == ["e1", "2024-01-01", "2024-01-02", "wf",
                                         *payloads[1:]]
    assert run.call_record()["env"]["PLIXA_CLI_PLOT_REGIONS"] == payloads[0].split("=", 1)[1]
    [task] = json.loads((run.results / "plixa_task_wf_20240101-20240102.json").read_text())
    assert task["options"] == payloads[1:] and task["region"] == payloads[0].split("=", 1)[1]


@pytest.mark.parametrize("env, message", [
    (dict(PLIXA_HOME="/no/such/home"), "PLIXA runtime home not found: '/no/such/home'"),
    (dict(VIRTUAL_ENV=""), "VIRTUAL_ENV not set."),
])
def test_no_runtime_home_or_no_virtual_environment(run, env, message):
    result = run("e1", "2024-01-01", "2024-01-02", "wf", **env)
    assert result.returncode == 1
    assert messages(result, "ERROR")[0].startswith(message)


@pytest.mark.parametrize("workflow, words, status, error", [
    ('SUBSCRIPT_NAMES=("B1-EVAL" "C9-MAGIC")\n', ["wf"], 2, "Unknown workflow step: C9-MAGIC"),
    (None, ["other"], 1, "Workflow configuration not found: {home}/config/workflows/"
                         'plixa_other.conf: it must hold its step list, SUBSCRIPT_NAMES=('
                         '"A1-MARS" "B1-EVAL") or a part of it (see plixa --help)'),
    ("SUBSCRIPT_NAMES=()\n", ["wf"], 1, "The SUBSCRIPT_NAMES=( line of {home}/config/workflows/"
                                        "plixa_wf.conf names no step"),
    ("TIME=00\n", ["wf"], 1, "No SUBSCRIPT_NAMES=( line in {home}/config/workflows/"
                             "plixa_wf.conf"),
    ('SUBSCRIPT_NAMES=("B1-EVAL")\n', [], 1, "No workflow name after the end date (or "
                                              "--workflow=NAME; see plixa --help)"),
])
def test_workflow_failures_are_clear(run, workflow, words, status, error):
    if workflow is not None:
        run.workflow(workflow)
    result = run("e1", "2024-01-01", "2024-01-02", *words)
    assert result.returncode == status
    assert messages(result, "ERROR")[-1] == error.format(home=run.home)
    assert "Traceback" not in result.stdout + result.stderr


@pytest.mark.parametrize("missing, words, error", [
    ("config/plixa.conf", ["e1", "2024-01-01", "2024-01-02", "wf"],
     "Variable parser configuration not found: {home}/config/plixa.conf: it must hold the "
     "variable registry, [VARIABLE_REGISTRY] with lines name = var_spec,GRIB,description, and "
     "the request keywords, [MARS_DEFAULTS] (see plixa --help)"),
    ("config/workflows/plixa_wf.conf", ["--myvar=O3", "e1", "2024-01-01", "2024-01-02", "wf"],
     "Workflow configuration not found: {home}/config/workflows/plixa_wf.conf: it must hold "
     'its step list, SUBSCRIPT_NAMES=("A1-MARS" "B1-EVAL") or a part of it (see plixa --help)'),
    (None, ["e1", "2024-01-01", "wf"],
     "Start and end dates (YYYY-MM-DD) not found among the arguments (see plixa --help)"),
])
def test_a_run_that_cannot_start_is_one_line_and_writes_nothing(run, missing, words, error):
    if missing:
        (run.home / missing).unlink()
    result = run(*words)
    assert result.returncode == 1
    assert messages(result, "ERROR") == [error.format(home=run.home)]
    assert result.stderr == ""
    assert not run.results.exists() and not run.marker.exists()
    assert not run.plixa_py_calls.exists()


def _tree(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*"))


@pytest.mark.parametrize("word", ["--help", "-h"])
def test_help_needs_no_home_and_writes_nothing(run, word):
    before = _tree(run.root)
    result = run("e1", "2024-01-01", "2024-01-02", "wf", word, PLIXA_HOME="/no/such/home",
                 VIRTUAL_ENV="")
    assert result.returncode == 0 and result.stderr == ""
    usage = result.stdout
    assert usage.startswith("usage: plixa [EXPERIMENT ...] START_DATE END_DATE WORKFLOW")
    for text in ("config/plixa.conf", "config/workflows/plixa_<WORKFLOW>.conf", "Results/",
                 "SUBSCRIPT_NAMES=", "$PLIXA_HOME", "VIRTUAL_ENV", "PLIXA_MODE_OBS_ONLY",
                 "PLIXA_CLI_OBS_PATH", "PLIXA_TOTAL_MARS_REQUESTS"):
        assert text in usage, text
    assert _tree(run.root) == before


# Every option name the front end's argument parser knows.
FRONT_END_OPTIONS = (
    "obs-only obs_only mod-only mod_only exp_ids exps start_date start end_date end workflow "
    "network region station_selection station_file myvar myvars exp_labels observation "
    "obs_path exp_path mod_path scripts param user class grid step time levelist type stream "
    "resol area number vars ncvar levtype nml").split()


def test_help_names_every_option_the_parser_knows(run, launcher):
    usage = run("--help").stdout
    options = usage[usage.index("\nOptions, "):usage.index("\nEvery other option")]
    named = set(re.findall(r"(?<![\w-])--?([a-z][a-z_-]*)(?==|\b)", options.split("\n", 2)[2]))
    assert set(FRONT_END_OPTIONS) <= named, set(FRONT_END_OPTIONS) - named
    # and no option in the help that the parser would ignore
    defaults = launcher.extract_plixa_arguments(["plixa"])
    unknown = []
    for name in named - set(FRONT_END_OPTIONS) - {"h", "help", "version"}:
        if launcher.extract_plixa_arguments(["plixa", f"--{name}=x"]) == defaults:
            unknown.append(name)
    assert unknown == []


def test_version_is_the_package_version(run):
    from plixa.py.version import PLIXA_VERSION

    result = run("--version", PLIXA_HOME="/no/such/home")
    assert (result.returncode, result.stdout) == (0, f"plixa {PLIXA_VERSION}\n")


def test_the_workflow_configuration_gives_the_evaluation_its_inputs(run):
    run.workflow('SUBSCRIPT_NAMES=("B1-EVAL")\n'
                 'EVAL_MOD_PATH="/m/a b"\n'
                 "  EVAL_OBS_PATH='/o'  \n"
                 "EVAL_OBS_DATASET_TYPE=ebas_daily\n"
                 "export EVAL_REGION=US\n"
                 'EVAL_REGION="EU"\n'
                 'EVAL_VARIABLE="O3|O3|O3|ug/m3;NO2|NO2|NO2|ug/m3"\n'
                 "return 0\n"
                 "EVAL_STATION_FILE=/after/return.csv\n")
    assert run("e1", "2024-01-01", "2024-01-02", "wf").returncode == 0
    task_file = run.results / "plixa_task_wf_20240101-20240102.json"
    [task] = json.loads(task_file.read_text())
    assert {key: task.get(key) for key in ("mod_path", "obs_path", "obs_dataset_type", "region",
                                           "variable", "use_obs", "station_file")} == {
        "mod_path": "/m/a b", "obs_path": "/o", "obs_dataset_type": "ebas_daily",
        "region": "EU", "variable": "O3|O3|O3|ug/m3;NO2|NO2|NO2|ug/m3", "use_obs": True,
        "station_file": None}
    # the command line's options win
    assert run("e1", "2024-01-01", "2024-01-02", "wf", "--obs_path=/cli", "--region=DE",
               "--myvar=NO2,210121", "--observation=airbase",
               "--station_file=/s.csv").returncode == 0
    [task] = json.loads(task_file.read_text())
    assert {key: task.get(key) for key in ("mod_path", "obs_path", "obs_dataset_type", "region",
                                           "variable", "station_file")} == {
        "mod_path": "/m/a b", "obs_path": "/cli", "obs_dataset_type": "airbase",
        "region": "DE", "variable": "NO2", "station_file": "/s.csv"}


def test_the_evaluation_step_without_plixa_py(run):
    run.workflow('SUBSCRIPT_NAMES=("B1-EVAL")\n')
    (run.bin / "plixa-py").unlink()
    result = run("e1", "2024-01-01", "2024-01-02", "wf",
                 PATH=f"{run.bin}:/usr/bin:/bin")
    assert result.returncode == 127
    assert messages(result, "ERROR")[0] == (
        "B1-EVAL: plixa-py not found on PATH: the evaluation command is not installed")


def test_the_workflow_needs_two_dates(run):
    result = run("e1", "2024-01-01", "wf", command=("/bin/bash", str(WORKFLOW_MAIN)),
                 PLIXA_HOME=str(run.home))
    assert result.returncode == 1
    assert messages(result, "ERROR") == [
        'Start and end dates (YYYY-MM-DD) not found among the arguments: '
        '["e1", "2024-01-01", "wf"]']
    assert run.call_record()["argv"] == ["e1", "2024-01-01", "wf"]
