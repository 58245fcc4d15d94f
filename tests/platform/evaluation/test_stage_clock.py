"""The timing table of a run: stages in the order they first start, and the
parts of a stage (the collocation pass's figures) counted apart."""

from plixa.py.evaluation import stage_clock
from plixa.py.evaluation.stage_clock import StageClock


class Ticks:
    """A clock that moves only when told."""

    def __init__(self):
        self.now = 0.0

    def __call__(self):
        return self.now


def test_parts_are_counted_apart_from_their_stage(monkeypatch):
    ticks = Ticks()
    monkeypatch.setattr(stage_clock.time, "perf_counter", ticks)
    clock = StageClock()
    with clock.stage("loading"):
        ticks.now += 2.0
    for _ in range(2):
        with clock.stage("collocation"):
            ticks.now += 1.0
            with clock.part("figures"):
                ticks.now += 3.0
            ticks.now += 0.5
    with clock.part("figures"):  # outside any stage: a stage of its own
        ticks.now += 1.0
    assert clock.seconds == {"loading": 2.0, "collocation": 3.0, "collocation figures": 6.0,
                             "figures": 1.0}
    lines = clock.table()
    assert [line.split()[0] for line in lines[2:]] == ["loading", "collocation", "collocation",
                                                       "figures", "whole"]
    assert lines[4] == "collocation figures       6.00   50.0%"
    assert lines[-1] == "whole run                12.00  100.0%"
