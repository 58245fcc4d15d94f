import numpy as np
import pandas as pd
import pytest

from plixa.py import series_charts

T = list(pd.to_datetime(["2021-01-01", "2021-01-02", "2021-01-03"]))


def record(site_id, name, times=T, **series):
    entry = {"site_id": site_id, "site_name": name, "lat": 45.0, "lon": 7.0, "elevation_m": 10.0,
             "time": list(times), "n_valid": 1}
    entry.update({f"PM2.5_{k}": list(v) for k, v in series.items()})
    return entry


PAIRING = {"A": record("A", "Mt_Blanc", obs=[1.0, 2.0, np.nan], expA=[1.5, np.nan, 3.0]),
           "B": record("B", "Sea_Point", obs=[3.0, 4.0, 5.0], expA=[np.nan, 4.5, 5.5])}


def draw(tmp_path, data, config=None, formats=("png",), **kwargs):
    tmp_path.mkdir(exist_ok=True)
    base = str(tmp_path / "x")
    series_charts.plot_station_timeseries_collocation(
        config={} if config is None else config, data=data, data_file_base=base,
        data_format="csv", model_files_dict="", plot_file_base=base,
        save_plot_formats=list(formats), plot_title="Given title",
        variable=kwargs.pop("variable", "PM2.5"), unit=kwargs.pop("unit", "ug/m3"),
        tavg="daily", **kwargs)
    return base


def test_paired_regional_mean(tmp_path, saved):
    config = {"plot_region": "EU", "start_date": "2021-01-01", "end_date": "2021-01-03"}
    draw(tmp_path, PAIRING, config)
    assert [f.name for f in saved] == ["x_regional_mean_minmax.png", "x_Mt_Blanc_A_minmax.png",
                                       "x_Sea_Point_B_minmax.png"]
    regional = saved[0].axes[0]
    x, obs_mean, colour = regional["lines"]["Observation (mean)"]
    np.testing.assert_allclose(obs_mean, [2, 3, 5])
    assert colour == "black"
    np.testing.assert_allclose(regional["lines"]["PM2.5_expA"][1], [1.5, 4.5, 5.5])
    assert regional["bands"][0] == "Station range"
    assert regional["title"].endswith(": PM2.5 — 2021-01-01 to 2021-01-03 (daily)")
    assert regional["ylabel"] == "PM2.5 [$\\mu$g m$^{-3}$]"
    assert saved[0].size == (10.0, 6.0)
    station = saved[2].axes[0]
    assert set(station["lines"]) == {"Observations", "PM2.5_expA"}
    region = regional["title"].split(":")[0]
    assert station["title"] == f"{region} (Sea Point): PM2.5 — 2021-01-01 to 2021-01-03 (daily)"


def test_station_range_is_the_observation_spread(tmp_path, monkeypatch):
    from matplotlib.axes import Axes

    bands = []
    real = Axes.fill_between

    def record(ax, x, low, high, **kwargs):
        bands.append((np.asarray(low, float), np.asarray(high, float), kwargs))
        return real(ax, x, low, high, **kwargs)

    monkeypatch.setattr(Axes, "fill_between", record)
    draw(tmp_path, PAIRING, {"show_stations": False})
    low, high, kwargs = bands[0]
    np.testing.assert_allclose(low, [1, 2, 5])
    np.testing.assert_allclose(high, [3, 4, 5])
    assert kwargs == {"color": "gray", "alpha": 0.2, "label": "Station range"}


@pytest.mark.parametrize("config, names", [
    ({"show_min_max": False}, ["x_regional_mean.png", "x_Mt_Blanc_A.png", "x_Sea_Point_B.png"]),
    ({"fix_y_axis": True}, ["x_regional_mean_minmax_yfixed.png", "x_Mt_Blanc_A_minmax_yfixed.png",
                            "x_Sea_Point_B_minmax_yfixed.png"]),
    ({"show_stations": False, "fix_y_axis": True}, ["x_regional_mean_minmax.png"]),
])
def test_file_names(tmp_path, saved, config, names):
    draw(tmp_path, PAIRING, config)
    assert [f.name for f in saved] == names


def test_common_y_range_and_the_log_pass(tmp_path, saved):
    draw(tmp_path, PAIRING, {"fix_y_axis": True})
    low, high = 1.0, 5.5
    margin = 0.05 * (high - low)
    assert all(f.axes[0]["ylim"] == pytest.approx((low - margin, high + margin)) for f in saved)
    saved.clear()
    draw(tmp_path, PAIRING, {"fix_y_axis": True}, formats=["png", "pdf"], log_y_axis=True)
    assert [f.name for f in saved][:2] == ["x_regional_mean_log_minmax_yfixed.png",
                                           "x_regional_mean_log_minmax_yfixed.pdf"]
    assert all(f.axes[0]["yscale"] == "log" for f in saved)
    assert saved[0].axes[0]["ylim"] != pytest.approx((low - margin, high + margin))
    with open(saved[1].path, "rb") as pdf:
        assert pdf.read(5) == b"%PDF-"


def test_log_axis_argument_wins_over_the_setting(tmp_path, saved):
    draw(tmp_path, PAIRING, {"log_y_axis": True, "show_stations": False}, log_y_axis=False)
    assert saved[0].name == "x_regional_mean_minmax.png" and saved[0].axes[0]["yscale"] == "linear"
    saved.clear()
    draw(tmp_path, PAIRING, {"log_y_axis": True, "show_stations": False})
    assert saved[0].name == "x_regional_mean_log_minmax.png"


