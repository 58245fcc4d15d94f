import importlib
import sys
import types

import pytest

CATALOGUE = "plixa.py.var_catalog"


class _EmptyCatalogue:
    obs_tables = {}


@pytest.fixture(autouse=True)
def variable_catalogue(monkeypatch):
    """style asks the variable catalogue on every mapping call; where the
    catalogue module is not built, an empty one stands in for it."""
    try:
        importlib.import_module(CATALOGUE)
    except ImportError:
        module = types.ModuleType(CATALOGUE)
        module.get_var_catalog_manager = lambda *args, **kwargs: _EmptyCatalogue()
        monkeypatch.setitem(sys.modules, CATALOGUE, module)
