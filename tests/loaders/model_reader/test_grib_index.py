"""The GRIB index kept in the user's private cache: written once and read
by later opens, never beside the model file; a replaced file gets an index
of its own; an entry cut short or open to others is never read but written
anew; a cache folder others could write into is not used."""

import logging
import os
import pickle
import stat
from datetime import datetime

import pytest

from model_files import write_grib
from plixa.py import model_reader

pytest.importorskip("cfgrib")
pytest.importorskip("eccodes")


@pytest.fixture
def cache(tmp_path, monkeypatch):
    """The index folder under a cache base of the test's own (with braces
    in its name: cfgrib fills in "{...}" fields of the index path)."""
    base = tmp_path / "ca{ch}e"
    monkeypatch.setenv("XDG_CACHE_HOME", str(base))
    return base / "plixa" / "grib-index"


@pytest.fixture
def grib(tmp_path):
    return write_grib(tmp_path / "model" / "i3bw_20200101-20200101_T2.grib")


def load(path, debug=False):
    result = model_reader._load_single_dataset((datetime(2020, 1, 1), str(path)), "T2",
                                               debug=debug)
    assert result is not None
    ds = result[1]
    return ds["time"].values.tolist(), ds["T2"].values.tolist()


def noise(caplog):
    return [f"{r.name}: {r.getMessage()}" for r in caplog.records if r.levelno >= logging.WARNING]


def entries(folder):
    return sorted(os.listdir(folder))


def test_the_index_is_written_once_and_read_by_later_opens(grib, cache, caplog):
    first = load(grib)
    [name] = entries(cache)
    entry = cache / name
    written = entry.stat()
    assert stat.S_IMODE(written.st_mode) == 0o600
    for _ in range(2):
        assert load(grib) == first
    again = entry.stat()
    assert (again.st_ino, again.st_mtime_ns) == (written.st_ino, written.st_mtime_ns)
    assert entries(cache) == [name]
    assert entries(grib.parent) == [grib.name]
    # cfgrib says so when it ignores an index it found.
    assert noise(caplog) == []


def test_a_replaced_file_loads_its_own_data_and_its_old_entry_goes(grib, cache):
    old_times, _ = load(grib)
    [old_entry] = entries(cache)
    replacement = write_grib(grib.parent / "new.grib", base_times=("2020-01-01 06:00",),
                             steps=(0, 1))
    os.replace(replacement, grib)
    times, values = load(grib)
    assert times != old_times
    assert [t // 3_600_000_000_000 % 24 for t in times] == [6, 7]
    assert [row[0][0] for row in values] == [0, 1]
    [entry] = entries(cache)
    assert entry != old_entry


class _Payload:
    """A pickle that writes a file when it is loaded."""

    def __init__(self, marker):
        self.marker = str(marker)

    def __reduce__(self):
        return exec, (f"open({self.marker!r}, 'w').write('ran')",)


def _cut_short(entry, payload):
    entry.write_bytes(entry.read_bytes()[:1000])


def _open_to_others(entry, payload):
    entry.write_bytes(payload.read_bytes())
    entry.chmod(0o666)


def _link_elsewhere(entry, payload):
    entry.unlink()
    entry.symlink_to(payload)


@pytest.mark.parametrize("damage", [_cut_short, _open_to_others, _link_elsewhere],
                         ids=["cut short", "writable by others", "a symbolic link"])
def test_an_entry_cut_short_or_not_private_is_never_read_but_written_anew(
        grib, cache, tmp_path, caplog, damage):
    marker = tmp_path / "payload-ran"
    payload = tmp_path / "payload.idx"
    payload.write_bytes(pickle.dumps(_Payload(marker)))
    payload.chmod(0o600)
    first = load(grib)
    [name] = entries(cache)
    entry = cache / name
    whole = entry.read_bytes()
    damage(entry, payload)
    assert load(grib) == first
    assert not marker.exists()
    assert noise(caplog) == []
    assert not entry.is_symlink() and stat.S_IMODE(entry.stat().st_mode) == 0o600
    assert entry.read_bytes() == whole
    assert entries(cache) == [name]


@pytest.mark.parametrize("unsafe, reason", [
    ("open", "is writable by group or others"),
    ("link", "is a symbolic link"),
])
def test_a_cache_folder_others_could_write_into_is_not_used(grib, cache, tmp_path, caplog,
                                                            unsafe, reason):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir(mode=0o700)
    cache.parent.mkdir(parents=True)
    if unsafe == "open":
        cache.mkdir()
        cache.chmod(0o777)
    else:
        cache.symlink_to(elsewhere)
    with caplog.at_level(logging.DEBUG):
        times, values = load(grib, debug=True)
        assert load(grib) == (times, values)
    assert entries(cache) == [] and entries(elsewhere) == []
    assert f"  GRIB index not kept: {cache} {reason}" in caplog.messages
    assert noise(caplog) == []
