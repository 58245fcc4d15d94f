"""The header check of NetCDF classic files before the NetCDF library opens
them: every valid file passes, corrupt headers are refused by name."""

import os
import struct
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
import xarray as xr

BUILD = Path(os.environ.get("PLIXA_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
sys.path.insert(0, str(BUILD.resolve() / "tests" / "core"))
import _core_probe as probe  # noqa: E402

FORMATS = ["NETCDF3_CLASSIC", "NETCDF3_64BIT", "NETCDF3_64BIT_DATA", "NETCDF4"]


def dataset(n_attributes=3, n_variables=2):
    ds = xr.Dataset(
        {f"v{i}": (("time", "station"), np.arange(8.0).reshape(4, 2) + i,
                   {"units": "ug m-3", "scale": np.float32(0.5), "flags": np.arange(3, dtype="i2"),
                    "empty": ""})
         for i in range(n_variables)},
        coords={"time": np.arange(4), "station": ["ab", "cd"]})
    ds["fixed"] = ("station", np.array([1, 2], dtype="i1"))
    ds.attrs.update({f"a{i}": "text " * i for i in range(n_attributes)})
    ds.attrs["µ name"] = np.float64(1.5)
    return ds


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("unlimited", [None, "time"], ids=["fixed", "record"])
def test_valid_files_pass(tmp_path, fmt, unlimited):
    path = tmp_path / "ok.nc"
    dataset().to_netcdf(path, format=fmt, unlimited_dims=[unlimited] if unlimited else None)
    probe.refuse_corrupt_netcdf(path)
    probe.refuse_corrupt_netcdf(str(path))


@pytest.mark.parametrize("fmt", FORMATS[:3])
def test_headers_larger_than_the_first_read_pass(tmp_path, fmt):
    path = tmp_path / "big.nc"
    dataset(n_attributes=400, n_variables=300).to_netcdf(path, format=fmt)
    assert path.stat().st_size > 200_000
    probe.refuse_corrupt_netcdf(path)


def test_empty_and_other_files_are_left_to_the_library(tmp_path):
    for name, content in [("empty.nc", b""), ("text.nc", b"time,value\n"), ("cdf.nc", b"CDF"),
                          ("v9.nc", b"CDF\x09" + bytes(20))]:
        (tmp_path / name).write_bytes(content)
        probe.refuse_corrupt_netcdf(tmp_path / name)
    probe.refuse_corrupt_netcdf(tmp_path / "missing.nc")


# A classic header written field by field, to corrupt one field at a time.
def classic(version=1, numrecs=0, dims=(("x", 2), ("t", 0)), attributes=(("title", 2, b"ab"),),
            variables=(("v", (1, 0), 6),), begin=None, name_length=None, dim_count=None,
            attribute_type=None, attribute_count=None, rank=None):
    count = (lambda n: struct.pack(">Q", n)) if version == 5 else (lambda n: struct.pack(">I", n))
    offset = (lambda n: struct.pack(">I", n)) if version == 1 else (lambda n: struct.pack(">Q", n))

    def name(text):
        raw = text.encode()
        return count(len(raw) if name_length is None else name_length) + raw + \
            bytes(-len(raw) % 4)

    def attribute_list(items):
        if not items:
            return bytes(4) + count(0)
        out = struct.pack(">I", 12) + count(len(items))
        for key, kind, values in items:
            size = {1: 1, 2: 1, 3: 2, 4: 4, 5: 4, 6: 8}.get(kind, 1)
            out += name(key) + struct.pack(">I", attribute_type or kind)
            out += count(len(values) // size if attribute_count is None else attribute_count)
            out += values + bytes(-len(values) % 4)
        return out

    head = b"CDF" + bytes([version]) + count(numrecs)
    head += struct.pack(">I", 10) + count(len(dims) if dim_count is None else dim_count)
    for key, length in dims:
        head += name(key) + count(length)
    head += attribute_list(attributes)
    body = b""
    for key, ids, kind in variables:
        body += name(key) + count(len(ids) if rank is None else rank)
        for i in ids:
            body += count(i)
        body += attribute_list(()) + struct.pack(">I", kind) + count(16)
    header_size = len(head) + 4 + len(count(0)) + len(body) + len(offset(0)) * len(variables)
    out = head + struct.pack(">I", 11) + count(len(variables))
    for key, ids, kind in variables:
        out += name(key) + count(len(ids) if rank is None else rank)
        for i in ids:
            out += count(i)
        out += attribute_list(()) + struct.pack(">I", kind) + count(16)
        out += offset(header_size if begin is None else begin)
    return out + bytes(64)


@pytest.mark.parametrize("version", [1, 2, 5])
def test_the_hand_written_header_is_valid_and_read_by_the_library(tmp_path, version):
    path = tmp_path / "hand.nc"
    path.write_bytes(classic(version))
    probe.refuse_corrupt_netcdf(path)
    with xr.open_dataset(path) as ds:
        assert ds["v"].dims == ("t", "x") and ds.attrs["title"] == "ab"


@pytest.mark.parametrize("fields, fault", [
    (dict(dim_count=0x7FFFFFF0), "more dimensions than the file can hold"),
    (dict(dim_count=0x80000000), "a negative number of dimensions"),
    (dict(name_length=300), "name longer than 256 bytes"),
    (dict(name_length=0), "an empty dimension name"),
    (dict(dims=(("x", 2), ("t", 0), ("u", 0))), "more than one unlimited dimension"),
    (dict(dims=(("x", 0x80000000),)), "a dimension of negative length"),
    (dict(attribute_type=99), "an attribute of an unknown type"),
    (dict(attribute_count=0x10000000), "attribute values running past the end of the file"),
    (dict(variables=(("v", (0, 7), 6),)), "a variable of an unknown dimension"),
    (dict(variables=(("v", (0, 1), 6),)), "unlimited dimension is not its first"),
    (dict(variables=(("v", (1,), 42),)), "a variable of an unknown type"),
    (dict(rank=5000), "more variable dimensions than the file can hold"),
    (dict(begin=4), "variable data inside the header"),
    (dict(begin=10**6), "variable data beyond the end of the file"),
    (dict(dims=(("x", 0xFFFF_FFFF_FFFF), ("y", 0xFFFF_FFFF_FFFF)), variables=(("v", (0, 1), 6),),
          version=5), "a variable too large for the format"),
], ids=lambda value: value if isinstance(value, str) else None)
def test_corrupt_fields_are_refused_by_name(tmp_path, fields, fault):
    path = tmp_path / "corrupt.nc"
    path.write_bytes(classic(**fields))
    with pytest.raises(OSError, match=f"^Corrupt NetCDF file {path}: .*{fault}"):
        probe.refuse_corrupt_netcdf(path)


@pytest.mark.parametrize("fmt", FORMATS[:3])
def test_every_cut_inside_the_header_is_refused(tmp_path, fmt):
    whole = tmp_path / "whole.nc"
    dataset(n_attributes=1, n_variables=1).to_netcdf(whole, format=fmt)
    data = whole.read_bytes()
    cut = tmp_path / "cut.nc"
    refused = []
    for size in range(4, 400):
        cut.write_bytes(data[:size])
        try:
            probe.refuse_corrupt_netcdf(cut)
        except OSError as error:
            assert "Corrupt NetCDF file" in str(error)
            refused.append(size)
    assert refused and refused == list(range(4, refused[-1] + 1))  # the header, then data


def test_random_damage_never_crashes_the_check(tmp_path):
    whole = tmp_path / "whole.nc"
    dataset(n_attributes=2, n_variables=2).to_netcdf(whole, format="NETCDF3_64BIT")
    data = bytearray(whole.read_bytes())
    rng = np.random.default_rng(7)
    damaged = tmp_path / "damaged.nc"
    for _ in range(2000):
        copy = bytearray(data)
        for at in rng.integers(4, 300, size=3):
            copy[at] = rng.integers(0, 256)
        damaged.write_bytes(bytes(copy))
        try:
            probe.refuse_corrupt_netcdf(damaged)
        except OSError:
            pass


def test_names_that_are_not_utf8_are_refused_by_name(tmp_path):
    name = os.fsdecode(b"caf\xe9.nc")
    (tmp_path / name).write_bytes(classic())
    with pytest.raises(ValueError, match="NetCDF files can only be opened by a UTF-8 file name"):
        probe.refuse_corrupt_netcdf(str(tmp_path / name))
