"""plixa-py on tiny campaigns one setting away from the sample: one unit per
variable in every output (the collocated file, the statistics, every map,
section and scatter plot and their labels), the specification's unit factor
in every step, no step changing the settings it is given, and a model unit
that cannot be converted failing the run without statistics."""

import copy
import json
import re
import shutil
import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest
from matplotlib.figure import Figure

REPO = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(REPO / "scripts"))
import sample_campaign  # noqa: E402

from plixa.py.evaluation import main, run as evaluation_run  # noqa: E402

UG = "$\\mu$g m$^{-3}$"
BURDEN = "kg kg-1, sum over model levels"
# Bracketed parts of axis labels that are no unit of values.
NOT_UNITS = ("°", "hPa", "Pa")
# Values that cannot be plain mass mixing ratios (kg/kg, of order 1e-8).
CONCENTRATIONS = (10.0, 300.0)


@pytest.fixture(scope="module")
def campaign(tmp_path_factory):
    """Six stations, three days, O3 of two experiments on three levels."""
    root = tmp_path_factory.mktemp("campaign")
    task_file = sample_campaign.write_campaign(
        root, stations=6, days=3, grid_step=3.0, levels=(500.0, 850.0, 1000.0),
        variables=("O3",), maps_experiment=None)
    task = json.loads(task_file.read_text())[0]
    # One worker: the figures are looked at as this process draws them.
    task.update(variable="O3|O3|O3|ug/m3", time_averages=["monthly"], max_workers=1)
    return root, task


# Keys that make a task quick: statistics only.
STATISTICS_ONLY = dict(plot_type=[], save_matched_data=False, save_regional_means=False,
                       show_station_map=False, show_station_timeseries_obs=False)


class Figures(dict):
    """What each saved figure shows: its axis and colour-bar labels, its
    texts, and the value ranges of what it draws (colour arrays; scatter
    positions)."""

    def record(self, figure, name):
        labels, texts, colours, points = [], [], [], []
        for axes in figure.axes:
            labels += [text for text in (axes.get_xlabel(), axes.get_ylabel()) if text]
            texts += [text.get_text() for text in axes.texts]
            for collection in axes.collections:
                array = collection.get_array()
                if array is not None and np.size(array) and np.isfinite(array).any():
                    colours.append((float(np.nanmin(array)), float(np.nanmax(array))))
                offsets = np.asarray(collection.get_offsets())
                if offsets.ndim == 2 and len(offsets) > 1 and np.abs(offsets).max() > 0:
                    points.append(offsets)
        self[Path(name).name] = dict(labels=labels, texts=texts, colours=colours, points=points)

    def units(self):
        """{unit text: figures}, from the bracketed parts of every label."""
        found = {}
        for name, shown in self.items():
            for label in shown["labels"]:
                for unit in re.findall(r"\[([^\]]*)\]", label):
                    if unit not in NOT_UNITS:
                        found.setdefault(unit, []).append(name)
        return found

    def named(self, *parts):
        return {name: shown for name, shown in self.items() if all(p in name for p in parts)}


@pytest.fixture
def evaluate(campaign, tmp_path, monkeypatch, natural_earth):
    """Runs plixa-py once on tasks made from the campaign's, each with some
    keys changed; returns the exit status and each task's output folder.
    ``evaluate.figures`` holds what the figures show; ``evaluate.changed``
    the operations that changed the settings they were given."""
    from mapdata import use_in_map_module

    root, base = campaign
    use_in_map_module(natural_earth, monkeypatch)
    monkeypatch.setenv("HOME", str(root / "home"))
    from plixa.py import var_catalog

    monkeypatch.setattr(var_catalog, "_global_manager", None)

    figures = Figures()
    original_savefig = Figure.savefig

    def savefig(figure, name, *args, **kwargs):
        figures.record(figure, str(name))
        return original_savefig(figure, name, *args, **kwargs)

    monkeypatch.setattr(Figure, "savefig", savefig)

    changed, checked = {}, set()
    original_operation = evaluation_run.operation

    def operation(module, name):
        call = original_operation(module, name)

        def watched(*args, **kwargs):
            config = kwargs.get("config")
            if not isinstance(config, dict):
                return call(*args, **kwargs)
            before = copy.deepcopy(config)
            checked.add(name)
            try:
                return call(*args, **kwargs)
            finally:
                keys = sorted(k for k in set(before) | set(config)
                              if k not in before or k not in config or before[k] != config[k])
                if keys:
                    changed.setdefault(name, keys)

        return watched

    monkeypatch.setattr(evaluation_run, "operation", operation)

    def run(*changes):
        tasks, folders = [], []
        for number, change in enumerate(changes):
            folder = tmp_path / f"t{number}"
            task = dict(base, name=f"t{number}", output_base_name=str(folder / "run"))
            task.update(change)
            tasks.append(task)
            folders.append(folder)
        path = tmp_path / "task.json"
        path.write_text(json.dumps(tasks))
        return main([str(path)]), folders

    run.figures, run.changed, run.checked = figures, changed, checked
    return run


def statistics(folder, experiment=None):
    [path] = folder.glob("*_monthly_collocated_obs_mod_a001_b002_statistics.csv")
    table = pd.read_csv(path).set_index("Experiment")
    return table if experiment is None else table.loc[experiment]


def collocated(folder, fmt="csv"):
    [path] = folder.glob(f"*_monthly_collocated_obs_mod_a001_b002.{fmt}")
    if fmt == "csv":
        return pd.read_csv(path)
    import xarray as xr

    with xr.open_dataset(path) as data:
        return data.to_dataframe().reset_index()


