"""core's Python-facing helpers, driven through a test-only module as a
module of the package uses them: exception translation in guarded(), the
with statement and try/finally for C++ code, type checks, imports."""

import collections.abc
import os
import sys
import threading
import types
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
sys.path.insert(0, str(BUILD.resolve() / "tests" / "core"))
import _core_probe as probe  # noqa: E402


# The types pybind11 gives a C++ exception where it leaves a bound function.
TRANSLATIONS = [
    ("invalid_argument", ValueError, "bad argument"),
    ("domain_error", ValueError, "outside the domain"),
    ("length_error", ValueError, "too long"),
    ("range_error", ValueError, "out of range"),
    ("out_of_range", IndexError, "no such index"),
    ("overflow_error", OverflowError, "too large"),
    ("underflow_error", RuntimeError, "too small"),
    ("logic_error", RuntimeError, "a logic error"),
    ("runtime_error", RuntimeError, "a runtime error"),
    ("bad_alloc", MemoryError, "out of memory"),
    ("py_value_error", ValueError, "a pybind11 value error"),
]


@pytest.mark.parametrize("kind, python_type, message", TRANSLATIONS)
def test_guarded_translates_cpp_exceptions_as_pybind11_does(kind, python_type, message):
    assert probe.failure_of(kind) == (python_type, message)
    with pytest.raises(python_type, match=message) as raised:
        probe.reraised(kind)
    assert type(raised.value) is python_type


def test_guarded_lets_interrupts_and_exit_requests_pass():
    for exception in (KeyboardInterrupt, SystemExit):
        def body():
            raise exception()
        with pytest.raises(exception):
            probe.guarded_call(body)
    assert probe.guarded_call(lambda: 5) == 5
    assert probe.guarded_call(lambda: {}["x"]) == ("failed", KeyError)


class Recorder:
    def __init__(self, suppress=False):
        self.suppress = suppress
        self.exits = []

    def __enter__(self):
        return "entered"

    def __exit__(self, kind, value, traceback):
        self.exits.append((kind, value, traceback))
        return self.suppress


def test_with_context_enters_and_exits_around_the_body():
    manager = Recorder()
    assert probe.with_context(manager, lambda value: value + "!") == "entered!"
    assert manager.exits == [(None, None, None)]


def test_with_context_hands_the_real_exception_to_exit():
    manager = Recorder()
    error = KeyError("missing")

    def body(value):
        raise error

    with pytest.raises(KeyError) as raised:
        probe.with_context(manager, body)
    assert raised.value is error
    (kind, value, traceback), = manager.exits
    assert kind is KeyError and value is error and traceback is not None


def test_with_context_exit_sees_cpp_errors_as_python_ones_and_may_suppress():
    manager = Recorder()
    with pytest.raises(ValueError, match="bad argument"):
        probe.with_context_throwing(manager, "invalid_argument")
    assert manager.exits[0][0] is ValueError

    quiet = Recorder(suppress=True)
    assert probe.with_context_throwing(quiet, "out_of_range") is None
    assert quiet.exits[0][0] is IndexError
    assert probe.with_context(Recorder(suppress=True), lambda value: 1 / 0) is None


def test_run_finally_cleans_up_on_both_paths_and_a_failing_cleanup_wins():
    calls = []
    assert probe.run_finally(lambda: 3, lambda: calls.append("clean")) == 3
    with pytest.raises(ZeroDivisionError):
        probe.run_finally(lambda: 1 / 0, lambda: calls.append("clean"))
    assert calls == ["clean", "clean"]

    def failing_cleanup():
        raise OSError("cleanup failed")
    with pytest.raises(OSError, match="cleanup failed"):
        probe.run_finally(lambda: 1 / 0, failing_cleanup)


@pytest.mark.parametrize("value, got, or_none, message", [
    (3, False, False, "name must be str, not int"),
    (b"x", True, False, "name must be str, got bytes"),
    (3.5, False, True, "name must be str or None, not float"),
])
def test_require_str_names_the_argument_and_the_type(value, got, or_none, message):
    with pytest.raises(TypeError) as raised:
        probe.require_str(value, got, or_none)
    assert str(raised.value) == message
    probe.require_str("text", got, or_none)
    if or_none:
        probe.require_str(None, got, or_none)


