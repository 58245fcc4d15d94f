"""GRIB model files through the loader: the surface level, forecast steps
as valid times in both modes (single steps and single base times
included), the one-variable rule and the renaming, and the failures that
end a file without ending the run."""

import logging
import sys
from datetime import datetime

import numpy as np
import pandas as pd
import pytest

from model_files import experiment_dir, write_grib, write_gridded_nc
from plixa.py import model_reader

pytest.importorskip("cfgrib")
pytest.importorskip("eccodes")

KEY = datetime(2020, 1, 1)
BASES = ("2020-01-01 00:00", "2020-01-01 12:00")


def load_file(path, var="T2", **kwargs):
    result = model_reader._load_single_dataset((KEY, str(path)), var, **kwargs)
    return None if result is None else result[1]


def clock(ds):
    return ds["time"].dt.strftime("%d %H:%M").values.tolist()


def errors_of(caplog):
    return [r.getMessage() for r in caplog.records
            if r.levelno == logging.ERROR and r.name == "root"]


def test_2t_from_two_base_times_in_standard_mode(tmp_path, caplog):
    grib = write_grib(tmp_path / "i3bw_20200101-20200101_T2.grib", base_times=BASES)
    with caplog.at_level(logging.INFO):
        ds = load_file(grib)
    assert list(ds.data_vars) == ["T2"]
    assert list(ds["T2"].dims) == ["time", "lat", "lon"]
    assert clock(ds) == ["01 00:00", "01 03:00", "01 06:00", "01 12:00", "01 15:00", "01 18:00"]
    # base index * 1000 + step: every field landed at its own valid time.
    assert ds["T2"].values[:, 0, 0].tolist() == [0, 3, 6, 1000, 1003, 1006]
    assert "\u2713 GRIB variable mapping: 't2m' \u2192 'T2' (automatic mapping applied)" in \
        [r.getMessage() for r in caplog.records if r.levelno == logging.INFO]
    assert ds.attrs["metadata"]["variables"]["t2m"]["dims"] == ["time", "step", "latitude",
                                                                "longitude"]


def test_forecast_mode_keeps_the_first_step(tmp_path):
    grib = write_grib(tmp_path / "a_20200101-20200101_T2.grib", base_times=BASES,
                      steps=(3, 6, 9))
    ds = load_file(grib, use_forecast=True)
    assert clock(ds) == ["01 03:00", "01 15:00"]
    assert ds["T2"].values[:, 0, 0].tolist() == [3, 1003]
    analyses = write_grib(tmp_path / "b_20200101-20200101_T2.grib", base_times=BASES)
    assert clock(load_file(analyses, use_forecast=True)) == ["01 00:00", "01 12:00"]


def test_overlapping_forecasts_keep_every_valid_time_in_order(tmp_path):
    grib = write_grib(tmp_path / "a_20200101-20200101_T2.grib", base_times=BASES,
                      steps=(0, 12, 24))
    ds = load_file(grib, start_date=datetime(2020, 1, 1, 6), end_date=datetime(2020, 1, 2))
    assert clock(ds) == ["01 12:00", "02 00:00", "01 12:00", "02 00:00", "02 12:00"]
    assert ds["T2"].values[:, 0, 0].tolist() == [12, 24, 1000, 1012, 1024]


@pytest.mark.parametrize("use_forecast", [False, True])
@pytest.mark.parametrize("base_times, steps, expected", [
    (("2020-01-01", "2020-01-02", "2020-01-03"), (0,), ["01 00:00", "02 00:00", "03 00:00"]),
    (("2020-01-01 06:00",), (0,), ["01 06:00"]),
    (("2020-01-01 00:00",), (0, 3, 6), None),
], ids=["daily analyses", "one field", "one base time"])
def test_single_steps_and_single_base_times_load_in_both_modes(tmp_path, use_forecast,
                                                              base_times, steps, expected):
    grib = write_grib(tmp_path / "a_20200101-20200103_T2.grib", base_times=base_times,
                      steps=steps)
    ds = load_file(grib, use_forecast=use_forecast)
    if expected is None:
        expected = ["01 00:00"] if use_forecast else ["01 00:00", "01 03:00", "01 06:00"]
    assert clock(ds) == expected
    assert list(ds["T2"].dims) == ["time", "lat", "lon"]


