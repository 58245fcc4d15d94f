import types
from collections import OrderedDict

import pytest

import launcher_fixtures
from launcher_fixtures import item, plixa_environ

FALLBACK = ("ERROR", "Bash scripts will attempt fallback generation...")


def front_end_args(experiments=("b2ro", "iyfb"), **values):
    values.setdefault("start_date", "2024-01-01")
    values.setdefault("end_date", "2024-01-31")
    values.setdefault("config", "wf")
    return launcher_fixtures.front_end_args(experiments=list(experiments), **values)


@pytest.fixture
def workflow(runtime_home):
    """workflow(text, name="wf"): writes config/workflows/plixa_<name>.conf."""
    def write(text, name="wf"):
        path = runtime_home / "config" / "workflows" / f"plixa_{name}.conf"
        path.write_text(text)
        return path
    write('SUBSCRIPT_NAMES=("A1-MARS" "B1-EVAL")\n')
    return write


@pytest.fixture
def prepare(launcher, parser, environ, runtime_home, workflow):
    """prepare(args) -> the result of prepare_mars_requests in the runtime home."""
    return lambda args: launcher.prepare_mars_requests(str(runtime_home), args)


def flags(runtime_home, experiment, var_ids, suffix=".flag"):
    folder = runtime_home / "Results" / experiment
    folder.mkdir(parents=True, exist_ok=True)
    for var_id in var_ids:
        (folder / f"data_retrieved_{experiment}_20240101-20240131_{var_id}{suffix}").touch()


def calls(parser, name):
    return [arguments for instance in parser.instances for call, arguments in instance.calls
            if call == name]


def test_command_line_values_become_environment_variables(prepare, parser, console):
    values = dict(network="EU-net", plot_regions="EU", myvar="O3", exp_labels="A,B",
                  station_selection="s.csv", observation="ebas", obs_path="/obs",
                  exp_path="/exp", scripts="/scripts", user="me", param="", mode_flags={})
    assert prepare(front_end_args(end_date=None, **values)) is False
    assert plixa_environ() == {
        "PLIXA_CLI_ACTIVE_REGIONS": "EU-net", "PLIXA_CLI_PLOT_REGIONS": "EU",
        "PLIXA_CLI_MYVAR": "O3", "PLIXA_CLI_EXP_LABELS": "A,B",
        "PLIXA_CLI_STATION_SELECTION": "s.csv", "PLIXA_CLI_OBSERVATION": "ebas",
        "PLIXA_CLI_OBS_PATH": "/obs", "PLIXA_CLI_EXP_PATH": "/exp",
        "PLIXA_CLI_SCRIPTS": "/scripts", "PLIXA_CLI_USER": "me"}
    assert console() == [] and parser.instances == []


def test_observation_only_runs_need_no_archive_data(prepare, parser, console, workflow):
    workflow("this file must not be read: \xff")
    assert prepare(front_end_args(mode_flags={"obs_only": True}, network="x")) is False
    assert plixa_environ() == {"PLIXA_MODE_OBS_ONLY": "1", "PLIXA_CLI_ACTIVE_REGIONS": "x"}
    assert console() == [("INFO", "Observation-only mode enabled (--obs-only)")]
    assert parser.instances == []


def test_model_only_runs_go_on(prepare, parser, console, runtime_home):
    assert prepare(front_end_args(mode_flags={"mod_only": True}, myvar="O3")) is True
    assert console()[0] == ("INFO", "Model-only mode enabled (--mod-only)")
    assert plixa_environ()["PLIXA_MODE_MOD_ONLY"] == "1"


def test_inherited_retrieval_state_is_cleared(prepare, environ):
    for name in ("PLIXA_A1_MARS_COMPLETE", "PLIXA_A1_MARS_FLAG_COUNT",
                 "PLIXA_MARS_REQUESTS_READY", "PLIXA_TOTAL_MARS_REQUESTS"):
        environ[name] = "1"
    environ["PLIXA_CLI_USER"] = "inherited"
    assert prepare(front_end_args(experiments=[])) is False
    assert plixa_environ() == {"PLIXA_CLI_USER": "inherited"}


