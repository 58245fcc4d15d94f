"""The figure dispatchers of a variable as the run draws them side by side:
each step draws with matplotlib's settings of the start, whichever process
draws it and whatever that process drew before, and the slow steps are
started first while the log keeps the steps' order."""

import logging
import time

import matplotlib
import pytest

from plixa.py import processing
from plixa.py.evaluation.run import EvaluationRun


@pytest.fixture
def dispatchers(monkeypatch, tmp_path):
    def sets_font(name):
        (tmp_path / f"{name}.start").write_text(str(time.monotonic()))
        matplotlib.rcParams["font.size"] = 31.0  # as an observation map does
        time.sleep(0.5)
        logging.info("drawn %s", name)

    def reads_font(name):
        (tmp_path / f"{name}.start").write_text(str(time.monotonic()))
        (tmp_path / f"{name}.font").write_text(str(matplotlib.rcParams["font.size"]))
        time.sleep(0.05)
        logging.info("drawn %s", name)

    monkeypatch.setattr(processing, "fake_sets_font", sets_font, raising=False)
    monkeypatch.setattr(processing, "fake_reads_font", reads_font, raising=False)
    return tmp_path


@pytest.mark.parametrize("workers", [1, 2])
def test_each_step_draws_with_the_settings_of_the_start(dispatchers, workers, caplog):
    names = ["a", "b", "c", "d", "e", "f"]
    kinds = ["fake_reads_font", "fake_sets_font", "fake_reads_font", "fake_sets_font",
             "fake_reads_font", "fake_reads_font"]
    steps = [(f"step {n}", kind, {"name": n}) for n, kind in zip(names, kinds)]
    start = matplotlib.rcParams["font.size"]
    run = EvaluationRun(None)
    with caplog.at_level(logging.INFO):
        run._guarded_in_processes(steps, {"max_workers": workers}, slow=("fake_sets_font",))
    assert run.failures == []
    fonts = {n: float((dispatchers / f"{n}.font").read_text()) for n in "acef"}
    assert fonts == dict.fromkeys("acef", start)
    assert matplotlib.rcParams["font.size"] == start
    assert [m for m in caplog.messages if m.startswith("drawn")] == [f"drawn {n}" for n in names]
    if workers > 1:  # the slow steps were taken first
        began = {n: float((dispatchers / f"{n}.start").read_text()) for n in names}
        assert max(began["b"], began["d"]) <= min(began[n] for n in "acef")
