"""The plain Python way of reading the parameter tables: csv.DictReader over a
text file, one dict per record, and a linear scan for the fuzzy search.

The tests compare the C++ readers with it; the benchmark in bench/ times it.
Records are plain dicts with the thirteen fields of a VariableDefinition.
"""

import csv
from pathlib import Path

MODEL_COORDINATES = {"time": "time", "lat": "lat", "lon": "lon", "lev": "level"}


def _record(var_id, display_name, grib_param=None, netcdf_name=None, unit="unknown",
            levtype="sfc", source_type="model", data_source="unknown", native_name=None,
            coordinates=None, long_description="", table_file=None, metadata=None):
    var_id = var_id.strip()
    unit = unit.strip().replace("\u00b5", "u").replace("\u03bc", "u")
    if not netcdf_name:
        prefix, sep, rest = var_id.partition("_")
        netcdf_name = rest if sep and prefix in ("sfc", "pl", "ml") else var_id
    return {"var_id": var_id, "display_name": display_name, "grib_param": grib_param,
            "netcdf_name": netcdf_name, "unit": unit, "levtype": levtype,
            "source_type": source_type, "data_source": data_source, "native_name": native_name,
            "coordinates": {} if coordinates is None else coordinates,
            "long_description": long_description, "table_file": table_file,
            "metadata": {} if metadata is None else metadata}


def read_ifs_parameter_database(path):
    path = Path(path)
    records = []
    with open(path, encoding="utf-8-sig") as f:
        for row in csv.DictReader(f, delimiter=";"):
            name = row.get("Name", "").strip()
            short_name = row.get("Short name", "").strip()
            units = row.get("Units", "").strip()
            param_id = row.get("ID", "").strip()
            if not short_name or not param_id:
                continue
            records.append(_record(short_name, name or short_name, param_id, short_name,
                                   units or "unknown", "sfc", "model", "ifs",
                                   coordinates=dict(MODEL_COORDINATES), long_description=name,
                                   table_file=path.name))
    return records


def read_ifs_compo_hamm7(path):
    path = Path(path)
    records = []
    with open(path, encoding="utf-8-sig") as f:
        for row in csv.DictReader(f):
            row = {k.strip(): v.strip() for k, v in row.items()}
            name, grib = row.get("name", ""), row.get("grib", "")
            if not name or not grib:
                continue
            long_name = row.get("long_name", "")
            records.append(_record(
                name, long_name or name, grib, name, "kg/kg", "sfc", "model", "ifs-compo-hamm7",
                coordinates=dict(MODEL_COORDINATES),
                long_description=row.get("descriptive_name", long_name),
                table_file=path.name,
                metadata={k: row.get(k) for k in ("number", "type", "gribsrc", "gribod")}))
    return records


def read_ifs_compo_aer(path):
    path = Path(path)
    records = []
    with open(path, encoding="utf-8-sig") as f:
        for row in csv.DictReader(f):
            name = row.get("name", "").strip()
            long_name = row.get("long_name", "").strip()
            grib = row.get("gribod550", "").strip()
            if not name or not grib:
                continue
            records.append(_record(name, long_name or name, grib, name, "kg/kg", "sfc", "model",
                                   "ifs-compo-aer", coordinates=dict(MODEL_COORDINATES),
                                   long_description=long_name, table_file=path.name,
                                   metadata={"number": row.get("number")}))
    return records


def read_observation_table(path, network_name):
    """Short rows are skipped (the C++ reader warns about them)."""
    path = Path(path)
    records = []
    with open(path, encoding="utf-8-sig") as f:
        lines = (line for line in f if not line.strip().startswith("#"))
        for row in csv.DictReader(lines):
            try:
                variable = row.get("variable", "").strip()
                native_name = row.get("native_name", "").strip()
                unit = row.get("unit", "unknown").strip()
                if not variable:
                    continue
                coordinates = {
                    "time": row.get("coordinate_time", "time").strip(),
                    "lat": row.get("coordinate_lat", "latitude").strip(),
                    "lon": row.get("coordinate_lon", "longitude").strip(),
                    "lev": row.get("coordinate_lev", "unknown").strip(),
                }
            except AttributeError:
                continue
            records.append(_record(variable, variable, None, None, unit, "unknown", "obs",
                                   network_name.lower(), native_name or variable, coordinates,
                                   row.get("description") or "", path.name))
    return records


def build_indices(records):
    by_name, by_grib, by_varname = {}, {}, {}
    for record in records:
        by_name[record["var_id"].lower()] = record
        if record["grib_param"]:
            by_grib[record["grib_param"]] = record
        key = (record["netcdf_name"] or record["var_id"]).lower()
        by_varname.setdefault(key, []).append(record)
    return by_name, by_grib, by_varname


def search_fuzzy(records, pattern):
    pattern = pattern.lower()
    return [r for r in records
            if pattern in r["var_id"].lower() or pattern in r["display_name"].lower()
            or pattern in r["long_description"].lower()
            or (r["grib_param"] and pattern in r["grib_param"].lower())]