@pytest.mark.parametrize("args", [
    front_end_args(experiments=[]),
    front_end_args(start_date=None),
    front_end_args(end_date=""),
])
def test_missing_experiments_or_dates(prepare, parser, console, args):
    assert prepare(args) is False
    assert console() == [] and parser.instances == []


@pytest.mark.parametrize("text, runs", [
    ('SUBSCRIPT_NAMES=("A1-MARS")\n', True),
    ('  SUBSCRIPT_NAMES=("A1-MARSX")\n', True),
    ('SUBSCRIPT_NAMES=("B1-EVAL") # A1-MARS later\n', True),
    ('SUBSCRIPT_NAMES=("B1-EVAL")\nSUBSCRIPT_NAMES=("A1-MARS")\n', False),
    ('export SUBSCRIPT_NAMES=("A1-MARS")\n', False),
    ('# SUBSCRIPT_NAMES=("A1-MARS")\n', False),
    ('SUBSCRIPT_NAMES=("a1-mars")\n', False),
    ("", False),
])
def test_the_workflow_must_run_the_retrieval_step(prepare, parser, console, workflow, text,
                                                  runs):
    workflow(text)
    assert prepare(front_end_args(myvar="O3")) is runs
    assert bool(calls(parser, "generate_mars_requests")) is runs
    assert console() == []


def test_a_workflow_without_configuration_file(prepare, parser, console):
    assert prepare(front_end_args(config="other", myvar="O3")) is False
    assert console() == [] and parser.instances == []


def test_no_workflow_name_skips_the_configuration(prepare, parser, environ, console, workflow):
    workflow("MARS_RETRIEVALS=(\"CO\")\nCLASS=rd\n")
    assert prepare(front_end_args(config=None, myvar="O3")) is True
    assert all(instance.workflow_config_file is None for instance in parser.instances)
    assert "PLIXA_WORKFLOW_OVERRIDES" not in environ
    assert [call["var_filter"] for call in calls(parser, "generate_mars_requests")] == ["O3"] * 2


def test_requests_with_the_workflow_configuration(prepare, parser, environ, console, workflow,
                                                  runtime_home):
    path = workflow('SUBSCRIPT_NAMES=("A1-MARS")\nMARS_RETRIEVALS=("O3" "CO")\n'
                    "CLASS=rd\nTIME=00\nreturn 0\n")
    parser.variables = {"O3,CO": [item("O3"), item("CO", param="210123")]}
    parser.requests = {"b2ro": ["1", "2"], "iyfb": ["3", "4"]}
    assert prepare(front_end_args()) is True
    assert [instance.workflow_config_file for instance in parser.instances] == [str(path)] * 2
    assert calls(parser, "get_variables") == ["O3,CO"]
    request_calls = calls(parser, "generate_mars_requests")
    assert [call["var_filter"] for call in request_calls] == ["O3,CO"] * 2
    assert request_calls[0]["workflow_overrides"] == {"CLASS": "rd", "TIME": "00"}
    assert plixa_environ() == {
        "PLIXA_A1_MARS_VAR_INFO": "O3|O3|O3|210203|unknown|sfc|unknown|\n"
                                  "CO|CO|CO|210123|unknown|sfc|unknown|",
        "PLIXA_MARS_VARIABLES_DETAIL": "O3, CO",
        "PLIXA_VARIABLES": "O3,CO",
        "PLIXA_MARS_REQUESTS_READY": "1",
        "PLIXA_WORKFLOW_OVERRIDES": "CLASS=rd;TIME=00",
        "PLIXA_TOTAL_MARS_REQUESTS": "4"}
    assert console() == []


