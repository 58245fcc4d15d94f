"""Fixtures of the dispatch tests: the processing module, recorders in place
of the drawing operations it calls by name and of the map module's
collocation loader, and the log lines captured."""

import logging

import pytest

# The names the dispatchers look up in the module at each call.
DRAWING_OPERATIONS = (
    "plot_surface_collocation_map",
    "plot_surface_map",
    "plot_burden_map",
    "plot_zonal_map",
    "plot_meridional_map",
    "plot_scatter_experiments",
    "plot_taylor_experiments",
)


@pytest.fixture(scope="session")
def processing():
    import plixa.py.style  # noqa: F401  (loaded first, as in a run)
    import plixa.py.processing as module

    return module


class Calls(list):
    """(operation, keywords) of every call, in order."""

    def of(self, name):
        return [keywords for called, keywords in self if called == name]


@pytest.fixture
def calls(processing, monkeypatch):
    """Every drawing operation replaced by a recorder of its keywords."""
    recorded = Calls()

    def recorder(name):
        def record(*args, **kwargs):
            assert args == (), f"{name} called with positional arguments"
            recorded.append((name, kwargs))

        return record

    for name in DRAWING_OPERATIONS:
        monkeypatch.setattr(processing, name, recorder(name))
    return recorded


@pytest.fixture
def loader(monkeypatch):
    """The map module's collocation loader replaced by a recorder that
    returns `loader.table`."""
    import plixa.py.map_charts as map_charts

    def load(**kwargs):
        load.calls.append(kwargs)
        return load.table

    load.calls, load.table = [], None
    monkeypatch.setattr(map_charts, "_load_collocation_data_from_file", load, raising=False)
    return load


@pytest.fixture
def log(caplog):
    """The captured (level name, message) pairs, debug level and above."""
    caplog.set_level(logging.DEBUG)

    class Lines:
        def __call__(self, level=None):
            return [(r.levelname, r.getMessage()) for r in caplog.records
                    if level is None or r.levelname == level]

        def messages(self, level=None):
            return [message for _, message in self(level)]

        def clear(self):
            caplog.clear()

    return Lines()