@pytest.mark.parametrize("levels, level_type, surface", [
    ([1000, 925, 850], "isobaricInhPa", 1000),
    ([500, 300], "isobaricInhPa", 500),
    ([1, 2, 3], "hybrid", 3),
])
def test_the_surface_level_of_every_variable(tmp_path, caplog, levels, level_type, surface):
    grib = write_grib(tmp_path / "a_20200101-20200101_T.grib", short_name="t", levels=levels,
                      level_type=level_type, base_times=BASES[:1], steps=(0,))
    with caplog.at_level(logging.DEBUG):
        ds = load_file(grib, var="T", debug=True)
    assert level_type not in ds.dims
    assert float(ds[level_type]) == surface
    assert ds["T"].values[0, 0, 0] == pytest.approx(surface / 10000)
    assert "    Selected surface level for all variables" in caplog.messages


def test_a_variable_with_the_requested_name_keeps_it_quietly(tmp_path, caplog):
    grib = write_grib(tmp_path / "a_20200101-20200101_2t.grib", base_times=BASES[:1])
    with caplog.at_level(logging.INFO):
        ds = load_file(grib, var="t2m")
    assert list(ds.data_vars) == ["t2m"]
    assert [r for r in caplog.records if r.name == "root"] == []


def test_two_variables_give_the_ten_error_lines_and_no_dataset(tmp_path, caplog):
    grib = write_grib(tmp_path / "a_20200101-20200101_T2.grib", others=("2d",))
    assert load_file(grib) is None
    lines = errors_of(caplog)
    assert lines[0] == f"Multiple data variables found in GRIB file: {grib}"
    assert lines[1] == "Data variables: ['t2m', 'd2m']"
    assert lines[2:] == [
        "", "PLIXA requires GRIB files with only ONE data variable for implicit variable mapping.",
        "Multiple variables are handled by PLIXA through multiple GRIB files.", "", "SOLUTION:",
        "  1. Split the GRIB file into separate files (one variable per file)",
        "  2. Re-run plixa with A1-MARS step enabled to download correctly formatted files",
        "     (MARS retrieval automatically creates single-variable GRIB files)"]


def test_an_unreadable_grib_file_is_reported(tmp_path, caplog, capsys):
    broken = tmp_path / "a_20200101-20200101_T2.grib"
    broken.write_bytes(b"GRIB" + b"\0" * 64)
    assert load_file(broken, debug=True) is None
    lines = errors_of(caplog)
    assert lines[0] == (f"Failed to open GRIB file with cfgrib: Corrupt GRIB file {broken}: "
                        "edition 0 (not 1 or 2) at byte 0")
    assert lines[1] == ("Ensure eccodes system library is installed (brew install eccodes or "
                        "apt install libeccodes-dev)")
    # With debug the error is printed as a traceback (here one line: raised
    # before any Python frame).
    assert capsys.readouterr().err.startswith("OSError: Corrupt GRIB file ")


def test_without_cfgrib_grib_files_are_skipped_and_the_others_load(tmp_path, caplog, monkeypatch):
    folder = experiment_dir(tmp_path)
    write_grib(folder / "i3bw_20200101-20200101_T2.grib")
    write_gridded_nc(folder / "i3bw_20200102-20200102_T2.nc", var="T2",
                     times=pd.date_range("2020-01-02", periods=2, freq="H"))
    monkeypatch.setitem(sys.modules, "cfgrib", None)  # import cfgrib raises ImportError
    datasets = model_reader.load_model_data("i3bw", "T2", str(tmp_path), datetime(2020, 1, 1),
                                            datetime(2020, 1, 2))
    assert list(datasets) == [datetime(2020, 1, 2)]
    assert errors_of(caplog) == [
        "cfgrib module not installed. GRIB file support requires cfgrib.",
        "Install with: pip install cfgrib",
        "System requirement: eccodes library (brew install eccodes or apt install "
        "libeccodes-dev)"]


