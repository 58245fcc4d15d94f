"""Gridlines, Natural Earth scale and feature styling follow the box size."""

import math

import cartopy.crs as ccrs
import matplotlib.pyplot as plt
import pytest


@pytest.mark.parametrize("bounds, meridians, parallels", [
    ((-90, 90, -180, 180), 60, 30),
    ((0, 10, 0, 180), 20, 10),
    ((0, 10, 0, 90), 10, 10),
    ((0, 10, 0, 30), 5, 5),
    ((35, 70, 350, 40), 10, 10),
])
def test_gridline_spacing(map_charts, bounds, meridians, parallels):
    ax = plt.axes(projection=ccrs.PlateCarree())
    map_charts._setup_map_labels_and_grid(ax, bounds, "EU", use_cartopy=True)
    (grid,) = ax._gridliners
    assert grid.xlocator._edge.step == meridians
    assert grid.ylocator._edge.step == parallels
    assert (grid.top_labels, grid.right_labels, grid.xlines, grid.ylines) == (False, False, True, True)
    assert grid.xlabel_style == {"color": "#404040", "size": 10, "rotation": 0}
    assert grid.xlabel_style is not grid.ylabel_style
    assert type(grid.xformatter).__name__ == "LongitudeFormatter"


@pytest.mark.parametrize("bounds, publication, scale", [
    ((35, 70, 350, 40), True, "50m"),
    ((35, 70, 350, 40), False, "110m"),
    ((0, 29, 0, 10), False, "50m"),
    ((0, 100, 0, 10), True, "110m"),
    ((0, 30, 0, 10), True, "50m"),
    ((0, 30, 0, 10), False, "110m"),
])
def test_natural_earth_resolution(map_charts, bounds, publication, scale):
    assert map_charts._get_natural_earth_resolution(bounds, publication) == scale


def test_feature_styling(map_charts):
    small = map_charts._get_map_feature_styling((40, 45, 5, 12), False)
    assert list(small) == ["is_large_region", "is_small_region", "coastline_scale",
                           "coastline_color", "coastline_width", "feature_scale", "feature_color",
                           "border_width", "state_width", "river_width", "river_scale",
                           "load_rivers"]
    assert small["coastline_scale"] == "50m" and small["load_rivers"] is True
    large = map_charts._get_map_feature_styling((35, 70, 350, 40), True)
    assert (large["is_large_region"], large["coastline_width"], large["river_scale"],
            large["load_rivers"]) == (True, 0.3, "110m", False)
    odd = map_charts._get_map_feature_styling((math.nan, 1, 0, 1), True)
    assert (odd["is_large_region"], odd["is_small_region"], odd["coastline_scale"],
            odd["coastline_width"], odd["border_width"]) == (False, False, "110m", 0.25, 0.3)


def test_bounds_must_hold_four_values(map_charts):
    with pytest.raises(ValueError):
        map_charts._get_natural_earth_resolution((1, 2, 3))
