"""plixa-py on tiny campaigns one setting away from the sample (the
generator's options and task settings, one at a time): what must not change
does not, and what the setting asks for happens.

Each campaign is written and run once per test process; the statistics
compared are those of the collocated file, every experiment against the
observations."""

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

# A few stations and days on a coarse grid, one variable, both experiments
# (NetCDF and GRIB), the daily average only; the figures a run draws for
# every station are off, the collocated ones stay (they read the file the
# statistics come from).
CAMPAIGN = dict(stations=10, days=2, grid_step=3.0, levels=(500.0, 850.0, 1000.0),
                variables=("O3",))
TASK = {"variable": "O3|O3|O3|ug/m3", "time_averages": ["daily"], "plot_type": [],
        "show_station_map": False, "show_station_timeseries_obs": False,
        "save_matched_data": False, "save_regional_means": False}
MAPS_TASK = {"time_averages": ["monthly"], "show_station_map": False,
             "show_station_timeseries_obs": False}

_runs = {}


@pytest.fixture
def run(tmp_path_factory, natural_earth_root, monkeypatch):
    """run(name, campaign options, task changes, maps=False) -> the output
    folder of plixa-py on that campaign (the maps task with maps=True)."""
    from mapdata import use_in_map_module, use_natural_earth
    from plixa.py import var_catalog

    use_natural_earth(natural_earth_root, monkeypatch)
    use_in_map_module(natural_earth_root, monkeypatch)

    def run_campaign(name, campaign=None, task=None, maps=False):
        if name in _runs:
            return _runs[name]
        root = tmp_path_factory.mktemp(name)
        options = dict(CAMPAIGN, **(campaign or {}))
        if maps:
            options["variables"] = ("O3",)
        task_file = sample_campaign.write_campaign(root, **options)
        config = json.loads(task_file.read_text())[1 if maps else 0]
        config.update(MAPS_TASK if maps else TASK)
        config.update(task or {})
        config["output_base_name"] = str(root / "output" / "run")
        path = root / "run.json"
        path.write_text(json.dumps(config))
        monkeypatch.setenv("HOME", str(root / "home"))
        # As a fresh process: the catalogue is built from this campaign's home.
        monkeypatch.setattr(var_catalog, "_global_manager", None)
        status = main([str(path)])
        log = (root / "output" / "run.log").read_text()
        assert status == 0, [line for line in log.splitlines() if "ERROR" in line][:20]
        _runs[name] = root / "output"
        return _runs[name]

    return run_campaign


def _collocated(output):
    [path] = [p for p in output.glob("*_daily_collocated_obs_mod_a001_b002.*")
              if p.suffix in (".csv", ".nc")]
    if path.suffix == ".nc":
        import xarray as xr

        with xr.open_dataset(path) as data:
            return data.to_dataframe().reset_index(drop=True)
    return pd.read_csv(path)


def _coordinates(output, network=True):
    """The station coordinate file of the network or of the experiments."""
    [path] = [p for p in output.glob("run_synthnet_hourly_*.csv" if network else "run_ifs_*.csv")
              if p.read_text().startswith("station_number,")]
    return pd.read_csv(path)


def test_without_a_station_list_the_networks_stations_are_paired(run):
    output = run("no_station_list", campaign={"station_list": False})
    stations = _coordinates(output)
    # The network's own identifiers, and every experiment read at them.
    assert stations["site_id"].tolist() == [f"SY{n:04d}" for n in range(1, 11)]
    assert _coordinates(output, network=False)["site_id"].tolist() == stations["site_id"].tolist()
    table = _collocated(output)
    paired = table.dropna(subset=["O3_obs", "O3_a001", "O3_b002"])
    assert paired["site_id"].nunique() >= 0.9 * len(stations)
    reference = run("reference")
    assert _statistics(output).equals(_statistics(reference))


@pytest.mark.parametrize("name, form", [("list_without_ids", "csv without identifiers"),
                                        ("txt_list", "txt")])
