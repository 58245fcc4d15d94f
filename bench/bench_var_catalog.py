"""Building the variable catalogue against the plain Python way of doing it.

A generated runtime home holds a registry, a model-name table, a 7,400-row
IFS parameter database and three observation network tables. "Build" is the
catalogue's construction plus the first model lookup, which loads and
indexes the IFS table; "resolve" is an archive lookup by GRIB code over the
loaded tables; "lookup" is one mapping request once everything is loaded.
The plain way is the same work written directly in Python (pandas for the
two small CSV files, the tests' reference reader for the tables, dicts for
the indexes).

Run with the build tree on the path:
    PYTHONPATH=build /usr/bin/python3 bench/bench_var_catalog.py
"""

import logging
import sys
import tempfile
from pathlib import Path
from types import SimpleNamespace

import pandas as pd

from plixa.py.var_catalog import VarCatalogManager

from benchlib import best_of, ratio_line

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "tables" / "param_tables"))
import plain_tables  # noqa: E402

logging.disable(logging.CRITICAL)

ROWS = 7_400


def make_home(root: Path) -> Path:
    model = root / "config" / "tables" / "model_variables"
    obs = root / "config" / "tables" / "obs_database"
    model.mkdir(parents=True)
    obs.mkdir(parents=True)
    (model / "table_registry.csv").write_text(
        "table_key,table_file,table_class,fallback_key,description\n"
        "ifs,ifs-param-db.csv,IFSParameterTable,,IFS parameter database\n")
    (model / "model_name_table.csv").write_text("model_name,table_key\nexp1,ifs\n")
    with open(model / "ifs-param-db.csv", "w", encoding="utf-8") as out:
        out.write("Name;Short name;Units;ID;Format;Access method\n")
        for i in range(ROWS):
            table, param = divmod(i, 250)
            out.write(f"Parameter number {i};p{i};kg m**-3;{param + 1}.{128 + table};grib;mars\n")
    for network in ("ebas", "airnow", "ghost_ebas"):
        with open(obs / f"{network}_variables.csv", "w", encoding="utf-8") as out:
            out.write("variable,native_name,unit,coordinate_time,coordinate_lat,coordinate_lon,"
                      "coordinate_lev,description\n")
            for i in range(120):
                out.write(f"V{i},v{i},ug/m3,time,latitude,longitude,unknown,variable {i}\n")
    return root


class PlainTable:
    """A table read by the tests' reference reader, its records as objects."""

    def __init__(self, records):
        self.variables = [SimpleNamespace(**record) for record in records]
        self.by_name = {r.var_id.lower(): r for r in self.variables}


def plain_ifs(path):
    return PlainTable(plain_tables.read_ifs_parameter_database(path))


def plain_obs(path, network):
    return PlainTable(plain_tables.read_observation_table(path, network))


def plain_build(home: Path):
    model = home / "config" / "tables" / "model_variables"
    obs = home / "config" / "tables" / "obs_database"
    registry = {}
    frame = pd.read_csv(model / "table_registry.csv", comment="#")
    for row in frame.itertuples():
        registry[row.table_key.strip()] = {"file": row.table_file.strip(),
                                           "class": row.table_class.strip()}
    names = pd.read_csv(model / "model_name_table.csv", comment="#")
    model_names = dict(zip(names["model_name"], names["table_key"]))
    master, obs_tables = {}, {}
    PLAIN_OBS.clear()
    for path in sorted(obs.glob("*_variables.csv")):
        name = path.stem.replace("_variables", "")
        table = obs_tables[name] = plain_obs(path, name)
        for record in table.variables:
            master.setdefault(record.var_id.lower(), record)
    key = model_names.get("exp1", "ifs")
    table = plain_ifs(model / registry[key]["file"])
    for record in table.variables:
        master.setdefault(record.var_id.lower(), record)
    PLAIN_OBS.update(obs_tables)
    return master, table


PLAIN_OBS = {}


def normalize(name):
    return name.lower().replace("p", ".").strip()


def canonical(code):
    if code.isdigit():
        return int(code)
    a, _, b = code.partition(".")
    if a.isdigit() and b.isdigit():
        return int(a) if int(b) == 128 else int(b) * 1000 + int(a)
    return code


def plain_resolve(master, table, code):
    """The archive lookup: key, name, normalised name, then GRIB code."""
    key = f"sfc_{code}"
    if key.lower() in master:
        return master[key.lower()]
    if code.lower() in master:
        return master[code.lower()]
    wanted = normalize(code)
    for record in master.values():
        if normalize(record.netcdf_name or record.var_id) == wanted:
            return record
    wanted = canonical(code)
    for record in table.variables:
        if record.grib_param and canonical(record.grib_param) == wanted:
            return record
    return None


def plain_lookup(obs_tables, variable, data_type):
    """The observation branch of a mapping request, with its log calls."""
    type_key = data_type.lower()
    if type_key.startswith("ebas"):
        type_key = "ebas"
    table = obs_tables[type_key.replace(" ", "_")]
    logging.debug(f"Searching for obs variable '{variable}' (match type: auto) in {type_key} "
                  f"table with {len(table.variables)} variables")
    record = table.by_name.get(variable.lower())
    logging.info(f"Obs variable: {variable} -> '{record.native_name}' ({data_type}) "
                 f"[unit: {record.unit}]")
    return {"mapped_name": variable, "variable": record.var_id, "unit": record.unit,
            "unit_model": None, "unit_obs": record.unit, "obs_var": record.var_id,
            "unit_to": None, "levels": "unknown", "coords": record.coordinates}


def ours_build(home):
    catalogue = VarCatalogManager(home)
    catalogue.get_var_catalog("p17", "mod", None, "exp1")
    return catalogue


def compare(label, ours, plain, repeat=5, number=3):
    ratio_line(label, best_of(repeat, ours, number), best_of(repeat, plain, number), width=34)


with tempfile.TemporaryDirectory() as folder:
    home = make_home(Path(folder) / "plixa")
    compare(f"build + first lookup ({ROWS:,} rows)", lambda: ours_build(home),
            lambda: plain_build(home))
    catalogue = ours_build(home)
    plain_master, plain_table = plain_build(home)
    last = plain_table.variables[-1].grib_param
    assert catalogue.resolve_variable_for_mars(last).display_name == \
        plain_resolve(plain_master, plain_table, last).display_name
    compare(f"resolve GRIB code {last}", lambda: catalogue.resolve_variable_for_mars(last),
            lambda: plain_resolve(plain_master, plain_table, last), number=20)
    compare("mapping lookup (tables loaded)", lambda: catalogue.get_var_catalog("V7", "ebas"),
            lambda: plain_lookup(PLAIN_OBS, "V7", "ebas"), number=2000)
