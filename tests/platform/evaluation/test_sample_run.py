"""plixa-py end to end on a tiny campaign from the sample generator (8
stations, 3 days, a coarse grid, both experiments): every step runs, every
kind of output is written, the statistics are finite, the figures are PNG
files that open, and a second run writes the same data files byte for byte."""

import importlib
import json
import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "scripts"))
import sample_campaign  # noqa: E402

from plixa.py.evaluation import main  # noqa: E402
from plixa.py.evaluation.outputs import summary  # noqa: E402
from mapdata import use_in_map_module as _map_data_in  # noqa: E402


def _missing_operations():
    needed = {"stations": ("process_station_variable", "handle_station_map_without_variable",
                           "collocate_datasets"),
              "processing": ("process_surface_collocation_map", "process_obs_mod"),
              "series_charts": ("process_time_series_plot_from_file",)}
    missing = []
    for module, names in needed.items():
        try:
            loaded = importlib.import_module(f"plixa.py.{module}")
        except ImportError:
            missing.append(module)
            continue
        missing += [f"{module}.{name}" for name in names if not hasattr(loaded, name)]
    return missing


pytestmark = pytest.mark.skipif(bool(_missing_operations()),
                                reason=f"this build lacks {', '.join(_missing_operations())}")


INPUTS = ("model", "obs", "stations")
_FOUND = {}  # campaign root -> what its input folders held


def _inputs_as_found(root):
    """Every entry below the input folders with its kind, size, mode and
    modification time."""
    found = {}
    for top in INPUTS:
        for path in sorted((root / top).rglob("*")) + [root / top]:
            info = path.lstat()
            found[str(path.relative_to(root))] = (info.st_mode, info.st_size, info.st_mtime_ns)
    return found


def _set_writable(root, writable):
    for top in INPUTS:
        for path in [root / top, *(root / top).rglob("*")]:
            mode = path.stat().st_mode
            path.chmod(mode | 0o200 if writable else mode & ~0o222)


@pytest.fixture(scope="module")
def campaign(tmp_path_factory):
    """The campaign, its input folders read-only, with what they held."""
    root = tmp_path_factory.mktemp("campaign")
    task_file = sample_campaign.write_campaign(root, stations=8, days=3, grid_step=3.0,
                                               levels=(500.0, 850.0, 1000.0))
    _set_writable(root, False)
    _FOUND[root] = _inputs_as_found(root)
    yield root, task_file
    _set_writable(root, True)


@pytest.fixture(scope="module")
def first_run(campaign, tmp_path_factory):
    root, task_file = campaign
    monkeypatch = pytest.MonkeyPatch()
    from mapdata import use_natural_earth, write_natural_earth

    layers = write_natural_earth(tmp_path_factory.mktemp("natural_earth"))
    use_natural_earth(layers, monkeypatch)
    _map_data_in(layers, monkeypatch)
    monkeypatch.setenv("HOME", str(root / "home"))
    # As in a fresh plixa-py process: the variable catalogue is built from the
    # campaign's home, not taken over from an earlier test of this process.
    from plixa.py import var_catalog

    monkeypatch.setattr(var_catalog, "_global_manager", None)
    status = main([str(task_file)])
    data = {path.name: path.read_bytes() for path in (root / "output").iterdir()
            if path.suffix == ".csv"}
    yield root, task_file, status, data, monkeypatch
    monkeypatch.undo()


def test_every_step_runs_and_every_kind_of_output_is_written(first_run):
    root, _, status, _, _ = first_run
    log = (root / "output" / "sample.log").read_text()
    assert status == 0, [line for line in log.splitlines() if "[ERROR]" in line][:20]
    kinds = {kind: count for kind, count, _ in summary(str(root / "output" / "sample"))}
    for kind in ("station series files", "station coordinate files", "collocated files",
                 "statistics tables", "regional mean files", "matched files",
                 "observation/model pair files", "time-series figures", "bias figures",
                 "surface maps", "difference maps", "burden maps", "zonal sections",
                 "meridional sections", "station location maps", "scatter plots",
                 "Taylor diagrams"):
        assert kinds.get(kind, 0) > 0, (kind, kinds)
    assert "[TIMING] whole run" in log


