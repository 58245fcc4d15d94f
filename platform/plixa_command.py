"""The ``plixa`` command (stand-in for the platform's entry point): finds the
runtime home and a bash through ``plixa.py.launcher``, reads the command
line, prepares the archive requests and runs the shell workflow with the
rebuilt argument list, then exits with the workflow's status.

The workflow is started as an argument list (``[bash, workflow, *args]``),
never through a shell string, so no word of the command line is ever read
as shell code.

Contents:
    WORKFLOW_MAIN: the shell workflow shipped beside this module
    main(argv=None) -> exit status
"""

import os
import subprocess
import sys

WORKFLOW_MAIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "workflow",
                             "plixa_workflow.sh")


def _message(launcher, level, text):
    print(f"[{launcher._log_timestamp()}] [{level}] {text}")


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


def main(argv=None):
    """Runs the plixa command with ``argv`` (``sys.argv`` by default, program
    name first); returns the exit status."""
    from plixa.py import launcher

    argv = list(sys.argv if argv is None else argv)
    home, kind = launcher.detect_plixa_runtime()
    if not os.path.isdir(home):
        _message(launcher, "ERROR", f"PLIXA runtime home not found: {home!r} ({kind}); set "
                                    "PLIXA_HOME to an existing runtime directory")
        return 1
    bash, version, source = launcher.get_compatible_bash()
    args = launcher.extract_plixa_arguments(argv)
    if not _per_experiment_values_valid(launcher, args):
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
