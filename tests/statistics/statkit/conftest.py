"""Fixtures of the statistics suites."""

import logging

import pytest


@pytest.fixture
def debug_records(caplog):
    """The messages logged (debug level and up), in order."""
    caplog.set_level(logging.DEBUG)
    return lambda: [r.getMessage() for r in caplog.records]
