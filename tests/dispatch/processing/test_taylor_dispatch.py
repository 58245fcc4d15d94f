import numpy as np
import pandas as pd
import pytest

from dispatch_data import collocated, field

TAYLOR_KEYWORDS = ["experiments", "ref_exp", "exp_labels", "variable", "config", "output_base",
                   "region", "region_bounds", "start_date", "end_date", "time_avg", "data_type",
                   "datasets_mod_by_exp", "station_timeseries_obs", "use_collocation",
                   "use_burden", "debug"]


def taylor(processing, **values):
    request = dict(datasets_mod_by_exp={"exp1": [field()], "exp2": [field()]}, config={},
                   region="EU", variable="O3", time_avg="daily", output_base="run",
                   start_date="20230101", end_date="20230131", data_type="mod", obs_type="ebas",
                   use_collocation=True, use_obs=True, experiments=["exp1", "exp2"])
    request.update(values)
    processing.process_taylor_exp_plot(**request)


def test_the_collocated_table_gives_the_diagram_and_its_statistics(processing, tmp_path, log):
    table = collocated(experiments=["exp1", "exp2"], rows=30)
    table.loc[3, "O3_exp1"] = np.nan
    table.loc[5, "O3_obs"] = np.nan
    base = tmp_path / "run"
    taylor(processing, station_timeseries_obs=table, output_base=str(base),
           config={"exp_labels": "Base,,", "save_plot_format": "png, svg"})
    stem = f"{base}_EU_O3_20230101-20230131_daily_taylor"
    assert (tmp_path / f"{stem}.png").stat().st_size > 0
    assert (tmp_path / f"{stem}.svg").stat().st_size > 0
    statistics = pd.read_csv(f"{stem}.csv")
    assert list(statistics["experiment"]) == ["exp1", "exp2"]
    assert list(statistics["label"]) == ["Base", "exp2"]
    for row in statistics.itertuples():
        both = table[["O3_obs", f"O3_{row.experiment}"]].dropna().to_numpy()
        assert row.n == len(both)
        assert row.std_ratio == pytest.approx(np.std(both[:, 1]) / np.std(both[:, 0]), rel=1e-12)
        assert row.correlation == pytest.approx(np.corrcoef(both.T)[0, 1], rel=1e-12)
    assert "COMPLETED plot_taylor_experiments for surface" in log.messages()


def test_keywords_and_plot_types(processing, calls, log):
    data = {"exp1": [field(levels=3)], "exp2": [field(levels=3)]}
    table = collocated(experiments=["exp1"])
    config = {"plot_type": "burden_map", "exp_labels": {"exp1": "One"}}
    taylor(processing, datasets_mod_by_exp=data, station_timeseries_obs=table, config=config,
           debug=True)
    burden, surface = calls.of("plot_taylor_experiments")
    assert list(burden) == TAYLOR_KEYWORDS
    assert burden["use_burden"] is True and surface["use_burden"] is False
    assert burden["experiments"] == ["exp1"] and burden["ref_exp"] == "OBS"
    assert burden["exp_labels"] is config["exp_labels"]
    assert burden["station_timeseries_obs"] is table and burden["use_collocation"] is True
    messages = log.messages()
    assert ("Experiment exp2 not found in collocated data (looking for column 'O3_exp2')"
            in messages)
    assert "Generating Taylor diagrams (EXP vs OBS) for 1 experiments: ['exp1']" in messages
    assert messages[-3:] == [
        "COMPLETED plot_taylor_experiments for burden",
        "COMPLETED plot_taylor_experiments for surface",
        "End:   ************************ process_taylor_exp_plot ************************"]


@pytest.mark.parametrize("plot_type, expected", [
    ("burden", [False]), ("taylor", [False]), ("scatter", [False]), ("burden_map", [False])])