def test_the_collocated_file_holds_both_experiments_and_finite_statistics(first_run):
    root, _, _, _, _ = first_run
    [collocated] = (root / "output").glob("*_O3_*_daily_collocated_obs_mod_a001_b002.csv")
    table = pd.read_csv(collocated)
    for column in ("O3_obs", "O3_a001", "O3_b002"):
        assert table[column].notna().any(), column
    [statistics] = (root / "output").glob("*_O3_*_daily_collocated_obs_mod_a001_b002"
                                          "_statistics.csv")
    stats = pd.read_csv(statistics).set_index("Experiment")
    for experiment in ("a001", "b002"):
        assert np.isfinite(stats.loc[experiment, ["R", "RMSE", "MB"]].astype(float)).all()
    # a001 overestimates, b002 underestimates (the generator's biases).
    assert stats.loc["a001", "MB"] > 0 > stats.loc["b002", "MB"]


def test_every_figure_is_a_png_that_opens(first_run):
    import matplotlib.image

    root, _, _, _, _ = first_run
    figures = sorted((root / "output").glob("*.png"))
    assert figures
    for figure in figures:
        assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", figure
        assert matplotlib.image.imread(figure).size > 0


def test_a_second_run_writes_the_same_data_files(first_run):
    root, task_file, _, data, _ = first_run
    assert main([str(task_file)]) == 0
    again = {path.name: path.read_bytes() for path in (root / "output").iterdir()
             if path.suffix == ".csv"}
    assert again.keys() == data.keys()
    assert [name for name in data if again[name] != data[name]] == []


def test_the_runs_leave_the_read_only_input_folders_as_they_found_them(first_run):
    """No index file beside the GRIB files, nothing else either."""
    root = first_run[0]
    assert _inputs_as_found(root) == _FOUND[root]
    assert not [path for path in (root / "model").rglob("*") if path.suffix == ".idx"]


def test_a_task_without_variable_draws_the_station_maps(campaign, tmp_path, monkeypatch,
                                                        natural_earth):
    root, task_file = campaign
    _map_data_in(natural_earth, monkeypatch)
    task = json.loads(task_file.read_text())[0]
    task.update(variable="", output_base_name=str(tmp_path / "stations"), use_collocation=False)
    path = tmp_path / "task.json"
    path.write_text(json.dumps(task))
    monkeypatch.setenv("HOME", str(root / "home"))
    assert main([str(path)]) == 0
    log = (tmp_path / "stations.log").read_text()
    assert "No variable(s) selected. Skipping further analysis ..." in log
    assert any(tmp_path.glob("stations_*.png"))


def test_an_output_folder_whose_name_is_not_utf8_gets_every_output(first_run, tmp_path):
    """A folder name with an undecodable byte reaches the modules as a lone
    surrogate; the station layer, the collocation, the maps, the scatter
    plots and the time series once failed on it with UnicodeDecodeError."""
    import os

    root, task_file, _, _, _ = first_run
    folder = tmp_path / os.fsdecode(b"r\xfcn")
    folder.mkdir()
    task = json.loads(task_file.read_text())[0]
    task.update(output_base_name=str(folder / "sample"), variable=task["variable"].split(";")[0],
                time_averages=["daily"])
    path = tmp_path / "task.json"
    path.write_text(json.dumps(task))
    status = main([str(path)])
    log = (folder / "sample.log").read_text(errors="surrogateescape")
    assert status == 0, [line for line in log.splitlines() if "[ERROR]" in line][:20]
    assert "Could not load" not in log
    kinds = {kind for kind, count, _ in summary(str(folder / "sample")) if count}
    assert kinds >= {"station series files", "collocated files", "statistics tables",
                     "matched files", "observation/model pair files", "time-series figures",
                     "surface maps", "scatter plots", "Taylor diagrams"}, kinds
