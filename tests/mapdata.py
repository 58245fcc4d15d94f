"""Tiny Natural Earth stand-in for tests that draw maps.

No Debian package ships the Natural Earth shapefiles that cartopy's base map
features read, and tests must never download them. ``write_natural_earth``
writes a few coarse shapes under cartopy's offline layout

    <root>/shapefiles/natural_earth/{physical,cultural}/ne_<scale>_<name>.shp

for every scale the features may pick (the adaptive scaler moves to 50m and
10m for small extents), and ``use_natural_earth`` points cartopy at them and
makes any file still missing fail at once instead of reaching the network.
The ``natural_earth`` fixture of tests/conftest.py does both.
"""

from pathlib import Path

import shapefile

SCALES = ("110m", "50m", "10m")

# A continent-sized block over Europe and Africa, one island and one lake:
# enough for every feature to have something to clip and draw.
_LAND = [
    [(-20.0, 30.0), (-20.0, 72.0), (60.0, 72.0), (60.0, 30.0), (-20.0, 30.0)],
    [(-10.0, -35.0), (-10.0, 28.0), (50.0, 28.0), (50.0, -35.0), (-10.0, -35.0)],
    [(130.0, 30.0), (130.0, 45.0), (145.0, 45.0), (145.0, 30.0), (130.0, 30.0)],
]
# The ocean is the rest of the globe: one ring with the land blocks as holes,
# so that it does not paint over them (it is drawn after the land).
_OCEAN_RING = [(-170.0, -80.0), (-170.0, 80.0), (170.0, 80.0), (170.0, -80.0), (-170.0, -80.0)]
_LAKES = [
    [(20.0, 55.0), (20.0, 60.0), (30.0, 60.0), (30.0, 55.0), (20.0, 55.0)],
]
_COASTLINE = [ring for ring in _LAND]
_BORDERS = [
    [(10.0, 30.0), (10.0, 72.0)],
    [(25.0, -35.0), (25.0, 28.0)],
]
_RIVERS = [
    [(0.0, 45.0), (5.0, 50.0), (12.0, 54.0)],
]
# Two countries splitting the European block at 10 degrees east, and one
# state inside the western one.
_COUNTRIES = [
    [[(-20.0, 30.0), (-20.0, 72.0), (10.0, 72.0), (10.0, 30.0), (-20.0, 30.0)]],
    [[(10.0, 30.0), (10.0, 72.0), (60.0, 72.0), (60.0, 30.0), (10.0, 30.0)]],
]
_STATES = [
    [[(-5.0, 40.0), (-5.0, 50.0), (5.0, 50.0), (5.0, 40.0), (-5.0, 40.0)]],
]

# (category, name, shape type, shapes); a polygon shape is its rings, outer first.
_LAYERS = (
    ("physical", "land", shapefile.POLYGON, [[ring] for ring in _LAND]),
    ("physical", "ocean", shapefile.POLYGON, [[_OCEAN_RING] + _LAND]),
    ("physical", "lakes", shapefile.POLYGON, [[ring] for ring in _LAKES]),
    ("physical", "coastline", shapefile.POLYLINE, _COASTLINE),
    ("physical", "rivers_lake_centerlines", shapefile.POLYLINE, _RIVERS),
    ("cultural", "admin_0_boundary_lines_land", shapefile.POLYLINE, _BORDERS),
    ("cultural", "admin_0_countries", shapefile.POLYGON, _COUNTRIES),
    ("cultural", "admin_1_states_provinces_lakes", shapefile.POLYGON, _STATES),
)

_WGS84 = (
    'GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,'
    '298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]'
)


def _write_layer(path, shape_type, parts):
    with shapefile.Writer(str(path), shapeType=shape_type) as writer:
        writer.field("name", "C", size=40)
        for number, part in enumerate(parts):
            if shape_type == shapefile.POLYGON:
                # Rings are written clockwise; a shapefile marks holes by
                # the opposite turn.
                writer.poly([list(part[0])] + [list(reversed(hole)) for hole in part[1:]])
            else:
                writer.line([part])
            writer.record(f"{path.stem}_{number}")
    path.with_suffix(".prj").write_text(_WGS84)


def write_natural_earth(root, scales=SCALES, leave_out=()):
    """Write the stand-in layers under ``root``, all but the layer names in
    ``leave_out`` (such as "coastline"); returns ``root`` as a Path."""
    root = Path(root)
    for category, name, shape_type, parts in _LAYERS:
        if name in leave_out:
            continue
        folder = root / "shapefiles" / "natural_earth" / category
        folder.mkdir(parents=True, exist_ok=True)
        for scale in scales:
            _write_layer(folder / f"ne_{scale}_{name}.shp", shape_type, parts)
    return root


class _NoDownloads:
    """Stands in for cartopy's Natural Earth downloader: a map test that asks
    for a layer the stand-in lacks fails with its name, never downloads."""

    def __init__(self, previous):
        self._previous = previous

    def path(self, format_dict):
        target = self._previous.pre_downloaded_path(format_dict)
        if target is not None and Path(target).exists():
            return target
        raise RuntimeError(f"Natural Earth layer missing from the test data: {format_dict}")


def use_natural_earth(root, monkeypatch):
    """Point cartopy at the stand-in under ``root`` for one test."""
    import cartopy

    monkeypatch.setitem(cartopy.config, "pre_existing_data_dir", str(root))
    monkeypatch.setitem(cartopy.config, "data_dir", str(root))
    key = ("shapefiles", "natural_earth")
    previous = cartopy.config["downloaders"][key]
    monkeypatch.setitem(cartopy.config["downloaders"], key, _NoDownloads(previous))


def use_in_map_module(root, monkeypatch):
    """The map module as installed, reading the stand-in under ``root`` for
    one test: its data folder and <sys.prefix>/share/cartopy both name it
    (the renderer sets cartopy's folders again before each map)."""
    import sys

    import cartopy

    import plixa.py.style  # noqa: F401  (the order of a run: style loads cartopy first)
    import plixa.py.map_charts as map_charts

    # Loading the map module points cartopy at the data under the prefix of
    # that moment: the stand-in's again.
    monkeypatch.setitem(cartopy.config, "pre_existing_data_dir", str(root))
    prefix = root.parent / f"{root.name}-prefix"
    (prefix / "share").mkdir(parents=True, exist_ok=True)
    if not (prefix / "share" / "cartopy").exists():
        (prefix / "share" / "cartopy").symlink_to(root)
    monkeypatch.setattr(sys, "prefix", str(prefix))
    monkeypatch.setattr(map_charts, "_venv_cartopy_data", prefix / "share" / "cartopy")
