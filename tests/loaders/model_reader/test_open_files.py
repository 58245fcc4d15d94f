"""No loader hands on an open file: xarray closes the file of a dropped lazy
dataset in whatever thread frees it, outside the NetCDF lock, and HDF5
crashes when that meets an open in another thread. Every dataset the
loaders return is in memory with its file closed; the readers of saved
NetCDF tables close theirs too. The crash itself is chased in child
processes: loads in 8 workers while a second thread drops the previous
result and collects garbage."""

import os
import sys
from datetime import datetime
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "obs_reader"))
from model_files import experiment_dir, write_gridded_nc, write_grib  # noqa: E402
from obs_archive import version_dir, write_ghost_file, write_station_nc  # noqa: E402

from plixa.py import model_reader, obs_reader  # noqa: E402


def open_files_under(folder):
    """The files below ``folder`` that this process holds open."""
    folder = str(Path(folder).resolve())
    found = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink(f"/proc/self/fd/{fd}")
        except OSError:
            continue
        if target.startswith(folder + os.sep):
            found.append(target)
    return found


def station_archive(base, days=12):
    folder = version_dir(base, "synthnet", "hourly", "latest", "202001")
    for day in range(1, days + 1):
        write_station_nc(folder / f"synthnet_hourly_202001{day:02d}.nc", [45.0, 50.0],
                         [5.0, 10.0], np.arange(24) / 24 + day - 1)
    return base


def model_archive(base, files=6):
    folder = experiment_dir(base, "a001")
    for month in range(1, files + 1):
        start = pd.Timestamp(f"2020-{month:02d}-01")
        write_gridded_nc(folder / f"a001_{start:%Y%m%d}-{start + pd.offsets.MonthEnd():%Y%m%d}"
                                  "_O3.nc",
                         times=pd.date_range(start, periods=4, freq="6H"),
                         levels=[1000.0, 850.0])
    return base


def test_loaded_observations_hold_no_open_file(tmp_path):
    base = station_archive(tmp_path)
    result = obs_reader.load_observations(base, datetime(2020, 1, 1), datetime(2020, 1, 31),
                                           "synthnet_hourly", "latest", max_workers=8)
    assert len(result) == 12
    assert open_files_under(base) == []
    assert float(next(iter(result.values()))["O3"].sum()) > 0  # read, not merely opened


def test_loaded_ghost_months_hold_no_open_file(tmp_path):
    for month in ("202001", "202002"):
        folder = Path(tmp_path, "ebas", "1.5", month)
        write_ghost_file(folder / "sconco3_monthly.nc", 50.0, 5.0, [0, 1])
    result = obs_reader.load_ghost_observations(tmp_path, datetime(2020, 1, 1),
                                                datetime(2020, 2, 28), "ebas",
                                                obs_version="1.5", frequency="monthly")
    assert len(result) == 2
    assert open_files_under(tmp_path) == []


@pytest.mark.parametrize("kind", ["nc", "grb"])
def test_loaded_model_files_hold_no_open_file_and_only_the_period(tmp_path, kind):
    if kind == "nc":
        base = model_archive(tmp_path, files=3)
        start, end = datetime(2020, 1, 15), datetime(2020, 3, 1, 3)
    else:
        base = tmp_path
        write_grib(experiment_dir(base, "a001") / "a001_20200101-20200102_O3.grb",
                   short_name="2t")
        start, end = datetime(2020, 1, 1), datetime(2020, 1, 2)
    result = model_reader.load_model_data("a001", "O3", str(base), start, end, max_workers=8)
    assert result
    assert open_files_under(base) == []
    for ds in result.values():
        times = ds["time"].values
        assert times.min() >= np.datetime64(start) and times.max() <= np.datetime64(
            end + pd.Timedelta(days=1))


