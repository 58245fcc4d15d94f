import logging
from datetime import datetime

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from map_messages import messages

START, END = datetime(2023, 1, 1), datetime(2023, 1, 31)


def field(value, levels=False):
    dims = ("time", "level", "lat", "lon") if levels else ("time", "lat", "lon")
    shape = (2, 3, 2, 2) if levels else (2, 2, 2)
    return xr.Dataset({"O3": (dims, np.full(shape, float(value)))},
                      coords={"lat": [40.0, 50.0], "lon": [0.0, 10.0]})


@pytest.fixture
def renderer(map_charts, monkeypatch):
    """plot_gridded_model_with_obs replaced by a recorder of its keywords."""
    calls = []
    monkeypatch.setattr(map_charts, "plot_gridded_model_with_obs", lambda **kw: calls.append(kw))
    return calls


def request(**overrides):
    arguments = dict(config={"model": "m1", "obs_type": "net"}, region="EU", variable="O3",
                     time_avg="daily", output_base="/out/run", save_plot_formats=["png"],
                     region_bounds=(35, 70, -10, 40), start_date=START, end_date=END,
                     data_type="mod", obs_type="net", mod_type="mod")
    arguments.update(overrides)
    return arguments


def surface(map_charts, experiments, datasets, **overrides):
    arguments = request(datasets_mod_by_exp=datasets, station_timeseries_obs=None,
                        experiments=experiments)
    arguments.update(overrides)
    map_charts.plot_surface_map(**arguments)


ABC = {"a": [field(3.0)], "b": [field(2.0)], "c": [field(1.0)]}


def test_surface_maps_and_differences_in_order(map_charts, renderer, caplog):
    caplog.set_level(logging.INFO)
    config = {"model": "m1", "obs_type": "net", "use_log_scale": True}
    before = dict(config)
    surface(map_charts, ["a", "b", "c"], ABC, config=config, plot_avg="avg")
    assert config == before
    order = [(c["exp_name"], c["config"]["use_log_scale"]) for c in renderer]
    assert order == [("a", False), ("a", True), ("b", False), ("b", True), ("c", False),
                     ("c", True), ("a-c", False), ("a-c", True), ("b-c", False), ("b-c", True)]
    bases = [c["plot_file_base"] for c in renderer]
    assert bases[0] == "/out/run_m1_EU_O3_20230101-20230131_avg_mod_a_surface_mod"
    assert bases[1] == bases[0] + "_log"
    assert bases[6] == "/out/run_m1_net_EU_O3_20230101-20230131_daily_mod_diff_a-c_surface"
    difference = renderer[6]
    assert difference["config"]["is_diff_plot"] is True
    assert difference["config"]["map_colormap"] == "RdBu_r"
    assert (difference["config"]["diff_exp_name"], difference["config"]["diff_ref_name"]) == ("a", "c")
    np.testing.assert_array_equal(difference["datasets_mod"][0]["O3"].values, np.full((2, 2), 2.0))
    assert difference["datasets_mod"][0].attrs["experiment"] == "a-c"
    np.testing.assert_allclose(renderer[7]["datasets_mod"][0]["O3"].values, np.log10(3.0))
    assert all(c["station_timeseries_obs"] is None and c["use_collocation"] is False for c in renderer)
    assert renderer[0]["time_avg"] == "daily"
    assert "Computing difference plots (REF=c, publication_style=False, enable_diff_plots=True)" in \
        messages(caplog)
    assert ("[DIFF] Calling plot_gridded_model_with_obs for a-c (log scale) with "
            "publication_style=False") in messages(caplog)


def test_common_colour_range_only_for_linear_model_maps(map_charts, renderer, monkeypatch):
    monkeypatch.setattr(map_charts, "calculate_unified_colorbar_range", lambda **kw: (1.0, 9.0))
    surface(map_charts, ["a", "c"], ABC, config={"use_log_scale": True})
    ranges = [(c["exp_name"], c["unified_vmin"], c["unified_vmax"]) for c in renderer]
    assert ranges == [("a", 1.0, 9.0), ("a", None, None), ("c", 1.0, 9.0), ("c", None, None),
                      ("a-c", None, None), ("a-c", None, None)]


