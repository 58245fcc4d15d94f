import cartopy.crs as ccrs
import matplotlib.pyplot as plt
import pytest
from cartopy.mpl.feature_artist import FeatureArtist
from cartopy.mpl.geoaxes import GeoAxes

from plixa.py import style


@pytest.fixture
def figures():
    """Closes what a test left open; yields the figure numbers open before it."""
    plt.close("all")
    yield plt.get_fignums()
    plt.close("all")


@pytest.fixture
def extents(monkeypatch):
    """Records every set_extent call as (extent, crs)."""
    calls = []
    original = GeoAxes.set_extent

    def record(self, extents, crs=None):
        calls.append((list(extents), crs))
        return original(self, extents, crs)

    monkeypatch.setattr(GeoAxes, "set_extent", record)
    return calls


def projection_of(ax):
    params = ax.projection.proj4_params
    return type(ax.projection).__name__, params.get("lon_0"), params.get("lat_0")


POLAR = ("NorthPolarStereo", 15.0, 90)
FIXED = [-30, 45, 20, 85]


@pytest.mark.parametrize("bounds, region, projection, extent, size", [
    ((35, 72, -25, 45), None, POLAR, FIXED, (9, 9)),
    ((35, 70, -10, 40), None, ("PlateCarree", 0.0, None), [-10, 40, 35, 70], (10, 7)),
    ((35, 70, -10, 40), "EU", POLAR, FIXED, (9, 9)),
    ((-40, -10, 100, 150), "Europe", POLAR, FIXED, (9, 9)),
    ((85, 90, -180, 180), None, POLAR, FIXED, (9, 9)),
    ((20, 71, 0, 10), "US", POLAR, FIXED, (9, 9)),
    ((19.9, 71, 0, 10), None, ("PlateCarree", 0.0, None), [0, 10, 19.9, 71], (10, 7)),
    ((0, 50, 60, 150), "Asia", ("AlbersEqualArea", 120, 25), [60, 150, 0, 50], (10, 7)),
    ((24, 49.5, -125, -66.5), "US", ("AlbersEqualArea", -95, 37), [-125, -66.5, 24, 49.5],
     (10, 7)),
    # Region names are matched exactly; the region table is not consulted.
    ((0, 50, 60, 150), "ASIA", ("PlateCarree", 0.0, None), [60, 150, 0, 50], (10, 7)),
    ((35, 70, -10, 40), "eu", ("PlateCarree", 0.0, None), [-10, 40, 35, 70], (10, 7)),
    # A box across the zero meridian on 0..360 is passed on unchanged.
    ((30, 60, 350, 40), None, ("PlateCarree", 0.0, None), [350, 40, 30, 60], (10, 7)),
])
def test_setup_cartopy_map_choice(natural_earth, figures, extents, bounds, region, projection,
                                  extent, size):
    fig, ax = style.setup_cartopy_map(bounds, region)
    assert projection_of(ax) == projection
    assert tuple(fig.get_size_inches()) == size
    assert ax.figure is fig and plt.get_fignums() == [fig.number]
    [(given, crs)] = extents
    assert given == extent and isinstance(crs, ccrs.PlateCarree)


def feature_styles(ax):
    return [(artist._feature.name, artist._kwargs) for artist in ax.get_children()
            if isinstance(artist, FeatureArtist)]


def test_setup_cartopy_map_features_and_gridlines(natural_earth, figures):
    fig, ax = style.setup_cartopy_map([35, 70, -10, 40], region="EU")
    assert feature_styles(ax) == [
        ("land", {"facecolor": "lightgray"}),
        ("ocean", {"facecolor": "lightblue"}),
        ("coastline", {"linewidth": 0.4}),
        ("admin_0_boundary_lines_land", {"linewidth": 0.5, "linestyle": ":"}),
        ("rivers_lake_centerlines", {"edgecolor": "blue", "linewidth": 0.4}),
        ("lakes", {"facecolor": "lightblue", "edgecolor": "black", "linewidth": 0.3}),
    ]
    [grid] = ax._gridliners
    assert (grid.left_labels, grid.bottom_labels, grid.top_labels, grid.right_labels) == (
        True, True, False, False)
    assert grid.xlabel_style == {"size": 10} and grid.ylabel_style == {"size": 10}
    line = grid.collection_kwargs
    assert (line["linewidth"], line["color"], line["alpha"], line["linestyle"]) == (
        0.5, "gray", 0.5, "--")