def test_labels_of_experiments(tmp_path, saved):
    data = {"A": record("A", "A", obs=[1.0, 2.0, 3.0], expA=[1.0, 2.0, 4.0], expB=[2.0, 2.0, 2.0],
                        **{"PM2.5_ref": [1.0, 1.5, 2.0]})}
    draw(tmp_path, data, {"experiments": "expA, expB,PM2.5_ref", "exp_labels": "Run A,,Ref"})
    regional = saved[0].axes[0]
    # expB has no label (empty items are dropped before pairing, so "Ref" pairs with expB).
    assert set(regional["lines"]) == {"Observation (mean)", "Run A", "Ref", "PM2.5_PM2.5_ref"}


def test_skipped_experiments_and_one_point_drawn_as_a_marker(tmp_path, saved, messages):
    data = {"A": record("A", "A", obs=[1.0, 2.0, 3.0], never=[np.nan] * 3, once=[np.nan, 5.0, np.nan])}
    draw(tmp_path, data, {"show_stations": False})
    assert messages("WARNING") == ["Skipping experiment PM2.5_never: all values are NaN."]
    assert set(saved[0].axes[0]["lines"]) == {"Observation (mean)", "PM2.5_once"}
    assert saved[0].axes[0]["markers"]["PM2.5_once"] == ("o", [0])


def test_no_valid_station(tmp_path, saved, messages):
    data = {"A": record("A", "A", obs=[np.nan] * 3), "B": record("B", "B", times=[], obs=[])}
    draw(tmp_path, data, debug=True)
    assert saved == []
    assert messages("WARNING") == ["No valid stations available for plotting."]
    assert not any(m.startswith("End:") for m in messages())


def test_a_figure_without_a_point_is_not_written(tmp_path, saved, messages):
    # Only a column named like the variable carries data: no curve to draw.
    data = {"A": {"site_id": "A", "time": T, "PM2.5": [1.0, 2.0, 3.0]}}
    base = draw(tmp_path, data, {"show_stations": False, "fix_y_axis": True})
    assert saved == []
    assert messages("INFO") == [
        f"No data point to draw in {base}_regional_mean_minmax: figure not written."]


def test_stations_with_equal_names_keep_their_own_figures(tmp_path):
    data = {s: record(s, "all", obs=[1.0, 2.0, 3.0], e=[1.0, 2.0, 2.0]) for s in ("S1", "S2")}
    data["S3"] = record("S3", "", obs=[1.0, 2.0, 3.0])
    data["../S4"] = record("../S4", "../S4", obs=[1.0, 2.0, 3.0])
    draw(tmp_path / "run", data, {"show_min_max": False})
    # Four stations: drawn in worker processes, the files are what tells.
    assert sorted(p.name for p in (tmp_path / "run").iterdir()) == [
        "x_.._S4.png", "x_S3.png", "x_all_S1.png", "x_all_S2.png", "x_regional_mean.png"]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["run"]


def test_duplicate_stamps_averaged_regionally_drawn_apart(tmp_path, saved):
    times = list(pd.to_datetime(["2021-01-01", "2021-01-01", "2021-01-02"]))
    data = {"A": record("A", "A", times=times, obs=[1.0, 3.0, 4.0], e=[2.0, 2.0, 2.0])}
    draw(tmp_path, data)
    np.testing.assert_allclose(saved[0].axes[0]["lines"]["Observation (mean)"][1], [2.0, 4.0])
    assert len(saved[1].axes[0]["lines"]["Observations"][1]) == 3


def test_debug_lines(tmp_path, saved, messages):
    draw(tmp_path, PAIRING, {"show_stations": True}, debug=True)
    lines = messages()
    assert "Using 2 valid stations out of 2" in lines
    assert "Detected keys: ['PM2.5_obs', 'PM2.5_expA']" in lines
    assert "[PM2.5_expA] valid data: 100.0%" in lines
    assert "[B] PM2.5_expA: 66.7% valid" in lines
    assert lines[-1] == ("End: ************************ plot_station_timeseries_collocation "
                         "************************")


def test_bad_style_fails_and_closes_the_figure(tmp_path, monkeypatch):
    monkeypatch.setattr(series_charts, "get_line_style", lambda key: {"label": "x"})
    with pytest.raises(TypeError):
        draw(tmp_path, PAIRING)


@pytest.mark.parametrize("config, label", [
    ({}, "Observations"),
    ({"obs_dataset_type": "synthnet_hourly", "obs_type": "other"}, "synthnet_hourly"),
    ({"obs_type": "airbase"}, "airbase"),
    ({"obs_dataset_type": "ebas", "experiments": "obs,expA", "exp_labels": "Stations,Run A"},
     "Stations"),
])
def test_the_observation_curve_is_labelled_with_its_network(tmp_path, saved, config, label):
    draw(tmp_path, PAIRING, config)
    assert set(saved[1].axes[0]["lines"]) == {label, "Run A" if "exp_labels" in config
                                              else "PM2.5_expA"}


def test_the_station_figures_have_a_progress_bar_on_a_terminal(tmp_path, saved, monkeypatch):
    import io
    import sys

    class Terminal(io.StringIO):
        def isatty(self):
            return True

    terminal = Terminal()
    monkeypatch.setattr(sys, "stderr", terminal)
    draw(tmp_path, PAIRING, {"plot_region": "EU"})
    assert "Station figures (collocated): 100%" in terminal.getvalue()
    assert "2/2" in terminal.getvalue()
