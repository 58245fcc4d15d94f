import logging

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest
from figure_files import target_of
from matplotlib.figure import Figure

from plixa.py import statkit

GROUPS = ["Correlation_Metrics", "Error_Metrics", "Descriptive_Statistics"]


def stats_file(tmp_path, rows=None, drop=()):
    rows = rows or [
        {"Experiment": "obs", "R": np.nan, "R2": np.nan, "RMSE": np.nan, "MB": np.nan,
         "Bias": np.nan, "STD_dev": 1.0, "Mean": 2.0, "Min": 1.0, "Max": 3.0, "Average": 2.0,
         "Median": 2.0, "Count": 30},
        {"Experiment": "e1", "R": 0.8, "R2": 0.64, "RMSE": 1.2, "MB": 0.5, "Bias": -0.5,
         "STD_dev": 1.1, "Mean": 2.5, "Min": 0.5, "Max": 4.0, "Average": 2.5, "Median": 2.4,
         "Count": 28},
        {"Experiment": "e2", "R": 0.6, "R2": 0.36, "RMSE": 2.0, "MB": -1.0, "Bias": 1.0,
         "STD_dev": 1.5, "Mean": 1.0, "Min": -1.0, "Max": 3.5, "Average": 1.0, "Median": 1.1,
         "Count": 27},
    ]
    table = pd.DataFrame(rows).drop(columns=list(drop))
    table["SID"] = "REGIONAL"
    path = tmp_path / "run_stats.csv"
    table.to_csv(path, index=False)
    return str(path)


@pytest.fixture
def saved(monkeypatch):
    """Every Figure.savefig call: (path, what the figure shows, keywords)."""
    calls = []
    real = Figure.savefig

    def record(figure, path, **kwargs):
        axes = figure.axes[0]
        calls.append({"path": target_of(path), "kwargs": kwargs,
                      "ticks": [t.get_text() for t in axes.get_xticklabels()],
                      "texts": [(t.get_position(), t.get_text()) for t in axes.texts],
                      "ylim": axes.get_ylim(), "title": axes.get_title(),
                      "legend": [t.get_text() for t in axes.get_legend().get_texts()],
                      "size": tuple(figure.get_size_inches())})
        return real(figure, path, **kwargs)

    monkeypatch.setattr(Figure, "savefig", record)
    return calls


def test_six_images_in_order(tmp_path, saved, caplog):
    caplog.set_level(logging.INFO)
    out = tmp_path / "out"
    out.mkdir()
    statkit.plot_statistics(stats_file(tmp_path), str(out / "run_stats_plot.png"), ["png", "pdf"],
                            False)
    expected = [str(out / f"run_stats_plot_{g}.{f}") for g in GROUPS for f in ("png", "pdf")]
    assert [c["path"] for c in saved] == expected
    assert [r.getMessage() for r in caplog.records] == [f"Saved: {p}" for p in expected]
    for path in expected:
        with open(path, "rb") as image:
            assert image.read(5) in (b"\x89PNG\r", b"%PDF-")
    first = saved[0]
    assert first["ticks"] == ["OBS", "e1", "e2"]
    assert first["legend"] == ["R", "R2"]
    assert first["title"] == "Correlation Metrics across Model Experiments"
    assert first["size"] == (12.0, 6.0)
    assert [c["kwargs"]["dpi"] for c in saved[:2]] == [150, None]
    assert all(c["kwargs"]["bbox_inches"] == "tight" for c in saved)
    assert saved[2]["legend"] == ["RMSE", "MB", "Bias", "STD_dev"]
    assert saved[4]["legend"] == ["Average", "Median", "Mean", "Min", "Max"]
    # Counts only under the descriptive statistics, at the lower y limit.
    assert all(c["texts"] == [] for c in saved[:4])
    bottom = saved[4]["ylim"][0]
    assert saved[4]["texts"] == [((0, bottom), "30"), ((1, bottom), "28"), ((2, bottom), "27")]
    assert plt.get_fignums() == []


@pytest.mark.parametrize("config, ticks", [
    (None, ["OBS", "e1", "e2"]),
    ({}, ["OBS", "e1", "e2"]),
    ({"experiments": "e1, e2", "exp_labels": "Run A ,Run B"}, ["OBS", "Run A", "Run B"]),
    ({"experiments": "e2", "exp_labels": "obs"}, ["OBS", "e1", "OBS"]),
    ({"experiments": "e1,e2", "exp_labels": "A,B,C"}, ["OBS", "e1", "e2"]),
    ({"experiments": "e1"}, ["OBS", "e1", "e2"]),
])
def test_display_labels(tmp_path, saved, config, ticks, caplog):
    statkit.plot_statistics(stats_file(tmp_path), str(tmp_path / "p"), ["png"], False, config)
    assert saved[0]["ticks"] == ticks
    assert not [r for r in caplog.records if r.levelno >= logging.WARNING]


def test_count_of_a_repeated_label_is_the_later_rows(tmp_path, saved):
    config = {"experiments": "e1,e2", "exp_labels": "Run,Run"}
    statkit.plot_statistics(stats_file(tmp_path), str(tmp_path / "p"), ["png"], False, config)
    assert [text for _, text in saved[2]["texts"]] == ["30", "27", "27"]


@pytest.mark.parametrize("drop, listed", [
    (["Count"], "['Count']"),
    (["R2", "Count"], "['R2', 'Count']"),
    (["Experiment"], "['Experiment']"),
])
def test_missing_columns(tmp_path, saved, debug_records, drop, listed):
    statkit.plot_statistics(stats_file(tmp_path, drop=drop), str(tmp_path / "p"), ["png"], True)
    assert saved == []
    assert debug_records() == [
        "Start: ************************ plot_statistics ************************",
        f"Missing columns in stats file: {listed}. Skipping statistics plot..."]


def test_missing_file(tmp_path, caplog):
    missing = str(tmp_path / "none.csv")
    statkit.plot_statistics(missing, str(tmp_path / "p"), ["png"], False)
    assert caplog.records[-1].getMessage() == (
        f"File {missing} not found. Skipping statistics plot...")


def test_no_formats_draws_and_closes(tmp_path, saved, caplog):
    statkit.plot_statistics(stats_file(tmp_path), str(tmp_path / "p"), [], False)
    assert saved == [] and caplog.records == [] and plt.get_fignums() == []
    assert list(tmp_path.iterdir()) == [tmp_path / "run_stats.csv"]


def test_stem_without_extension_and_hidden_names(tmp_path, saved):
    statkit.plot_statistics(stats_file(tmp_path), str(tmp_path / ".plots"), ["png"], False)
    assert saved[0]["path"] == str(tmp_path / ".plots_Correlation_Metrics.png")


def test_failure_closes_the_figure(tmp_path, saved):
    rows = pd.read_csv(stats_file(tmp_path)).to_dict("records")
    rows[1]["Count"] = np.nan
    with pytest.raises(ValueError):
        statkit.plot_statistics(stats_file(tmp_path, rows), str(tmp_path / "p"), ["png"], False)
    assert len(saved) == 2  # the first two groups were saved
    assert plt.get_fignums() == []
