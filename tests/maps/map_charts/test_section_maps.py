import logging
from datetime import datetime

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest
import xarray as xr

from map_messages import messages
from station_files import BOUNDS, collocated_csv, plain_frame, saved  # noqa: F401

START, END = datetime(2023, 1, 1), datetime(2023, 1, 31)


def levels(value):
    return xr.Dataset({"O3": (("time", "plev", "lat", "lon"), np.full((2, 3, 2, 2), float(value)))},
                      coords={"plev": [100.0, 500.0, 1000.0], "lat": [40.0, 50.0], "lon": [0.0, 10.0]})


@pytest.fixture
def renderer(map_charts, monkeypatch):
    calls = []
    monkeypatch.setattr(map_charts, "plot_gridded_model_with_obs", lambda **kw: calls.append(kw))
    return calls


def section_request(experiments=("A", "B", "C"), **config):
    return dict(datasets_mod_by_exp={name: [levels(i + 1)] for i, name in enumerate("ABC")},
                config=dict({"model": "m1", "obs_type": "net"}, **config), region="EU",
                variable="O3", time_avg="monthly", output_base="/out/run",
                save_plot_formats=["png"], region_bounds=(35, 70, -10, 40), start_date=START,
                end_date=END, data_type="mod", obs_type="net", mod_type="mod",
                experiments=list(experiments))


@pytest.mark.parametrize("entry, zonal", [("plot_zonal_map", True), ("plot_meridional_map", False)])
def test_ten_figures_in_order(map_charts, renderer, entry, zonal, caplog):
    caplog.set_level(logging.INFO)
    arguments = section_request(use_log_scale=True)
    before = dict(arguments["config"])
    getattr(map_charts, entry)(**arguments)
    assert arguments["config"] == before
    assert [(c["exp_name"], c["config"]["use_log_scale"]) for c in renderer] == [
        ("A", False), ("A", True), ("B", False), ("B", True), ("C", False), ("C", True),
        ("A-C", False), ("A-C", True), ("B-C", False), ("B-C", True)]
    kind = "zonal" if zonal else "meridional"
    assert all(c["use_zonal"] is zonal and c["use_meridional"] is (not zonal) for c in renderer)
    assert renderer[0]["plot_file_base"] == f"/out/run_m1_EU_O3_20230101-20230131_monthly_mod_A_{kind}_mod"
    assert renderer[1]["plot_file_base"].endswith(f"mod_A_{kind}_mod_log")
    assert renderer[6]["plot_file_base"] == (
        f"/out/run_m1_net_EU_O3_20230101-20230131_monthly_mod_diff_A-C_{kind}")
    copy = renderer[6]["config"]
    # use_log_scale was the caller's key already: it keeps its place.
    assert list(copy)[-4:] == ["map_colormap", "is_diff_plot", "diff_exp_name", "diff_ref_name"]
    assert renderer[6]["unified_vmin"] is None and "unified_vmin" not in renderer[0]
    np.testing.assert_array_equal(renderer[6]["datasets_mod"][0]["O3"].values, np.full((3, 2, 2), -2.0))
    assert f"Computing difference plots for {kind} maps (REF=C, publication_style=False, " \
           "enable_diff_plots=True)" in messages(caplog)


def test_one_experiment_and_switched_off_differences(map_charts, renderer, caplog):
    caplog.set_level(logging.INFO)
    map_charts.plot_zonal_map(**section_request(experiments=["A"]))
    assert [c["exp_name"] for c in renderer] == ["A"]
    assert not any("difference" in m for m in messages(caplog))
    map_charts.plot_zonal_map(**section_request(experiments=["A", "B"], enable_diff_plots=False))
    assert "Zonal difference plots disabled by config (enable_diff_plots=False)" in messages(caplog)


def test_missing_reference_and_failed_differences(map_charts, renderer, monkeypatch, caplog, capsys):
    map_charts.plot_zonal_map(**section_request(experiments=["A", "X"]))
    assert messages(caplog, logging.WARNING) == ["No model data for experiment X",
                                                 "Reference experiment X not found in datasets"]
    caplog.clear()

    def broken(**kwargs):
        raise ValueError("bad grid")
    monkeypatch.setattr(map_charts, "_compute_dataset_difference", broken)
    map_charts.plot_zonal_map(**dict(section_request(experiments=["A", "C"]), debug=True))
    assert messages(caplog, logging.ERROR) == ["Error computing zonal difference A - C: bad grid"]
    assert "ValueError: bad grid" in capsys.readouterr().err


