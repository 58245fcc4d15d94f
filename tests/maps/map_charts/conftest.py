"""Fixtures of the map tests: the map module loaded after style (as the
package loads them), tiny Natural Earth layers behind its data directory,
and figures closed after every test."""

import sys

import pytest


@pytest.fixture(scope="session")
def map_charts():
    import plixa.py.style  # noqa: F401  (style loads cartopy first, as in a run)
    import plixa.py.map_charts as module

    return module


@pytest.fixture
def map_data(map_charts, natural_earth, monkeypatch):
    """The tiny layers as the installed map data: _venv_cartopy_data and
    sys.prefix/share/cartopy both name them."""
    share = natural_earth.parent / "share"
    share.mkdir(exist_ok=True)
    link = share / "cartopy"
    if not link.exists():
        link.symlink_to(natural_earth)
    monkeypatch.setattr(map_charts, "_venv_cartopy_data", link)
    monkeypatch.setattr(sys, "prefix", str(natural_earth.parent))
    return link


@pytest.fixture(autouse=True)
def _close_figures():
    yield
    import matplotlib.pyplot as plt

    plt.close("all")
