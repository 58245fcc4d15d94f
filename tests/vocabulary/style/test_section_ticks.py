import logging

import matplotlib.pyplot as plt
import numpy as np
import pytest

from plixa.py import style


@pytest.fixture
def ax():
    fig, axes = plt.subplots()
    yield axes
    plt.close(fig)


def ticks(axis, minor=False):
    # The positions as set (get_ticklocs drops minor ticks under major ones).
    locator = axis.get_minor_locator() if minor else axis.get_major_locator()
    return list(locator.locs)


def every(start, stop, step):
    return list(range(start, stop + 1, step))


PLEV_100_1000_MINOR = [1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100]


@pytest.mark.parametrize("coords, coord_type, major, minor", [
    (np.linspace(-90, 90, 73), "lat", every(-90, 90, 30), every(-90, 90, 10)),
    (np.linspace(30, 60, 13), "lat", [30, 40, 50, 60], every(30, 60, 2)),
    # Strict span tests: exactly 90 of latitude is the middle row.
    (np.array([0.0, 90.0]), "lat", every(0, 90, 15), every(0, 90, 5)),
    (np.array([0.0, 45.0]), "lat", [0, 10, 20, 30, 40, 50], every(0, 46, 2)),
    # Bounds that are no multiple: the ticks reach one multiple beyond.
    (np.array([-12.5, 17.5]), "lat", [-20, -10, 0, 10, 20], every(-14, 18, 2)),
    (np.arange(0, 360, 2.5), "lon", every(0, 360, 60), every(0, 360, 20)),
    (np.array([-10.0, 40.0]), "lon", [-15, 0, 15, 30, 45], every(-10, 40, 5)),
    (np.array([0.0, 120.0]), "lon", every(0, 120, 30), every(0, 120, 10)),
    # Anything but "lat" takes the longitude rows.
    (np.array([0.0, 120.0]), "LAT", every(0, 120, 30), every(0, 120, 10)),
    ([5, 1, 3], "lat", [0, 10], every(0, 6, 2)),
])
def test_horizontal_ticks(ax, coords, coord_type, major, minor):
    style.configure_cross_section_ticks(ax, coords, np.array([100.0, 1000.0]), coord_type)
    assert ticks(ax.xaxis) == major
    assert ticks(ax.xaxis, minor=True) == minor


@pytest.mark.parametrize("levels, level_type, major, minor", [
    (np.array([100.0, 500.0, 1000.0]), "plev", [1000, 850, 700, 500, 300, 200, 100],
     PLEV_100_1000_MINOR),
    (np.geomspace(1, 1000, 30), "plev", [1000, 850, 700, 500, 300, 200, 100, 50, 10, 1],
     [1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10, 5, 1]),
    (np.array([930.0, 980.0]), "plev", [], []),
    (np.array([925.0, 990.0]), "plev", [], [925]),
    (np.arange(1, 138), "level", every(1, 137, 26), every(1, 137, 13)),
    (np.arange(1, 10), "level", every(1, 9, 2), every(1, 9, 1)),
    (np.array([5.0]), "level", [5], [5]),
    (np.arange(1, 138), "mlev", every(1, 137, 26), every(1, 137, 13)),
])
def test_vertical_ticks(ax, levels, level_type, major, minor):
    style.configure_cross_section_ticks(ax, np.array([30.0, 60.0]), levels, level_type=level_type)
    assert ticks(ax.yaxis) == major
    assert ticks(ax.yaxis, minor=True) == minor


def test_ticks_change_nothing_else(ax):
    ax.set_ylim(1000, 100)
    ax.set_xlabel("Latitude")
    style.configure_cross_section_ticks(ax=ax, coord_values=[30, 60], levels=[100, 1000])
    assert ax.get_ylim() == (1000, 100) and ax.get_xlabel() == "Latitude"


@pytest.mark.parametrize("coords, coord_type, levels, level_type, line", [
    (np.linspace(-90, 90, 73), "lat", np.array([100.0, 1000.0]), "plev",
     "Cross-section ticks configured: lat range=180.0\u00b0, major=30\u00b0, minor=10\u00b0, "
     "plev levels: 7 major, 12 minor"),
    (np.arange(0, 360, 2.5), "lon", np.arange(1, 138), "level",
     "Cross-section ticks configured: lon range=357.5\u00b0, major=60\u00b0, minor=20\u00b0, "
     "level levels: 6 major, 11 minor"),
])
def test_debug_line(ax, coords, coord_type, levels, level_type, line, caplog):
    with caplog.at_level(logging.DEBUG):
        result = style.configure_cross_section_ticks(ax, coords, levels, coord_type, level_type,
                                                     debug=True)
    assert result is None
    assert [r.getMessage() for r in caplog.records] == [line]
    assert caplog.records[0].levelname == "DEBUG" and caplog.records[0].name == "root"


def test_no_log_without_debug(ax, caplog):
    with caplog.at_level(logging.DEBUG):
        style.configure_cross_section_ticks(ax, [30, 60], [100, 1000])
    assert caplog.records == []


@pytest.mark.parametrize("coords, levels, level_type, message", [
    ([], [100, 1000], "plev", "coord_values is empty"),
    ([30, 60], [], "plev", "levels is empty"),
    ([30, np.nan, 60], [100, 1000], "plev", "coord_values hold NaN"),
    ([30, 60], [1, np.nan, 9], "level", "levels hold NaN"),
])
def test_bad_values(ax, coords, levels, level_type, message):
    with pytest.raises(ValueError, match=message):
        style.configure_cross_section_ticks(ax, np.array(coords, dtype=float),
                                            np.array(levels, dtype=float), level_type=level_type)


def test_nan_pressure_level_gives_no_vertical_ticks(ax):
    style.configure_cross_section_ticks(ax, [30, 60], [100, np.nan, 1000])
    assert ticks(ax.yaxis) == [] and ticks(ax.yaxis, minor=True) == []


def test_non_numeric_values_and_axes_errors_reach_the_caller(ax):
    with pytest.raises(ValueError):
        style.configure_cross_section_ticks(ax, ["north", "south"], [100, 1000])
    with pytest.raises(AttributeError):
        style.configure_cross_section_ticks(None, [30, 60], [100, 1000])
