import logging

import numpy as np
import pandas as pd
import pytest

from plixa.py import statkit


@pytest.fixture
def pairs_seen(monkeypatch):
    """The module's compute_pearson_r, recording the pairs it is given."""
    seen = []
    real = statkit.compute_pearson_r

    def record(obs, mod):
        seen.append(list(zip(obs.index, obs.tolist(), mod.tolist())))
        return real(obs, mod)

    monkeypatch.setattr(statkit, "compute_pearson_r", record)
    return seen


def monthly(dates, values):
    return pd.Series(values, index=pd.to_datetime(dates))


def test_month_shift_pairs_with_the_model_value_months_later(pairs_seen):
    obs = monthly(["2021-01-15", "2021-01-31", "2021-03-10"], [1.0, 2.0, 3.0])
    mod = monthly(["2021-02-15", "2021-02-28", "2021-04-10", "2021-01-15"], [10.0, 30.0, 20.0, 0.0])
    r = statkit.compute_pearson_r_with_shift(obs, mod, shift=1)
    assert pairs_seen[0] == [(pd.Timestamp("2021-02-15"), 1.0, 10.0),
                             (pd.Timestamp("2021-02-28"), 2.0, 30.0),
                             (pd.Timestamp("2021-04-10"), 3.0, 20.0)]
    assert r == pytest.approx(np.corrcoef([1, 2, 3], [10, 30, 20])[0, 1])
    assert list(obs.index) == list(pd.to_datetime(["2021-01-15", "2021-01-31", "2021-03-10"]))
    statkit.compute_pearson_r_with_shift(mod, obs, shift=-1)
    assert [p[0] for p in pairs_seen[1]] == list(pd.to_datetime(["2021-01-15", "2021-03-10"]))


def test_month_shift_needs_two_pairs_with_values(pairs_seen):
    obs = monthly(["2021-01-01", "2021-02-01", "2021-03-01"], [1.0, np.nan, 3.0])
    mod = monthly(["2021-01-01", "2021-02-01", "2021-03-01"], [2.0, 5.0, 1.0])
    # The pair with a missing observation is dropped; two pairs remain.
    assert statkit.compute_pearson_r_with_shift(obs, mod) == pytest.approx(-1.0)
    assert [p[0] for p in pairs_seen[0]] == list(pd.to_datetime(["2021-01-01", "2021-03-01"]))
    assert np.isnan(statkit.compute_pearson_r_with_shift(obs[:1], mod))
    assert np.isnan(statkit.compute_pearson_r_with_shift(obs.iloc[1:], mod))


def reference_shifted(obs, mod, shift):
    obs, mod = np.asarray(obs, float), np.asarray(mod, float)
    if shift > 0:
        obs, mod = obs[:-shift], mod[shift:]
    elif shift < 0:
        obs, mod = obs[-shift:], mod[:shift]
    keep = ~(np.isnan(obs) | np.isnan(mod))
    return np.corrcoef(obs[keep], mod[keep])[0, 1]


@pytest.mark.parametrize("shift", [0, 2, -3])
def test_position_shift_pairs_the_arrays_as_given(shift):
    rng = np.random.default_rng(7)
    obs, mod = rng.normal(size=10), rng.normal(size=10)
    obs[[1, 5]] = np.nan
    mod[8] = np.nan
    r = statkit.compute_pearson_r_with_shift2(list(obs), mod, shift=shift)
    assert r == pytest.approx(reference_shifted(obs, mod, shift), rel=1e-12)


@pytest.mark.parametrize("obs, mod, shift", [
    ([1.0, 2.0, 3.0, 4.0], [2.0, 1.0, 4.0, 3.0], 4),      # nothing left to pair
    ([1.0, 2.0, 3.0, 4.0], [2.0, 1.0, 4.0, 3.0], -7),
    ([1.0, 2.0, 3.0, 4.0], [2.0, 1.0, 4.0, 3.0], 2),      # two pairs left
    ([1.0, np.nan, 3.0, 4.0], [2.0, 1.0, 4.0, np.nan], 0),
    ([2.0, 2.0, 2.0, 2.0], [2.0, 1.0, 4.0, 3.0], 0),      # constant: zero denominator
])
def test_position_shift_without_three_pairs_or_spread(obs, mod, shift):
    assert np.isnan(statkit.compute_pearson_r_with_shift2(obs, mod, shift))


