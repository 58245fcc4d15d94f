import numpy as np
import pandas as pd
import pytest

from plixa.py import series_charts

T = list(pd.to_datetime(["2021-01-01", "2021-01-02", "2021-01-03"]))
NAN = np.nan


def record(name, times=T, **series):
    entry = {"site_name": name, "time": list(times)}
    entry.update({f"O3_{k}": list(v) for k, v in series.items()})
    return entry


def draw(tmp_path, data, config=None, formats=("png",), **kwargs):
    base = str(tmp_path / "run")
    series_charts.plot_station_timeseries_bias(
        config={} if config is None else config, data=data, data_file_base=base,
        data_format="csv", model_files_dict="", plot_file_base=base,
        save_plot_formats=list(formats), plot_title="ignored", variable="O3", unit="ppb",
        tavg="daily", **kwargs)
    return base


# Every paired bias is 1; on the second day no station pairs, and the
# difference of the two unpaired means would read 1, 34, 1.
UNPAIRED = {"S1": record("North_Point", obs=[1.0, NAN, 3.0], a=[2.0, 40.0, 4.0]),
            "S2": record("South", obs=[5.0, 6.0, 7.0], a=[6.0, NAN, 8.0])}


def test_regional_bias_is_the_mean_of_paired_differences(tmp_path, saved):
    draw(tmp_path, UNPAIRED)
    assert [f.name for f in saved] == ["run_regional_bias.png"]
    axes = saved[0].axes[0]
    x, bias, _ = axes["lines"]["O3_a"]
    np.testing.assert_allclose(bias[[0, 2]], [1.0, 1.0])
    assert np.isnan(bias[1])  # no station pairs on the second day
    # Two lone days: marked on the curve, drawn as bars of the band.
    assert axes["markers"]["O3_a"] == ("o", [0, 2])
    assert axes["bands"][0] == "O3_a ±σ"
    assert axes["title"] == "Region: O3 Bias [model - obs] — None to None (daily)"
    assert axes["ylabel"] == "O3 Bias [ppb]"


def test_band_is_the_spread_of_the_station_biases(tmp_path, saved):
    data = {"S1": record("S1", obs=[1.0, 1.0, 1.0], a=[2.0, 3.0, 1.0]),
            "S2": record("S2", obs=[1.0, 1.0, 1.0], a=[4.0, 3.0, 3.0])}
    draw(tmp_path, data, {"fix_y_axis": True, "show_stations": True})
    np.testing.assert_allclose(saved[0].axes[0]["lines"]["O3_a"][1], [2.0, 2.0, 1.0])
    spread = np.std([[1.0, 3.0], [2.0, 2.0], [0.0, 2.0]], axis=1, ddof=1)
    low = min(np.min([2.0, 2.0, 1.0] - spread), 1.0)
    high = max(np.max([2.0, 2.0, 1.0] + spread), 2.0)
    pad = 0.05 * (high - low)
    assert all(f.axes[0]["ylim"] == pytest.approx((low - pad, high + pad)) for f in saved)


def test_single_station_keeps_its_curve_without_shading(tmp_path, saved, messages):
    data = {"S1": record("S1", obs=[1.0, 2.0, 3.0], a=[2.0, 2.0, 5.0])}
    draw(tmp_path, data, {"experiments": "a", "exp_labels": "Run A", "show_stations": True})
    assert [f.name for f in saved] == ["run_regional_bias.png", "run_S1_bias.png"]
    regional = saved[0].axes[0]
    np.testing.assert_allclose(regional["lines"]["Run A"][1], [1.0, 0.0, 2.0])
    assert regional["bands"] == []
    assert "±σ band for Run A is all NaN — skipping shading." in messages("WARNING")
    station = saved[1].axes[0]
    assert station["bands"] == ["Run A ±σ"]
    assert station["title"] == "Region (S1): O3 Bias [model - obs] — None to None (daily)"


