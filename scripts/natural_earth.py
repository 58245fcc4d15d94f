#!/usr/bin/python3
"""Writes the Natural Earth layers that plixa's maps draw, for offline use.

    scripts/natural_earth.py SOURCE DATA_DIR

SOURCE is either the unpacked npm package world-atlas (the folder holding
countries-{10m,50m,110m}.json and land-{10m,50m,110m}.json, Natural Earth
4.1.0 as TopoJSON), or, where that package cannot be had, a shapefile of
country polygons (geopandas' naturalearth_lowres.shp, for example), whose
outlines are then written under all three scale names.

DATA_DIR receives cartopy's offline layout

    DATA_DIR/shapefiles/natural_earth/{physical,cultural}/ne_<scale>_<name>.shp

(with .shx, .dbf, a WGS84 .prj and a .cpg each) and SOURCE.txt, which names
the source and the layers that are written empty for want of one. Everything
is written to a temporary folder beside DATA_DIR and renamed into place at
the end, so an interrupted or failed run leaves DATA_DIR as it was. A missing
or unreadable source ends the run with status 1 and a message naming it.
"""

import argparse
import json
import math
import os
import shutil
import sys
import tempfile
from collections import defaultdict
from pathlib import Path

import shapefile
from shapely.geometry import LineString, Polygon, box
from shapely.geometry.polygon import orient
from shapely.ops import linemerge, unary_union
from shapely.validation import make_valid

SCALES = ("10m", "50m", "110m")

WGS84 = (
    'GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,'
    '298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]'
)

# Layers with no source that either package holds: written with no shapes, of
# the shape type cartopy expects, so that a map asking for them draws nothing
# instead of failing.
EMPTY_LAYERS = (
    ("physical", "lakes", shapefile.POLYGON),
    ("physical", "rivers_lake_centerlines", shapefile.POLYLINE),
    ("cultural", "admin_1_states_provinces_lakes", shapefile.POLYGON),
)


class SourceError(Exception):
    """The source is missing or cannot be read; the message names it."""


# ---------------------------------------------------------------------------
# Geometry on the sphere's longitude circle
# ---------------------------------------------------------------------------


def unwrap(points):
    """Longitudes made continuous: each step is taken the short way round, so
    a ring that crosses the antimeridian runs past +-180 instead of jumping."""
    first_lon, first_lat = points[0]
    unwrapped = [(first_lon, first_lat)]
    lon = first_lon
    for (previous_lon, _), (next_lon, next_lat) in zip(points, points[1:]):
        step = next_lon - previous_lon
        if step > 180.0:
            step -= 360.0
        elif step < -180.0:
            step += 360.0
        lon += step
        unwrapped.append((lon, next_lat))
    return unwrapped


def _windows(min_lon, max_lon):
    """The shifts k for which [-180 + 360k, 180 + 360k] meets the range."""
    first = math.floor((min_lon + 180.0) / 360.0)
    last = math.floor((max_lon + 180.0) / 360.0)
    return range(first, last + 1)


def _translate(geometry, shift):
    from shapely.affinity import translate

    return translate(geometry, xoff=shift) if shift else geometry


def _polygons_of(geometry):
    if geometry.is_empty:
        return []
    if geometry.geom_type == "Polygon":
        return [geometry] if geometry.area > 0 else []
    if hasattr(geometry, "geoms"):
        return [piece for part in geometry.geoms for piece in _polygons_of(part)]
    return []


def _lines_of(geometry):
    if geometry.is_empty:
        return []
    if geometry.geom_type == "LineString":
        return [geometry] if geometry.length > 0 else []
    if hasattr(geometry, "geoms"):
        return [piece for part in geometry.geoms for piece in _lines_of(part)]
    return []


def cut_polygon(polygon):
    """A polygon in unwrapped longitudes as pieces on -180..180."""
    min_lon, _, max_lon, _ = polygon.bounds
    pieces = []
    for k in _windows(min_lon, max_lon):
        window = box(-180.0 + 360.0 * k, -90.0, 180.0 + 360.0 * k, 90.0)
        pieces.extend(_polygons_of(_translate(polygon.intersection(window), -360.0 * k)))
    return pieces


def cut_line(line):
    """A line in unwrapped longitudes as pieces on -180..180."""
    min_lon, _, max_lon, _ = line.bounds
    pieces = []
    for k in _windows(min_lon, max_lon):
        window = box(-180.0 + 360.0 * k, -90.0, 180.0 + 360.0 * k, 90.0)
        part = _translate(line.intersection(window), -360.0 * k)
        lines = _lines_of(part)
        if len(lines) > 1:
            lines = _lines_of(linemerge(lines))
        pieces.extend(lines)
    return pieces


