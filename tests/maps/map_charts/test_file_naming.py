"""Names of map images and statistics tables."""

from datetime import date

import pytest

S, E = date(2018, 12, 1), date(2018, 12, 21)
P = "20181201-20181221"


def name(map_charts, **overrides):
    arguments = dict(output_base="out/run", model="ifs", region="EU",
                     station_suffix="_station-locations", variable="o3", start_date=S,
                     end_date=E, time_avg="daily", obs_type="ebas", experiments=["e1"])
    arguments.update(overrides)
    return map_charts.construct_map_filename(**arguments)


@pytest.mark.parametrize("overrides, expected", [
    pytest.param(dict(experiments=["e1", "ref"], plot_type="surface_diff", is_diff=True),
                 f"out/run_ifs_ebas_EU_o3_{P}_daily_mod_diff_e1-ref_surface", id="difference"),
    pytest.param(dict(experiments=["a", "b", "c"], plot_type="surface_diff", is_diff=True),
                 f"out/run_ifs_ebas_EU_o3_{P}_daily_mod_diff_a_b_c_surface", id="diff-three"),
    pytest.param(dict(plot_type="surface_obs"), f"out/run_ebas_EU_o3_{P}_daily_surface_obs",
                 id="obs-plot-type-is-observation-only"),
    pytest.param(dict(plot_type="surface_obs", use_collocation=True),
                 f"out/run_ifs_ebas_EU_o3_{P}_daily_collocated_obs_mod_e1_surface_obs",
                 id="collocated-obs-plot-type"),
    pytest.param(dict(use_collocation=True,
                      config={"station_basename": "rural", "obs_suffix": "x"}),
                 f"out/run_ifs_EU_rural_o3_{P}_daily_collocated_obs_mod_e1",
                 id="station-list-wins-in-collocation"),
    pytest.param(dict(experiments=[], config={"station_basename": "rural", "obs_suffix": "x"}),
                 f"out/run_x_o3_{P}_daily", id="observation-form-ignores-station-list"),
    pytest.param(dict(), f"out/run_ifs_EU_station-locations_o3_{P}_daily_mod_e1",
                 id="model-form-cleans-station-suffix"),
    pytest.param(dict(station_suffix="___"), f"out/run_ifs_EU_o3_{P}_daily_mod_e1",
                 id="underscores-only-suffix"),
    pytest.param(dict(config={}, station_suffix=None), f"out/run_ifs_EU_o3_{P}_daily_mod_e1",
                 id="empty-config-is-no-config"),
    pytest.param(dict(config={"mod_suffix": "M"}), f"out/run_M_o3_{P}_daily_mod_e1",
                 id="configured-model-suffix"),
    pytest.param(dict(config={"station_basename": "rural"}),
                 f"out/run_ifs_EU_rural_o3_{P}_daily_mod_e1", id="model-suffix-station-list"),
    pytest.param(dict(plot_type="burden_mod", use_log_scale=True, use_normalized_scale=True),
                 f"out/run_ifs_EU_station-locations_o3_{P}_daily_mod_e1_burden_mod_log_scaled",
                 id="log-then-scaled"),
])
def test_construct_map_filename(map_charts, overrides, expected):
    assert name(map_charts, **overrides) == expected


def test_construct_map_filename_errors_are_the_runtimes(map_charts):
    with pytest.raises(AttributeError):
        name(map_charts, start_date="2018-12-01")
    with pytest.raises(TypeError):
        name(map_charts, experiments=None, use_collocation=True)


def base(map_charts, config, **overrides):
    arguments = dict(output_base="out/run", config=config, region="EU", variable="o3",
                     time_avg="daily", start_date=S, end_date=E, obs_type="ebas")
    arguments.update(overrides)
    return map_charts.get_plot_file_base(**arguments)


@pytest.mark.parametrize("config, overrides, expected", [
    ({}, dict(experiments=["e1", "e2"], use_collocation=True),
     f"out/run_ebas_EU_o3_{P}_daily_collocated_obs_mod_e1_e2"),
    ({"obs_suffix": "net"}, dict(experiments=["e1", "e2"], exp_name="e2", use_collocation=True),
     f"out/run_net_o3_{P}_daily_collocated_obs_mod_e2"),
    ({}, dict(experiments=[], exp_name="e1", use_collocation=True), f"out/run__EU_o3_{P}_daily_e1"),
    ({"model": "ifs", "station_basename": "rural"}, dict(exp_name="e1", mod_type="x", use_tavg=True),
     f"out/run_ifs_EU_rural_o3_{P}_daily_e1"),
    ({"mod_suffix": "M"}, dict(exp_name="e1"), f"out/run_M_o3_{P}_daily_e1"),
    ({}, dict(experiments=[], use_collocation=True), f"out/run_ebas_EU_o3_{P}_daily"),
])
def test_get_plot_file_base(map_charts, config, overrides, expected):
    assert base(map_charts, config, **overrides) == expected


def test_get_plot_file_base_needs_a_config(map_charts):
    with pytest.raises(AttributeError):
        base(map_charts, None)
