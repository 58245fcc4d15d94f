"""The header check every NetCDF open makes first, beside the open it guards.

The check reads only the header of a classic file (CDF-1 and CDF-2 here), so
its cost stays a small share of xarray.open_dataset on the same file, for a
header of a few attributes and for one of thousands.

    PYTHONPATH=build /usr/bin/python3 bench/bench_netcdf_check.py [--small]
"""

import os
import sys
import tempfile
from pathlib import Path

import numpy as np
import xarray as xr

from benchlib import best_of, ratio_line, small_run

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[1] / "build"))
sys.path.insert(0, str(BUILD.resolve() / "tests" / "core"))
import _core_probe as probe  # noqa: E402  (the test-only module that exposes core's check)


def dataset(variables, attributes, cells):
    ds = xr.Dataset({f"v{i}": (("time", "x"), np.zeros((10, cells))) for i in range(variables)})
    ds.attrs.update({f"a{i}": "text " * 10 for i in range(attributes)})
    return ds


def open_and_close(path):
    with xr.open_dataset(path):
        pass


def main():
    small = small_run(__doc__)
    cells = 1_000 if small else 100_000
    folder = Path(tempfile.mkdtemp(prefix="plixa-bench-"))
    print("NetCDF header check (best of 5) against xarray.open_dataset of the same file")
    # A few large variables; many small ones under a header of thousands of attributes.
    for variables, attributes, width in [(5, 5, cells), (200, 2_000, 100)]:
        for fmt in ["NETCDF3_CLASSIC", "NETCDF3_64BIT"]:
            path = folder / f"{fmt}_{variables}.nc"
            dataset(variables, attributes, width).to_netcdf(path, format=fmt)
            check = best_of(5, lambda: probe.refuse_corrupt_netcdf(path), number=20)
            opened = best_of(5, lambda: open_and_close(path), number=3)
            size = path.stat().st_size / 2**20
            ratio_line(f"{fmt}, {variables} variables, {size:.1f} MiB", check, opened,
                       "open_dataset")
            path.unlink()
    folder.rmdir()


if __name__ == "__main__":
    main()