def test_raise_from_sets_the_cause():
    cause = KeyError("k")
    with pytest.raises(ValueError, match="wrapped") as raised:
        probe.raise_from(cause)
    assert raised.value.__cause__ is cause
    assert raised.value.__suppress_context__


def test_import_names_binds_and_refuses_with_pythons_text(monkeypatch):
    target = probe.import_names("os.path", ["join", "sep"])
    assert target.join is os.path.join
    with pytest.raises(ImportError) as raised:
        probe.import_names("json", ["nothing"])
    assert str(raised.value) == (
        f"cannot import name 'nothing' from 'json' ({sys.modules['json'].__file__})")
    monkeypatch.setitem(sys.modules, "stand_in", types.ModuleType("stand_in"))
    with pytest.raises(ImportError, match=r"^cannot import name 'x' from 'stand_in'$"):
        probe.import_names("stand_in", ["x"])


def test_own_global_reads_the_modules_name_at_the_time_of_the_call(monkeypatch):
    assert probe.own_global("marker") == "own"
    monkeypatch.setattr(probe, "marker", "replaced")
    assert probe.own_global("marker") == "replaced"


def test_contains_get_and_the_folder_lookup(tmp_path):
    assert probe.contains({"a": 1}, "a") and not probe.contains({1, 2}, 3)
    assert probe.contains(["x", "y"], "y")
    with pytest.raises(TypeError):
        probe.contains({}, [])  # unhashable, as `[] in {}` fails
    assert probe.get({"a": 1}, "a", 0) == 1 and probe.get({}, "a", 0) == 0
    (tmp_path / "EBAS").mkdir()
    (tmp_path / "ebas.txt").write_text("")
    assert probe.find_directory_ignoring_case(str(tmp_path), "ebas") == "EBAS"
    assert probe.find_directory_ignoring_case(str(tmp_path), "airbase") is None


class _Settings(collections.abc.Mapping):
    """A mapping that is no dict: read through its own get."""

    def __init__(self, **items):
        self._items = items

    def __getitem__(self, key):
        return self._items[key]

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)


@pytest.mark.parametrize("config", [{"dpi": 0, "name": "Globe"}, _Settings(dpi=0, name="Globe")])
def test_config_view_reads_any_mapping_with_each_readers_default(config):
    assert probe.config_read(config, "given", "", None, False)
    assert probe.config_read(config, "get", "dpi", 150, False) == 0
    assert probe.config_read(config, "get", "missing", 150, False) == 150
    assert probe.config_read(config, "flag", "dpi", True, False) is False  # the value's truth
    assert probe.config_read(config, "flag", "missing", True, False) is True
    assert probe.config_read(config, "text", "name", "", False) == "Globe"
    assert probe.config_read(config, "text", "missing", "csv", False) == "csv"


def test_config_view_reads_none_as_python_would_or_as_empty_where_asked():
    assert not probe.config_read(None, "given", "", None, False)
    assert not probe.config_read({}, "given", "", None, False)
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'get'"):
        probe.config_read(None, "get", "dpi", 150, False)
    assert probe.config_read(None, "get", "dpi", 150, True) == 150
    assert probe.config_read(None, "flag", "show", True, True) is True
    with pytest.raises(ValueError, match="truth value of an array"):
        probe.config_read({"show": np.array([1, 2])}, "flag", "show", False, False)


@pytest.mark.parametrize("value, number", [
    (3, 3.0), (True, 1.0), (np.float32(0.5), 0.5), (np.int64(-2), -2.0)])
def test_as_double_takes_numbers_as_float_does(value, number):
    assert probe.as_double(value) == number == probe.try_as_double(value)


@pytest.mark.parametrize("value, error, message", [
    ("1.5", TypeError, "must be real number, not str"),
    (None, TypeError, "must be real number, not NoneType"),
    (10 ** 400, OverflowError, "too large to convert to float"),
])
def test_as_double_raises_pythons_error_and_try_as_double_clears_it(value, error, message):
    with pytest.raises(error, match=message):
        probe.as_double(value)
    assert probe.try_as_double(value) is None


