"""How the console commands run their main program: every launcher (the ones
the build writes in build/bin and the set-up in .venv/bin) ends with
``sys.exit(run(main))``.

A reader that stops early (``plixa --help | head -1``, ``plixa-vars list ... |
head``) closes the command's standard output, and the next write raises
BrokenPipeError. The command then ends quietly, as Python's own tools do
(json.tool, cProfile): no traceback, exit status EPIPE (32). What it had not
printed yet is dropped.

    run(main) -> exit status for sys.exit
"""

import os
import sys


def _drop_standard_output():
    """Points standard output at the null device, so that the flush at exit
    finds no closed pipe (Python would report it as an ignored exception)."""
    try:
        null = os.open(os.devnull, os.O_WRONLY)
        try:
            os.dup2(null, sys.stdout.fileno())
        finally:
            os.close(null)
    except (AttributeError, OSError, ValueError):
        sys.stdout = None


def run(main):
    """Runs ``main()`` and returns its exit status (None for 0); standard
    output is flushed before, so a closed one is noticed here, also after a
    main that ends by SystemExit (argparse's --help and its errors), whose
    text may still be in the buffer."""
    try:
        try:
            status = main()
        except SystemExit as done:
            status = done.code
        if sys.stdout is not None:
            sys.stdout.flush()
        return status
    except BrokenPipeError as error:
        _drop_standard_output()
        return error.errno
