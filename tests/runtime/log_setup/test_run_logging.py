import contextlib
import io
import logging
import os
import re
import sys
import threading
from pathlib import Path

import pytest
from tqdm import tqdm

from plixa.py import log_setup

LINE = re.compile(r"\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] (DEBUG|INFO|WARNING|ERROR|CRITICAL): (.*)")
QUIETED_LOGGERS = ("matplotlib", "PIL", "fiona", "fiona.env", "rasterio", "gdal")


def parsed(text):
    """(level, message) of every line; each line must be in the run's format."""
    entries = []
    for line in text.splitlines():
        match = LINE.fullmatch(line)
        assert match, f"line not in the log format: {line!r}"
        entries.append(match.groups())
    return entries


def open_handles(path):
    """How many of this process's file descriptors point at `path`."""
    count = 0
    for fd in os.listdir("/proc/self/fd"):
        with contextlib.suppress(OSError):
            count += os.readlink(f"/proc/self/fd/{fd}") == str(path)
    return count


class RecordingHandler(logging.Handler):
    def __init__(self):
        super().__init__()
        self.records = []
        self.closed = False

    def emit(self, record):
        self.records.append(record)

    def close(self):
        self.closed = True
        super().close()


def test_records_reach_the_file_and_stderr_in_one_format(root_logging, tmp_path, capsys):
    log_file = tmp_path / "run.log"
    log_setup.setup_logging(str(log_file))
    logging.debug("Start: " + "*" * 24 + " op " + "*" * 24)
    logging.info("an info line")
    logging.warning("a warning about %s", "ozone")
    logging.error("[ERROR] an error")

    out, err = capsys.readouterr()
    expected = [
        ("INFO", f"Logging initialized: {log_file}"),
        ("INFO", "an info line"),
        ("WARNING", "a warning about ozone"),
        ("ERROR", "[ERROR] an error"),
    ]
    assert out == ""
    assert parsed(log_file.read_text()) == expected
    # Both handlers format the same records, time stamps included.
    assert err == log_file.read_text()


def test_root_logger_gets_a_file_then_a_console_handler(root_logging, tmp_path):
    log_setup.setup_logging(tmp_path / "run.log")
    file_handler, console_handler = root_logging.handlers
    assert type(file_handler) is logging.FileHandler
    assert type(console_handler) is log_setup.TqdmLoggingHandler
    assert file_handler.mode == "a"
    assert file_handler.level == console_handler.level == logging.NOTSET
    assert file_handler.formatter is not console_handler.formatter
    for handler in (file_handler, console_handler):
        assert handler.formatter._fmt == "[%(asctime)s] %(levelname)s: %(message)s"
        assert handler.formatter.datefmt == "%Y-%m-%d %H:%M:%S"


@pytest.mark.parametrize("debug, level", [
    (False, logging.INFO),
    (True, logging.DEBUG),
    (0, logging.INFO),
    (None, logging.INFO),
    ("", logging.INFO),
    ("no", logging.DEBUG),  # taken by its truth value
    (1, logging.DEBUG),
])
def test_debug_switch_sets_the_root_level(root_logging, tmp_path, debug, level):
    log_setup.setup_logging(tmp_path / "run.log", debug=debug)
    assert root_logging.level == level
    for name in QUIETED_LOGGERS:
        assert logging.getLogger(name).level == logging.WARNING


@pytest.mark.parametrize("debug", [False, True])
def test_debug_lines_only_with_debug(root_logging, tmp_path, debug):
    log_file = tmp_path / "run.log"
    log_setup.setup_logging(log_file, debug)
    logging.debug("package debug line")
    logging.info("package info line")
    messages = [message for _, message in parsed(log_file.read_text())]
    assert ("package debug line" in messages) is debug
    assert "package info line" in messages


@pytest.mark.parametrize("name", QUIETED_LOGGERS + ("matplotlib.font_manager", "PIL.Image"))
def test_chatty_libraries_log_warnings_only_even_with_debug(root_logging, tmp_path, name):
    log_file = tmp_path / "run.log"
    log_setup.setup_logging(log_file, debug=True)
    library = logging.getLogger(name)
    library.debug("library debug")
    library.info("library info")
    library.warning("library warning")
    assert parsed(log_file.read_text())[1:] == [("WARNING", "library warning")]


@pytest.mark.parametrize("given, shown", [
    ("run.log", "run.log"),
    (Path("logs") / ".." / "run.log", "logs/../run.log"),
])
def test_existing_file_is_appended_and_the_path_shown_as_passed(
        root_logging, tmp_path, monkeypatch, given, shown):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "logs").mkdir()
    (tmp_path / "run.log").write_text("a line of an earlier run\n")
    log_setup.setup_logging(given)
    first, second = (tmp_path / "run.log").read_text().splitlines()
    assert first == "a line of an earlier run"
    assert parsed(second) == [("INFO", f"Logging initialized: {shown}")]


def test_handlers_attached_before_are_detached_and_closed(root_logging, tmp_path):
    earlier = RecordingHandler()
    root_logging.addHandler(earlier)
    log_setup.setup_logging(tmp_path / "run.log")
    logging.warning("after the set-up")
    assert earlier not in root_logging.handlers
    assert earlier.closed
    assert earlier.records == []