def test_setup_cartopy_map1(natural_earth, figures, extents):
    fig, ax = style.setup_cartopy_map1(region_bounds=(35, 72, -25, 45))
    assert projection_of(ax) == ("PlateCarree", 0.0, None)
    assert tuple(fig.get_size_inches()) == (10, 7)
    assert extents == [([-25, 45, 35, 72], None)]
    assert feature_styles(ax) == [
        ("land", {"facecolor": "lightgray"}),
        ("ocean", {"facecolor": "lightblue"}),
        ("coastline", {}),
        ("admin_0_boundary_lines_land", {"linestyle": ":"}),
        ("rivers_lake_centerlines", {"edgecolor": "blue"}),
        ("lakes", {"facecolor": "lightblue"}),
    ]
    [grid] = ax._gridliners
    assert (grid.left_labels, grid.bottom_labels, grid.top_labels, grid.right_labels) == (
        True, True, False, False)
    assert grid.xlabel_style == {} and grid.ylabel_style == {}


@pytest.mark.parametrize("setup", [
    lambda: style.setup_cartopy_map(style.get_region_bounds("EU"), "EU"),
    lambda: style.setup_cartopy_map(style.get_region_bounds("US", False), "US"),
    lambda: style.setup_cartopy_map((36, 44.5, -9.5, 4.5)),
    lambda: style.setup_cartopy_map1(style.get_region_bounds("EU", False)),
    lambda: style.setup_cartopy_map1((48.05, 48.25, 11.4, 11.7)),
], ids=["EU", "US", "small", "plain-EU", "plain-city"])
def test_map_setups_draw_and_save(natural_earth, figures, tmp_path, setup):
    fig, ax = setup()
    ax.plot([10, 20], [45, 50], transform=ccrs.PlateCarree())
    target = tmp_path / "map.png"
    fig.savefig(target, dpi=style.get_plot_dpi(None, "png"))
    assert target.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert tuple(plt.imread(target).shape[:2]) == tuple(
        int(round(v * 150)) for v in fig.get_size_inches()[::-1])


def test_plot_style_is_set_before_the_figure(figures, monkeypatch):
    seen = []
    monkeypatch.setattr(style, "set_plixa_plot_style",
                        lambda *args: seen.append((args, list(plt.get_fignums()))) or "ignored")
    style.setup_cartopy_map((35, 70, -10, 40))
    style.setup_cartopy_map1((35, 70, -10, 40))
    assert seen == [((), []), ((), [1])]


def test_plot_style_is_applied(figures):
    import matplotlib as mpl

    mpl.rcParams["font.size"] = 3
    style.setup_cartopy_map1((35, 70, -10, 40))
    assert mpl.rcParams["font.size"] != 3


@pytest.mark.parametrize("setup", [style.setup_cartopy_map, style.setup_cartopy_map1])
@pytest.mark.parametrize("bounds, error", [
    ((35, 70, -10), ValueError),
    ([35, 70, -10, 40, 0], ValueError),
    ([], ValueError),
    (None, TypeError),
    ((35, 70, "west", 40), TypeError),
    ((-100, -95, 0, 10), ValueError),
])
def test_bad_bounds_leave_no_figure_open(figures, setup, bounds, error):
    with pytest.raises(error):
        setup(bounds)
    assert plt.get_fignums() == figures


def test_bad_bounds_message(figures):
    with pytest.raises(ValueError, match="exactly four values .* got 3"):
        style.setup_cartopy_map1((35, 70, -10))


def test_plot_style_failure_reaches_caller(figures, monkeypatch):
    def broken():
        raise RuntimeError("no style")

    monkeypatch.setattr(style, "set_plixa_plot_style", broken)
    with pytest.raises(RuntimeError, match="no style"):
        style.setup_cartopy_map((35, 70, -10, 40))
    assert plt.get_fignums() == []


@pytest.mark.parametrize("label, index, expected", [
    ("obs", 7, ("o", 150)),
    ("obs", 0, ("o", 150)),
    ("OBS", 0, ("o", 150)),
    ("OBS", 1, ("v", 90)),
    ("exp1", 2, ("*", 50)),
    ("exp1", 3, ("^", 45)),
    ("exp1", 4, ("X", 40)),
    ("exp1", 5, ("<", 35)),
    ("exp1", 6, (">", 35)),
    ("exp1", 7, ("P", 30)),
    ("exp1", 8, ("s", 30)),
    ("exp1", 9, ("D", 25)),
    ("exp1", 10, ("o", 25)),
    ("exp1", 13, ("^", 25)),
    ("base", 0, ("X", 25)),
    ("base", 99, ("X", 25)),
    ("Base", 1, ("v", 90)),
    (None, 2, ("*", 50)),
    ("exp1", True, ("v", 90)),
])
def test_get_marker_style(label, index, expected):
    marker = style.get_marker_style(label, index)
    assert marker == expected and type(marker[1]) is int


def test_get_marker_style_needs_integer_index():
    import numpy as np

    assert style.get_marker_style(label="x", index=np.int64(4)) == ("X", 40)
    with pytest.raises(TypeError):
        style.get_marker_style("x", 2.0)
