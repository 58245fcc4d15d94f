"""Stand-ins for the variable catalogue, which style imports at the time of
each call: one that answers with a fixed mapping and one that is down."""

import sys
import types

import pytest

CATALOGUE = "plixa.py.var_catalog"


class FakeManager:
    """The process-wide catalogue manager as style sees it."""

    def __init__(self, answer=None, error=None, obs_tables=()):
        self.answer = answer
        self.error = error
        self.obs_tables = {name: object() for name in obs_tables}
        self.calls = []

    def get_var_catalog(self, *args):
        self.calls.append(args)
        if self.error is not None:
            raise self.error
        return self.answer


def install_catalogue(monkeypatch, get_manager):
    module = types.ModuleType(CATALOGUE)
    module.get_var_catalog_manager = get_manager
    monkeypatch.setitem(sys.modules, CATALOGUE, module)
    return module


@pytest.fixture
def catalogue(monkeypatch):
    """Installs a catalogue whose manager is `FakeManager(**kwargs)`; returns it."""
    def install(**kwargs):
        manager = FakeManager(**kwargs)
        install_catalogue(monkeypatch, lambda: manager)
        return manager
    return install


@pytest.fixture
def catalogue_down(monkeypatch):
    """A catalogue that raises RuntimeError('down') whenever its manager is asked for."""
    def get_manager():
        raise RuntimeError("down")
    install_catalogue(monkeypatch, get_manager)


@pytest.fixture
def no_catalogue(monkeypatch):
    """The catalogue module cannot be imported."""
    monkeypatch.setitem(sys.modules, CATALOGUE, None)
