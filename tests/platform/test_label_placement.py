"""Station labels on maps: the adjustText stand-in and the choice of the
stations to label (utils.select_label_stations_by_density)."""

import cartopy.crs as ccrs
import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest

from adjustText import adjust_text
from plixa.py import utils


@pytest.fixture
def axes():
    figure, ax = plt.subplots(figsize=(6, 4))
    ax.set_xlim(0, 10)
    ax.set_ylim(0, 10)
    yield ax
    plt.close(figure)


def boxes(texts):
    renderer = texts[0].figure.canvas.get_renderer()
    return [t.get_window_extent(renderer) for t in texts]


def overlapping_pairs(texts):
    found = boxes(texts)
    return [(i, j) for i in range(len(found)) for j in range(i + 1, len(found))
            if found[i].overlaps(found[j])]


def test_labels_on_one_point_are_separated_and_stay_inside(axes):
    texts = [axes.text(5, 5, str(i + 1), fontsize=7) for i in range(12)]
    assert overlapping_pairs(texts)
    rounds = adjust_text(texts, ax=axes, expand_text=(1.05, 1.2), expand_points=(1.05, 1.2))
    assert rounds > 0
    assert overlapping_pairs(texts) == []
    inside = axes.get_window_extent(texts[0].figure.canvas.get_renderer())
    assert all(inside.x0 <= b.x0 and b.x1 <= inside.x1 and inside.y0 <= b.y0 and b.y1 <= inside.y1
               for b in boxes(texts))


def test_placement_is_deterministic_and_leaves_free_labels_alone(axes):
    def placed():
        texts = [axes.text(x, 5, "station") for x in (4.9, 5, 5.1)]
        lonely = axes.text(1, 9, "alone")
        adjust_text(texts + [lonely], ax=axes)
        return [t.get_position() for t in texts], lonely.get_position()

    first, lonely = placed()
    second, _ = placed()
    assert first == second
    assert lonely == (1, 9)
    assert adjust_text([], ax=axes) == 0


def test_labels_in_map_coordinates_move_in_map_coordinates():
    figure = plt.figure(figsize=(6, 4))
    try:
        ax = figure.add_subplot(projection=ccrs.PlateCarree())
        ax.set_extent([0, 20, 40, 60], crs=ccrs.PlateCarree())
        texts = [ax.text(10, 50, str(i), transform=ccrs.PlateCarree()) for i in range(4)]
        adjust_text(texts, ax=ax)
        assert overlapping_pairs(texts) == []
        for text in texts:
            lon, lat = text.get_position()
            assert 0 <= lon <= 20 and 40 <= lat <= 60
    finally:
        plt.close(figure)


def test_labelled_stations_are_spread_over_the_map():
    rng = np.random.default_rng(5)
    cluster = pd.DataFrame({"lat": 50 + rng.normal(0, 0.1, 90), "lon": 10 + rng.normal(0, 0.1, 90)})
    remote = pd.DataFrame({"lat": np.linspace(-40, 70, 10), "lon": np.linspace(200, 350, 10)})
    stations = pd.concat([cluster, remote]).set_axis(np.arange(100, 200))
    chosen = utils.select_label_stations_by_density(stations, density=0.11, max_labels=100)
    assert len(chosen) == 11
    assert list(chosen.index) == sorted(chosen.index)          # table order, labels kept
    assert set(chosen.index) >= set(range(190, 200))           # every remote station
    again = utils.select_label_stations_by_density(stations, density=0.11)
    assert list(again.index) == list(chosen.index)


@pytest.mark.parametrize("density, min_labels, max_labels, count", [
    (0.4, 1, 100, 4), (0.0, 2, 100, 2), (1.0, 1, 3, 3), (0.4, 50, 100, 10), (0.0, 0, 100, 0),
])
def test_label_count_bounds(density, min_labels, max_labels, count):
    stations = pd.DataFrame({"lat": np.arange(10.0), "lon": np.arange(10.0)})
    assert len(utils.select_label_stations_by_density(
        stations, density=density, min_labels=min_labels, max_labels=max_labels)) == count
