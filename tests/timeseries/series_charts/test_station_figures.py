import numpy as np
import pandas as pd
import pytest

from plixa.py import series_charts


def plain_map(count, times=("2021-01-01", "2021-01-02", "2021-01-03"), **fields):
    """The plain per-site series map of `count` stations S01, S02, ..."""
    data = {}
    index = pd.to_datetime(list(times))
    for i in range(count):
        site = f"S{i + 1:02d}"
        entry = {"site_id": site, "site_name": f"Station_{i + 1}", "lat": 45.0 + i,
                 "lon": 7.0, "elevation_m": 100.0 + i,
                 "time": pd.Series(index), "value": pd.Series(np.arange(len(times)) + i * 1.0)}
        entry.update(fields)
        data[site] = entry
    return data


def draw(tmp_path, data, config, formats=("png",), **kwargs):
    base = str(tmp_path / "x")
    series_charts.plot_station_timeseries_grouped_or_subplots(
        config=config, data=data, data_file_base=base, data_format="csv", model_files_dict="",
        plot_file_base=base, save_plot_formats=list(formats), plot_title="Ozone",
        variable="O3", unit="ppb", **kwargs)
    return base


def test_regional_mean_alone_without_stations(tmp_path, saved):
    draw(tmp_path, plain_map(3), {"fix_y_axis": True})
    assert [f.name for f in saved] == ["x_regional_mean.png"]
    axes = saved[0].axes[0]
    np.testing.assert_allclose(axes["lines"]["Observation (mean)"][1], [1.0, 2.0, 3.0])
    assert axes["title"] == "Ozone" and axes["ylabel"] == "O3 [ppb]"
    assert saved[0].size == (12.0, 6.0)


def test_five_stations_on_one_panel(tmp_path, saved):
    draw(tmp_path, plain_map(5), {"show_stations": True, "show_min_max": True, "fix_y_axis": True})
    assert [f.name for f in saved] == ["x_regional_mean_minmax_yfixed.png",
                                       "x_all_minmax_yfixed.png"]
    panel = saved[1].axes[0]
    assert "Observation (mean)" in panel["lines"] and panel["bands"] == ["Station range"]
    assert set(panel["lines"]) - {"Observation (mean)"} == {f"Station {i}" for i in range(1, 6)}
    assert all(f.axes[0]["ylim"] == pytest.approx((0 - 0.3, 6 + 0.3)) for f in saved)


# Figures looked at in this process are drawn here: one worker.
def test_twenty_stations_in_groups_then_one_figure_each(tmp_path, saved):
    draw(tmp_path, plain_map(20), {"show_stations": True, "plot_mode": "grouped",
                                   "max_workers": 1})
    names = [f.name for f in saved]
    assert names[:3] == ["x_regional_mean.png", "x_group_1of2gs15.png", "x_group_2of2gs15.png"]
    assert names[3:] == [f"x_Station_{i}_S{i:02d}.png" for i in range(1, 21)]
    first, second = saved[1].axes[0], saved[2].axes[0]
    assert len(first["lines"]) == 15 and len(second["lines"]) == 5
    assert first["title"] == "Ozone (Group 1)"
    # Colours restart with each group.
    assert first["lines"]["Station 1"][2] == second["lines"]["Station 16"][2]


def test_seventeen_stations_on_a_grid(tmp_path, saved):
    draw(tmp_path, plain_map(17), {"show_stations": True, "plot_mode": "subplots",
                                   "max_workers": 1})
    grid = saved[1]
    assert grid.name == "x_subplots.png"
    assert grid.size == (14.0, 22.5) and len(grid.axes) == 18
    assert grid.axes[17]["lines"] == {}
    assert len(saved) == 2 + 17