@pytest.mark.parametrize("experiments, config, message", [
    (["a"], {}, None),
    (["a", "c"], {"enable_diff_plots": False}, "Difference plots disabled by config (enable_diff_plots=False)"),
    (["a", "x"], {}, "Reference experiment x not found in datasets"),
])
def test_difference_switches(map_charts, renderer, caplog, experiments, config, message):
    caplog.set_level(logging.INFO)
    surface(map_charts, experiments, ABC, config=config)
    assert not any("-" in c["exp_name"] for c in renderer)
    if message:
        assert message in messages(caplog)


def test_a_failed_difference_goes_on_with_the_next_pass(map_charts, renderer, caplog, monkeypatch):
    results = iter([(None, None), RuntimeError("broken")])

    def difference(**kwargs):
        result = next(results)
        if isinstance(result, Exception):
            raise result
        return result

    monkeypatch.setattr(map_charts, "_compute_dataset_difference", difference)
    surface(map_charts, ["a", "c"], ABC, config={"use_log_scale": True})
    assert messages(caplog, logging.WARNING) == ["Failed to compute difference for a - c"]
    assert messages(caplog, logging.ERROR) == ["Error computing difference a - c: broken"]


def test_model_map_errors_reach_the_caller(map_charts, monkeypatch):
    def broken(**kwargs):
        raise ValueError("renderer failed")
    monkeypatch.setattr(map_charts, "plot_gridded_model_with_obs", broken)
    with pytest.raises(ValueError, match="renderer failed"):
        surface(map_charts, ["a", "c"], ABC)


def test_normalised_differences_carry_their_factor(map_charts, renderer):
    surface(map_charts, ["a", "c"], {"a": [field(0.005)], "c": [field(0.004)]},
            config={"use_normalized_scale": True, "publication_style": True})
    difference = renderer[-1]
    assert difference["plot_file_base"].endswith("_mod_diff_a-c_surface_scaled")
    assert difference["config"]["diff_scale_factor"] == pytest.approx(1e4)


def test_observation_only_surface_map(map_charts, monkeypatch, caplog):
    caplog.set_level(logging.INFO)
    drawn, loaded = [], []
    table = pd.DataFrame({"O3": [1.0]})
    monkeypatch.setattr(map_charts, "plot_obs_station_map", lambda **kw: drawn.append(kw))
    monkeypatch.setattr(map_charts, "_load_observation_data_from_file",
                        lambda **kw: loaded.append(kw) or table)
    surface(map_charts, [], None, station_timeseries_obs={"not": "a table"}, use_mod=False,
            use_obs=True)
    assert loaded[0]["time_avg"] == "daily" and drawn[0]["station_timeseries_obs"] is table
    assert "Plotting observation-only surface map (non-collocation mode)" in messages(caplog)
    surface(map_charts, [], None, station_timeseries_obs=table.iloc[:0], use_mod=False, use_obs=True)
    assert len(loaded) == 1
    assert messages(caplog, logging.WARNING) == ["No observation data available for obs-only surface map"]


def test_burden_maps(map_charts, renderer, caplog):
    caplog.set_level(logging.INFO)
    datasets = {"a": [field(2.0, levels=True)], "c": [field(1.0, levels=True)]}
    map_charts.plot_burden_map(**request(datasets_mod_by_exp=datasets, experiments=["a", "c"]))
    assert [c["exp_name"] for c in renderer] == ["a", "c", "a-c"]
    assert all(c["use_burden"] is True for c in renderer)
    assert renderer[0]["plot_file_base"].endswith("_daily_mod_a_burden_mod")
    assert renderer[2]["plot_file_base"].endswith("_mod_diff_a-c_burden")
    np.testing.assert_array_equal(renderer[2]["datasets_mod"][0]["O3"].values, np.full((2, 2), 3.0))
    assert "[DIFF] Successfully completed burden diff plot: " + renderer[2]["plot_file_base"] in \
        messages(caplog)


def test_burden_refusals(map_charts, renderer, caplog):
    map_charts.plot_burden_map(**request(datasets_mod_by_exp={}, experiments=["a"]))
    map_charts.plot_burden_map(**request(datasets_mod_by_exp=ABC, experiments=[]))
    assert messages(caplog, logging.WARNING) == ["No model data available for plot_burden_map",
                                                 "No experiments provided for burden map"]
    assert renderer == []


def collocation(map_charts, **overrides):
    arguments = request(datasets_mod_by_exp=ABC, station_timeseries_obs=None, experiments=["a", "x", "b"],
                        config={"use_mod": True, "use_obs": True, "use_log_scale": True})
    arguments.update(overrides)
    map_charts.plot_surface_collocation_map(**arguments)


