import numpy as np
import pandas as pd
import pytest

from plixa.py import series_charts

T = list(pd.to_datetime(["2021-01-01", "2021-01-02", "2021-01-03"]))


def draw(tmp_path, data, config=None, formats=("png", "pdf"), **kwargs):
    return series_charts.plot_station_bias_collocation(
        config={} if config is None else config, data=data, data_file_base="x", data_format="csv",
        model_files_dict="", plot_file_base=str(tmp_path / "run"),
        save_plot_formats=list(formats), plot_title="ignored", variable="O3", unit="ppb",
        tavg="daily", **kwargs)


def test_one_curve_per_experiment_a_single_pair_as_a_marker(tmp_path, saved):
    data = {"S1": {"site_name": "North_Point", "time": T, "O3_obs": [1.0, 2.0, 3.0],
                   "O3_a": [2.0, 2.0, 5.0], "O3_b": [np.nan, 1.0, np.nan], "n_valid": 3}}
    config = {"start_date": "2021-01-01", "end_date": "2021-01-03"}
    assert draw(tmp_path, data, config) is True
    assert [f.name for f in saved] == ["run_S1_bias.png", "run_S1_bias.pdf"]
    axes = saved[0].axes[0]
    assert list(axes["lines"]) == ["a bias", "b bias"]
    np.testing.assert_allclose(axes["lines"]["a bias"][1], [1.0, 0.0, 2.0])
    assert axes["markers"]["b bias"] == ("o", [0])
    assert axes["title"] == ("North Point (S1): O3 Bias [model - obs] — "
                             "[2021-01-01 to 2021-01-03] (daily)")
    assert axes["legend"] == ["a bias", "b bias"]
    with open(saved[1].path, "rb") as pdf:
        assert pdf.read(5) == b"%PDF-"


def test_common_y_range_from_bias_and_rmse(tmp_path, saved):
    data = {"S1": {"time": T, "O3_obs": [1.0, 2.0, 3.0], "O3_a": [2.0, 2.0, 5.0]},
            "S2": {"time": T, "O3_obs": [1.0, 1.0, 1.0], "O3_a": [1.0, 1.0, 1.0]}}
    draw(tmp_path, data, {"fix_y_axis": True}, formats=["png"])
    rmse = np.sqrt(np.mean([1.0, 0.0, 4.0]))
    low, high = 0.0 - rmse, 2.0 + rmse
    pad = 0.05 * (high - low)
    assert [f.axes[0]["ylim"] for f in saved] == [pytest.approx((low - pad, high + pad))] * 2


def test_site_id_cannot_leave_the_folder(tmp_path, saved):
    data = {"../S3": {"time": T, "O3_obs": [1.0, 2.0, 3.0], "O3_a": [1.0, 2.0, 2.0]}}
    draw(tmp_path, data, formats=["png"])
    assert [f.path for f in saved] == [str(tmp_path / "run_.._S3_bias.png")]


def test_no_experiment(tmp_path, saved, messages):
    assert draw(tmp_path, {"S1": {"time": T, "O3_obs": [1.0, 2.0, 3.0]}}, debug=True) is None
    assert messages("WARNING") == ["No experiments found to compute bias."]
    assert not any(m.startswith("End:") for m in messages())


def test_sites_without_pairs_give_no_figure_and_still_true(tmp_path, saved, messages):
    data = {"S1": {"time": T, "O3_obs": [1.0, np.nan, np.nan], "O3_a": [np.nan, 2.0, 3.0]},
            "S2": {"time": T, "O3_a": [1.0, 2.0, 3.0]}}
    assert draw(tmp_path, data, debug=True) is True
    assert saved == []
    assert messages("INFO") == [
        f"No data point to draw in {tmp_path / 'run'}_{site}_bias: figure not written."
        for site in ("S1", "S2")]
    assert messages()[-1] == ("End: ************************ plot_station_bias_collocation "
                              "************************")
