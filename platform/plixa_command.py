"""The ``plixa`` command (stand-in for the platform's entry point): finds the
runtime home and a bash through ``plixa.py.launcher``, reads the command
line, prepares the archive requests and runs the shell workflow with the
rebuilt argument list, then exits with the workflow's status.

The workflow is started as an argument list (``[bash, workflow, *args]``),
never through a shell string, so no word of the command line is ever read
as shell code.

Contents:
    WORKFLOW_MAIN: the shell workflow shipped beside this module
    USAGE: the text of ``plixa --help``
    main(argv=None) -> exit status
"""

import os
import subprocess
import sys

WORKFLOW_MAIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "workflow",
                             "plixa_workflow.sh")

USAGE = """\
usage: plixa [EXPERIMENT ...] START_DATE END_DATE WORKFLOW [OPTION ...]
       plixa --exp_ids=E1,E2 --start_date=DATE --end_date=DATE --workflow=WORKFLOW [OPTION ...]

Prepares a run and hands it to the shell workflow WORKFLOW, whose steps run in
the order its configuration lists them: A1-MARS (one archive request file per
variable and experiment; retrieval itself is not available on this machine)
and B1-EVAL (the evaluation task under Results/, run by plixa-py). plixa runs
inside the set-up's virtual environment (VIRTUAL_ENV; activate it first).

Positional words (named options win where both are given):
  EXPERIMENT ...      experiment ids, the words before the first date; "none"
                      keeps a slot (for per-slot -class= values) without a run
  START_DATE END_DATE the period, both days included, YYYY-MM-DD
  WORKFLOW            the workflow, config/workflows/plixa_<WORKFLOW>.conf

Options, written --name=value or -name=value:
  --exp_ids=, --exps=E1,E2          the experiments, separated by ","
  --start_date=, --start=DATE       the first day
  --end_date=, --end=DATE           the last day
  --workflow=WORKFLOW               the workflow
  --myvar=, --myvars=VARIABLES      the variables: [levtype_]name,GRIB items separated
                                    by ";", or names separated by "," (@group: a group
                                    of the variable registry); the evaluation takes each
                                    item's text before "," as its variable specification
  --param=GRIB                      GRIB parameters per experiment (with --myvar):
                                    groups separated by ";", codes by ","
  --exp_labels=L1,L2                display labels of the experiments
  --exp_path=, --mod_path=FOLDER    the model files (default: Results/)
  --obs_path=FOLDER                 the root of the observation archive
  --observation=TYPE                the observation type (ebas_daily, airbase, ...)
  --station_file=, --station_selection=FILE
                                    the station list of the evaluation
  --region=CODES                    region code(s) of the evaluation
  --network=TEXT, --user=TEXT, --scripts=TEXT
                                    handed to the workflow's environment
  --obs-only, --obs_only            observations only: no archive requests
  --mod-only, --mod_only            model only
  -class=, -grid=, -step=, -time=, -levelist=, -type=, -stream=, -resol=,
  -area=, -number=, -nml=           archive request keywords, also passed on to the
                                    workflow (-class= per experiment: values by ",")
  -vars=, -ncvar=, -levtype=        no longer supported: warned about and dropped
  -h, --help                        this text
  --version                         the version
Every other option is passed on to the workflow unchanged.

Runtime home: $PLIXA_HOME; else ~/plixa-dev-run inside a plixa-dev virtual
environment, when it exists; else ~/plixa. It holds:
  config/plixa.conf                 the variable registry, [VARIABLE_REGISTRY]
                                    (name = var_spec,GRIB,description), its
                                    [VARIABLE_GROUPS] and the request keywords,
                                    [MARS_DEFAULTS]
  config/workflows/plixa_<WORKFLOW>.conf
                                    the workflow, read as data, never run: its step
                                    list SUBSCRIPT_NAMES=("A1-MARS" "B1-EVAL"), the
                                    variables to retrieve MARS_RETRIEVALS=("O3" ...),
                                    request keys (CLASS=rd, ...), the evaluation's
                                    inputs (EVAL_MOD_PATH=, EVAL_OBS_PATH=,
                                    EVAL_OBS_DATASET_TYPE=, EVAL_STATION_FILE=,
                                    EVAL_REGION=, EVAL_VARIABLE=; the options above
                                    win), then a line "return 0" and INI sections as
                                    in plixa.conf
  Results/                          what runs write: workflow_call.json, request
                                    files and retrieval flags per experiment, the
                                    evaluation task, <WORKFLOW>_<period>/ outputs

Environment set for the workflow: PLIXA_HOME; PLIXA_MODE_OBS_ONLY,
PLIXA_MODE_MOD_ONLY; PLIXA_CLI_ACTIVE_REGIONS (--network), PLIXA_CLI_PLOT_REGIONS
(--region), PLIXA_CLI_MYVAR, PLIXA_CLI_EXP_LABELS, PLIXA_CLI_STATION_SELECTION,
PLIXA_CLI_OBSERVATION, PLIXA_CLI_OBS_PATH, PLIXA_CLI_EXP_PATH, PLIXA_CLI_SCRIPTS,
PLIXA_CLI_USER, PLIXA_CLI_PARAM; for archive requests PLIXA_A1_MARS_VAR_INFO,
PLIXA_MARS_VARIABLES_DETAIL, PLIXA_VARIABLES, PLIXA_A1_MARS_COMPLETE,
PLIXA_A1_MARS_FLAG_COUNT, PLIXA_WORKFLOW_OVERRIDES, PLIXA_TOTAL_MARS_REQUESTS,
PLIXA_MARS_REQUESTS_READY.

Exit status: the workflow's; 1 when the run cannot start; 0 after --help."""