@pytest.mark.parametrize("name", ["daily", "weekly", "monthly", "annual"])
def test_period_labels_are_those_of_pandas_resampling(name):
    # Times over two centuries (before 1970 too), with the edges that move
    # a label: midnight, the end of a day, Sundays and Mondays, 29 February,
    # the last day of a month and of a year.
    rng = np.random.default_rng(1)
    stamps = rng.integers(pd.Timestamp("1890-01-01").value, pd.Timestamp("2090-12-31").value, 3000)
    edges = pd.to_datetime(["1969-12-28 23:59:59", "1969-12-29", "1970-01-01", "2020-02-29 12:00",
                            "2021-01-03 23:00", "2021-01-04", "1999-12-31 23:59", "2000-01-01"])
    times = pd.DatetimeIndex(np.sort(np.concatenate([stamps, edges.asi8])))
    rule, labels = probe.period_labels(times.asi8.tolist(), name)
    expected = np.empty(len(times), dtype="int64")
    for label, positions in pd.Series(0, index=times).resample(rule).indices.items():
        expected[positions] = label.value
    np.testing.assert_array_equal(labels, expected)


@pytest.mark.parametrize("name", ["raw", "mean", "Daily", "hourly", ""])
def test_other_names_have_no_periods(name):
    assert probe.period_labels([0], name) is None


@pytest.mark.parametrize("config, experiment, label", [
    ({"experiments": "e1, e2", "exp_labels": "Base , Test"}, "e2", "Test"),
    ({"experiments": "e1,e1", "exp_labels": "first,later"}, "e1", "later"),
    ({"experiments": "e1,e2", "exp_labels": "Base"}, "e1", "e1"),        # counts differ
    ({"experiments": "e1,e2", "exp_labels": "Base,Test"}, "e3", "e3"),   # not listed
    ({"experiments": ["e1"], "exp_labels": ["Base"]}, "e1", "e1"),       # not texts
    ({"experiments": "e1"}, "e1", "e1"),
    ({}, "e1", "e1"),
    (None, "e1", "e1"),
])
def test_experiment_labels_pair_the_configured_lists(config, experiment, label):
    assert probe.experiment_labels(config, experiment) == label


# Each reader's pairing: equal counts (statistics charts, station maps),
# up to the shorter list (map figures), the series figures (collocated ones
# leaving empty items out).
@pytest.mark.parametrize("names, shown, experiment, expected", [
    ("e1,e2,e3", "A,B", "e2", {"equal": "e2", "shorter": "B", "series": "B", "collocated": "B"}),
    ("e1,,e2", "A,,B", "e2", {"equal": "B", "shorter": "B", "series": "B", "collocated": "B"}),
    ("e1,,e2", "A,B", "e2", {"equal": "e2", "shorter": "e2", "series": "e2", "collocated": "B"}),
    ("e1,e2", "A,B", "e3", {"equal": "e3", "shorter": "e3", "series": "e3", "collocated": "e3"}),
])
def test_experiment_label_pairings(names, shown, experiment, expected):
    config = {"experiments": names, "exp_labels": shown}
    for pairing, label in expected.items():
        assert probe.experiment_labels_with(config, experiment, pairing) == label, pairing


@pytest.mark.parametrize("pairing, error, message", [
    ("equal", None, None),
    ("shorter", AttributeError, "'list' object has no attribute 'split'"),
    ("series", TypeError, "experiments and exp_labels must be str, not list"),
    ("collocated", TypeError, "experiments and exp_labels must be str, not list"),
])
def test_experiment_labels_of_values_that_are_not_texts(pairing, error, message):
    config = {"experiments": ["e1"], "exp_labels": "A"}
    if error is None:
        assert probe.experiment_labels_with(config, "e1", pairing) == "e1"
        # An array has no truth value: ignored, not asked for one.
        array = {"experiments": np.array(["e1", "e2"]), "exp_labels": "A,B"}
        assert probe.experiment_labels_with(array, "e1", pairing) == "e1"
    else:
        with pytest.raises(error, match=message):
            probe.experiment_labels_with(config, "e1", pairing)
    assert probe.experiment_labels_with({"experiments": [], "exp_labels": "A"}, "e1",
                                        pairing) == "e1"


