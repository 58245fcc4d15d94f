"""Fixtures of the runtime suites: logging set-up changes process-wide state
that every later test in the same worker would otherwise inherit."""

import logging

import pytest

QUIETED_LOGGERS = ("matplotlib", "PIL", "fiona", "fiona.env", "rasterio", "gdal")


@pytest.fixture
def root_logging():
    """The root logger; its handlers and levels (and those of the quieted
    library loggers) are put back after the test, and the handlers the test
    added are closed."""
    root = logging.getLogger()
    handlers, level = list(root.handlers), root.level
    library_levels = {name: logging.getLogger(name).level for name in QUIETED_LOGGERS}
    yield root
    for handler in list(root.handlers):
        if handler not in handlers:
            root.removeHandler(handler)
            handler.close()
    for handler in handlers:
        if handler not in root.handlers:
            root.addHandler(handler)
    root.setLevel(level)
    for name, library_level in library_levels.items():
        logging.getLogger(name).setLevel(library_level)
