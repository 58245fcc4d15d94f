import io
import logging
import sys

import pytest

from plixa.py import log_setup

Handler = log_setup.TqdmLoggingHandler


def record(message="a message", level=logging.INFO):
    return logging.LogRecord("root", level, __file__, 1, message, None, None)


def test_is_a_logging_handler_with_only_init_and_emit_of_its_own():
    assert issubclass(Handler, logging.Handler)
    assert Handler.__doc__ == "Redirects logging to `tqdm.write()`."
    assert Handler.__module__ == "plixa.py.log_setup"
    assert [name for name, value in vars(Handler).items() if callable(value)] == [
        "__init__", "emit"]
    assert Handler.flush is logging.Handler.flush


@pytest.mark.parametrize("arguments, level", [
    ((), logging.NOTSET),
    ((logging.WARNING,), logging.WARNING),
    (("ERROR",), logging.ERROR),
])
def test_level_is_handed_to_the_base_handler(arguments, level):
    assert Handler(*arguments).level == level
    if arguments:
        assert Handler(level=arguments[0]).level == level


def test_a_bad_level_fails_as_the_base_handler_does():
    with pytest.raises(ValueError, match="Unknown level: 'LOUD'"):
        Handler("LOUD")


def test_emit_writes_the_formatted_record_to_the_current_stderr(monkeypatch):
    handler = Handler()
    handler.setFormatter(logging.Formatter("%(levelname)s|%(message)s"))
    console = io.StringIO()
    monkeypatch.setattr(sys, "stderr", console)
    handler.handle(record("to the console"))
    assert console.getvalue() == "INFO|to the console\n"


@pytest.mark.parametrize("exception", [KeyboardInterrupt, SystemExit])
def test_interrupts_and_exit_requests_pass_through_emit(exception):
    class Failing(logging.Formatter):
        def format(self, record):
            raise exception()

    handler = Handler()
    handler.setFormatter(Failing())
    with pytest.raises(exception):
        handler.handle(record())


def test_a_failing_write_goes_to_handle_error(monkeypatch):
    class Unwritable(io.StringIO):
        def write(self, text):
            raise OSError("disk gone")

    reported = []
    handler = Handler()
    monkeypatch.setattr(handler, "handleError", lambda failed: reported.append(
        (failed.getMessage(), sys.exc_info()[1])))
    monkeypatch.setattr(sys, "stderr", Unwritable())
    handler.emit(record("lost"))
    (message, error), = reported
    assert message == "lost"
    assert isinstance(error, OSError) and str(error) == "disk gone"
    assert sys.exc_info() == (None, None, None)
