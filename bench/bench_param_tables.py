"""Benchmark of the parameter tables: load plus index of a generated IFS
parameter database of 7,400 and 74,000 rows, and 1,000 fuzzy searches,
against the plain Python way, the reference reader the tests compare with
(csv.DictReader, dict records, dict indexes, a lower-casing scan per search).

    PYTHONPATH=build /usr/bin/python3 bench/bench_param_tables.py [--repeat N]
"""

import argparse
import random
import sys
import tempfile
from pathlib import Path

from plixa.py.param_tables import IFSParameterTable

from benchlib import ratio_line, timed

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "tables" / "param_tables"))
import plain_tables  # noqa: E402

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


# ---- the plain Python way: the reference reader the tests compare with -------

class PlainIFSTable:
    """csv.DictReader over the file, one dict per record, dict indexes and a
    lower-casing scan per fuzzy search."""

    def __init__(self, table_path):
        self.variables = plain_tables.read_ifs_parameter_database(table_path)
        self.indices = plain_tables.build_indices(self.variables)

    def search_fuzzy(self, pattern):
        return plain_tables.search_fuzzy(self.variables, pattern)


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
            fast, table = timed(args.repeat, lambda: IFSParameterTable(path))
            plain, plain_table = timed(args.repeat, lambda: PlainIFSTable(path))
            assert len(table.variables) == len(plain_table.variables) == rows
            tables[rows] = (table, plain_table)
            ratio_line(f"load + index, {rows:>6} rows", fast, plain)

        table, plain_table = tables[7_400]
        rng = random.Random(2)
        patterns = [rng.choice(WORDS)[: rng.randint(2, 6)].upper() if i % 3 else
                    rng.choice(["go3", "2100", "xyz", "Mass mixing", "nm", "q"])
                    for i in range(1_000)]
        fast, found = timed(args.repeat, lambda: [table.search_fuzzy(p) for p in patterns])
        plain, plain_found = timed(max(1, args.repeat // 2),
                                   lambda: [plain_table.search_fuzzy(p) for p in patterns])
        assert [len(x) for x in found] == [len(x) for x in plain_found]
        ratio_line("1,000 fuzzy searches, 7400 rows", fast, plain)


if __name__ == "__main__":
    main()
