"""The figures of an evaluation drawn in the task's figure processes against
the same run drawing them one after the other (max_workers 1), which is what
a plain Python program does: the sample campaign's first task (40 stations,
31 days, two variables, daily and monthly, every kind of figure), run twice
through plixa-py. Both runs must write the same files, byte for byte; the
table gives each run's wall time and the stages that draw figures.

    PYTHONPATH=build /usr/bin/python3 bench/bench_figure_processes.py [--workers 4] [--small]

--small: 10 stations and 10 days.
"""

import argparse
import hashlib
import json
import sys
import tempfile
from pathlib import Path

from benchlib import ratio_line, run_evaluation

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "scripts"))
import sample_campaign  # noqa: E402

FIGURE_STAGES = ("collocation figures", "figures", "whole run")


def run(root, task, workers, name):
    task = dict(task, max_workers=workers, output_base_name=str(root / name / "sample"))
    task_file = root / f"{name}.json"
    task_file.write_text(json.dumps([task], indent=2))
    seconds, result = run_evaluation(task_file, root / "home")
    if result.returncode != 0:
        errors = "\n".join(line for line in result.stderr.splitlines() if "ERROR" in line)
        sys.exit(f"the run with max_workers {workers} failed:\n{errors}")
    stages = {}
    for line in result.stderr.splitlines():
        if "[TIMING] " in line:
            label = line.split("[TIMING] ", 1)[1][:19].strip()
            fields = line.split("[TIMING] ", 1)[1][19:].split()
            if label in FIGURE_STAGES and fields:
                stages[label] = float(fields[0])
    return seconds, stages


def digests(folder):
    return {path.relative_to(folder).as_posix(): hashlib.sha256(path.read_bytes()).hexdigest()
            for path in sorted(folder.rglob("*")) if path.is_file() and path.suffix != ".log"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--small", action="store_true", help="10 stations, 10 days")
    args = parser.parse_args()
    size = dict(stations=10, days=10) if args.small else {}
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        task_file = sample_campaign.write_campaign(root, maps_experiment=None, **size)
        task = json.loads(task_file.read_text())[0]
        one_seconds, one = run(root, task, 1, "one")
        many_seconds, many = run(root, task, args.workers, "many")
        same = digests(root / "one") == digests(root / "many")
        files = len(digests(root / "one"))
    print(f"The sample's first task ({task['variable']}, {', '.join(task['time_averages'])}), "
          f"{args.workers} figure processes against one; {files} files, "
          f"{'byte for byte the same' if same else 'NOT the same'}")
    ratio_line("whole run (wall, from outside)", many_seconds, one_seconds, "one process",
               width=36)
    for stage in FIGURE_STAGES:
        if stage in one and stage in many:
            ratio_line(f"stage: {stage}", many[stage], one[stage], "one process", width=36)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