def test_grib_files_of_a_period_through_the_loader_with_one_and_eight_workers(tmp_path):
    folder = experiment_dir(tmp_path)
    for day in range(1, 9):
        write_grib(folder / f"i3bw_202001{day:02d}-202001{day:02d}_T2.grib",
                   base_times=(f"2020-01-{day:02d} 00:00", f"2020-01-{day:02d} 12:00"))
    runs = [model_reader.load_model_data("i3bw", "T2", str(tmp_path), datetime(2020, 1, 1),
                                         datetime(2020, 1, 8, 12), max_workers=workers)
            for workers in (1, 8, 8)]
    keys = [datetime(2020, 1, day) for day in range(1, 9)]
    for run in runs:
        assert list(run) == keys
        for key in keys:
            assert run[key]["lon"].values.tolist() == [0.0, 1.0, 2.0, 3.0]
            np.testing.assert_array_equal(run[key]["T2"].values, runs[0][key]["T2"].values)
            np.testing.assert_array_equal(run[key]["time"].values, runs[0][key]["time"].values)
    assert runs[0][keys[-1]].sizes["time"] == 4  # 8 January 12:00 + 6 h is past the end


FLIPPED_LOADS = """
import json, logging, sys
from datetime import datetime
from plixa.py import model_reader

messages = []
handler = logging.Handler()
handler.emit = lambda record: messages.append(record.getMessage())
logging.getLogger().addHandler(handler)
loaded = [model_reader._load_single_dataset((datetime(2020, 1, 1), path), "T2") is not None
          for path in sys.argv[1:]]
print(json.dumps({"loaded": loaded, "messages": messages}))
"""


def test_header_flips_end_in_logged_skips_not_a_crash(tmp_path):
    """Two flipped bits in the first 200 bytes made the GRIB library free twice
    or segfault for several of these files; now the framing check refuses
    them and whatever passes it loads or fails as an ordinary error."""
    import json
    import random

    from child import run_child

    original = tmp_path / "i3bw_20200101-20200101_T2.grib"
    write_grib(original, nlat=15, nlon=21)
    data = original.read_bytes()
    rng = random.Random(1)
    paths = []
    for i in range(20):
        flipped = bytearray(data)
        for position in rng.sample(range(200), 2):
            flipped[position] ^= 1 << rng.randrange(8)
        paths.append(tmp_path / f"flip{i:02d}.grib")
        paths[-1].write_bytes(bytes(flipped))
    done = run_child(FLIPPED_LOADS, original, *paths, timeout=300)
    assert done.returncode == 0, done.stderr[-3000:]
    result = json.loads(done.stdout.splitlines()[-1])
    assert result["loaded"][0]
    refused = [m for m in result["messages"] if "Corrupt GRIB file " in m]
    assert len(refused) >= 5, result["messages"]
    assert all(m.startswith("Failed to open GRIB file with cfgrib: Corrupt GRIB file "
                            f"{tmp_path}/flip") for m in refused)


class _IndexPayload:
    """A pickle that writes a file when it is loaded."""

    def __init__(self, marker):
        self.marker = str(marker)

    def __reduce__(self):
        return exec, (f"open({self.marker!r}, 'w').write('ran')",)


def test_an_index_file_beside_the_grib_file_is_never_loaded_and_none_is_written(tmp_path):
    import os
    import pickle
    import time

    folder = experiment_dir(tmp_path / "model")
    grib = folder / "i3bw_20200101-20200101_T2.grib"
    write_grib(grib)
    marker = tmp_path / "payload-ran"
    index = folder / f"{grib.name}.923a8.idx"
    index.write_bytes(pickle.dumps(_IndexPayload(marker)))
    later = time.time() + 60
    os.utime(index, (later, later))  # newer than the GRIB file: cfgrib would trust it
    before = sorted(os.listdir(folder))
    datasets = model_reader.load_model_data("i3bw", "T2", str(tmp_path / "model"),
                                            datetime(2020, 1, 1), datetime(2020, 1, 1, 23))
    assert list(datasets) == [datetime(2020, 1, 1)]
    assert not marker.exists()
    assert sorted(os.listdir(folder)) == before