def test_a_station_list_without_identifiers_gives_the_statistics_of_the_list_with_them(
        run, name, form):
    output = run(name, campaign={"station_list_form": form})
    stations = _coordinates(output)
    # Each station named by its position in the list, the same in the
    # observations and in every experiment, so that the merge pairs them.
    assert stations["site_id"].tolist() == [f"S{n:03d}" for n in range(10)]
    assert _coordinates(output, network=False)["site_id"].tolist() == stations["site_id"].tolist()
    reference = run("reference")
    assert len(_collocated(output)) == len(_collocated(reference))
    assert _statistics(output).equals(_statistics(reference))


def test_a_station_list_keeps_the_stations_inside_the_region(run):
    output = run("station_list_DE", task={"region": "DE"})
    stations = _coordinates(output)
    from plixa.py.style import get_region_bounds

    lat_min, lat_max, lon_min, lon_max = get_region_bounds("DE")
    inside = stations["lat"].between(lat_min, lat_max) & stations["lon"].between(lon_min, lon_max)
    assert 0 < len(stations) < CAMPAIGN["stations"] and inside.all()
    assert set(_collocated(output)["site_id"]) <= set(stations["site_id"])


def _statistics(output):
    [path] = output.glob("*_daily_collocated_obs_mod_a001_b002_statistics.csv")
    return pd.read_csv(path).set_index("Experiment")


def _same_statistics(got, want):
    assert list(got.index) == list(want.index) and list(got.columns) == list(want.columns)
    numbers = want.select_dtypes("number").columns
    assert (got.drop(columns=numbers) == want.drop(columns=numbers)).all().all()
    np.testing.assert_allclose(got[numbers].to_numpy(float), want[numbers].to_numpy(float),
                               rtol=1e-9, atol=0)


@pytest.mark.parametrize("name, campaign, task", [
    ("surface_first", {"surface_first": True}, {}),
    ("axis_names", {"coordinate_names": ("latitude", "longitude")}, {}),
    ("netcdf_files", {}, {"save_data_format": "nc"}),
    ("noleap", {"calendar": "noleap"}, {}),  # January: the same days
])
def test_the_statistics_do_not_depend_on_how_the_files_hold_the_values(run, name, campaign,
                                                                         task):
    variant = _statistics(run(name, campaign=campaign, task=task))
    assert variant.loc[["a001", "b002"], "Count"].gt(0).all()
    _same_statistics(variant, _statistics(run("reference")))


@pytest.mark.parametrize("region", ["Globe", "EU", "DE"])
def test_every_surface_and_difference_map_is_drawn_in_any_region(run, region):
    output = run(f"maps_{region}", task={"region": region}, maps=True)
    kinds = {kind: count for kind, count, _ in summary(str(output / "run"))}
    assert kinds.get("surface maps") == 2 and kinds.get("difference maps") == 1, kinds


@pytest.mark.parametrize("name, surface_first", [
    ("maps_Globe_surface_first", True),
    # a001 from the ground up, its reference c003 from the top down: the
    # difference map pairs the levels by value
    ("maps_Globe_mixed_orders", ("a001",)),
])
def test_levels_stored_surface_first_give_the_same_maps(run, name, surface_first):
    reference = run("maps_Globe", task={"region": "Globe"}, maps=True)
    variant = run(name, campaign={"surface_first": surface_first}, task={"region": "Globe"},
                  maps=True)
    tables = sorted(reference.glob("*_map_stats.csv"))
    assert len(tables) == 3
    for table in tables:
        assert (variant / table.name).read_bytes() == table.read_bytes(), table.name


def test_a_360_day_campaign_loads_with_its_dropped_steps_counted(run):
    output = run("days_360", campaign={"calendar": "360_day", "start": "2024-02-28", "days": 3})
    log = (output / "run.log").read_text()
    # 28, 29 and 30 February of the model's calendar: the last is no date.
    assert [line.split("WARNING: ")[1] for line in log.splitlines() if "Left out" in line] == [
        "Left out 24 of 72 time steps of a001_20240228-20240301_O3.nc: their dates (calendar "
        "360_day) are not in the standard calendar"]
    table = _collocated(output)
    paired = table.dropna(subset=["O3_obs", "O3_a001"])
    assert set(pd.to_datetime(paired["time"]).dt.strftime("%m-%d")) == {"02-28", "02-29"}
