"""Seconds per stage of a run, for the table logged at its end."""

import time
from contextlib import contextmanager


class StageClock:
    """Adds up the wall-clock time spent in named stages, in the order in
    which the stages first start. A stage may hold parts of its own
    (``part``): their time is counted apart, under the stage's name and the
    part's ("collocation figures"), and not again in the stage."""

    def __init__(self):
        self.seconds = {}
        self._started = time.perf_counter()
        self._open = []  # [name, seconds of its parts] of each stage running

    @contextmanager
    def stage(self, name):
        self.seconds.setdefault(name, 0.0)
        started = time.perf_counter()
        self._open.append([name, 0.0])
        try:
            yield
        finally:
            _, inner = self._open.pop()
            elapsed = time.perf_counter() - started
            self.seconds[name] += elapsed - inner
            if self._open:
                self._open[-1][1] += elapsed

    def part(self, name):
        """The part ``name`` of the stage running now (a stage of its own
        when none runs)."""
        return self.stage(f"{self._open[-1][0]} {name}" if self._open else name)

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
