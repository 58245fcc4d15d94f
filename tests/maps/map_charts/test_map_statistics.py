"""Statistics of stations against their nearest grid cells."""

import logging

import numpy as np
import pandas as pd
import pytest
from scipy.spatial import cKDTree

from map_messages import messages


def grid(lats, lons, values=None):
    lon2d, lat2d = np.meshgrid(lons, lats)
    if values is None:
        values = lat2d * 1000 + lon2d
    return lat2d, lon2d, np.asarray(values, float)


def test_matches_a_kd_tree_over_every_cell_away_from_the_seam(map_charts):
    rng = np.random.default_rng(3)
    lat2d, lon2d, field = grid(np.linspace(-80, 80, 33), np.linspace(20, 340, 65))
    field[rng.random(field.shape) < 0.1] = np.nan
    s_lat, s_lon = rng.uniform(-75, 75, 200), rng.uniform(30, 330, 200)
    obs = rng.normal(size=200)
    stats = map_charts.compute_map_statistics(s_lat, s_lon, obs, lat2d, lon2d, field)
    _, nearest = cKDTree(np.column_stack([lat2d.ravel(), lon2d.ravel()])).query(
        np.column_stack([s_lat, s_lon]))
    at_obs = field.ravel()[nearest]
    np.testing.assert_array_equal(stats["mod_vals_at_obs"], at_obs)
    valid = ~np.isnan(at_obs) & ~np.isnan(obs)
    assert stats["N"] == valid.sum()
    diff = at_obs[valid] - obs[valid]
    assert stats["MB"] == pytest.approx(diff.mean(), rel=1e-12)
    assert stats["RMSE"] == pytest.approx(np.sqrt((diff ** 2).mean()), rel=1e-12)
    assert stats["R"] == pytest.approx(np.corrcoef(obs[valid], at_obs[valid])[0, 1], rel=1e-12)
    assert list(stats) == ["N", "MB", "RMSE", "R", "Mean_Obs", "Mean_Mod", "obs_valid",
                           "mod_valid", "mod_vals_at_obs"]


@pytest.mark.parametrize("station_lon, cell_lon", [(355.0, -5.0), (359.9, 0.1), (-5.0, -5.0)])
def test_longitudes_meet_round_the_circle(map_charts, station_lon, cell_lon):
    lons = np.arange(-10.0, 40.1, 1.0) if cell_lon != 0.1 else np.array([0.1, 1.1, 200.0])
    lat2d, lon2d, field = grid(np.array([40.0, 50.0]), lons, None)
    field = lon2d.copy()
    stats = map_charts.compute_map_statistics([40.0], [station_lon], [1.0], lat2d, lon2d, field)
    assert stats["mod_vals_at_obs"][0] == pytest.approx(cell_lon)
    # The same on a grid given cell by cell (k-d tree path).
    stats = map_charts.compute_map_statistics([40.0], [station_lon], [1.0], lat2d.ravel(),
                                              lon2d.ravel(), field.ravel())
    assert stats["mod_vals_at_obs"][0] == pytest.approx(cell_lon)


def test_edge_cases_of_the_pairs(map_charts, caplog):
    lat2d, lon2d, field = grid(np.array([0.0, 1.0]), np.array([0.0, 1.0, 2.0]),
                               [[1.0, np.nan, 3.0], [4.0, 5.0, 6.0]])
    one = map_charts.compute_map_statistics([0.0, 0.0, 1.0], [0.0, 1.0, 2.0],
                                            [3.0, 9.0, np.nan], lat2d, lon2d, field)
    assert one["N"] == 1 and one["MB"] == -2.0 and one["RMSE"] == 2.0 and np.isnan(one["R"])
    assert (one["Mean_Obs"], one["Mean_Mod"]) == (3.0, 1.0)
    np.testing.assert_array_equal(one["mod_vals_at_obs"], [1.0, np.nan, 6.0])
    flat = map_charts.compute_map_statistics([1.0, 1.0], [0.0, 2.0], [2.0, 2.0], lat2d, lon2d,
                                             field)
    assert flat["N"] == 2 and np.isnan(flat["R"]) and flat["MB"] == 3.0
    caplog.clear()
    assert map_charts.compute_map_statistics([0.0], [0.0], [np.nan], lat2d, lon2d, field) is None
    assert messages(caplog, logging.WARNING) == ["No valid obs-model pairs for statistics"]


def test_no_stations_or_bad_input(map_charts, caplog):
    lat2d, lon2d, field = grid(np.array([0.0]), np.array([0.0]))
    assert map_charts.compute_map_statistics([], [], [], lat2d, lon2d, field) is None
    assert caplog.records == []
    assert map_charts.compute_map_statistics([0.0, 1.0], [0.0], [1.0, 2.0], lat2d, lon2d,
                                             field) is None
    assert messages(caplog, logging.WARNING)[0].startswith("Could not compute statistics: ")


def test_save_map_statistics_writes_one_row(map_charts, tmp_path):
    lat2d, lon2d, field = grid(np.array([0.0, 1.0]), np.array([0.0, 1.0]), [[1, 2], [3, 5]])
    base = str(tmp_path / "run")
    map_charts.save_map_statistics([0.0, 1.0], [0.0, 1.0], [2.0, 4.0], lat2d, lon2d, field,
                                   "o3", "expA", base, "EU", "daily", {})
    table = pd.read_csv(f"{base}_EU_o3_expA_daily_map_stats.csv")
    assert list(table.columns) == ["Variable", "Experiment", "Region", "TimeAvg", "N_Stations",
                                   "MB", "RMSE", "R", "Mean_Obs", "Mean_Mod"]
    assert table.iloc[0].tolist()[:5] == ["o3", "expA", "EU", "daily", 2]
    assert table["MB"][0] == 0.0 and table["R"][0] == pytest.approx(1.0)