def _distinct_points(points):
    return len({(round(x, 9), round(y, 9)) for x, y in points})


def polygon_pieces(rings):
    """The pieces on -180..180 of one polygon given as rings of (lon, lat)
    points, outer ring first. A ring whose unwrapped longitudes end 360
    degrees from where they began winds round a pole (Antarctica): it is
    closed along that pole. Rings of fewer than three points are dropped and
    invalid polygons repaired."""
    rings = [ring for ring in rings if _distinct_points(ring) >= 3]
    if not rings:
        return []
    outer = unwrap(rings[0])
    winding = outer[-1][0] - outer[0][0]
    if abs(winding) > 180.0:
        pole = -90.0 if sum(lat for _, lat in outer) < 0 else 90.0
        outer = outer + [(outer[-1][0], pole), (outer[0][0], pole)]
    min_lon = min(lon for lon, _ in outer)
    max_lon = max(lon for lon, _ in outer)
    centre = 0.5 * (min_lon + max_lon)
    holes = []
    for ring in rings[1:]:
        hole = unwrap(ring)
        if abs(hole[-1][0] - hole[0][0]) > 180.0:
            continue  # a hole round a pole cannot lie inside an outer ring
        hole_centre = 0.5 * (min(x for x, _ in hole) + max(x for x, _ in hole))
        shift = 360.0 * round((centre - hole_centre) / 360.0)
        holes.append([(x + shift, y) for x, y in hole])
    polygon = Polygon(outer, holes)
    if not polygon.is_valid:
        polygon = make_valid(polygon)
    return [piece for part in _polygons_of(polygon) for piece in cut_polygon(part)]


def ring_lines(ring):
    """A ring as coastline pieces on -180..180, with no pole closure."""
    if _distinct_points(ring) < 2:
        return []
    return cut_line(LineString(unwrap(ring)))


# ---------------------------------------------------------------------------
# TopoJSON (world-atlas)
# ---------------------------------------------------------------------------


class Topology:
    """One TopoJSON file: quantized, delta-coded arcs and named objects."""

    def __init__(self, path):
        try:
            with open(path, encoding="utf-8") as stream:
                data = json.load(stream)
            scale_x, scale_y = data["transform"]["scale"]
            shift_x, shift_y = data["transform"]["translate"]
            self.objects = data["objects"]
            arcs = data["arcs"]
        except (OSError, ValueError, KeyError, TypeError) as error:
            raise SourceError(f"{path}: not a readable TopoJSON file ({error})") from None
        self.arcs = []
        for arc in arcs:
            x = y = 0
            points = []
            for dx, dy in arc:
                x += dx
                y += dy
                points.append((x * scale_x + shift_x, y * scale_y + shift_y))
            self.arcs.append(points)

    def ring(self, arc_indices):
        """The points of a ring made of arcs (~i: arc i reversed)."""
        points = []
        for index in arc_indices:
            arc = self.arcs[index] if index >= 0 else self.arcs[~index][::-1]
            points.extend(arc if not points else arc[1:])
        return points

    def polygons(self, geometry):
        """The polygons (lists of rings) of a Polygon or MultiPolygon."""
        kind = geometry.get("type")
        if kind == "Polygon":
            return [[self.ring(ring) for ring in geometry["arcs"]]]
        if kind == "MultiPolygon":
            return [[self.ring(ring) for ring in polygon] for polygon in geometry["arcs"]]
        return []

    def geometries(self, name, path):
        try:
            return self.objects[name]["geometries"]
        except (KeyError, TypeError):
            raise SourceError(f"{path}: holds no object '{name}'") from None


def _arc_numbers(geometry):
    kind = geometry.get("type")
    polygons = [geometry["arcs"]] if kind == "Polygon" else geometry.get("arcs", [])
    if kind not in ("Polygon", "MultiPolygon"):
        return set()
    return {index if index >= 0 else ~index for polygon in polygons for ring in polygon
            for index in ring}


def layers_from_world_atlas(folder, scale):
    """Land, coastline, countries and land borders of one scale."""
    land_path = folder / f"land-{scale}.json"
    countries_path = folder / f"countries-{scale}.json"
    land_topology = Topology(land_path)
    land, coastline = [], []
    for geometry in land_topology.geometries("land", land_path):
        for rings in land_topology.polygons(geometry):
            land.extend(polygon_pieces(rings))
            for ring in rings:
                coastline.extend(ring_lines(ring))

    topology = Topology(countries_path)
    countries = []
    users = defaultdict(set)
    for number, geometry in enumerate(topology.geometries("countries", countries_path)):
        pieces = [piece for rings in topology.polygons(geometry) for piece in polygon_pieces(rings)]
        properties = geometry.get("properties") or {}
        countries.append((pieces, str(properties.get("name", "")), str(geometry.get("id", "-99"))))
        for arc in _arc_numbers(geometry):
            users[arc].add(number)
    borders = []
    for arc in sorted(arc for arc, owners in users.items() if len(owners) > 1):
        points = topology.arcs[arc]
        if _distinct_points(points) >= 2:
            borders.extend(cut_line(LineString(unwrap(points))))
    return {"land": land, "coastline": coastline, "countries": countries, "borders": borders}