def test_variable_information_lines(prepare, parser, environ):
    definition = types.SimpleNamespace(
        netcdf_name="go3", grib_param="", unit="kg kg**-1", levtype="ml", data_source="cams",
        long_description="Ozone mass|mixing\nratio", display_name="Ozone")
    no_description = types.SimpleNamespace(**dict(vars(definition), long_description="",
                                                   grib_param="210203"))
    parser.variables = {"O3": [
        item("O3", myvar="ml_O3", description="", var_def=definition),
        item("O3b", myvar="O3", description="mine", var_def=no_description),
        item("O3c", myvar="O3", description="", var_def=no_description),
        item("X", myvar="x", param="1.2", levtype="pl", description="a|b\r\nc", var_def=None),
        item("Y", myvar="y", description=None, var_def={}),
    ]}
    prepare(front_end_args(myvar="O3"))
    lines = environ["PLIXA_A1_MARS_VAR_INFO"].split("\n")
    assert lines == [
        "O3|ml_O3|go3|N/A|kg kg**-1|ml|cams|Ozone mass mixing ratio",
        "O3b|O3|go3|210203|kg kg**-1|ml|cams|mine",
        "O3c|O3|go3|210203|kg kg**-1|ml|cams|Ozone",
        "X|x|x|1.2|unknown|pl|unknown|a b c",
        "Y|y|y|210203|unknown|sfc|unknown|None"]
    assert all(line.count("|") == 7 for line in lines)
    assert environ["PLIXA_MARS_VARIABLES_DETAIL"] == "O3, O3b, O3c, X, Y"


@pytest.mark.parametrize("done, running, result, messages", [
    (6, 0, False, []),
    (5, 1, False, [("INFO", "1 MARS retrieval(s) in progress"),
                   ("INFO", "Skipping request generation - wait for downloads to complete")]),
    (5, 0, True, []),
    (0, 0, True, []),
])
def test_retrieval_flags(prepare, parser, environ, console, runtime_home, done, running,
                         result, messages):
    parser.variables = {"O3": [item("v1"), item("v2"), item("v3")]}
    marks = [("b2ro", "v1"), ("b2ro", "v2"), ("b2ro", "v3"), ("iyfb", "v1"), ("iyfb", "v2"),
             ("iyfb", "v3")]
    for experiment, var_id in marks[:done]:
        flags(runtime_home, experiment, [var_id])
    for experiment, var_id in marks[done:done + running]:
        flags(runtime_home, experiment, [var_id], suffix=".download")
    assert prepare(front_end_args(experiments=["none", "b2ro", "iyfb"], myvar="O3")) is result
    assert console() == messages
    assert bool(calls(parser, "generate_mars_requests")) is result
    if done == 6:
        assert environ["PLIXA_A1_MARS_COMPLETE"] == "1"
        assert environ["PLIXA_A1_MARS_FLAG_COUNT"] == "6"
    else:
        assert "PLIXA_A1_MARS_COMPLETE" not in environ


def test_a_done_mark_wins_over_a_running_mark(prepare, parser, environ, runtime_home):
    parser.variables = {"O3": [item("v1")]}
    flags(runtime_home, "b2ro", ["v1"])
    flags(runtime_home, "b2ro", ["v1"], suffix=".download")
    flags(runtime_home, "iyfb", ["v1"])
    assert prepare(front_end_args(myvar="O3")) is False
    assert environ["PLIXA_A1_MARS_FLAG_COUNT"] == "2"


def test_a_missing_experiment_directory_never_counts_as_done(prepare, parser, runtime_home):
    parser.variables = {"O3": [item("v1")]}
    flags(runtime_home, "b2ro", ["v1"])
    assert prepare(front_end_args(myvar="O3")) is True