# What the two files of the runtime home must hold, for the message when one
# is missing.
_WORKFLOW_CONTENT = ('its step list, SUBSCRIPT_NAMES=("A1-MARS" "B1-EVAL") or a part of it '
                     "(see plixa --help)")
_PARSER_CONTENT = ("the variable registry, [VARIABLE_REGISTRY] with lines name = "
                   "var_spec,GRIB,description, and the request keywords, [MARS_DEFAULTS] "
                   "(see plixa --help)")


def _message(launcher, level, text):
    print(f"[{launcher._log_timestamp()}] [{level}] {text}")


def _version():
    from plixa.py.version import PLIXA_VERSION

    return f"plixa {PLIXA_VERSION}"


def _per_experiment_values_valid(launcher, args):
    """Whether the -class= and --param= lists fit the experiments; reports the
    problem otherwise."""
    experiments = args["experiments"]
    real = [slot for slot in experiments if slot.lower() != "none"]
    try:
        launcher._resolve_class_per_experiment(
            cmdline_class=args["mars_overrides"].get("CLASS") or "",
            all_experiments=experiments, real_experiments=real)
    except ValueError as error:
        _message(launcher, "ERROR", f"-class= argument invalid: {error}")
        return False
    if args["myvar"] and args["param"]:
        try:
            launcher._resolve_param_per_experiment(
                myvar_str=args["myvar"], param_str=args["param"], real_experiments=real)
        except ValueError as error:
            _message(launcher, "ERROR", f"--param= validation failed: {error}")
            return False
    return True


def _run_can_start(launcher, home, args):
    """Whether the command line names a period and a workflow whose files
    the runtime home holds; reports the first thing missing otherwise."""
    if not args["start_date"] or not args["end_date"]:
        _message(launcher, "ERROR", "Start and end dates (YYYY-MM-DD) not found among the "
                                    "arguments (see plixa --help)")
        return False
    workflow = args["config"]
    if not workflow:
        _message(launcher, "ERROR", "No workflow name after the end date (or --workflow=NAME; "
                                    "see plixa --help)")
        return False
    for path, what, content in (
            (os.path.join(home, "config", "workflows", f"plixa_{workflow}.conf"),
             "Workflow configuration", _WORKFLOW_CONTENT),
            (os.path.join(home, "config", "plixa.conf"), "Variable parser configuration",
             _PARSER_CONTENT)):
        if not os.path.isfile(path):
            _message(launcher, "ERROR", f"{what} not found: {path}: it must hold {content}")
            return False
    return True


def main(argv=None):
    """Runs the plixa command with ``argv`` (``sys.argv`` by default, program
    name first); returns the exit status."""
    argv = list(sys.argv if argv is None else argv)
    if any(word in ("-h", "--help") for word in argv[1:]):
        print(USAGE)
        return 0
    if "--version" in argv[1:]:
        print(_version())
        return 0

    from plixa.py import launcher

    home, kind = launcher.detect_plixa_runtime()
    if not os.path.isdir(home):
        _message(launcher, "ERROR", f"PLIXA runtime home not found: {home!r} ({kind}); set "
                                    "PLIXA_HOME to an existing runtime directory (see plixa "
                                    "--help)")
        return 1
    bash, version, source = launcher.get_compatible_bash()
    args = launcher.extract_plixa_arguments(argv)
    if not _per_experiment_values_valid(launcher, args):
        return 1
    if not _run_can_start(launcher, home, args):
        return 1
    _message(launcher, "INFO", f"PLIXA runtime: {home} ({kind}); bash: {bash} ({source})")

    os.environ["PLIXA_HOME"] = home
    launcher.prepare_mars_requests(home, args)
    command = [bash, WORKFLOW_MAIN, *launcher.build_bash_command_args(args, argv)]
    try:
        completed = subprocess.run(command, env=dict(os.environ))
    except KeyboardInterrupt:
        return 130
    except OSError as error:
        _message(launcher, "ERROR", f"Could not start the shell workflow: {error}")
        return 1
    status = completed.returncode
    return 128 - status if status < 0 else status
