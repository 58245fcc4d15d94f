import logging

import numpy as np
import pandas as pd
import pytest

from plixa.py import taylor_charts

START, END = "20230101", "20230131"


def table(rows=20, seed=3):
    rng = np.random.default_rng(seed)
    obs = rng.normal(40, 10, rows)
    return pd.DataFrame({"O3_obs": obs,
                         "O3_good": obs * 0.8 + rng.normal(0, 2, rows),
                         "O3_anti": 80 - obs + rng.normal(0, 2, rows)})


def draw(tmp_path, data, experiments, labels=None, config=None, **kwargs):
    arguments = dict(start_date=START, end_date=END, time_avg="daily",
                     station_timeseries_obs=data)
    arguments.update(kwargs)
    taylor_charts.plot_taylor_experiments(experiments, "OBS", labels or {}, "O3", config or {},
                                          str(tmp_path / "run"), "EU", **arguments)
    return tmp_path / "run_EU_O3_20230101-20230131_daily_taylor"


def test_statistics_match_numpy_and_a_negative_correlation_opens_the_half_circle(tmp_path):
    from datetime import datetime

    data = table()
    data.loc[0, "O3_good"] = np.nan
    base = draw(tmp_path, data, ["good", "anti"], start_date=datetime(2023, 1, 1),
                end_date=datetime(2023, 1, 31))
    statistics = pd.read_csv(f"{base}.csv")
    good = data[["O3_obs", "O3_good"]].dropna().to_numpy()
    row = statistics.iloc[0]
    assert row["n"] == 19
    assert row["std_ratio"] == pytest.approx(np.std(good[:, 1]) / np.std(good[:, 0]), rel=1e-12)
    assert row["correlation"] == pytest.approx(np.corrcoef(good.T)[0, 1], rel=1e-12)
    assert statistics.iloc[1]["correlation"] < -0.9
    assert (base.parent / f"{base.name}.png").exists()


def test_diagram_geometry(monkeypatch, tmp_path):
    figures = []
    original = taylor_charts._draw

    def keep(statistics, title):
        figure = original(statistics, title)
        figures.append(figure)
        return figure

    monkeypatch.setattr(taylor_charts, "_draw", keep)
    draw(tmp_path, table(), ["good"], labels={"good": "Good run"})
    axes = figures[0].axes[0]
    assert axes.get_thetamax() == pytest.approx(90)
    points = {line.get_label(): line.get_data() for line in axes.get_lines()
              if not line.get_label().startswith("_")}
    statistics = pd.read_csv(tmp_path / "run_EU_O3_20230101-20230131_daily_taylor.csv")
    angle, radius = points["Good run (n=20)"]
    assert angle[0] == pytest.approx(np.arccos(statistics["correlation"][0]))
    assert radius[0] == pytest.approx(statistics["std_ratio"][0])
    assert points["OBS"] == ([0], [1])
    draw(tmp_path, table(), ["anti"])
    assert figures[1].axes[0].get_thetamax() == pytest.approx(180)


def test_experiments_without_two_pairs_are_left_out_and_none_left_raises(tmp_path, caplog):
    data = table(rows=5)
    data["O3_few"] = [np.nan, np.nan, np.nan, 1.0, np.nan]
    draw(tmp_path, data, ["few", "good"])
    assert "experiment few has 1 pair(s)" in caplog.text
    assert list(pd.read_csv(tmp_path / "run_EU_O3_20230101-20230131_daily_taylor.csv")
                ["experiment"]) == ["good"]
    with pytest.raises(ValueError, match="No experiment of \\['few'\\]"):
        draw(tmp_path, data, ["few"])


def test_missing_observation_column_raises_naming_it(tmp_path):
    with pytest.raises(ValueError, match="'O3_obs'"):
        draw(tmp_path, table().drop(columns="O3_obs"), ["good"])


def test_burden_diagram_is_not_drawn(tmp_path, caplog):
    caplog.set_level(logging.WARNING)
    draw(tmp_path, table(), ["good"], use_burden=True)
    assert list(tmp_path.iterdir()) == []
    assert "needs observed burdens" in caplog.text


def test_every_format_of_the_configuration(tmp_path):
    draw(tmp_path, table(), ["good"], config={"save_plot_format": " pdf,png ,"})
    assert sorted(p.suffix for p in tmp_path.iterdir()) == [".csv", ".pdf", ".png"]
