import logging

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import scatter_charts as sc

PAIRS = pd.DataFrame({"station_id": ["a", "a", "b"], "O3_obs": [1.0, 4.0, 2.0],
                      "O3_mod": [2.0, 3.0, np.nan]})


@pytest.fixture(autouse=True)
def no_figure_left():
    plt.close("all")
    yield
    assert plt.get_fignums() == []


def test_csv_pairs_give_one_file_per_format(tmp_path, saved, caplog):
    caplog.set_level(logging.DEBUG)
    path = tmp_path / "pairs.csv"
    PAIRS.to_csv(path, index=False)
    assert sc.plot_scatter_from_file(str(path), "O3", str(tmp_path / "run")) is None
    names = [str(tmp_path / f"run_region_O3_time_avg_SCATTER_exp.{f}") for f in ("png", "pdf")]
    assert [name for _, name, _ in saved] == names
    axes = saved[0][0].axes[0]
    assert axes.get_title() == "Scatter Plot O3"
    assert (axes.get_xlabel(), axes.get_ylabel()) == ("Observation", "Model")
    line = axes.lines[0]
    assert list(line.get_xdata()) == [0, 4.0]   # from the origin to the larger maximum
    stars = "*" * 24
    messages = [r.getMessage() for r in caplog.records if r.name == "root"]
    assert messages == [f"Start: {stars} plot_scatter_from_file {stars}"] + [
        "Saved scatter plot: " + n for n in names] + [f"End:   {stars} plot_scatter_from_file {stars}"]


def test_netcdf_pairs_by_station_and_time_draw_as_their_csv(tmp_path, saved):
    pairs = pd.DataFrame({"station_id": ["a", "a", "b", "b"],
                          "time": pd.to_datetime(["2023-01-01", "2023-01-02"] * 2),
                          "O3_obs": [1.0, 4.0, 2.0, 3.0], "O3_mod": [5.0, 6.0, 7.0, 2.0]})
    xr.Dataset.from_dataframe(pairs.set_index(["station_id", "time"])).to_netcdf(tmp_path / "p.nc")
    pairs.to_csv(tmp_path / "p.csv", index=False)
    for name in ("p.nc", "p.csv"):
        sc.plot_scatter_from_file(str(tmp_path / name), "O3", str(tmp_path / name),
                                  save_formats=("png",))
    nc_axes, csv_axes = saved[0][0].axes[0], saved[1][0].axes[0]
    np.testing.assert_array_equal(nc_axes.collections[0].get_offsets(),
                                  csv_axes.collections[0].get_offsets())
    assert list(nc_axes.lines[0].get_xdata()) == [0, 7.0]  # the model maximum is larger


def test_other_endings_are_not_read(tmp_path, capsys, saved):
    path = tmp_path / "pairs.CSV"
    PAIRS.to_csv(path, index=False)
    assert sc.plot_scatter_from_file(str(path), "O3", str(tmp_path / "run")) is None
    assert capsys.readouterr().out == f"[ERROR] Could not load scatter file: {path}\n"
    assert saved == []


def test_no_formats_and_missing_columns(tmp_path, saved):
    path = tmp_path / "pairs.csv"
    PAIRS.to_csv(path, index=False)
    sc.plot_scatter_from_file(str(path), "O3", str(tmp_path / "run"), save_formats=[])
    assert saved == []
    with pytest.raises(KeyError):
        sc.plot_scatter_from_file(str(path), "NO2", str(tmp_path / "run"))