def test_diagnostics_go_beside_the_figures(tmp_path, saved, capsys, monkeypatch):
    monkeypatch.chdir(tmp_path)  # no "output" folder here
    draw(tmp_path, UNPAIRED, {"debug_extended": True}, debug=True)
    table = (tmp_path / "run_debug_bias_mean_O3_a.csv").read_text().splitlines()
    assert table == ["0", "1.0", '""', "1.0"]  # pandas' form of a missing value there
    printed = capsys.readouterr().out.splitlines()
    # Two stations pair on the first and last day: no spread there, none between.
    assert printed == ["[O3_a] Bias mean shape: (3,)", "[O3_a] RMSE shape: (3,)",
                       "[O3_a] RMSE band NaNs: 0 / 3", "[O3_a] RMSE band min/max: 0.0 / 0.0"]


def test_no_pairs_anywhere(tmp_path, saved, messages):
    data = {"S1": record("S1", obs=[1.0, NAN, NAN], a=[NAN, 2.0, 3.0])}
    draw(tmp_path, data, debug=True)
    assert saved == []
    assert messages("WARNING") == ["No valid data for bias plotting. Skipping."]
    assert messages()[-1] == ("End:   ************************ plot_station_timeseries_bias "
                              "************************")


@pytest.mark.parametrize("data", [{}, {"S1": record("S1", a=[1.0, 2.0, 3.0])},
                                  {"S1": record("S1", obs=[1.0, 2.0, 3.0])}])
def test_nothing_to_compare(tmp_path, saved, messages, data):
    draw(tmp_path, data)
    assert saved == [] and messages("WARNING") == ["No valid data for bias plotting. Skipping."]


def test_station_figures(tmp_path, saved, messages):
    data = {"S1": record("North_Point", obs=[1.0, 2.0, 3.0], a=[2.0, NAN, NAN], b=[1.0, 1.0, 1.0]),
            "S2": record("", obs=[1.0, 2.0, 3.0], a=[3.0, 3.0, NAN]),
            "S3": record("S3", obs=[1.0, NAN, 3.0], a=[NAN, 9.0, NAN])}
    base = draw(tmp_path, data, {"show_stations": True}, debug=True)
    assert [f.name for f in saved] == ["run_regional_bias.png", "run_North_Point_S1_bias.png",
                                       "run_S2_bias.png"]
    north = saved[1].axes[0]
    assert set(north["lines"]) == {"O3_a", "O3_b"}
    assert north["title"].startswith("Region (North Point): O3 Bias")
    np.testing.assert_allclose(north["lines"]["O3_b"][1], [0.0, -1.0, -2.0])
    # One pair: a point with its marker.
    np.testing.assert_allclose(north["lines"]["O3_a"][1], [1.0])
    assert north["markers"]["O3_a"] == ("o", [0])
    lines = messages()
    assert "[S3] Skipping bias for O3_a: not enough overlap." in lines
    assert "[S3] No valid bias entries → excluded from plotting." in lines
    assert f"No data point to draw in {base}_S3_bias: figure not written." in messages("INFO")
    assert "Total stations with bias: 2 / 3" in lines


def test_show_stations_off_counts_every_site(tmp_path, saved, messages):
    draw(tmp_path, UNPAIRED, debug=True)
    assert "Total stations with bias: 2 / 2" in messages()


def test_experiment_names_drop_the_leading_variable_only(tmp_path, saved):
    data = {"S1": {"site_name": "S1", "time": T, "O3_obs": [1.0, 2.0, 3.0],
                   "O3_O3_ref": [2.0, 3.0, 4.0]},
            "S2": {"site_name": "S2", "time": T, "O3_obs": [1.0, 2.0, 3.0],
                   "O3_O3_ref": [2.0, 3.0, 5.0]}}
    draw(tmp_path, data, {"experiments": "O3_ref", "exp_labels": "Reference"})
    assert set(saved[0].axes[0]["lines"]) == {"Reference"}


def test_no_formats_draws_and_closes(tmp_path, saved):
    draw(tmp_path, UNPAIRED, {"show_stations": True}, formats=())
    assert saved == []
