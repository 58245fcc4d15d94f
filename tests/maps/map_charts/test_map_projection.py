"""Map axes per region: global world projections, conic projections centred
on regional boxes, extents covering the box."""

import logging

import cartopy.crs as ccrs
import matplotlib.pyplot as plt
import numpy as np
import pytest

from map_messages import messages


def project(map_charts, region, bounds, **keywords):
    plt.figure()
    ax, second = map_charts._setup_map_projection(region, bounds, **keywords)
    assert second is None
    return ax


def test_box_across_the_zero_meridian_gets_albers_centred_on_it(map_charts, caplog):
    caplog.set_level(logging.INFO)
    ax = project(map_charts, "XX", (35, 70, 350, 40))
    params = ax.projection.proj4_params
    assert isinstance(ax.projection, ccrs.AlbersEqualArea)
    assert (params["lon_0"], params["lat_0"], params["lat_1"], params["lat_2"]) == (
        15.0, 52.5, 43.75, 61.25)
    west, east, south, north = ax.get_extent(ccrs.PlateCarree())
    assert south <= 35 and north >= 70
    assert messages(caplog, logging.INFO) == [
        "Projection selection: region='XX', lon_range=50.0°, lat_range=35.0°"]


@pytest.mark.parametrize("region, bounds", [("KE", (-5, 5, 33.5, 42)),
                                            ("AFRICA", (-35, 35, 340, 55))])
def test_parallels_symmetric_about_the_equator_give_plate_carree(map_charts, region, bounds):
    ax = project(map_charts, region, bounds)
    assert isinstance(ax.projection, ccrs.PlateCarree)
    west, east, south, north = ax.get_extent(ccrs.PlateCarree())
    assert (south, north) == pytest.approx((bounds[0], bounds[1]))


def test_box_across_180_degrees_covers_the_box(map_charts):
    ax = project(map_charts, "PAC", (-60, 60, 120, 240))
    assert ax.projection.proj4_params["lon_0"] == 180.0
    west, east, south, north = ax.get_extent(ccrs.PlateCarree(central_longitude=180))
    assert (west, east) == pytest.approx((-60, 60))


def test_full_circle_box_covers_every_longitude(map_charts):
    ax = project(map_charts, "SOU", (-70, -50, 0, 360))
    west, east, _, _ = ax.get_extent(ccrs.PlateCarree())
    assert east - west > 350  # not the zero-width box 0..0


@pytest.mark.parametrize("region, bounds, is_global", [
    ("XX", (-90, 90, -180, 180), True),
    ("XX", (-60, 60, 0, 240), False),
    ("XX", (-60, 60, 0, 241), False),
    ("globe", (0, 10, 0, 10), True),
    ("world", (0, 10, 0, 10), True),
])
def test_global_by_name_or_size(map_charts, region, bounds, is_global):
    ax = project(map_charts, region, bounds)
    assert isinstance(ax.projection, ccrs.Robinson) is is_global


@pytest.mark.parametrize("config, projection, warnings", [
    (None, ccrs.Robinson, []),
    ({}, ccrs.Robinson, []),
    ({"map_projection": "  equalearth "}, ccrs.EqualEarth, []),
    ({"map_projection": "Mollweide"}, ccrs.PlateCarree,
     ["WARNING: Mollweide projection is currently not supported (coordinate conversion issues).",
      "Falling back to PlateCarree. Supported projections: Robinson, PlateCarree, EqualEarth"]),
    ({"map_projection": "Orthographic"}, ccrs.Robinson,
     ["Unknown map projection 'Orthographic', falling back to Robinson. Valid options: "
      "Robinson, PlateCarree, EqualEarth"]),
])
def test_global_projection_from_config(map_charts, caplog, config, projection, warnings):
    caplog.set_level(logging.INFO)
    ax = project(map_charts, "Globe", (-90, 90, -180, 180), config=config)
    assert type(ax.projection) is projection
    assert messages(caplog, logging.WARNING) == warnings
    infos = messages(caplog, logging.INFO)
    assert infos[2] == f"Using Cartopy projection: {projection.__name__}"
    if config and "equalearth" in config["map_projection"]:
        assert infos[1] == "Global map projection from config: 'equalearth'"


def test_region_row_with_only_a_central_longitude_is_centred_on_the_bounds(map_charts):
    ax = project(map_charts, "OC", (-50, 10, 110, 180))
    params = ax.projection.proj4_params
    assert (params["lon_0"], params["lat_0"]) == (145.0, -20.0)  # the row's own centre
    ax = project(map_charts, "XX", (0, 40, 10, 50))
    assert (ax.projection.proj4_params["lon_0"], ax.projection.proj4_params["lat_0"]) == (30, 20)


def test_publication_lambert_falls_back_to_albers_when_the_extent_moves(map_charts, caplog):
    ax = project(map_charts, "XX", (-20, 85, 0, 120), publication_style=True)
    assert isinstance(ax.projection, ccrs.AlbersEqualArea)
    assert messages(caplog, logging.WARNING)[0].startswith(
        "Lambert Conformal Conic adjusted extent by ")
    ax = project(map_charts, "XX", (35, 70, 350, 40), publication_style=True)
    assert isinstance(ax.projection, ccrs.LambertConformal)


def test_frame_style_and_bad_input(map_charts):
    ax = project(map_charts, "XX", (35, 70, 350, 40))
    assert ax.spines["geo"].get_linewidth() == 0.5
    assert map_charts._setup_map_projection("XX", (35, 70, 350, 40), use_cartopy=False) is None
    with pytest.raises(ValueError):
        map_charts._setup_map_projection("XX", (35, 70, 350))
    with pytest.raises(ValueError):
        map_charts._setup_map_projection("XX", (35, 70, 350, 40), data_lon_range=(1, 2, 3))