def test_python_lock_is_held_for_the_scope_and_released_after_a_failure():
    lock = threading.Lock()
    assert probe.locked(lock, lock.locked) is True
    assert not lock.locked()
    with pytest.raises(ZeroDivisionError):
        probe.locked(lock, lambda: 1 / 0)
    assert not lock.locked()


def test_classes_with_cpp_methods_are_plain_python_classes():
    counter = probe.Counter(start=2)
    assert counter.step() == 3 and counter.count == 3
    assert probe.Counter.__doc__ == "Counts calls." and probe.Counter.__module__ == "_core_probe"

    class Twice(probe.Counter):
        def step(self):
            return super().step() * 2
    assert Twice().step() == 2 and hasattr(Twice(), "__dict__")


# A file name that is not UTF-8 reaches Python as a str with a lone surrogate.
NOT_UTF8 = os.fsdecode(b"caf\xe9")


def test_text_with_surrogates_crosses_into_cpp_and_back(caplog, capsys):
    assert probe.stripped("  " + NOT_UTF8 + " ") == NOT_UTF8
    with pytest.raises(ValueError) as raised:
        probe.throw_with("no such table " + NOT_UTF8)
    assert str(raised.value) == "no such table " + NOT_UTF8
    probe.log_warning("skipped " + NOT_UTF8, None)
    assert caplog.messages == ["skipped " + NOT_UTF8]


def test_raised_messages_keep_text_after_a_nul():
    with pytest.raises(ValueError, match="^Invalid value '1\x00' in 'x'$"):
        probe.raise_error("Invalid value '1\x00' in 'x'")


@pytest.mark.parametrize("writer", ["write_replacing", "write_replacing_text"])
def test_write_replacing_takes_names_that_are_not_utf8(tmp_path, writer):
    target = tmp_path / NOT_UTF8
    getattr(probe, writer)(str(target), lambda temporary: Path(temporary).write_text("new"))
    assert os.listdir(os.fsencode(tmp_path)) == [b"caf\xe9"]
    assert probe.read_file(target) == b"new"


@pytest.mark.parametrize("call", [
    lambda path: probe.write_file_atomically(path, b"x"),
    lambda path: probe.write_replacing(path, lambda temporary: Path(temporary).write_text("x")),
    lambda path: probe.write_replacing_text(path, lambda temporary: Path(temporary).write_text("x")),
    lambda path: probe.read_file(path),
], ids=["write_file_atomically", "write_replacing", "write_replacing_text", "read_file"])
def test_a_nul_in_a_path_is_refused_before_anything_is_written(tmp_path, call):
    (tmp_path / "a").write_text("kept")
    with pytest.raises(ValueError, match="embedded null byte"):
        call(str(tmp_path / "a\x00b"))
    assert os.listdir(tmp_path) == ["a"]
    assert (tmp_path / "a").read_text() == "kept"


def test_a_write_removes_the_temporaries_killed_writes_of_that_target_left(tmp_path):
    import subprocess
    dead = subprocess.Popen([sys.executable, "-c", "pass"])
    dead.wait()
    abandoned = tmp_path / f".table.csv.{dead.pid}-a1b2c3.tmp"
    running = tmp_path / f".table.csv.{os.getppid()}-d4e5f6.tmp"  # its writer still runs
    other_target = tmp_path / f".other.csv.{dead.pid}-a1b2c3.tmp"
    for path in (abandoned, running, other_target):
        path.write_text("partial")
    probe.write_file_atomically(str(tmp_path / "table.csv"), b"a,b\n")
    assert sorted(os.listdir(tmp_path)) == sorted([running.name, other_target.name, "table.csv"])


def test_as_array_converts_as_numpy_does_and_raises_numpys_error():
    assert probe.float_values([1, 2.5]) == (2, 1.0)
    assert probe.float_values(np.arange(3, dtype="i4")[::-1]) == (3, 2.0)
    with pytest.raises(ValueError, match="could not convert string to float: 'a'"):
        probe.float_values(["a", "b"])
    with pytest.raises(TypeError):
        probe.float_values({"a": 1})


# ---------------------------------------------------------------- garbage collector