def test_no_variables_anywhere(prepare, parser, environ, console):
    assert prepare(front_end_args()) is True
    assert calls(parser, "get_variables") == []
    assert [call["var_filter"] for call in calls(parser, "generate_mars_requests")] == [None] * 2
    assert console() == [("WARNING", "No variables specified - will use workflow defaults")]
    assert environ["PLIXA_VARIABLES"] == "from_workflow"
    assert environ["PLIXA_TOTAL_MARS_REQUESTS"] == "2"


def test_an_empty_variable_list_sets_no_listing_variables(prepare, parser, environ):
    assert prepare(front_end_args(myvar="O3")) is True
    assert not {"PLIXA_A1_MARS_VAR_INFO", "PLIXA_MARS_VARIABLES_DETAIL"} & set(environ)
    assert environ["PLIXA_VARIABLES"] == "O3"


def test_per_experiment_grib_parameters(prepare, parser, environ):
    args = front_end_args(experiments=["none", "b2ro", "iyfb"], myvar="pl_NH4;pl_NO3",
                          param="35.212,249.210;36.212,247.210")
    assert prepare(args) is True
    assert calls(parser, "get_variables") == ["pl_NH4,35.212;pl_NO3,36.212"]
    assert [call["var_filter"] for call in calls(parser, "generate_mars_requests")] == [
        "pl_NH4,35.212;pl_NO3,36.212", "pl_NH4,249.210;pl_NO3,247.210"]
    assert environ["PLIXA_VARIABLES"] == "pl_NH4;pl_NO3"
    assert environ["PLIXA_CLI_PARAM"] == "35.212,249.210;36.212,247.210"


def test_param_without_myvar_is_ignored(prepare, parser, environ, console):
    assert prepare(front_end_args(param="1")) is True
    assert console() == [
        ("WARNING", "--param= requires --myvar= to map GRIB codes to variable display names. "
                    "--param= will be ignored."),
        ("WARNING", "No variables specified - will use workflow defaults")]
    assert environ["PLIXA_CLI_PARAM"] == "1"


def test_failures_are_reported_and_left_to_the_shell_workflow(prepare, parser, console, capsys):
    assert prepare(front_end_args(myvar="a;b", param="1")) is False
    error = ("--param= has 1 variable group(s) but --myvar= has 2. Use ';' to separate "
             "per-variable GRIB param groups (must match --myvar= variable count).")
    assert console() == [("ERROR", f"--param= validation failed: {error}"),
                         ("ERROR", f"Failed to generate MARS requests: {error}"), FALLBACK]
    assert calls(parser, "generate_mars_requests") == []


def test_parser_failures_print_their_traceback(prepare, parser, console, capsys, monkeypatch):
    def broken(self, var_filter):
        raise RuntimeError("registry unreadable")
    monkeypatch.setattr(parser, "get_variables", broken)
    assert prepare(front_end_args(myvar="O3")) is False
    captured = capsys.readouterr()
    assert "Traceback" in captured.err and "RuntimeError: registry unreadable" in captured.err
    assert captured.out.splitlines()[-2].endswith(
        "[ERROR] Failed to generate MARS requests: registry unreadable")


def test_an_undecodable_step_list_is_a_reported_failure(prepare, parser, console, workflow):
    (workflow("x")).write_bytes(b"\xff\nSUBSCRIPT_NAMES=(A1-MARS)\n")
    assert prepare(front_end_args(myvar="O3")) is False
    messages = console()
    assert messages[0][1].startswith("Failed to generate MARS requests: 'utf-8' codec")
    assert messages[1:] == [FALLBACK]


def test_steps_before_the_protected_part_raise(launcher, prepare):
    args = front_end_args()
    del args["exp_labels"]
    with pytest.raises(KeyError):
        prepare(args)
    with pytest.raises(TypeError, match="^args must be a dict, not OrderedDict"):
        prepare(OrderedDict(front_end_args()))
    with pytest.raises(TypeError, match="^plixa_home_str must be a str"):
        launcher.prepare_mars_requests(None, front_end_args())