def test_position_shift_refuses_unusable_input():
    with pytest.raises(ValueError, match="same length"):
        statkit.compute_pearson_r_with_shift2([1.0, 2.0, 3.0], [1.0, 2.0])
    with pytest.raises(TypeError):
        statkit.compute_pearson_r_with_shift2([1.0, 2.0, 3.0], [1.0, 2.0, 3.0], 1.5)


def test_stepwise_correlation_prints_its_steps(capsys):
    r = statkit.compute_pearson_r2([1.0, 2.0, np.nan, 3.0], [1.0, 3.0, 5.0, 2.0])
    assert r == pytest.approx(0.5)
    lines = capsys.readouterr().out.splitlines()
    dx, dy = np.array([1.0, 2.0, 3.0]) - 2.0, np.array([1.0, 3.0, 2.0]) - 2.0
    denominator = np.sqrt(np.sum(dx * dx)) * np.sqrt(np.sum(dy * dy))
    assert lines[0] == "Mean(obs)=2.0, Mean(mod)=2.0"
    assert lines[1] == f"Numerator=1.0, Denominator={denominator!r}"
    assert lines[2] == f"Pearson R={1.0 / denominator!r}"
    assert lines[3].startswith("Flipped Pearson R=")
    assert float(lines[3].split("=")[1]) == pytest.approx(-0.5)


@pytest.mark.parametrize("obs, mod", [([1.0, 2.0], [2.0, 1.0]), ([3.0, 3.0, 3.0], [1.0, 2.0, 3.0])])
def test_stepwise_correlation_undefined_prints_nothing(obs, mod, capsys):
    assert np.isnan(statkit.compute_pearson_r2(obs, mod))
    assert capsys.readouterr().out == ""


RECORD = {"R": 0.5, "R_squared": 0.25, "RMSE": 1.5, "MB": -0.125, "Bias": 0.125, "STD_dev": 2.0,
          "ignored": "x"}


@pytest.mark.parametrize("given, written", [
    ("run/out.csv", "run/out_stats.csv"),
    ("run/out", "run/out"),
    ("run.csv.d/out.csv", "run.csv.d/out_stats.csv"),
    ("run.csv.d/out", "run.csv.d/out"),
])
def test_record_file_path(tmp_path, monkeypatch, capsys, caplog, given, written):
    monkeypatch.chdir(tmp_path)
    (tmp_path / given).parent.mkdir(parents=True)
    with caplog.at_level(logging.INFO):
        statkit.save_stats(RECORD, given)
    assert capsys.readouterr().out == ""
    assert [(r.levelno, r.getMessage()) for r in caplog.records] == [
        (logging.INFO, f"Statistics saved to {written}")]
    assert (tmp_path / written).read_text() == (
        ",R,R_squared,RMSE,MB,Bias,STD_dev\ndateTime,0.5,0.25,1.5,-0.125,0.125,2.0\n")


def test_record_file_leaves_missing_values_empty(tmp_path):
    statkit.save_stats({**RECORD, "R": np.nan, "R_squared": float("nan")}, str(tmp_path / "a.csv"))
    assert (tmp_path / "a_stats.csv").read_text().splitlines()[1] == (
        "dateTime,,,1.5,-0.125,0.125,2.0")


def test_record_without_a_statistic_writes_nothing(tmp_path, capsys):
    with pytest.raises(KeyError):
        statkit.save_stats({k: v for k, v in RECORD.items() if k != "Bias"},
                           str(tmp_path / "a.csv"))
    assert list(tmp_path.iterdir()) == [] and capsys.readouterr().out == ""
