"""The ``plixa-py`` command line.

    plixa-py TASK_FILE [--task N] [--debug]

Runs every task of the JSON task file in order (or the one at index N),
each as one evaluation run. Every task is read and checked before the first
one runs. Exit status: 0 when every task ran every step, 1 when a task could
not start (a broken task file, a missing key, a path that does not exist, an
unknown region, a variable specification that does not parse, an output
folder that cannot be made, units the catalogue and the unit conversion do
not give, and the other checks of tasks and task_checks) or a step of
a run failed (it raised, logged an error, or its loader skipped a file), 2
for a bad command line (an index N outside the task file included), 130
after Ctrl-C. A task that fails in any way never stops the next one.
"""

import argparse
import logging
import os
import sys

from . import outputs
from .tasks import TaskError, TaskIndexError, read_task_file

_DESCRIPTION = """\
Evaluate model experiments against surface observations: every task of the
JSON task file (an array of task objects; one object alone is a list of one)
is one evaluation run, with its log file beside its outputs
(<output_base_name>.log)."""

_EPILOG = """\
The task keys are described in plixa's README ("The evaluation task file").
Exit status: 0 success, 1 a task failed, 2 bad command line, 130 interrupted."""


def _parser():
    parser = argparse.ArgumentParser(
        prog="plixa-py", description=_DESCRIPTION, epilog=_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("task_file", metavar="TASK_FILE", help="the JSON task file")
    parser.add_argument("--task", type=int, default=None, metavar="N",
                        help="run only the task at index N (0 is the first; -1 the last)")
    parser.add_argument("--debug", action="store_true",
                        help="debug logging for every task (as 'debug': true in the tasks)")
    from plixa.py.version import PLIXA_VERSION

    parser.add_argument("--version", action="version", version=f"plixa-py {PLIXA_VERSION}")
    return parser


def _console_logging():
    """Warnings on the console before a run has set up its own logging
    (while the task file is read; its progress lines stay quiet, so that a
    broken file gives its one line alone). The run's set-up replaces this."""
    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(logging.Formatter("[%(asctime)s] %(levelname)s: %(message)s",
                                           "%Y-%m-%d %H:%M:%S"))
    root = logging.getLogger()
    for old in list(root.handlers):
        root.removeHandler(old)
    root.addHandler(handler)
    root.setLevel(logging.WARNING)


def keep_proj_search_path():
    """ecCodes' Python bindings find their library through ecmwflibs, which,
    when first imported, points PROJ_LIB at a share/proj folder of its own
    package; Debian's ships none, and PROJ, sent there, finds no database
    (GDAL then logs "Cannot find proj.db" for each map layer it reads, and
    the map's step fails). It is imported here, before anything else can
    import it, and a PROJ_LIB it set to a folder without the database is
    taken back."""
    before = os.environ.get("PROJ_LIB")
    try:
        import ecmwflibs  # noqa: F401
    except Exception:  # not installed, or its library is missing: nothing was set
        return
    after = os.environ.get("PROJ_LIB")
    if after != before and not os.path.isfile(os.path.join(after or "", "proj.db")):
        if before is None:
            os.environ.pop("PROJ_LIB", None)
        else:
            os.environ["PROJ_LIB"] = before


# OpenBLAS reads these when numpy first loads it; the first that is set wins.
_BLAS_THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "GOTO_NUM_THREADS", "OMP_NUM_THREADS")


def one_blas_thread():
    """The run's parallel work is its own (worker threads, figure processes);
    the matrix products it asks of BLAS are tiny (3 x 3 transforms of
    matplotlib), and each idle OpenBLAS thread spins on sched_yield, in every
    figure process: called before numpy is imported, OpenBLAS gets one
    thread unless the caller chose a number."""
    if not any(os.environ.get(name) for name in _BLAS_THREAD_VARIABLES):
        os.environ["OPENBLAS_NUM_THREADS"] = "1"


def _run_task(task):
    """One task's run; False when a step failed or the run could not be
    started (its output folder or log cannot be made), which is said in
    one line."""
    from .run import EvaluationRun

    try:
        with outputs.writes_inside(task.output_base):
            return EvaluationRun(task).execute()
    except Exception as error:  # KeyboardInterrupt and SystemExit pass
        print(f"plixa-py: {task.label} could not run: {type(error).__name__}: {error}",
              file=sys.stderr)
        return False


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(sys.argv[1:] if argv is None else argv)
    one_blas_thread()
    _console_logging()
    keep_proj_search_path()
    try:
        try:
            tasks = read_task_file(args.task_file, args.task)
        except TaskIndexError as error:
            parser.error(f"argument --task: {error}")
        except TaskError as error:
            print(f"plixa-py: {error}", file=sys.stderr)
            return 1

        failed = []
        for task in tasks:
            if args.debug:
                task.debug = True
                task.config["debug"] = True
            if not _run_task(task):
                failed.append(task.label)
        if failed:
            print(f"plixa-py: {len(failed)} of {len(tasks)} task(s) failed: {', '.join(failed)}"
                  f" (see the log of each task)", file=sys.stderr)
            return 1
        return 0
    except KeyboardInterrupt:
        print("plixa-py: interrupted", file=sys.stderr)
        return 130
