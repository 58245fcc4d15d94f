"""The grid-cell gather against numpy's fancy indexing, on layouts that make
the time blocks and the strides matter."""
import numpy as np
import pytest

from plixa.py.stations import _kernels


@pytest.mark.parametrize(
    "times, layout",
    [(1, "c"), (64, "c"), (65, "c"), (150, "c"), (150, "lat-lon swapped"), (129, "time reversed")],
)
def test_gather_gives_the_values_at_the_cells(times, layout):
    rng = np.random.default_rng(times)
    field = rng.standard_normal((times, 7, 9)).astype(np.float32)
    if layout == "lat-lon swapped":
        field = np.ascontiguousarray(field.transpose(0, 2, 1)).transpose(0, 2, 1)
    elif layout == "time reversed":
        field = field[::-1]
    lat = np.array([0, 6, 3, 3, 6], dtype=np.int64)
    lon = np.array([0, 8, 4, 4, 0], dtype=np.int64)
    got = _kernels.gather_cells(field, lat, lon)
    np.testing.assert_array_equal(got, field[:, lat, lon].T.astype(np.float64))


def test_a_cell_outside_the_field_is_refused():
    field = np.zeros((3, 2, 2), dtype=np.float32)
    with pytest.raises(IndexError):
        _kernels.gather_cells(field, np.array([2]), np.array([0]))
