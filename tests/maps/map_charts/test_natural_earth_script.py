"""scripts/natural_earth.py: Natural Earth layers in cartopy's layout from a
world-atlas TopoJSON package, cut at the antimeridian, or a failed run that
leaves the target as it was."""

import json
import subprocess
import sys
from pathlib import Path

import pytest
import shapefile
from shapely.geometry import shape

SCRIPT = Path(__file__).resolve().parents[3] / "scripts" / "natural_earth.py"
SCALE = 0.5


def quantize(points):
    """Delta-coded arc of (lon, lat) points on a 0.5-degree quantization."""
    grid = [(round((lon + 180) / SCALE), round((lat + 90) / SCALE)) for lon, lat in points]
    return [list(grid[0])] + [[b[0] - a[0], b[1] - a[1]] for a, b in zip(grid, grid[1:])]


def topology(arcs, objects):
    return {"type": "Topology", "transform": {"scale": [SCALE, SCALE], "translate": [-180, -90]},
            "arcs": [quantize(arc) for arc in arcs], "objects": objects}


@pytest.fixture
def atlas(tmp_path):
    """Two countries: West (170E..175E) and East (175E..170W, across the
    antimeridian) sharing the meridian 175E; land is both, plus a ring round
    the south pole."""
    arcs = [
        [(175, 10), (175, 20)],                                          # 0 shared border
        [(175, 20), (170, 20), (170, 10), (175, 10)],                    # 1 West's coast
        [(175, 10), (-170, 10), (-170, 20), (175, 20)],                  # 2 East's coast
        [(-180, -70), (-90, -70), (0, -70), (90, -70), (180, -70)],      # 3 round the pole
    ]
    countries = {"type": "GeometryCollection", "geometries": [
        {"type": "Polygon", "arcs": [[0, 1]], "id": "001", "properties": {"name": "West"}},
        {"type": "Polygon", "arcs": [[2, ~0]], "id": "002", "properties": {"name": "East"}},
    ]}
    land = {"type": "GeometryCollection", "geometries": [
        {"type": "MultiPolygon", "arcs": [[[1, 2]], [[3]]]}]}
    folder = tmp_path / "package"
    folder.mkdir()
    (folder / "package.json").write_text(json.dumps({"name": "world-atlas", "version": "2.0.2"}))
    for scale in ("10m", "50m", "110m"):
        (folder / f"countries-{scale}.json").write_text(
            json.dumps(topology(arcs, {"countries": countries, "land": land})))
        (folder / f"land-{scale}.json").write_text(json.dumps(topology(arcs, {"land": land})))
    return folder


def run(source, target):
    return subprocess.run([sys.executable, str(SCRIPT), str(source), str(target)],
                          capture_output=True, text=True)


def layer(root, category, name, scale="110m"):
    reader = shapefile.Reader(str(root / "shapefiles" / "natural_earth" / category /
                                  f"ne_{scale}_{name}.shp"))
    return reader


def test_layers_from_world_atlas(atlas, tmp_path):
    target = tmp_path / "share" / "cartopy"
    result = run(atlas, target)
    assert result.returncode == 0, result.stderr

    land = [shape(s.__geo_interface__) for s in layer(target, "physical", "land").shapes()]
    assert all(-180 <= g.bounds[0] and g.bounds[2] <= 180 for g in land)
    assert sum(g.area for g in land) == pytest.approx(20 * 10 + 360 * 20)
    polar = max(land, key=lambda g: g.area)
    assert polar.bounds == (-180, -90, 180, -70)

    coast = [shape(s.__geo_interface__) for s in layer(target, "physical", "coastline").shapes()]
    for line in coast:
        lons = [x for x, _ in line.coords]
        assert max(abs(b - a) for a, b in zip(lons, lons[1:])) <= 180
        assert min(y for _, y in line.coords) >= -70  # no closure along the pole

    ocean = sum(shape(s.__geo_interface__).area for s in layer(target, "physical", "ocean").shapes())
    assert ocean == pytest.approx(360 * 180 - 20 * 10 - 360 * 20)

    countries = layer(target, "cultural", "admin_0_countries")
    assert [r["NAME"] for r in countries.records()] == ["West", "East"]
    assert [r["ISO_N3"] for r in countries.records()] == ["001", "002"]
    east = shape(countries.shape(1).__geo_interface__)
    assert east.geom_type == "MultiPolygon" and east.area == pytest.approx(150)

    (border,) = layer(target, "cultural", "admin_0_boundary_lines_land").shapes()
    assert shape(border.__geo_interface__).coords[:] == [(175, 10), (175, 20)]

    for category, name, kind in (("physical", "lakes", shapefile.POLYGON),
                                 ("physical", "rivers_lake_centerlines", shapefile.POLYLINE),
                                 ("cultural", "admin_1_states_provinces_lakes", shapefile.POLYGON)):
        empty = layer(target, category, name, "10m")
        assert (len(empty), empty.shapeType) == (0, kind)
    for suffix in (".prj", ".cpg", ".dbf", ".shx"):
        assert (target / "shapefiles/natural_earth/physical" / f"ne_50m_land{suffix}").exists()
    note = (target / "SOURCE.txt").read_text()
    assert note.startswith("Source: world-atlas@2.0.2 ")
    assert "admin_1_states_provinces_lakes" in note


def test_countries_shapefile_as_source(tmp_path):
    path = tmp_path / "countries"
    with shapefile.Writer(str(path), shapeType=shapefile.POLYGON) as writer:
        writer.field("name", "C", size=20)
        for name, west, east in (("A", 0, 10), ("B", 10, 20)):
            writer.poly([[(west, 0), (west, 10), (east, 10), (east, 0), (west, 0)]])
            writer.record(name)
    target = tmp_path / "data"
    assert run(path.with_suffix(".shp"), target).returncode == 0
    for scale in ("10m", "50m", "110m"):
        (land,) = layer(target, "physical", "land", scale).shapes()
        assert shape(land.__geo_interface__).area == pytest.approx(200)
        (border,) = layer(target, "cultural", "admin_0_boundary_lines_land", scale).shapes()
        assert sorted(shape(border.__geo_interface__).coords) == [(10, 0), (10, 10)]
    assert "countries shapefile" in (target / "SOURCE.txt").read_text()


@pytest.mark.parametrize("make_source", [
    lambda root: root / "missing",
    lambda root: (root / "empty").mkdir() or root / "empty",
])
def test_a_bad_source_fails_and_leaves_the_target_alone(tmp_path, make_source):
    target = tmp_path / "data"
    target.mkdir()
    (target / "SOURCE.txt").write_text("before")
    source = make_source(tmp_path)
    result = run(source, target)
    assert result.returncode == 1
    assert str(source) in result.stderr
    assert (target / "SOURCE.txt").read_text() == "before"
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".data")) == []


def test_unreadable_topojson_names_the_file(atlas, tmp_path):
    (atlas / "land-50m.json").write_text("{not json")
    result = run(atlas, tmp_path / "data")
    assert result.returncode == 1 and "land-50m.json" in result.stderr
    assert not (tmp_path / "data").exists()
