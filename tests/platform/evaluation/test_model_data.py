"""plixa-py holds the model fields only as long as a step reads them: when no
step after the station layer does (no gridded figures, no matched files,
one region), each experiment is read when its station layer takes it and
let go after it; the files are the same either way."""

import json
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "scripts"))
import sample_campaign  # noqa: E402

from plixa.py.evaluation import main  # noqa: E402


@pytest.fixture(scope="module")
def campaign(tmp_path_factory):
    import plixa.py.style  # noqa: F401  (the map libraries before xarray's GRIB engine)

    root = tmp_path_factory.mktemp("campaign")
    task_file = sample_campaign.write_campaign(
        root, stations=3, days=2, grid_step=6.0, levels=(1000.0,),
        experiments=(("a001", "Control", "nc"), ("b002", "Test", "nc")), variables=("O3",),
        maps_experiment=None)
    task = json.loads(task_file.read_text())[0]
    task.update(experiments="a001,b002", exp_labels="Control,Test",
                variable="O3|O3|O3|ug/m3", time_averages=["daily"], save_matched_data=False,
                save_regional_means=False, show_station_map=False, show_stations=False)
    return root, task


def run_and_trace(campaign, tmp_path, monkeypatch, plot_type):
    from plixa.py import model_reader, stations, var_catalog

    root, task = campaign
    monkeypatch.setenv("HOME", str(root / "home"))
    monkeypatch.setattr(var_catalog, "_global_manager", None)
    events = []
    load, station_layer = model_reader.load_model_data, stations.process_station_variable

    def traced_load(**kwargs):
        events.append(("load", kwargs["exp"]))
        return load(**kwargs)

    def traced_stations(**kwargs):
        events.append(("stations", kwargs["exp"]))
        return station_layer(**kwargs)

    monkeypatch.setattr(model_reader, "load_model_data", traced_load)
    monkeypatch.setattr(stations, "process_station_variable", traced_stations)
    tmp_path.mkdir()
    path = tmp_path / "task.json"
    output = tmp_path / "out"
    path.write_text(json.dumps([dict(task, plot_type=plot_type,
                                     output_base_name=str(output / "run"))]))
    assert main([str(path)]) == 0
    collocated = sorted(output.glob("*collocated_obs_mod_a001_b002.csv"))
    return events, [p.read_bytes() for p in collocated]


def test_experiments_are_read_one_after_the_other_when_no_later_step_needs_them(
        campaign, tmp_path, monkeypatch, natural_earth):
    from mapdata import use_in_map_module

    use_in_map_module(natural_earth, monkeypatch)
    events, files = run_and_trace(campaign, tmp_path / "on_demand", monkeypatch, [])
    assert events == [("stations", None), ("load", "a001"), ("stations", "a001"),
                      ("load", "b002"), ("stations", "b002")]
    kept_events, kept_files = run_and_trace(campaign, tmp_path / "kept", monkeypatch, ["taylor"])
    assert kept_events == [("load", "a001"), ("load", "b002"), ("stations", None),
                           ("stations", "a001"), ("stations", "b002")]
    assert files and files == kept_files
