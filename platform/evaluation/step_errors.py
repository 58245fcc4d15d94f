"""The failures that a step logs instead of raising. Most operations log a
failure and return an empty result, so that the run goes on; the run reads
them from the log: every error record, and every warning of a loader that
skipped a file, is kept by a handler on the root logger until the step
that was running takes it.

    StepErrors()             the handler: attach() for a run, detach() after
    StepErrors.mark()        a position before a step
    StepErrors.take(mark)    the failures logged since then, as lines
"""

import logging
import os
import threading

# Warnings of the loaders for a file they left out: the model and observation
# loaders' per-file guard, and the file selection that could not examine one,
# each "<beginning><path>: <reason>". The catalogue's own "Failed to load
# table ..." lines begin alike but name no file there.
SKIPPED_FILE = ("Failed to load ", "Skipping file ")


def is_skipped_file(line):
    """Whether ``line`` says that a loader left out a file: one of the
    beginnings of SKIPPED_FILE, then the path of something on the file
    system (a path may hold ": " itself), then ": " and the reason."""
    for beginning in SKIPPED_FILE:
        if not line.startswith(beginning):
            continue
        rest = line[len(beginning):]
        end = rest.find(": ")
        while end > 0:
            if os.path.lexists(rest[:end]):
                return True
            end = rest.find(": ", end + 1)
    return False


def _first_line(record):
    try:
        text = record.getMessage()
    except Exception:  # a record whose arguments do not fit its format
        text = f"{record.msg!r} (message that could not be formatted)"
    return (text.strip().splitlines() or [""])[0].strip()


class StepErrors(logging.Handler):
    def __init__(self):
        super().__init__(logging.WARNING)
        self._records = []  # (is a skipped file, first line), in the order logged
        self._guard = threading.Lock()  # the loaders log from their worker threads

    def emit(self, record):
        line = _first_line(record)
        skipped = is_skipped_file(line)
        if record.levelno >= logging.ERROR or skipped:
            with self._guard:
                self._records.append((skipped, line))

    def attach(self):
        logging.getLogger().addHandler(self)
        return self

    def detach(self):
        logging.getLogger().removeHandler(self)

    def mark(self):
        with self._guard:
            return len(self._records)

    def take(self, mark=0):
        """The failures logged since ``mark``: one line per skipped file,
        then the first error line (with the number of further error records),
        and forgets them, so that a step around this one does not list them
        again."""
        with self._guard:
            records = self._records[mark:]
            del self._records[mark:]
        lines = [line for skipped, line in records if skipped]
        errors = [line for skipped, line in records if not skipped]
        if errors:
            more = len(errors) - 1
            lines.append(errors[0] + (f" (and {more} more error line(s))" if more else ""))
        return lines