def test_a_second_call_leaves_two_handlers_and_closes_the_first_file(root_logging, tmp_path):
    first_file, second_file = tmp_path / "first.log", tmp_path / "second.log"
    log_setup.setup_logging(first_file)
    first_handler = root_logging.handlers[0]
    assert open_handles(first_file) == 1

    log_setup.setup_logging(second_file)
    logging.info("only in the second file")
    assert len(root_logging.handlers) == 2
    assert first_handler not in root_logging.handlers
    assert open_handles(first_file) == 0
    assert "only in the second file" not in first_file.read_text()
    assert "only in the second file" in second_file.read_text()


def test_the_same_path_twice_writes_each_line_once(root_logging, tmp_path):
    log_file = tmp_path / "run.log"
    log_setup.setup_logging(log_file)
    log_setup.setup_logging(log_file)
    logging.info("once")
    assert open_handles(log_file) == 1
    assert [message for _, message in parsed(log_file.read_text())] == [
        f"Logging initialized: {log_file}", f"Logging initialized: {log_file}", "once"]


def test_a_log_file_that_cannot_be_opened_keeps_the_previous_logging(root_logging, tmp_path):
    log_file = tmp_path / "run.log"
    log_setup.setup_logging(log_file)
    handlers = list(root_logging.handlers)

    with pytest.raises(FileNotFoundError):
        log_setup.setup_logging(tmp_path / "missing" / "run.log", debug=True)
    assert root_logging.handlers == handlers
    assert root_logging.level == logging.INFO
    logging.info("still logged")
    assert parsed(log_file.read_text())[-1] == ("INFO", "still logged")


def test_a_bad_first_log_file_leaves_the_earlier_handler_working(root_logging, tmp_path):
    earlier = RecordingHandler()
    root_logging.addHandler(earlier)
    with pytest.raises(OSError):
        log_setup.setup_logging(tmp_path / "missing" / "run.log")
    logging.warning("still seen")
    assert not earlier.closed
    assert [record.getMessage() for record in earlier.records] == ["still seen"]


def test_console_follows_a_later_redirection_of_stderr(root_logging, tmp_path):
    log_setup.setup_logging(tmp_path / "run.log")
    with contextlib.redirect_stderr(io.StringIO()) as redirected:
        logging.info("redirected line")
    assert parsed(redirected.getvalue()) == [("INFO", "redirected line")]


def test_a_line_logged_under_a_progress_bar_stands_alone_and_the_bar_returns(
        root_logging, tmp_path, monkeypatch):
    console = io.StringIO()
    monkeypatch.setattr(sys, "stderr", console)
    log_setup.setup_logging(tmp_path / "run.log")
    with tqdm(total=10, file=console, bar_format="{n}/{total}") as bar:
        bar.update(3)
        before = len(console.getvalue())
        logging.info("between bars")
        written = console.getvalue()[before:]
    # Bar cleared, the line on its own, the bar drawn again below it.
    match = re.fullmatch(r"\r *\r(\[[^\n]*)\n\r3/10", written)
    assert match, repr(written)
    assert parsed(match.group(1)) == [("INFO", "between bars")]


def test_a_record_that_cannot_be_formatted_is_reported_and_the_run_goes_on(
        root_logging, tmp_path, capsys):
    log_file = tmp_path / "run.log"
    log_setup.setup_logging(log_file)
    logging.info("%d stations", "many")
    logging.info("next line")

    err = capsys.readouterr().err
    # Reported once by each handler, with the traceback and the caller's frame.
    assert err.count("--- Logging error ---") == 2
    assert "TypeError: %d format: a real number is required, not str" in err
    assert f"{__file__}" in err.split("Call stack:")[1]
    assert "Message: '%d stations'\nArguments: ('many',)" in err
    assert parsed(log_file.read_text())[-1] == ("INFO", "next line")


def test_lines_from_several_threads_never_interleave(root_logging, tmp_path, capsys):
    log_setup.setup_logging(tmp_path / "run.log")

    def worker(number):
        for index in range(50):
            logging.info("worker %d line %d", number, index)

    threads = [threading.Thread(target=worker, args=(number,)) for number in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    lines = parsed(capsys.readouterr().err)
    assert len(lines) == 1 + 4 * 50


def test_text_that_is_not_utf8_is_written_escaped_and_no_record_is_dropped(tmp_path):
    from child import run_child

    log_file = tmp_path / "run.log"
    done = run_child("""
        import logging, sys
        from plixa.py import log_setup
        log_setup.setup_logging(sys.argv[1])
        logging.warning("Station Z\\udcfcrich of %s", "task\\ud800")
        logging.info("after")
        """, log_file, env={"PYTHONIOENCODING": "utf-8"})
    assert done.returncode == 0 and "Logging error" not in done.stderr, done.stderr
    messages = [message for _, message in parsed(log_file.read_text())]
    assert messages[1:] == ["Station Z\\udcfcrich of task\\ud800", "after"]
    assert "Station Z\\udcfcrich of task\\ud800" in done.stderr