def test_single_level_data_draws_the_surface_diagram(processing, calls, log, plot_type, expected):
    taylor(processing, station_timeseries_obs=collocated(experiments=["exp1"]),
           config={"plot_type": plot_type})
    assert [k["use_burden"] for k in calls.of("plot_taylor_experiments")] == expected
    if "burden" in plot_type:
        assert ("Skipping burden Taylor for O3: single-level or no vertical dimension found"
                in log.messages())


def test_a_failed_diagram_is_logged_and_the_next_type_runs(processing, log, monkeypatch):
    passes = []

    def plot(**kwargs):
        passes.append(kwargs["use_burden"])
        if kwargs["use_burden"]:
            raise KeyError("burden")

    monkeypatch.setattr(processing, "plot_taylor_experiments", plot)
    taylor(processing, datasets_mod_by_exp={"exp1": [field(levels=2)]},
           station_timeseries_obs=collocated(experiments=["exp1"]),
           config={"plot_type": "burden map"}, debug=True)
    assert passes == [True, False]
    errors = log.messages("ERROR")
    assert errors[0] == "ERROR in plot_taylor_experiments: 'burden'"
    assert errors[1].rstrip().endswith("KeyError: 'burden'")
    assert log.messages()[-1].startswith("End:   ")


def test_mode_switches(processing, calls, log):
    taylor(processing, use_mod=False)
    assert log() == [("DEBUG", "=== START process_taylor_exp_plot ==="),
                     ("DEBUG", "use_mod=False, use_collocation=True, use_obs=True"),
                     ("WARNING", "EXIT: Skipping Taylor diagram (use_mod=False)")]
    for switches in (dict(use_obs=False), dict(use_collocation=False)):
        log.clear()
        taylor(processing, **switches)
        assert log()[-1] == ("INFO", "EXIT: Skipping Taylor diagram (requires "
                                     "use_collocation=True and use_obs=True)")
    assert calls == []


@pytest.mark.parametrize("changes, message", [
    (dict(datasets_mod_by_exp={}), "Skipping Taylor diagram: no model data available"),
    (dict(experiments=[]), "Skipping Taylor diagram: need at least 1 experiment"),
    (dict(experiments=["", None]), "Skipping Taylor diagram: no valid experiments after filtering"),
])
def test_exits(processing, calls, log, changes, message):
    taylor(processing, **changes)
    assert log.messages()[-1] == message
    assert calls == []


def test_cleaned_experiments_reach_the_loader_and_the_diagram(processing, calls, log, loader):
    loader.table = collocated(experiments=["exp1"])
    taylor(processing, experiments=["exp1", "", None, 5])
    assert ("Filtered out 3 invalid experiment values. Original: ['exp1', '', None, 5], "
            "Cleaned: ['exp1']") in log.messages()
    [load] = loader.calls
    assert load["experiments"] == ["exp1"] and load["model"] == "ifs"
    assert load["station_suffix"] == "_station-locations"
    [keywords] = calls.of("plot_taylor_experiments")
    assert keywords["experiments"] == ["exp1"]
    assert keywords["station_timeseries_obs"] is loader.table


def test_an_unreadable_collocated_file_or_missing_columns_end_the_call(processing, calls, log,
                                                                        loader):
    taylor(processing, debug=True)
    assert log.messages()[-1] == "Could not load observation data for Taylor diagrams"
    log.clear()
    taylor(processing, station_timeseries_obs=collocated(experiments=["x"]))
    assert log.messages()[-1] == (
        "No experiments found in collocated file for Taylor diagrams. Looking for columns: "
        "['O3_exp1', 'O3_exp2']. Available columns: ['time', 'site_id', 'O3_obs', 'O3_x']")
    assert calls == []


def test_labels_pair_by_position_and_fall_back_to_the_name(processing, calls):
    taylor(processing, experiments=["a", "b", "c"],
           datasets_mod_by_exp={"a": [field()]},
           station_timeseries_obs=collocated(experiments=["a", "b", "c"]),
           config={"exp_labels": " Base , , Test "})
    [keywords] = calls.of("plot_taylor_experiments")
    assert keywords["exp_labels"] == {"a": "Base", "b": "b", "c": "Test"}