def test_collocation_maps_of_every_experiment(map_charts, renderer, monkeypatch, caplog):
    caplog.set_level(logging.DEBUG)
    table = pd.DataFrame({"site_id": ["s"], "O3_obs": [1.0]})
    loads = []
    monkeypatch.setattr(map_charts, "_load_collocation_data_from_file",
                        lambda **kw: loads.append(kw) or table)
    collocation(map_charts)
    assert len(loads) == 1 and loads[0]["model"] == "ifs"
    assert [(c["exp_name"], c["config"]["use_log_scale"]) for c in renderer] == [
        ("a", False), ("a", True), ("b", False), ("b", True)]
    assert all(c["station_timeseries_obs"] is table and c["use_obs"] is True for c in renderer)
    assert renderer[0]["plot_file_base"].endswith("_collocated_obs_mod_a_surface")
    assert "Starting experiment 3/3: b" in messages(caplog)
    assert "No model data for experiment x" in messages(caplog, logging.WARNING)
    assert any(m.startswith("  Experiment a: O3 mean=3.000000e+00") for m in messages(caplog))


def test_collocation_needs_both_switches(map_charts, renderer, caplog):
    collocation(map_charts, config={"use_mod": True})
    assert messages(caplog, logging.WARNING) == [
        "SKIP: plot_surface_collocation_map requires BOTH use_mod=True AND use_obs=True",
        "      Current settings: use_mod=True, use_obs=False",
        "      For mod-only or obs-only plots, use plot_surface_map() instead"]


def test_an_error_skips_one_experiment(map_charts, monkeypatch, caplog):
    calls = []

    def flaky(**kwargs):
        calls.append(kwargs["exp_name"])
        if kwargs["exp_name"] == "a":
            raise RuntimeError("no map")
    monkeypatch.setattr(map_charts, "plot_gridded_model_with_obs", flaky)
    collocation(map_charts, station_timeseries_obs=pd.DataFrame({"O3_obs": [1.0]}),
                experiments=["a", "b"])
    assert calls == ["a", "b", "b"]
    assert messages(caplog, logging.ERROR) == ["Failed to plot surface collocation map for experiment a: no map"]


def test_router_reads_the_collocated_observations_and_routes(map_charts, monkeypatch, tmp_path, caplog):
    caplog.set_level(logging.INFO)
    base = tmp_path / "run[1]"
    name = f"{base.name}_ifs_ebas_EU_NH3_20181201-20181221_daily_collocated_obs_mod_b2ro_NH3_obs.csv"
    pd.DataFrame({"site_id": ["s"], "NH3_obs": [1.0]}).to_csv(tmp_path / name, index=False)
    routed = {}
    for driver in ("plot_zonal_map", "plot_burden_map", "plot_surface_collocation_map",
                   "plot_surface_map"):
        monkeypatch.setattr(map_charts, driver, lambda driver=driver, **kw: routed.update({driver: kw}))
    arguments = request(datasets_mod_by_exp={}, station_timeseries_obs=None, variable="NH3",
                        output_base=str(base))
    map_charts.process_model_obs_map(**arguments, use_collocation=True)
    assert list(routed) == ["plot_surface_collocation_map"]
    assert routed["plot_surface_collocation_map"]["station_timeseries_obs"]["NH3_obs"].tolist() == [1.0]
    assert f"Loaded observation data from collocated file: {name}" in messages(caplog)
    assert "Routing to plot_surface_collocation_map (experiments=0)" in messages(caplog)
    routed.clear()
    map_charts.process_model_obs_map(**dict(arguments, datasets_mod_by_exp=ABC), use_zonal=True,
                                     use_burden=True, experiments=["a"])
    assert list(routed) == ["plot_zonal_map"]


def test_router_without_data_draws_nothing(map_charts, caplog):
    map_charts.process_model_obs_map(**request(datasets_mod_by_exp=None,
                                               station_timeseries_obs=pd.DataFrame()))
    assert messages(caplog, logging.WARNING) == ["No observation or model data available for map plotting"]