def test_other_section_types_draw_plain_maps(map_charts, renderer):
    map_charts.plot_cross_section_map(**section_request(experiments=["A"]), cross_section_type="x")
    assert renderer[0]["use_zonal"] is False and renderer[0]["use_meridional"] is False
    assert renderer[0]["plot_file_base"].endswith("_mod_A_x_mod")


def test_normalised_flag_only_in_the_linear_publication_pass(map_charts, renderer):
    map_charts.plot_zonal_map(**section_request(experiments=["A", "C"], use_log_scale=True,
                                                use_normalized_scale=True, publication_style=True))
    scaled = [c["plot_file_base"].endswith("_scaled") for c in renderer]
    assert scaled == [True, False, True, False, True, False]
    assert "diff_scale_factor" in renderer[4]["config"]


# --- the observation-only station map -------------------------------------

@pytest.fixture
def obs_map(map_charts, monkeypatch, tmp_path):
    monkeypatch.setattr(map_charts, "setup_cartopy_map1", plain_frame)
    from plixa.py import style
    monkeypatch.setattr(style, "get_var_catalog", lambda **kw: {"unit": "ppb"})

    def draw(table, **config):
        map_charts.plot_obs_station_map(
            station_timeseries_obs=table, config=dict({"obs_suffix": "ebas_EU"}, **config),
            region="EU", variable="O3", time_avg="daily", output_base=str(tmp_path / "out" / "run"),
            save_plot_formats=["png"], region_bounds=BOUNDS, start_date=START, end_date=END,
            obs_type="ebas")
        assert plt.get_fignums() == []
    return draw


def observations(tmp_path):
    return collocated_csv(tmp_path / "input.csv", O3=[10, 20, 30, 1, 2, 3])


def test_observation_map_saves_the_table_and_draws_it(obs_map, tmp_path, saved):
    table = observations(tmp_path)
    obs_map(table)
    base = tmp_path / "out" / "run_ebas_EU_O3_20230101-20230131_daily"
    written = pd.read_csv(str(base) + ".csv")
    assert "O3_obs" in written and "O3" not in written
    assert "O3" in table and "O3_obs" not in table
    assert (tmp_path / "out" / (base.name + "_map_stats.csv")).exists()
    figure, name, _ = saved[-1]
    assert name == str(base) + "_map.png"
    assert figure.axes[0].get_title() == (
        "Europe: Observation (ebas) \u2014 2023-01-01 to 2023-01-31 (daily)")


def test_an_empty_table_writes_nothing(obs_map, tmp_path, caplog):
    base = tmp_path / "out" / "run_ebas_EU_O3_20230101-20230131_daily.csv"
    base.parent.mkdir()
    base.write_text("older run\n")
    obs_map(observations(tmp_path).iloc[:0])
    assert base.read_text() == "older run\n"
    assert messages(caplog, logging.WARNING) == [
        "No observation rows for variable 'O3': nothing to save or draw"]


def test_the_file_a_table_was_read_from_is_not_written_again(obs_map, map_charts, tmp_path):
    folder = tmp_path / "out"
    folder.mkdir()
    source = observations(tmp_path).rename(columns={"O3": "O3_obs"})
    ds = xr.Dataset.from_dataframe(source.set_index(["time", "site_id"]))
    ds["O3_obs"].attrs["units"] = "ug/m3"
    path = folder / "run_ebas_EU_O3_20230101-20230131_daily.nc"
    ds.to_netcdf(path)
    table = map_charts.read_data(str(path)[:-3], data_format="nc")
    table.attrs["source_file"] = str(path)
    stamp = path.stat().st_mtime_ns
    obs_map(table, save_data_format="nc")
    assert path.stat().st_mtime_ns == stamp
    assert (folder / "run_ebas_EU_O3_20230101-20230131_daily_map.png").exists()


@pytest.mark.parametrize("table, message", [
    ([1, 2], "Observation data is not a DataFrame: <class 'list'>"),
    (pd.DataFrame({"NO2": [1.0]}), "Could not find obs column for variable 'O3' in DataFrame"),
])
def test_unusable_observation_tables(obs_map, tmp_path, caplog, table, message):
    obs_map(table)
    assert messages(caplog, logging.WARNING) == [message]
    assert not (tmp_path / "out").exists()


def test_errors_while_drawing_are_logged_and_raised(obs_map, map_charts, monkeypatch, tmp_path, caplog):
    def broken(**kwargs):
        raise RuntimeError("no map")
    monkeypatch.setattr(map_charts, "station_value_map_plot_from_file", broken)
    with pytest.raises(RuntimeError, match="no map"):
        obs_map(observations(tmp_path))
    assert messages(caplog, logging.ERROR) == ["Error in plot_obs_station_map: no map"]
    assert (tmp_path / "out" / "run_ebas_EU_O3_20230101-20230131_daily.csv").exists()