@pytest.mark.parametrize("enabled", [True, False])
def test_gc_pause_holds_the_collector_off_and_puts_it_back(enabled):
    import gc

    def inner():
        seen.append(gc.isenabled())
        probe.gc_paused(lambda: seen.append(gc.isenabled()))   # a pause within a pause
        seen.append(gc.isenabled())
        raise ValueError("the builder failed")

    seen = []
    was = gc.isenabled()
    (gc.enable if enabled else gc.disable)()
    try:
        with pytest.raises(ValueError, match="the builder failed"):
            probe.gc_paused(inner)
        assert seen == [False, False, False]
        assert gc.isenabled() == enabled
    finally:
        (gc.enable if was else gc.disable)()


# ---------------------------------------------------------------- worker processes

def test_items_run_in_worker_processes_and_their_records_come_back_in_order(tmp_path, caplog):
    import logging

    def item(i):
        (tmp_path / f"{i}.txt").write_text(str(os.getpid()))
        logging.info("item %d of %s", i, "eight")
        if i == 5:
            logging.error("item 5 logs an error")
        return i % 2 == 0

    done = []
    with caplog.at_level(logging.INFO):
        assert probe.for_each_in_processes(8, 3, item, done.append) == 4

    pids = {int((tmp_path / f"{i}.txt").read_text()) for i in range(8)}
    assert 1 <= len(pids) <= 3 and os.getpid() not in pids
    assert done == list(range(8))
    expected = [f"item {i} of eight" for i in range(8)]
    expected.insert(6, "item 5 logs an error")
    assert caplog.messages == expected
    assert [r.levelname for r in caplog.records].count("ERROR") == 1


def test_a_free_process_takes_the_next_item(tmp_path):
    # Item 0 holds its process until item 7 is written: every other item
    # must then go to the other process, whatever share it was dealt.
    import time

    def item(i):
        if i == 0:
            deadline = time.monotonic() + 60
            while not (tmp_path / "7.txt").exists() and time.monotonic() < deadline:
                time.sleep(0.01)
        (tmp_path / f"{i}.txt").write_text(str(os.getpid()))

    probe.for_each_in_processes(8, 2, item, None)
    pids = [int((tmp_path / f"{i}.txt").read_text()) for i in range(8)]
    assert pids.count(pids[0]) == 1 and len(set(pids[1:])) == 1


def test_the_processes_take_the_items_in_the_order_given(tmp_path, caplog):
    import logging
    import time

    started = tmp_path / "started"

    def item(i):
        with open(started, "a") as log:
            log.write(f"{i}\n")
        time.sleep(0.05)
        logging.info("item %d", i)

    with caplog.at_level(logging.INFO):
        probe.for_each_in_order(6, 2, item, [5, 4, 3, 2, 1, 0])
    first_two = set(started.read_text().split()[:2])
    assert first_two == {"5", "4"}
    assert caplog.messages == [f"item {i}" for i in range(6)]  # still in item order
    for order in ([0, 1], [0, 0, 1], [0, 1, 6]):
        with pytest.raises(ValueError, match="each item once"):
            probe.for_each_in_order(3, 2, item, order)


def test_each_items_result_comes_back_in_item_order(tmp_path):
    results = []
    probe.for_each_with_results(6, 3, lambda i: (i, f"figure {i}", os.getpid()),
                                lambda i, result: results.append((i, result)))
    assert [(i, r[0], r[1]) for i, r in results] == [(i, i, f"figure {i}") for i in range(6)]
    assert os.getpid() not in {r[2] for _, r in results}


def _slow_items(logging, marks):
    import time

    def item(i):
        time.sleep(0.15)
        logging.info("item %d", i)
        marks.append(("item", i, time.time()))  # in the worker: its own list
        return True

    return item