def test_observation_loader_names_the_file_it_read(map_charts, tmp_path, caplog):
    caplog.set_level(logging.INFO)
    path = tmp_path / "run_ebas_daily_EU_NH3_20181201-20181221_daily.csv"
    pd.DataFrame({"site_id": ["s"], "NH3": [1.0]}).to_csv(path, index=False)
    table = map_charts._load_observation_data_from_file(
        output_base=str(tmp_path / "run"), obs_type="ebas_daily", region="EU", variable="NH3",
        start_date=datetime(2018, 12, 1), end_date=datetime(2018, 12, 21), time_avg="daily",
        config={})
    assert table.attrs["source_file"] == str(path)
    missing = map_charts._load_observation_data_from_file(
        output_base=str(tmp_path / "run"), obs_type="x", region="EU", variable="NH3",
        start_date="2018-12-01", end_date="2018-12-21", time_avg="daily", config={"obs_suffix": "net"})
    assert missing is None
    warnings = messages(caplog, logging.WARNING)
    assert warnings[0].startswith("Could not load observation data from file: [ERROR] File not found: ")
    assert warnings[1] == "  Tried filename: " + str(tmp_path / "run_net_NH3_2018-12-01-2018-12-21_daily.csv")


# --- with the real renderer ------------------------------------------------

def gridded(value):
    lat = np.linspace(36.0, 68.0, 9)
    lon = np.linspace(0.0, 38.0, 10)
    values = np.full((2, lat.size, lon.size), float(value)) + np.arange(lon.size) * 0.1
    return xr.Dataset({"O3": (("time", "lat", "lon"), values)},
                      coords={"time": pd.date_range("2023-01-01", periods=2), "lat": lat, "lon": lon})


def test_a_task_without_model_finds_its_collocated_file(map_charts, map_data, tmp_path, caplog):
    caplog.set_level(logging.INFO)
    # The collocation pass names the file after the configured model, "ifs" by default.
    name = "run_ifs_ebas_EU_O3_20230101-20230131_daily_collocated_obs_mod_exp1.csv"
    pd.DataFrame({"time": ["2023-01-01", "2023-01-02"], "site_id": ["s1", "s2"],
                  "lat": [48.0, 52.0], "lon": [10.0, 14.0], "O3_obs": [30.0, 35.0],
                  "O3_exp1": [31.0, 33.0]}).to_csv(tmp_path / name, index=False)
    config = {"use_mod": True, "use_obs": True, "obs_type": "ebas", "unit_to": "ppb"}
    map_charts.plot_surface_collocation_map(
        **request(config=config, datasets_mod_by_exp={"exp1": [gridded(30.0)]},
                  station_timeseries_obs=None, experiments=["exp1"], obs_type="ebas",
                  output_base=str(tmp_path / "run")))
    assert "Loading collocation data from: " + str(tmp_path / name) in messages(caplog)
    images = list(tmp_path.glob("run_ifs_ebas_EU_O3_*collocated_obs_mod_exp1_surface*.png"))
    assert images, messages(caplog)


def test_the_collocation_loader_records_its_file(map_charts, tmp_path):
    path = tmp_path / "run_m1_net_EU_O3_20230101-20230131_daily_collocated_obs_mod_a_b.csv"
    pd.DataFrame({"site_id": ["s"], "O3_obs": [1.0]}).to_csv(path, index=False)
    table = map_charts._load_collocation_data_from_file(
        output_base=str(tmp_path / "run"), model="ifs", region="EU", station_suffix="",
        variable="O3", start_date=START, end_date=END, time_avg="daily", obs_type="net",
        experiments=["a", "b"], config={"model": "m1"})
    assert table.attrs["source_file"] == str(path)


def test_zonal_sections_are_drawn_by_the_section_module(map_charts, map_data, tmp_path):
    plev = [100.0, 500.0, 1000.0]
    def section_field(value):
        lat = np.linspace(36.0, 68.0, 5)
        lon = np.linspace(0.0, 38.0, 4)
        values = np.full((2, 3, 5, 4), float(value)) + np.arange(5)[None, None, :, None]
        return xr.Dataset({"O3": (("time", "plev", "lat", "lon"), values)},
                          coords={"time": pd.date_range("2023-01-01", periods=2), "plev": plev,
                                  "lat": lat, "lon": lon})
    map_charts.plot_zonal_map(**request(
        config={"model": "m1", "obs_type": "net", "unit_to": "ppb"},
        datasets_mod_by_exp={"A": [section_field(3.0)], "C": [section_field(1.0)]},
        experiments=["A", "C"], output_base=str(tmp_path / "run")))
    drawn = sorted(p.name for p in tmp_path.glob("*.png"))
    assert any(name.endswith("mod_A_zonal_mod.png") for name in drawn), drawn
    assert any("mod_diff_A-C_zonal" in name for name in drawn), drawn