def test_figures_drawn_in_worker_processes_are_the_same_files(tmp_path, caplog):
    import logging

    def run(folder, workers):
        folder.mkdir()
        caplog.clear()
        with caplog.at_level(logging.INFO):
            draw(folder, plain_map(40), {"show_stations": True, "plot_mode": "grouped",
                                         "max_workers": workers})
        return ({p.name: p.read_bytes() for p in folder.iterdir()},
                [r.getMessage() for r in caplog.records])

    here, here_log = run(tmp_path / "here", 1)
    apart, apart_log = run(tmp_path / "apart", 4)
    assert len(here) == 1 + 3 + 40
    assert apart.keys() == here.keys()
    assert all(apart[name] == here[name] for name in here)
    # The records come back in the order of the figures, as drawn here.
    assert [m.replace("/apart/", "/here/") for m in apart_log] == here_log


def test_unsupported_mode_after_the_regional_figure(tmp_path, saved, messages):
    with pytest.raises(ValueError, match="^Unsupported plot_mode: Grouped$"):
        draw(tmp_path, plain_map(20), {"show_stations": True, "plot_mode": "Grouped"})
    assert [f.name for f in saved] == ["x_regional_mean.png"]
    assert messages("ERROR") == ["Unsupported plot_mode: Grouped"]


@pytest.mark.parametrize("elevation, shown", [(0.0, "Elevation: 0 m"), (1234.4, "Elevation: 1234 m"),
                                              (np.nan, None), ("", None), (None, None)])
def test_station_figure_titles(tmp_path, saved, elevation, shown):
    data = plain_map(2, elevation_m=elevation)
    draw(tmp_path, data, {"show_stations": True, "station_plot_group_size": 1})
    station = saved[-1]
    assert station.suptitle == "Ozone\nStation 2 (S02)"
    title = station.axes[0]["title"]
    assert title.startswith("Lon: 7.00, Lat: 46.00")
    assert (shown in title) if shown else "Elevation" not in title


def test_detail_lines_of_small_groups(tmp_path, saved):
    data = plain_map(3, elevation_m=0.0)
    draw(tmp_path, data, {"show_stations": True, "station_plot_group_size": 2})
    group = saved[1]
    assert group.suptitle == "Ozone"
    assert group.axes[0]["title"].split("\n") == [
        "Station 1 (S01) [lon: 7.0, lat: 45.0, elevation: 0.0 m]",
        "Station 2 (S02) [lon: 7.0, lat: 46.0, elevation: 0.0 m]"]


def test_unusable_station_is_skipped(tmp_path, saved, messages):
    data = plain_map(3)
    data["S02"]["lon"] = "east"
    draw(tmp_path, data, {"show_stations": True, "station_plot_group_size": 2})
    assert "x_Station_2_S02.png" not in [f.name for f in saved]
    assert [m for m in messages("WARNING") if m.startswith("Failed to generate")] == [
        "Failed to generate individual plot for station S02: Unknown format code 'f' for object "
        "of type 'str'"]


@pytest.mark.parametrize("config, label", [({}, "Observation (mean)"),
                                           ({"use_mod": True}, "Observation (mean)"),
                                           ({"use_mod": True, "use_obs": False}, "Model (mean)")])
def test_mean_label(tmp_path, saved, config, label):
    draw(tmp_path, plain_map(2), config)
    assert list(saved[0].axes[0]["lines"]) == [label]


def test_no_series(tmp_path, saved, messages):
    data = plain_map(2, times=())
    draw(tmp_path, data, {"show_stations": True})
    assert saved == [] and messages("WARNING") == [
        "No valid station series for regional time series plot."]


def test_same_stamp_twice_is_averaged_in_the_regional_mean(tmp_path, saved):
    data = plain_map(1, times=("2021-01-01", "2021-01-01", "2021-01-02"))
    draw(tmp_path, data, {})
    np.testing.assert_allclose(saved[0].axes[0]["lines"]["Observation (mean)"][1], [0.5, 2.0])


@pytest.mark.parametrize("debug, shown", [("yes", True), (np.bool_(True), True), ([], False)])
def test_debug_is_taken_by_its_truth(tmp_path, saved, messages, debug, shown):
    draw(tmp_path, plain_map(2), {}, debug=debug)
    assert any(m.startswith("Start: ") for m in messages("DEBUG")) is shown