def world_atlas_name(folder):
    try:
        with open(folder / "package.json", encoding="utf-8") as stream:
            package = json.load(stream)
        return f"{package['name']}@{package['version']}"
    except (OSError, ValueError, KeyError, TypeError):
        return "world-atlas"


# ---------------------------------------------------------------------------
# A countries shapefile (fallback)
# ---------------------------------------------------------------------------


def layers_from_countries_shapefile(path):
    """Land as the union of the countries, coastlines as the land's rings,
    land borders as the edges that two countries share."""
    try:
        # Names are only copied: undecodable bytes must not lose the shapes.
        reader = shapefile.Reader(str(path), encodingErrors="replace")
        fields = [field[0].lower() for field in reader.fields[1:]]
        records = list(reader.iterShapeRecords())
    except Exception as error:  # pyshp raises its own and OS errors
        raise SourceError(f"{path}: not a readable shapefile ({error})") from None
    if not records:
        raise SourceError(f"{path}: holds no shapes")
    name_field = next((f for f in ("name", "admin", "name_long") if f in fields), None)
    code_field = next((f for f in ("iso_n3", "iso_a3", "adm0_a3") if f in fields), None)
    countries = []
    outlines = []
    for shape_record in records:
        geometry = shape_record.shape.__geo_interface__
        polygons = []
        if geometry["type"] == "Polygon":
            polygons = [geometry["coordinates"]]
        elif geometry["type"] == "MultiPolygon":
            polygons = geometry["coordinates"]
        else:
            raise SourceError(f"{path}: holds {geometry['type']} shapes, not country polygons")
        pieces = [piece for rings in polygons
                  for piece in polygon_pieces([[tuple(p[:2]) for p in ring] for ring in rings])]
        record = dict(zip(fields, shape_record.record))
        countries.append((pieces, str(record.get(name_field, "")), str(record.get(code_field, ""))))
        outlines.append(unary_union(pieces) if pieces else None)

    land_union = unary_union([piece for pieces, _, _ in countries for piece in pieces])
    land = _polygons_of(land_union)
    coastline = []
    for polygon in land:
        for ring in [polygon.exterior, *polygon.interiors]:
            coastline.extend(_lines_of(ring.difference(_antimeridian_edges())))
    borders = []
    valid = [(outline, outline.bounds) for outline in outlines if outline is not None]
    for i, (first, first_box) in enumerate(valid):
        for second, second_box in valid[i + 1:]:
            if (first_box[0] > second_box[2] or second_box[0] > first_box[2]
                    or first_box[1] > second_box[3] or second_box[1] > first_box[3]):
                continue
            shared = _lines_of(first.boundary.intersection(second.boundary))
            if shared:
                borders.extend(_lines_of(linemerge(shared)))
    return {"land": land, "coastline": coastline, "countries": countries, "borders": borders}


def _antimeridian_edges():
    return unary_union([LineString([(-180.0, -90.0), (-180.0, 90.0)]),
                        LineString([(180.0, -90.0), (180.0, 90.0)])]).buffer(1e-9)


# ---------------------------------------------------------------------------
# Writing
# ---------------------------------------------------------------------------


def _sidecars(path):
    path.with_suffix(".prj").write_text(WGS84)
    path.with_suffix(".cpg").write_text("UTF-8")


def _polygon_rings(polygon):
    # Shapefiles mark outer rings by a clockwise turn and holes by the other.
    polygon = orient(polygon, sign=-1.0)
    return [list(polygon.exterior.coords)] + [list(ring.coords) for ring in polygon.interiors]


def write_polygons(path, records, fields):
    """records: (polygons, values) pairs, one shapefile record each."""
    with shapefile.Writer(str(path), shapeType=shapefile.POLYGON, encoding="utf-8") as writer:
        for name, size in fields:
            writer.field(name, "C", size=size)
        for polygons, values in records:
            rings = [ring for polygon in polygons for ring in _polygon_rings(polygon)]
            if not rings:
                continue
            writer.poly(rings)
            writer.record(*values)
    _sidecars(path)


