"""Colour-bar ticks, contour levels, label and tick-label formatting."""

import logging

import matplotlib as mpl
import matplotlib.pyplot as plt
import numpy as np
import pytest

from map_messages import messages


@pytest.mark.parametrize("value, low, high", [(0, -1e-6, 1e-6), (50, 49.95, 50.05)])
def test_flat_range_is_widened(map_charts, caplog, value, low, high):
    _, _, levels, lower, upper = map_charts._calculate_colorbar_ticks_and_levels(value, value)
    assert (lower, upper) == pytest.approx((low, high))
    assert len(levels) == 10
    assert messages(caplog, logging.WARNING)[0].startswith(
        f"Degenerate colorbar range (vmin==vmax={value}): using fallback range [")


@pytest.mark.parametrize("target, ticks", [(5, [0, 2, 4, 6, 8, 9]), (20, list(range(10)))])
def test_fast_mode(map_charts, target, ticks):
    result = map_charts._calculate_colorbar_ticks_and_levels(0, 9, target_num_ticks=target)
    np.testing.assert_allclose(result[0], ticks)
    assert result[1] is None
    np.testing.assert_allclose(result[2], np.arange(10.0))
    assert result[3:] == (0, 9)
    with pytest.raises(ZeroDivisionError):
        map_charts._calculate_colorbar_ticks_and_levels(0, 9, target_num_ticks=0)


def test_publication_mode(map_charts):
    ticks, minor, levels, low, high = map_charts._calculate_colorbar_ticks_and_levels(
        0, 100, show_minor_ticks=True, publication_mode=True)
    np.testing.assert_allclose(ticks, [0, 20, 40, 60, 80, 100])
    np.testing.assert_allclose(levels, np.arange(0, 101, 5))
    np.testing.assert_allclose(minor, [v for v in range(0, 101, 5) if v % 20])
    assert (low, high) == (0, 100)
    ticks, _, levels, low, high = map_charts._calculate_colorbar_ticks_and_levels(
        0.3, 9.7, publication_mode=True)
    assert 0.3 <= low == ticks[0] and ticks[-1] == high <= 9.7
    assert len(levels) == 4 * (len(ticks) - 1) + 1


def test_fixed_scales(map_charts):
    ticks, levels, minor, low, high = map_charts._get_normalized_scale_ticks_and_contours()
    assert list(ticks) == [0, 2, 4, 6, 8, 10, 20, 40, 60, 80, 100] and len(levels) == 21
    assert (minor, low, high) == (None, 0.0, 100.0)
    np.testing.assert_allclose(map_charts._calculate_scientific_ticks(0, 10), [0, 5, 10])
    np.testing.assert_allclose(map_charts._calculate_scientific_ticks(0, 1, 11),
                               [0, 0.2, 0.4, 0.6, 1.0])
    assert map_charts._calculate_scientific_ticks(5, 5) is None
    assert map_charts._calculate_scientific_ticks(5, 1) is None


def colorbar(vmin, vmax):
    fig, ax = plt.subplots()
    mappable = mpl.cm.ScalarMappable(norm=mpl.colors.Normalize(vmin, vmax), cmap="turbo")
    return fig.colorbar(mappable, ax=ax, orientation="horizontal")


def tick_texts(cbar):
    return [t.get_text() for t in cbar.ax.xaxis.get_ticklabels()]


def test_small_values_get_scaled_labels(map_charts):
    cbar = colorbar(0.0004, 0.0037)
    result = map_charts._format_colorbar_label_and_ticks(
        cbar, 0.0004, 0.0037, np.zeros(3), "o3", "U",
        tick_positions_temp=np.array([0.001, 0.002, 0.003]), minor_tick_positions=[0.0015])
    assert result == (True, 1000.0)
    assert cbar.ax.get_xlabel() == r"o$_{3}$ [$\times 10^{-3}$ U]"
    assert tick_texts(cbar) == ["1.0", "2.0", "3.0"]
    np.testing.assert_allclose(cbar.ax.xaxis.get_minorticklocs(), [0.0015])
    assert cbar.ax.xaxis.label.get_size() == 14


def test_normalised_scale_keeps_plain_labels(map_charts):
    cbar = colorbar(0.0004, 0.0037)
    result = map_charts._format_colorbar_label_and_ticks(
        cbar, 0.0004, 0.0037, np.zeros(3), "o3", "U", use_normalized_scale=True,
        scale_factor_for_label=1000, tick_positions_temp=[0.001, 0.02])
    assert result == (False, 1.0)
    assert cbar.ax.get_xlabel() == r"$10^{3}$ o$_{3}$ [U]"
    assert tick_texts(cbar) == ["1.00e-03", "0.0"]


@pytest.mark.parametrize("vmin, vmax, mod, ticks, texts, label", [
    (-3, 2, [0], [-2, 0], ["-2.0", "0.0"], r"log$_{10}$ no [ppb]"),
    (-0.5, 0.8, [0], [0.5], ["5.0"], r"log$_{10}$ no [$\times 10^{-1}$ ppb]"),
    (0, 5000, [5000, 1], [0, 1000, 2000], ["0.0", "1000.0", "2.00e+03"], "no [ppb]"),
])
def test_tick_label_forms(map_charts, vmin, vmax, mod, ticks, texts, label):
    cbar = colorbar(vmin, vmax)
    log = vmin < 0
    map_charts._format_colorbar_label_and_ticks(cbar, vmin, vmax, np.array(mod, float), "no",
                                                "ppb", tick_positions_temp=ticks,
                                                use_log_scale=log)
    assert tick_texts(cbar) == texts
    assert cbar.ax.get_xlabel() == label


def test_levels_or_nothing_choose_the_ticks(map_charts):
    cbar = colorbar(0, 10)
    map_charts._format_colorbar_label_and_ticks(cbar, 1, 10, None, "o3", "ppb",
                                                contour_levels=np.arange(21))
    np.testing.assert_allclose(cbar.get_ticks(), np.linspace(1, 10, 6))
    cbar = colorbar(0, 10)
    before = list(cbar.get_ticks())
    assert map_charts._format_colorbar_label_and_ticks(cbar, 1, 10, None, "o3", "ppb") == (
        False, 1.0)
    assert list(cbar.get_ticks()) == before
