"""Seconds per stage of a run, for the table logged at its end."""

import time
from contextlib import contextmanager


class StageClock:
    """Adds up the wall-clock time spent in named stages, in the order in
    which the stages first run."""

    def __init__(self):
        self.seconds = {}
        self._started = time.perf_counter()

    @contextmanager
    def stage(self, name):
        started = time.perf_counter()
        try:
            yield
        finally:
            self.seconds[name] = self.seconds.get(name, 0.0) + time.perf_counter() - started

    def table(self):
        """The timing table as lines: one per stage, then the whole run."""
        total = time.perf_counter() - self._started
        width = max([len(name) for name in self.seconds] + [len("whole run")])
        lines = [f"{'stage':<{width}}  {'seconds':>9}  {'share':>6}",
                 f"{'-' * width}  {'-' * 9}  {'-' * 6}"]
        for name, seconds in self.seconds.items():
            share = 100.0 * seconds / total if total > 0 else 0.0
            lines.append(f"{name:<{width}}  {seconds:9.2f}  {share:5.1f}%")
        lines.append(f"{'whole run':<{width}}  {total:9.2f}  {100.0:5.1f}%")
        return lines