def test_the_work_meanwhile_runs_while_the_pool_draws_and_logs_after_it(caplog):
    import logging
    import time

    import plixa.py  # noqa: F401  (the package carries the hook of a pool in flight)

    marks = []
    item = _slow_items(logging, marks)

    def meanwhile():
        marks.append(("meanwhile", time.time()))
        logging.warning("meanwhile, first")
        # A pool started here first lets the one in flight end.
        probe.for_each_in_processes(2, 2, lambda i: logging.info("inner %d", i), None)
        logging.warning("meanwhile, last")

    with caplog.at_level(logging.INFO):
        probe.while_next_pool_draws(lambda: probe.for_each_in_processes(6, 3, item, None),
                                    meanwhile)
    assert caplog.messages == [f"item {i}" for i in range(6)] + [
        "meanwhile, first", "inner 0", "inner 1", "meanwhile, last"]
    items_ended = max(r.created for r in caplog.records if r.getMessage().startswith("item"))
    assert marks[0][0] == "meanwhile" and marks[0][1] < items_ended  # drawn side by side


@pytest.mark.parametrize("count, workers", [(3, 1), (1, 3)])
def test_the_work_meanwhile_keeps_its_place_without_a_pool_and_after_a_failure(count, workers,
                                                                               caplog):
    import logging

    order = []
    with caplog.at_level(logging.INFO):
        # No pool in processes (one worker, or one item): after the call.
        probe.while_next_pool_draws(lambda: probe.for_each_in_processes(
            count, workers, lambda i: order.append(i), None), lambda: order.append("meanwhile"))
        assert order == list(range(count)) + ["meanwhile"]
        # A call that fails before any pool leaves it unrun.
        with pytest.raises(ZeroDivisionError):
            probe.while_next_pool_draws(lambda: 1 / 0, lambda: order.append("never"))
        assert "never" not in order

        def failing_item(i):
            if i == 1:
                raise KeyError("item 1")
            logging.info("item %d", i)

        def failing_meanwhile():
            logging.info("meanwhile")
            raise ValueError("meanwhile failed")

        # The pool's failure comes first; the meanwhile's records still come.
        caplog.clear()
        with pytest.raises(KeyError):
            probe.while_next_pool_draws(
                lambda: probe.for_each_in_processes(4, 2, failing_item, None),
                failing_meanwhile)
        assert caplog.messages[-1] == "meanwhile"
        caplog.clear()
        with pytest.raises(ValueError, match="meanwhile failed"):
            probe.while_next_pool_draws(
                lambda: probe.for_each_in_processes(4, 2, lambda i: None, None),
                failing_meanwhile)
        assert caplog.messages == ["meanwhile"]


def test_figures_of_a_worker_process_are_drawn_in_that_process():
    # A pool started inside a worker runs its items there: max_workers
    # bounds the processes of the run, not the processes of each pool.
    results = []
    probe.for_each_with_results(
        4, 2, lambda i: probe.figure_workers({"max_workers": 4}, 100),
        lambda i, result: results.append(result))
    assert results == [1, 1, 1, 1]
    assert probe.figure_workers({"max_workers": 4}, 100) == min(4, len(os.sched_getaffinity(0)))


def test_a_warning_logged_once_stays_once_in_the_log_of_the_run(caplog):
    import logging

    def item(i):
        probe.log_once("before", "logged before the processes")
        probe.log_once("layer", "an empty layer")
        logging.info("item %d", i)

    with caplog.at_level(logging.INFO):
        probe.log_once("before", "logged before the processes")
        probe.for_each_in_processes(6, 3, item, None)
        probe.log_once("layer", "an empty layer")
    assert caplog.messages == ["logged before the processes", "an empty layer", "item 0",
                               "item 1", "item 2", "item 3", "item 4", "item 5"]


def test_a_new_log_says_again_what_the_last_one_said_once(caplog):
    import logging

    with caplog.at_level(logging.INFO):
        probe.log_once("task", "said once per log")
        probe.log_once("task", "said once per log")
        probe.forget_once()  # what setting up the next task's log does
        probe.log_once("task", "said once per log")
    assert caplog.messages == ["said once per log", "said once per log"]


def test_few_items_or_one_worker_run_here(tmp_path):
    pids = []
    probe.for_each_in_processes(3, 1, lambda i: pids.append(os.getpid()), None)
    probe.for_each_in_processes(1, 8, lambda i: pids.append(os.getpid()), None)
    assert pids == [os.getpid()] * 4