STRESS = """
import gc, queue, sys, threading
from datetime import datetime
import logging
logging.disable(logging.CRITICAL)
from plixa.py import model_reader, obs_reader

kind, base, loads = sys.argv[1], sys.argv[2], int(sys.argv[3])
def load():
    if kind == "obs":
        return obs_reader.load_observations(base, datetime(2020, 1, 1), datetime(2020, 1, 31),
                                            "synthnet_hourly", "latest", max_workers=8)
    return model_reader.load_model_data("a001", "O3", base, datetime(2020, 1, 1),
                                        datetime(2020, 6, 30), max_workers=8)
previous = queue.Queue()
def dropper():
    while True:
        result = previous.get()
        if result is None:
            return
        del result
        gc.collect()
thread = threading.Thread(target=dropper, daemon=True)
thread.start()
for _ in range(loads):
    loaded = load()
    assert loaded, "nothing loaded"
    previous.put(loaded)
    del loaded
previous.put(None)
thread.join()
print("done")
"""


@pytest.mark.parametrize("kind", ["obs", "mod"])
def test_loads_beside_a_thread_that_frees_the_previous_results(tmp_path, kind):
    from child import run_child

    base = station_archive(tmp_path) if kind == "obs" else model_archive(tmp_path)
    for _ in range(3):
        done = run_child(STRESS, kind, base, 15, timeout=120)
        assert done.returncode == 0 and done.stdout.endswith("done\n"), done.stderr[-2000:]


def test_saved_netcdf_tables_are_read_with_their_files_closed(tmp_path):
    from plixa.py import io, matched

    table = pd.DataFrame({"time": pd.date_range("2020-01-01", periods=3), "site_id": "S1",
                          "O3": [1.0, 2.0, 3.0]})
    io.save_data(table, str(tmp_path / "series"), "nc")
    assert io.read_data(str(tmp_path / "series"), "nc")["O3"].tolist() == [1.0, 2.0, 3.0]
    matched.save_matched_data([{"station_id": "S1", "time": pd.Timestamp("2020-01-01"),
                                "O3": 1.0}], str(tmp_path / "pairs"), "nc")
    [saved] = tmp_path.glob("pairs*.nc")
    assert matched.load_matched_data(str(saved))["O3"].tolist() == [1.0]
    assert open_files_under(tmp_path) == []


NOT_REGULAR = """
import json, logging, sys
from datetime import datetime
from plixa.py import model_reader, obs_reader

messages = []
handler = logging.Handler()
handler.emit = lambda record: messages.append((record.levelname, record.getMessage()))
logging.getLogger().addHandler(handler)
obs = obs_reader.load_observations(sys.argv[1], datetime(2020, 1, 1), datetime(2020, 1, 31),
                                   "synthnet_hourly", "latest", max_workers=4)
mod = model_reader.load_model_data("a001", "O3", sys.argv[2], datetime(2020, 1, 1),
                                   datetime(2020, 6, 30), max_workers=4)
print(json.dumps({"obs": len(obs), "mod": len(mod), "messages": messages}))
"""


def test_a_fifo_or_a_folder_named_like_a_data_file_is_skipped_with_a_warning(tmp_path):
    from child import run_child

    obs = station_archive(tmp_path / "obs", days=3)
    month = obs / "synthnet" / "hourly" / "latest" / "202001"
    os.mkfifo(month / "synthnet_hourly_20200110.nc")
    (month / "synthnet_hourly_20200111.nc").mkdir()
    model = model_archive(tmp_path / "model", files=2)
    os.mkfifo(model / "a001" / "a001_20200301-20200331_O3.nc")
    (model / "a001" / "a001_20200401-20200430_O3.grb").mkdir()
    done = run_child(NOT_REGULAR, obs, model, timeout=60)
    assert done.returncode == 0, done.stderr[-3000:]
    import json

    result = json.loads(done.stdout.splitlines()[-1])
    assert (result["obs"], result["mod"]) == (3, 2)
    skipped = [text for level, text in result["messages"]
               if level == "WARNING" and "not a regular file" in text]
    assert skipped == [f"Skipping {month}/synthnet_hourly_20200110.nc: a FIFO, not a regular file",
                       f"Skipping {month}/synthnet_hourly_20200111.nc: a folder, not a regular "
                       "file",
                       f"Skipping {model}/a001/a001_20200301-20200331_O3.nc: a FIFO, not a "
                       "regular file",
                       f"Skipping {model}/a001/a001_20200401-20200430_O3.grb: a folder, not a "
                       "regular file"]