def write_lines(path, lines, fields, values):
    with shapefile.Writer(str(path), shapeType=shapefile.POLYLINE, encoding="utf-8") as writer:
        for name, size in fields:
            writer.field(name, "C", size=size)
        for line in lines:
            writer.line([list(line.coords)])
            writer.record(*values)
    _sidecars(path)


def write_empty(path, shape_type):
    with shapefile.Writer(str(path), shapeType=shape_type, encoding="utf-8") as writer:
        writer.field("featurecla", "C", size=32)
    _sidecars(path)


def write_scale(root, scale, layers):
    physical = root / "shapefiles" / "natural_earth" / "physical"
    cultural = root / "shapefiles" / "natural_earth" / "cultural"
    physical.mkdir(parents=True, exist_ok=True)
    cultural.mkdir(parents=True, exist_ok=True)

    land = layers["land"]
    write_polygons(physical / f"ne_{scale}_land.shp",
                   [([polygon], ("Land",)) for polygon in land], [("featurecla", 32)])
    write_lines(physical / f"ne_{scale}_coastline.shp", layers["coastline"],
                [("featurecla", 32)], ("Coastline",))
    ocean = box(-180.0, -90.0, 180.0, 90.0).difference(unary_union(land))
    write_polygons(physical / f"ne_{scale}_ocean.shp",
                   [([polygon], ("Ocean",)) for polygon in _polygons_of(ocean)],
                   [("featurecla", 32)])
    write_polygons(cultural / f"ne_{scale}_admin_0_countries.shp",
                   [(pieces, (name, code)) for pieces, name, code in layers["countries"]],
                   [("NAME", 80), ("ISO_N3", 8)])
    write_lines(cultural / f"ne_{scale}_admin_0_boundary_lines_land.shp", layers["borders"],
                [("featurecla", 40)], ("International boundary (verify)",))
    for category, name, shape_type in EMPTY_LAYERS:
        write_empty(root / "shapefiles" / "natural_earth" / category / f"ne_{scale}_{name}.shp",
                    shape_type)


def _empty_layer_names():
    return ", ".join(f"{category}/ne_<scale>_{name}" for category, name, _ in EMPTY_LAYERS)


def build(source, target):
    """Writes every layer from `source` into the folder `target`."""
    if source.is_dir():
        missing = [f"{kind}-{scale}.json" for kind in ("countries", "land") for scale in SCALES
                   if not (source / f"{kind}-{scale}.json").is_file()]
        if missing:
            raise SourceError(f"{source}: not a world-atlas folder (missing {', '.join(missing)})")
        for scale in SCALES:
            write_scale(target, scale, layers_from_world_atlas(source, scale))
        note = [f"Source: {world_atlas_name(source)} (npm), Natural Earth 4.1.0 countries and "
                f"land at {', '.join(SCALES)}"]
    elif source.is_file():
        layers = layers_from_countries_shapefile(source)
        for scale in SCALES:
            write_scale(target, scale, layers)
        note = [f"Source: countries shapefile {source.resolve()}, written under every scale "
                f"name ({', '.join(SCALES)}): land is the union of the countries, land borders "
                "their shared edges"]
    else:
        raise SourceError(f"{source}: no such file or folder")
    note.append(f"Empty layers (no source): {_empty_layer_names()}")
    (target / "SOURCE.txt").write_text("\n".join(note) + "\n", encoding="utf-8")


def install(source, data_dir):
    """Builds beside `data_dir` and renames the result into place."""
    data_dir = data_dir.absolute()
    data_dir.parent.mkdir(parents=True, exist_ok=True)
    staging = Path(tempfile.mkdtemp(prefix=f".{data_dir.name}-new-", dir=data_dir.parent))
    retired = None
    try:
        build(source, staging)
        os.chmod(staging, 0o755)
        if data_dir.exists():
            retired = Path(tempfile.mkdtemp(prefix=f".{data_dir.name}-old-", dir=data_dir.parent))
            os.rename(data_dir, retired / data_dir.name)
        os.rename(staging, data_dir)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        if retired is not None and not data_dir.exists():
            os.rename(retired / data_dir.name, data_dir)
        raise
    finally:
        if retired is not None:
            shutil.rmtree(retired, ignore_errors=True)


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Write Natural Earth layers in cartopy's offline layout.")
    parser.add_argument("source", type=Path,
                        help="unpacked world-atlas folder, or a countries shapefile")
    parser.add_argument("data_dir", type=Path, help="folder that receives shapefiles/natural_earth")
    arguments = parser.parse_args(argv)
    try:
        install(arguments.source, arguments.data_dir)
    except SourceError as error:
        print(f"natural_earth.py: bad source: {error}", file=sys.stderr)
        return 1
    print(f"Natural Earth layers written to {arguments.data_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