def test_the_lowest_failing_item_is_raised_once_every_process_has_ended(tmp_path):
    def item(i):
        if i in (4, 7):
            raise KeyError(f"station {i}")
        (tmp_path / f"{i}.txt").write_text("drawn")

    with pytest.raises(KeyError, match="station 4"):
        probe.for_each_in_processes(10, 3, item, None)
    written = sorted(int(p.stem) for p in tmp_path.glob("*.txt"))
    # Process 1 (items 1, 4, 7) stops at 4; the others run all theirs.
    assert written == [0, 1, 2, 3, 5, 6, 8, 9]


def test_a_process_that_dies_is_a_failure_of_its_item(tmp_path):
    import subprocess

    script = f"""
import os, signal, sys
sys.path.insert(0, {str(BUILD.resolve() / "tests" / "core")!r})
import _core_probe as probe
def item(i):
    if i == 2:
        os.kill(os.getpid(), signal.SIGKILL)
try:
    probe.for_each_in_processes(6, 2, item, None)
except RuntimeError as error:
    print(error)
"""
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=60)
    assert result.stdout.strip() == ("a worker process was ended by signal 9 before its "
                                     "figures were done")


@pytest.mark.parametrize("config, count, expected", [
    ({}, 100, min(8, len(os.sched_getaffinity(0)))),
    ({"max_workers": 3}, 100, min(3, len(os.sched_getaffinity(0)))),
    ({"max_workers": 8}, 5, min(2, len(os.sched_getaffinity(0)))),
    ({"max_workers": 0}, 3, 1),
    ({"max_workers": "4"}, 100, min(8, len(os.sched_getaffinity(0)))),
    (None, 1, 1),
])
def test_figure_workers(config, count, expected):
    assert probe.figure_workers(config, count) == expected


def _dated_figure():
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.dates as mdates
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(6, 3), constrained_layout=True)
    times = pd.date_range("2024-01-01", periods=31, freq="D")
    axes.plot(times, np.linspace(3.0, 40.0, 31))
    locator = mdates.AutoDateLocator()
    axes.xaxis.set_major_locator(locator)
    axes.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    axes.minorticks_on()
    axes.set_title("a title")
    return plt, figure, axes


def _png(figure):
    import io

    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=60, bbox_inches="tight")
    return buffer.getvalue()


def test_remembered_ticks_draw_the_same_image_and_follow_the_axis(monkeypatch):
    import matplotlib.dates as mdates

    plt, figure, axes = _dated_figure()
    try:
        plain = _png(figure)
        probe.remember_ticks(figure)
        made = []
        get_locator = mdates.AutoDateLocator.get_locator
        monkeypatch.setattr(mdates.AutoDateLocator, "get_locator",
                            lambda self, *a: made.append(a) or get_locator(self, *a))
        x_locator, y_locator = axes.xaxis.get_major_locator(), axes.yaxis.get_major_locator()
        assert type(x_locator).__name__ == "RememberingAutoDateLocator"
        assert type(y_locator).__name__ == "RememberingAutoLocator"
        assert axes.xaxis.get_major_formatter()._locator is x_locator  # the same object
        assert _png(figure) == plain
        assert len(made) == 1  # the layout's many calls made the ticks once
        # Another view interval, or other settings, are new ticks.
        month = np.asarray(x_locator()).copy()
        axes.set_xlim(pd.Timestamp("2024-01-01"), pd.Timestamp("2024-01-04"))
        assert not np.array_equal(x_locator(), month)
        before = len(y_locator())
        y_locator.set_params(nbins=2)
        assert len(y_locator()) < before
        # Handing the ticks out again gives each caller its own array.
        ticks = x_locator()
        ticks[:] = 0
        assert x_locator()[0] != 0
    finally:
        plt.close(figure)


def test_other_locators_are_left_as_they_are():
    import matplotlib.ticker as mticker

    plt, figure, axes = _dated_figure()
    try:
        axes.yaxis.set_major_locator(mticker.FixedLocator([5.0, 25.0]))
        probe.remember_ticks(figure)
        assert type(axes.yaxis.get_major_locator()) is mticker.FixedLocator
        probe.remember_ticks(figure)  # twice is once
        assert type(axes.xaxis.get_major_locator()).__name__ == "RememberingAutoDateLocator"
    finally:
        plt.close(figure)
