"""The regional curves of the collocated and bias figures against the plain
pandas computation (groupby per site, concat per key, row-wise mean/std)."""

import numpy as np
import pandas as pd
import pytest

from plixa.py import series_charts

kernels = series_charts._kernels


def random_map(seed=5, sites=12, steps=60):
    rng = np.random.default_rng(seed)
    stamps = list(pd.date_range("2021-01-01", periods=steps, freq="H"))
    data = {}
    for s in range(sites):
        n = int(rng.integers(steps // 2, steps))
        times = [stamps[i] for i in np.sort(rng.choice(steps, n))]  # repeats allowed
        entry = {"site_id": f"S{s}", "time": times}
        for key in ("O3_obs", "O3_a", "O3_b"):
            if key == "O3_b" and s % 3 == 0:
                continue  # the b run misses some sites
            values = rng.normal(40, 8, n)
            values[rng.random(n) < 0.25] = np.nan
            entry[key] = values.tolist()
        data[f"S{s}"] = entry
    return data


def grouped(entry, key):
    return pd.Series(entry[key], index=pd.DatetimeIndex(entry["time"])).groupby(level=0).mean()


def test_paired_curves_as_pandas_gives_them():
    data = random_map()
    curves = kernels.collocated_curves(data, "O3")
    obs = pd.concat({s: grouped(e, "O3_obs") for s, e in data.items()}, axis=1).sort_index()
    assert list(curves["time"]) == list(obs.index)
    np.testing.assert_allclose(curves["obs_mean"], obs.mean(axis=1), rtol=1e-12)
    np.testing.assert_allclose(curves["min"], obs.min(axis=1))
    np.testing.assert_allclose(curves["max"], obs.max(axis=1))
    for key in ("O3_a", "O3_b"):
        paired = {}
        for site, entry in sorted(data.items()):
            if key not in entry:
                continue
            o, m = grouped(entry, "O3_obs"), grouped(entry, key)
            mask = o.notna() & m.notna()
            if mask.any():
                paired[site] = m[mask]
        table = pd.concat(paired, axis=1).sort_index()
        time, mean = curves["experiments"][key]
        assert list(time) == list(table.index)
        np.testing.assert_allclose(mean, table.mean(axis=1), rtol=1e-12)


def test_bias_curves_pair_stations_at_each_stamp():
    data = random_map(seed=9)
    curves = kernels.bias_curves(data, "O3")
    assert list(curves) == ["O3_a", "O3_b"]
    for key, (time, bias, band) in curves.items():
        differences = {s: grouped(e, key) - grouped(e, "O3_obs")
                       for s, e in data.items() if key in e}
        table = pd.concat(differences, axis=1).sort_index().reindex(time)
        np.testing.assert_allclose(bias, table.mean(axis=1), rtol=1e-12)
        np.testing.assert_allclose(band, table.std(axis=1, ddof=1), rtol=1e-12)


def test_plain_map_and_collocated_map_of_one_table():
    table = pd.DataFrame({
        "time": pd.to_datetime(["2021-01-02", "2021-01-01", "2021-01-01", "2021-01-03"]),
        "site_id": [7, 7, 3, 7], "site_name": ["x", "x", "y", "x"], "lat": 1.0, "lon": 2.0,
        "elevation_m": 0.0, "O3": [2.0, 1.0, 5.0, np.nan], "O3_obs": [1.0, 2.0, 3.0, 4.0]})
    plain = kernels.site_series_map(table, "O3", collocated=False)
    assert list(plain) == [7, 3]
    assert plain[7]["value"].tolist()[:2] == [1.0, 2.0]
    collocated = kernels.site_series_map(table, "O3")
    assert collocated[7]["O3_obs"] == [2.0, 1.0, 4.0]
    assert collocated[7]["O3"][:2] == [1.0, 2.0] and np.isnan(collocated[7]["O3"][2])
    assert np.isnan(collocated[3]["n_valid"])  # the table has no such column
