"""What a run wrote, by kind: the files under the output folder whose names
begin with the output base, classified by the name parts each file kind
carries.

    classify(name) -> kind
    summary(output_base, since=None) -> [(kind, count, folder)]
    writes_inside(output_base)   the run's writers refuse files outside its folder

    main(argv=None) -> exit status   prints the summary of an output base

The package imports this module, so ``python -m`` would run a second copy of
it (and Python warns so); scripts call ``main`` instead (OUTPUT_BASE after the
code, as scripts/run-sample.sh does):

    python -c 'import sys; from plixa.py.evaluation.outputs import main; sys.exit(main())'
"""

import contextlib
import os
import re
import sys
from collections import Counter

FIGURE_EXTENSIONS = {".png", ".pdf", ".svg", ".svgz", ".jpg", ".jpeg", ".tif", ".tiff",
                     ".eps", ".ps", ".webp", ".pgf", ".raw", ".rgba"}

# Every file of one variable carries the period (YYYYMMDD-YYYYMMDD); the
# station coordinate file and the station location map of a data set
# (<output base>_<data set>_<region>) do not.
_PERIOD = re.compile(r"\d{8}-\d{8}")


def _no_period(name):
    return _PERIOD.search(name) is None


# (kind, test on the lower-cased file name), data files and figures apart;
# the first kind whose test holds is the file's kind.
DATA_KINDS = (
    ("map statistics tables", lambda n: "_map_stats" in n),
    ("statistics tables", lambda n: n.endswith("_stats.csv") or "_statistics." in n),
    ("Taylor statistics tables", lambda n: "taylor" in n),
    ("regional mean files", lambda n: "_regional_mean." in n),
    ("matched files", lambda n: "_matched_" in n),
    ("collocated files", lambda n: "_collocated_obs_mod_" in n),
    ("observation/model pair files", lambda n: "_obs_mod_" in n),
    ("station coordinate files", lambda n: "coord" in n or "locations" in n or _no_period(n)),
    ("station series files", lambda n: True),
)
FIGURE_KINDS = (
    ("statistics charts", lambda n: "_stats_plot" in n),
    ("Taylor diagrams", lambda n: "taylor" in n),
    ("scatter plots", lambda n: "scatter" in n),
    ("bias figures", lambda n: "bias" in n),
    ("burden maps", lambda n: "burden" in n),
    ("zonal sections", lambda n: "zonal" in n),
    ("meridional sections", lambda n: "meridional" in n),
    ("station location maps", lambda n: "location" in n or _no_period(n)),
    ("difference maps", lambda n: "_diff" in n),
    ("surface maps", lambda n: "surface" in n),
    ("station value maps", lambda n: "map" in n),
    ("time-series figures", lambda n: True),
)


@contextlib.contextmanager
def writes_inside(output_base):
    """For the time of a run: its output folder (made when missing) is the
    one folder core's file writers write in; a data file or figure whose
    name resolves elsewhere is refused (PermissionError) before it is
    written."""
    import plixa.py as package

    folder = os.path.dirname(os.path.abspath(output_base))
    os.makedirs(folder, exist_ok=True)
    before = package.__dict__.get("_output_folder")
    package._output_folder = folder
    try:
        yield folder
    finally:
        package._output_folder = before


def classify(name):
    lower = name.lower()
    extension = os.path.splitext(lower)[1]
    if extension == ".log":
        return "log files"
    kinds = FIGURE_KINDS if extension in FIGURE_EXTENSIONS else DATA_KINDS
    return next(kind for kind, test in kinds if test(lower))


def summary(output_base, since=None):
    """(kind, count, folder) of the files of ``output_base``, written at or
    after ``since`` (seconds since the epoch) when given, in the order of the
    kinds above."""
    folder = os.path.dirname(os.path.abspath(output_base)) or "."
    prefix = os.path.basename(output_base)
    counts = Counter()
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        path = os.path.join(folder, name)
        if not name.startswith(prefix) or not os.path.isfile(path) or name.endswith(".part"):
            continue
        if since is not None and os.path.getmtime(path) < since:
            continue
        counts[classify(name)] += 1
    order = ["log files"] + [kind for kind, _ in DATA_KINDS] + [kind for kind, _ in FIGURE_KINDS]
    return [(kind, counts[kind], folder) for kind in order if counts[kind]]


def lines(output_base, since=None):
    rows = summary(output_base, since)
    if not rows:
        return ["no files"]
    width = max(len(kind) for kind, _, _ in rows)
    return [f"{kind:<{width}}  {count:5d}  in {folder}" for kind, count, folder in rows]


def main(argv=None):
    """Prints the summary of the output base named by ``argv`` (``sys.argv``
    by default, program name first); returns the exit status."""
    argv = list(sys.argv if argv is None else argv)
    if len(argv) != 2:
        print("usage: plixa.py.evaluation.outputs.main OUTPUT_BASE", file=sys.stderr)
        return 2
    print("\n".join(lines(argv[1])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
