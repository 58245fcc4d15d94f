"""What every benchmark shares: timing a call as the best of several runs,
the line that sets plixa's time beside the plain Python/library way's, and
the command line that picks a quick run on small sizes.

    from benchlib import best_of, ratio_line
    ours = best_of(5, lambda: style.convert_units(data, "ppb", "ug/m3", "no2"))
    plain = best_of(5, lambda: data * factor)
    ratio_line("convert_units, 1e6 values", ours, plain, "numpy")
"""

import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

# The environment the benchmark started with: writing a GRIB file loads
# ecCodes' bundled libraries, which point PROJ_LIB (and fontconfig) at their
# own folders, and a child run must not inherit those.
_STARTING_ENVIRONMENT = dict(os.environ)


def child_environment(**settings):
    """The environment for a command the benchmark runs: the one it started
    with, plus `settings`."""
    return dict(_STARTING_ENVIRONMENT, **settings)


def run_evaluation(task_file, home):
    """(wall seconds, CompletedProcess) of plixa-py on `task_file` with HOME
    `home`, in the set-up's environment when there is one (its map data
    serve the station maps)."""
    python = Path(__file__).resolve().parent.parent / ".venv" / "bin" / "python"
    command = [str(python) if python.exists() else sys.executable, "-c",
               "import sys; from plixa.py.evaluation import main; sys.exit(main())",
               str(task_file)]
    environment = child_environment(HOME=str(home), MPLBACKEND="Agg")
    started = time.perf_counter()
    result = subprocess.run(command, env=environment, capture_output=True, text=True)
    return time.perf_counter() - started, result


def timed(runs, function, number=1):
    """(seconds per call, result of the last call): the fastest of `runs`
    runs of `number` calls each."""
    best, result = float("inf"), None
    for _ in range(max(1, runs)):
        started = time.perf_counter()
        for _ in range(number):
            result = function()
        best = min(best, (time.perf_counter() - started) / number)
    return best, result


def best_of(runs, function, number=1):
    """Seconds per call: the fastest of `runs` runs of `number` calls each."""
    return timed(runs, function, number)[0]


def ratio_line(label, ours, plain, plain_name="plain Python", width=44, note=None):
    """Prints `label`, both times in milliseconds and how many times faster
    plixa is (plain / ours), then `note` (what the plain side does) when
    given."""
    print(f"  {label:<{width}} plixa {ours * 1e3:9.3f} ms   {plain_name} {plain * 1e3:9.3f} ms   "
          f"ratio {plain / ours:7.2f}x" + (f"   ({note})" if note else ""))


def small_run(doc, help="a quick run on small sizes"):
    """Whether the benchmark's command line (described by the first line of
    its doc string `doc`) asks with --small for the quick run."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--small", action="store_true", help=help)
    return parser.parse_args().small