def within(ranges, bounds):
    low, high = bounds
    return all(low <= lo and hi <= high for lo, hi in ranges)


def test_a_variable_without_a_target_unit_is_in_the_observation_unit_everywhere(evaluate):
    status, [folder] = evaluate(dict(variable="O3"))
    assert status == 0, (folder / "run.log").read_text()[-3000:]
    figures = evaluate.figures

    # Every figure names the unit of its values, and there is one.
    units = figures.units()
    assert set(units) == {UG, "$\\times 10^{-7}$ " + BURDEN}, units

    # The collocated surface map scores its field in the unit of the
    # statistics file: the same numbers for the same stations and period.
    expected = statistics(folder, "a001")
    [table] = folder.glob("*_monthly_collocated_obs_mod_a001_surface_map_stats.csv")
    row = pd.read_csv(table).iloc[0]
    for key in ("MB", "RMSE", "R"):
        assert row[key] == pytest.approx(expected[key], rel=1e-6), key
    [surface] = figures.named("_monthly_collocated_obs_mod_a001_surface_map").values()
    [box] = [text for text in surface["texts"] if text.startswith("N=")]
    assert f"MB={expected['MB']:.3f}" in box and f"R={expected['R']:.3f}" in box

    # Sections and experiment-against-experiment scatter plots draw
    # concentrations, as their labels say, not mixing ratios.
    sections = {**figures.named("_zonal_mod"), **figures.named("_meridional_mod")}
    assert sections and all(within(s["colours"], CONCENTRATIONS) for s in sections.values())
    [comparison] = figures.named("_mod_diff_a001-b002_surface_scatter").values()
    assert all(within([(p.min(), p.max())], CONCENTRATIONS) for p in comparison["points"])

    # No operation of the run changed the settings it was given.
    assert evaluate.changed == {}
    assert {"process_station_variable", "collocate_datasets", "process_surface_collocation_map",
            "process_zonal_plot", "process_scatter_exp_plot",
            "process_taylor_exp_plot"} <= evaluate.checked


def test_the_unit_factor_of_the_specification_reaches_every_step(evaluate):
    status, folders = evaluate(dict(STATISTICS_ONLY),
                               dict(STATISTICS_ONLY, variable="O3|O3|O3|ug/m3,1.225e9"),
                               dict(variable="O3|O3|O3|ug/m3,2.45e9", save_data_format="nc"))
    assert status == 0
    plain, same, doubled = (statistics(folder) for folder in folders)
    # 1.225e9 is the automatic kg/kg -> ug/m3 factor: the same statistics.
    pd.testing.assert_frame_equal(same, plain)
    # 2.45e9 doubles the model values, never the observations.
    assert doubled.loc["obs", "Mean"] == pytest.approx(plain.loc["obs", "Mean"], rel=1e-12)
    for experiment in ("a001", "b002"):
        assert doubled.loc[experiment, "Mean"] == pytest.approx(
            2 * plain.loc[experiment, "Mean"], rel=1e-9)
        assert doubled.loc[experiment, "R"] == pytest.approx(plain.loc[experiment, "R"],
                                                             rel=1e-9)
    table, reference = collocated(folders[2], "nc"), collocated(folders[0])
    np.testing.assert_allclose(table["O3_a001"], 2 * reference["O3_a001"], rtol=1e-9)
    np.testing.assert_allclose(table["O3_obs"], reference["O3_obs"], rtol=1e-12)

    # ... and every figure: the model's values are about twice the
    # observations' (a001 overestimates by 8 %, b002 underestimates by 12 %).
    figures = evaluate.figures
    assert "" not in figures.units() and "unknown" not in figures.units()
    observed = plain.loc["obs", "Mean"]
    sections = {**figures.named("_zonal_mod"), **figures.named("_meridional_mod")}
    assert sections and all(within(s["colours"], (1.4 * observed, 4 * observed))
                            for s in sections.values())
    [scatter] = figures.named("_collocated_obs_mod_a001_surface_collocation_scatter").values()
    [points] = scatter["points"]
    assert np.median(points[:, 1] / points[:, 0]) == pytest.approx(2 * 1.08, rel=0.1)
    [comparison] = figures.named("_mod_diff_a001-b002_surface_scatter").values()
    assert all(within([(p.min(), p.max())], (1.4 * 0.8 * observed, 4 * observed))
               for p in comparison["points"])


def test_a_model_unit_that_cannot_be_converted_fails_the_run_without_statistics(
        evaluate, campaign, tmp_path, monkeypatch):
    root, _ = campaign
    home = tmp_path / "home"
    shutil.copytree(root / "home", home)
    table = home / "plixa" / "config" / "tables" / "model_variables" / "ifs-param-db.csv"
    table.write_text(table.read_text().replace(";O3;kg kg-1;", ";O3;mol mol-1;"))
    monkeypatch.setenv("HOME", str(home))
    status, [folder] = evaluate(dict(STATISTICS_ONLY, variable="O3"))
    assert status == 1
    log = (folder / "run.log").read_text()
    for experiment in ("a001", "b002"):
        assert (f"ERROR: No statistics of experiment {experiment} for O3: its values are in "
                f"'mol mol-1', the observations in 'ug/m3' (the unit conversion failed); give a "
                f"target unit, or a model table with the unit of O3") in log
    # No statistics of the experiments (the station value map's row of the
    # observations alone stays).
    scored = re.compile(r"_statistics\.csv$|(?<!_map)_stats\.csv$|_record_")
    assert [path.name for path in folder.iterdir() if scored.search(path.name)] == []
