"""The evaluation command ``plixa-py``: reads a JSON task file and runs one
evaluation per task through the package's modules (logging, loading, the
station layer and collocation, statistics, figures, data files).

Modules:
    command      the command line and the exit status
    tasks        reading and checking the task file (Task)
    task_checks  the checks against the output folder, the catalogue and the units
    run          one evaluation run (EvaluationRun)
    names        file names the stages share
    stage_clock  seconds per stage, logged as a table at the end of a run
    step_errors  the failures that steps log instead of raising

    main(argv=None) -> exit status
"""

from .command import main

__all__ = ["main"]
