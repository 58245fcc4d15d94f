"""The C++ steps of the scatter plots against the plain numpy/scipy way."""

import numpy as np
import pytest
import scipy.stats

from plixa.py.scatter_charts import _kernels


def close(a, b, rtol=1e-12):
    return abs(a - b) <= rtol * max(abs(a), abs(b))


@pytest.mark.parametrize("seed, offset, scale", [(1, 0.0, 1.0), (2, 1e6, 1e-3), (3, -40.0, 50.0)])
def test_statistics_equal_numpy_and_scipy(seed, offset, scale):
    rng = np.random.default_rng(seed)
    x = offset + scale * rng.gamma(2.0, 2.0, 100_000)
    y = 1.3 * x + scale * rng.normal(2.0, 1.0, x.size)
    stats = _kernels.pair_statistics(x, y)
    fit = scipy.stats.linregress(x, y)
    d = y - x
    assert stats["n"] == x.size
    assert close(stats["r"], np.corrcoef(x, y)[0, 1])
    assert close(stats["slope"], fit.slope) and close(stats["intercept"], fit.intercept, 1e-10)
    assert close(stats["rmse"], np.sqrt(np.mean(d ** 2))) and close(stats["bias"], np.mean(d))
    assert (stats["ref_min"], stats["exp_max"]) == (x.min(), y.max())


@pytest.mark.parametrize("values", [
    lambda rng: (rng.normal(size=20_000), rng.normal(size=20_000)),
    # Integers: many values on inner edges and on the last edge.
    lambda rng: (rng.integers(0, 100, 20_000).astype(float), rng.integers(0, 7, 20_000) * 1.5),
    lambda rng: (np.full(50, 3.0), np.arange(50.0)),
])
def test_density_is_the_count_of_each_points_bin(values):
    ref, exp = values(np.random.default_rng(0))
    xs, ys, density = _kernels.density_order(ref, exp)
    counts, x_edges, y_edges = np.histogram2d(ref, exp, bins=50)
    xi = np.searchsorted(x_edges, xs, side="right") - 1
    yi = np.searchsorted(y_edges, ys, side="right") - 1
    xi[xs == x_edges[-1]] -= 1
    yi[ys == y_edges[-1]] -= 1
    np.testing.assert_array_equal(density, counts[xi, yi])
    assert np.all(np.diff(density) >= 0)
    np.testing.assert_array_equal(np.sort(xs), np.sort(ref))


def test_density_refuses_what_histogram2d_refuses():
    with pytest.raises(ValueError, match=r"autodetected range of \[nan, nan\] is not finite"):
        _kernels.density_order([1.0, np.nan], [1.0, 2.0])


def test_valid_pairs_use_one_joint_mask():
    ref = np.array([1.0, np.nan, 3.0, 4.0])
    exp = np.array([2.0, 5.0, np.nan, 8.0])
    kept_ref, kept_exp = _kernels.valid_pairs(ref, exp)
    np.testing.assert_array_equal(kept_ref, [1.0, 4.0])
    np.testing.assert_array_equal(kept_exp, [2.0, 8.0])
