"""Saving a figure per format, contour lines and experiment labels."""

import logging

import matplotlib.pyplot as plt
import numpy as np
import pytest

from map_messages import messages


def test_each_format_is_saved_with_styles_resolution(map_charts, tmp_path, monkeypatch, caplog):
    caplog.set_level(logging.INFO)
    asked = []
    calls = []

    def dpi(config, fmt):
        asked.append(fmt)
        return 42 if fmt.lower() == "png" else None

    monkeypatch.setattr(map_charts, "get_plot_dpi", dpi)
    fig = plt.figure()
    monkeypatch.setattr(fig, "savefig", lambda name, **kw: calls.append((name, kw)))
    base = str(tmp_path / "m")
    saved = map_charts._save_plot_file(fig, base, "_map", ["PNG", "pdf"], True, {}, "mod-only map")
    assert saved == [f"{base}_map_pub.PNG", f"{base}_map_pub.pdf"]
    assert asked == ["PNG", "pdf"]
    assert [kw for _, kw in calls] == [
        dict(format="PNG", bbox_inches="tight", dpi=42, pad_inches=0.1),
        dict(format="pdf", bbox_inches="tight", dpi=None, pad_inches=0.1)]
    assert messages(caplog, logging.INFO) == [f"Saved mod-only map: {base}_map_pub.PNG",
                                              f"Saved mod-only map: {base}_map_pub.pdf"]
    caplog.clear()
    assert map_charts._save_plot_file(fig, base, "_map", [], False, {}) == []
    assert caplog.records == []


def test_figures_are_written(map_charts, tmp_path):
    fig = plt.figure(figsize=(2, 2))
    saved = map_charts._save_plot_file(fig, str(tmp_path / "x"), "_map", ["png"], False, None)
    assert saved == [str(tmp_path / "x_map.png")]
    assert (tmp_path / "x_map.png").stat().st_size > 0


@pytest.mark.parametrize("config, color", [(None, "#404040"), ({}, "#404040"),
                                           ({"map_grid_color": "red"}, "red")])
def test_contour_line_styling(map_charts, config, color):
    assert map_charts._get_contour_line_styling(config) == {
        "color": color, "linewidth": 0.5, "alpha": 0.6, "zorder": 3}


@pytest.mark.parametrize("count, drawn", [(5, 5), (6, 2), (30, 10)])
def test_contour_lines_keep_every_third_level(map_charts, count, drawn):
    fig, ax = plt.subplots()
    x, y = np.meshgrid(np.arange(10.0), np.arange(8.0))
    data = x * y
    levels = np.linspace(1, 60, count)
    contours = map_charts._add_contour_lines(ax, x, y, data, levels, None)
    expected = levels if count < 6 else levels[::3]
    np.testing.assert_allclose(contours.levels, expected)
    assert len(contours.levels) == drawn


def test_contour_lines_without_levels_draw_nothing(map_charts, caplog):
    fig, ax = plt.subplots()
    assert map_charts._add_contour_lines(ax, [0, 1], [0, 1], np.eye(2), [], None) is None
    assert messages(caplog, logging.WARNING) == [
        "_add_contour_lines: line_levels is empty, returning None"]
    assert len(ax.collections) == 0


@pytest.mark.parametrize("exp_name, config, label", [
    ("e3", {"experiments": "e1, e2,e3", "exp_labels": "Base , Test"}, "e3"),
    ("e2", {"experiments": "e1, e2,e3", "exp_labels": "Base , Test"}, "Test"),
    (" e2", {"experiments": "e1, e2", "exp_labels": "Base, Test"}, " e2"),
    ("e1", {"experiments": "e1,e1", "exp_labels": "A,B"}, "B"),
    ("", {"experiments": "e1", "exp_labels": "A"}, ""),
    (None, None, ""),
    ("e1", {"experiments": "e1"}, "e1"),
    ("e1", None, "e1"),
])
def test_experiment_labels(map_charts, exp_name, config, label):
    assert map_charts._get_experiment_label(exp_name, config) == label
