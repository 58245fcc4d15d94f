"""Benchmark of the parameter tables: load plus index of a generated IFS
parameter database of 7,400 and 74,000 rows, and 1,000 fuzzy searches,
against the plain Python way (csv.DictReader, dataclass records, dict indexes,
a lower-casing scan per search).

    PYTHONPATH=build /usr/bin/python3 bench/bench_param_tables.py [--repeat N]
"""

import argparse
import csv
import random
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Dict, Optional

from plixa.py.param_tables import IFSParameterTable

WORDS = ["mass", "mixing", "ratio", "ozone", "nitrogen", "dioxide", "sulphate", "aerosol",
         "optical", "depth", "total", "column", "surface", "temperature", "wind", "speed",
         "Sea", "salt", "Dust", "Black", "carbon", "Organic", "matter", "at", "550", "nm"]
UNITS = ["kg kg**-1", "K", "m s**-1", "kg m**-2", "Pa", "~", "µg m**-3", "mol mol**-1"]


def write_table(path, rows, seed=1):
    rng = random.Random(seed)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("Name;Short name;Units;ID;Format;Access method\n")
        for i in range(rows):
            name = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6))).capitalize()
            short = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(3)) + str(i)
            f.write(f"{name};{short};{rng.choice(UNITS)};{210000 + i};grib{rng.choice('12')};"
                    f"{'mars' if i % 2 else 'ecfs'}\n")


# ---- the plain Python way ----------------------------------------------------

@dataclass
class PlainVariableDefinition:
    var_id: str
    display_name: str
    grib_param: Optional[str] = None
    netcdf_name: Optional[str] = None
    unit: str = "unknown"
    levtype: str = "sfc"
    source_type: str = "model"
    data_source: str = "unknown"
    native_name: Optional[str] = None
    coordinates: Dict[str, str] = field(default_factory=dict)
    long_description: str = ""
    table_file: Optional[str] = None
    metadata: Dict[str, Any] = field(default_factory=dict)

    def __post_init__(self):
        self.var_id = self.var_id.strip()
        self.unit = self.unit.strip().replace("\u00b5", "u").replace("\u03bc", "u")
        if not self.netcdf_name:
            prefix, sep, rest = self.var_id.partition("_")
            self.netcdf_name = rest if sep and prefix in ("sfc", "pl", "ml") else self.var_id


class PlainIFSTable:
    def __init__(self, table_path):
        self.table_path = Path(table_path)
        self.variables = []
        self._index_by_name, self._index_by_grib, self._index_by_varname = {}, {}, {}
        if self.table_path.exists():
            self.load()
            self._build_indices()

    def load(self):
        with open(self.table_path, encoding="utf-8") as f:
            for row in csv.DictReader(f, delimiter=";"):
                name = row.get("Name", "").strip()
                short_name = row.get("Short name", "").strip()
                units = row.get("Units", "").strip()
                param_id = row.get("ID", "").strip()
                if not short_name or not param_id:
                    continue
                self.variables.append(PlainVariableDefinition(
                    var_id=short_name, display_name=name or short_name, grib_param=param_id,
                    netcdf_name=short_name, unit=units or "unknown", levtype="sfc",
                    source_type="model", data_source="ifs",
                    coordinates={"time": "time", "lat": "lat", "lon": "lon", "lev": "level"},
                    long_description=name, table_file=self.table_path.name))

    def _build_indices(self):
        for var in self.variables:
            self._index_by_name[var.var_id.lower()] = var
            if var.grib_param:
                self._index_by_grib[var.grib_param] = var
            key = (var.netcdf_name or var.var_id).lower()
            self._index_by_varname.setdefault(key, []).append(var)

    def search_fuzzy(self, pattern):
        pattern = pattern.lower()
        return [var for var in self.variables
                if pattern in var.var_id.lower() or pattern in var.display_name.lower()
                or pattern in var.long_description.lower()
                or (var.grib_param and pattern in var.grib_param.lower())]


# ---- timing ------------------------------------------------------------------

def best_of(repeat, run):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    print(f"python {sys.version.split()[0]}; best of {args.repeat} runs")
    with tempfile.TemporaryDirectory() as folder:
        tables = {}
        for rows in (7_400, 74_000):
            path = Path(folder) / f"ifs-param-db-{rows}.csv"
            write_table(path, rows)
            fast, table = best_of(args.repeat, lambda: IFSParameterTable(path))
            plain, plain_table = best_of(args.repeat, lambda: PlainIFSTable(path))
            assert len(table.variables) == len(plain_table.variables) == rows
            tables[rows] = (table, plain_table)
            print(f"load + index, {rows:>6} rows: plixa {fast * 1e3:8.1f} ms   "
                  f"plain Python {plain * 1e3:8.1f} ms   ratio {plain / fast:5.1f}x")

        table, plain_table = tables[7_400]
        rng = random.Random(2)
        patterns = [rng.choice(WORDS)[: rng.randint(2, 6)].upper() if i % 3 else
                    rng.choice(["go3", "2100", "xyz", "Mass mixing", "nm", "q"])
                    for i in range(1_000)]
        fast, found = best_of(args.repeat, lambda: [table.search_fuzzy(p) for p in patterns])
        plain, plain_found = best_of(max(1, args.repeat // 2),
                                     lambda: [plain_table.search_fuzzy(p) for p in patterns])
        assert [len(x) for x in found] == [len(x) for x in plain_found]
        print(f"1,000 fuzzy searches, 7400 rows: plixa {fast * 1e3:8.1f} ms   "
              f"plain Python {plain * 1e3:8.1f} ms   ratio {plain / fast:5.1f}x")


if __name__ == "__main__":
    main()
