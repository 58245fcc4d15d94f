"""The renderer from its arguments to the figure: inputs, units, field
reduction, unit conversion, grid and observations."""

import logging
import sys
import types

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest
import xarray as xr

from map_messages import messages
from renderer_inputs import grid_dataset, mapping, render


@pytest.fixture
def renderer(map_charts, map_data, monkeypatch, caplog, tmp_path):
    caplog.set_level(logging.DEBUG)
    logging.getLogger("matplotlib").setLevel(logging.WARNING)
    monkeypatch.chdir(tmp_path)
    (tmp_path / "out").mkdir()
    monkeypatch.setattr(map_charts, "get_var_catalog", mapping())
    return map_charts


PLEV = np.linspace(10000.0, 100000.0, 10)


def test_surface_level_is_the_last_pressure_level(renderer, caplog):
    render(renderer, [grid_dataset(levels=PLEV)])
    assert "[expA] Selected plev index 9 (value=100000.0 Pa) from 10 levels" in messages(
        caplog, logging.INFO)
    assert plt.get_fignums() == []


@pytest.mark.parametrize("levels, units, line", [
    (PLEV[::-1], None, "Selected plev index 0 (value=100000.0 Pa) from 10 levels"),
    ([1000.0, 850.0, 500.0], "hPa", "Selected plev index 0 (value=1000.0 hPa) from 3 levels"),
    ([500.0, 850.0, 1000.0], None, "Selected plev index 2 (value=1000.0 hPa) from 3 levels"),
])
def test_the_surface_is_the_level_nearest_the_ground_in_any_order(renderer, caplog, levels, units,
                                                                   line):
    ds = grid_dataset(levels=levels)
    ds["o3"][:] = np.arange(len(levels))[None, :, None, None] * 1.0 + 1.0
    if units:
        ds["plev"].attrs["units"] = units
    render(renderer, [ds], debug=True)
    assert f"[expA] {line}" in messages(caplog, logging.INFO)
    surface = int(np.argmax(np.asarray(levels) >= 1000.0))
    assert f"[expA] Data range before unit conversion: {surface + 1.0:.6e} to " \
           f"{surface + 1.0:.6e}" in messages(caplog, logging.DEBUG)


def test_a_level_out_of_range_ends_in_the_extraction_guard(renderer, caplog):
    render(renderer, [grid_dataset(levels=PLEV)], config={"model_level": 10})
    assert messages(caplog, logging.ERROR)[-1] == (
        "Failed to extract model data: model_level 10 out of bounds [0, 9] for 'plev'")
    assert plt.get_fignums() == []


def test_missing_map_data_skips_the_map(map_charts, monkeypatch, tmp_path, caplog):
    monkeypatch.setattr(map_charts, "_venv_cartopy_data", tmp_path / "none")
    assert render(map_charts, [grid_dataset()]) is None
    errors = messages(caplog, logging.ERROR)
    assert errors[-2].startswith("[expA] Cartopy data validation failed: Cartopy data directory")
    assert errors[-1] == "[expA] Skipping map plot creation"


def test_kelvin_to_celsius_conversion_and_its_difference_map(renderer, monkeypatch, caplog):
    monkeypatch.setattr(renderer, "get_var_catalog", mapping(unit_model="K", unit="degC"))
    caplog.set_level(logging.DEBUG)
    render(renderer, [grid_dataset()])
    traces = messages(caplog, logging.DEBUG)
    assert "[expA] BEFORE conversion: mean=2.900000e+02, unit=K" in traces
    assert "[expA] AFTER conversion: mean=1.685000e+01, unit=degC" in traces
    caplog.clear()
    render(renderer, [grid_dataset()], config={"is_diff_plot": True})
    infos = messages(caplog, logging.INFO)
    assert ("[expA] Diff plot: skipping additive offset conversion K→degC (offset cancels; data "
            "stays in 'K')") in infos
    assert not any("BEFORE conversion" in line for line in messages(caplog))


def test_unified_range_takes_the_fields_conversion(renderer, monkeypatch, caplog):
    monkeypatch.setattr(renderer, "get_var_catalog", mapping(unit_model="K", unit="degC"))
    render(renderer, [grid_dataset()], unified_vmin=280.0, unified_vmax=300.0)
    assert "[expA] Unified colorbar range converted: vmin=6.85, vmax=26.85" in messages(
        caplog, logging.INFO)


def test_failed_conversion_names_no_unit_the_data_are_not_in(renderer, monkeypatch, caplog):
    monkeypatch.setattr(renderer, "get_var_catalog", mapping(unit_model="ppb", unit="furlongs"))
    render(renderer, [grid_dataset()], use_zonal=False)
    warnings = messages(caplog, logging.WARNING)
    assert warnings[0].startswith("[expA] Unit conversion failed: Unsupported unit conversion")
    assert warnings[1].startswith("[expA] Traceback: ")
    assert "ValueError: Unsupported unit conversion: ppb -> furlongs" in warnings[1]


def test_unit_from_falls_back_to_unknown(renderer, monkeypatch, caplog):
    monkeypatch.setattr(renderer, "get_var_catalog", mapping(unit_model="   ", unit=""))
    render(renderer, [grid_dataset(), grid_dataset()], mod_type="ifs")
    warnings = messages(caplog, logging.WARNING)
    assert ("[expA] Model unit not found in mapping for variable 'o3' - unit_from set to "
            "'unknown'") in warnings
    assert ("[expA] Multiple datasets available (2), using first one. Consider combining if "
            "needed.") in warnings
    assert ("[expA] Variable mapping: model_mapping_type='mod', variable='o3', mapped_name='o3', "
            "unit_from='unknown'") in messages(caplog, logging.INFO)


@pytest.mark.parametrize("datasets, message", [
    ([], "No datasets available for expA"),
    ([grid_dataset(name="no2")],
     "[expA] Variable 'o3' or mapped 'o3' not found in model dataset"),
])
def test_inputs_that_end_the_call(renderer, caplog, datasets, message):
    render(renderer, datasets)
    assert messages(caplog, logging.WARNING)[-1] == message


def test_longitude_first_field_across_the_zero_meridian(renderer, caplog):
    ds = grid_dataset(lats=np.arange(-89.5, 90.0, 1.0), lons=np.arange(0.0, 360.0, 1.0),
                      order=("time", "lon", "lat"))
    render(renderer, [ds], region="EU", region_bounds=(35, 70, 350, 40), debug=True)
    debug = messages(caplog, logging.DEBUG)
    assert "[expA] Transposed data to match meshgrid" in debug
    assert "[expA] Converted lon for plotting: [-179.0, 180.0]" in debug
    assert messages(caplog, logging.ERROR) == []


@pytest.mark.parametrize("lons, line", [
    # A regional grid across 0 moved onto 0..360 spans 359 degrees: it
    # begins after its gap and is drawn as one block, without a cyclic column.
    (np.r_[0.0:46.0, 345.0:360.0], "Converted lon for plotting: [-15.0, 45.0]"),
    # A global grid with a column missing is global, but no cyclic column
    # continues its uneven axis.
    (np.delete(np.arange(0.0, 360.0, 10.0), 5), "NO cyclic point - longitudes not evenly spaced"),
    (np.arange(0.0, 360.0, 10.0), "AFTER add_cyclic_point: lon range 0.0 to 360.0, shape (9, 37)"),
])
def test_regional_and_global_fields_on_the_globe(renderer, caplog, tmp_path, lons, line):
    ds = grid_dataset(lats=np.arange(30.0, 71.0, 5.0), lons=lons)
    ds["o3"][:] = np.linspace(280, 300, len(lons))
    render(renderer, [ds], debug=True, debug_extended=True)
    assert messages(caplog, logging.ERROR) == []
    assert f"[expA] {line}" in messages(caplog, logging.DEBUG)
    assert list((tmp_path / "out").glob("*.png"))


def test_burden_columns_of_missing_levels_stay_missing(map_charts):
    values = np.ones((2, 3, 2, 2))
    values[:, :, 0, 0] = np.nan          # missing at every level
    values[0, :, 1, 1] = np.nan          # missing at every level of one step only
    field = xr.DataArray(values, dims=("time", "level", "lat", "lon"))
    burden = map_charts._kernels.reduce_field(field, "level", sum_levels=True)
    assert np.isnan(burden[0, 0])
    assert burden[1, 1] == 3.0           # the step without values does not count as 0
    assert burden[0, 1] == 3.0


@pytest.mark.parametrize("dtype, rtol", [(np.float64, 1e-12), (np.float32, 1e-6)])
def test_reductions_equal_xarrays(map_charts, dtype, rtol):
    rng = np.random.default_rng(1)
    values = rng.gamma(2.0, 3.0, size=(5, 3, 7, 9)).astype(dtype)
    values[rng.random(values.shape) < 0.2] = np.nan
    values[:, :, 2, 3] = np.nan
    field = xr.DataArray(values, dims=("time", "plev", "lat", "lon"))
    surface = map_charts._kernels.reduce_field(field, "plev", 2)
    np.testing.assert_allclose(surface, field.isel(plev=2).mean("time").values, rtol=rtol)
    # Kept in double precision: a float32 field's mean is not rounded back.
    assert surface.dtype == np.float64
    np.testing.assert_allclose(surface, field.isel(plev=2).astype(float).mean("time").values,
                               rtol=1e-12)
    burden = map_charts._kernels.reduce_field(field, "plev", sum_levels=True)
    expected = field.sum("plev", min_count=1).mean("time").values
    np.testing.assert_allclose(burden, expected, rtol=rtol)
    # Time not first, no level.
    moved = field.isel(plev=0).transpose("lat", "time", "lon")
    np.testing.assert_allclose(map_charts._kernels.reduce_field(moved),
                               moved.mean("time").values, rtol=rtol)


def test_site_means_follow_the_first_appearance(map_charts):
    table = pd.DataFrame({"site_id": ["b", "a", "b", None, "a", "c"],
                          "lat": [1.0, 2.0, 9.0, 5.0, 7.0, 3.0],
                          "lon": [10.0, 20.0, 90.0, 50.0, 70.0, 30.0],
                          "o3": [1.0, np.nan, 3.0, 4.0, 5.0, np.nan]})
    sites, lats, lons, means = map_charts._kernels.site_means(table, "o3")
    expected = table.groupby("site_id", sort=False).agg(lat=("lat", "first"), lon=("lon", "first"),
                                                        o3=("o3", "mean"))
    assert list(sites) == list(expected.index) == ["b", "a", "c"]
    np.testing.assert_array_equal(lats, [1.0, 2.0, 3.0])
    np.testing.assert_array_equal(lons, [10.0, 20.0, 30.0])
    np.testing.assert_array_equal(means, expected["o3"].values)


def collocated_file(tmp_path, exps="e1_e2"):
    base = tmp_path / "run"
    name = f"{base}_ifs_ebas_EU_o3_20200101-20200102_daily_collocated_obs_mod_{exps}.csv"
    pd.DataFrame({"time": ["2020-01-01", "2020-01-02", "2020-01-01"],
                  "site_id": ["s1", "s1", "s2"], "lat": [45.0, 45.0, 50.0],
                  "lon": [5.0, 5.0, 10.0], "o3_obs": [10.0, 20.0, 30.0],
                  "o3_e1": [1.0, 2.0, 3.0]}).to_csv(name, index=False)
    return base


def test_collocated_map_reads_the_collocated_file_back(renderer, tmp_path, caplog):
    base = collocated_file(tmp_path)
    render(renderer, [grid_dataset()], output_base=str(base), use_collocation=True, use_obs=True,
           region="EU", region_bounds=(35, 70, 350, 40), debug=True,
           config={"experiments": "e1, e2,"})
    assert (f"Loading collocation data from: {base}_ifs_ebas_EU_o3_20200101-20200102_daily_"
            "collocated_obs_mod_e1_e2.csv") in messages(caplog, logging.INFO)
    assert "[expA] Loaded 2 observation stations with 2 values" in messages(caplog, logging.DEBUG)


def test_collocation_loader_reports_a_missing_file(map_charts, tmp_path, caplog):
    from datetime import date
    result = map_charts._load_collocation_data_from_file(
        output_base=str(tmp_path / "run"), model="x", region="EU", station_suffix="s",
        variable="o3", start_date="2020-01-01", end_date=date(2020, 1, 2), time_avg="daily",
        obs_type="ebas", experiments=["e1"], config={"model": "ifs", "obs_suffix": "net"})
    assert result is None
    warnings = messages(caplog, logging.WARNING)
    assert warnings[0].startswith("Could not load collocation data from file: ")
    assert warnings[1] == (f"  Tried filename: {tmp_path}/run_ifs_net_o3_2020-01-01-20200102_"
                           "daily_collocated_obs_mod_e1.csv")


@pytest.mark.parametrize("table, message", [
    (pd.DataFrame({"site_id": ["a"], "lat": [1.0], "lon": [2.0], "no2": [1.0]}),
     "[expA] Could not find obs column: looking for 'o3_obs' or 'o3', available columns: "
     "['site_id', 'lat', 'lon', 'no2']"),
    (pd.DataFrame({"lat": [1.0], "lon": [2.0], "o3": [1.0]}),
     "[expA] DataFrame does not have 'site_id' column, available: ['lat', 'lon', 'o3']"),
])
def test_tables_that_end_the_call_before_the_figure(renderer, caplog, table, message):
    render(renderer, [grid_dataset()], station_timeseries_obs=table, use_obs=True)
    assert messages(caplog, logging.WARNING)[-1] == message
    assert plt.get_fignums() == []


def test_table_without_coordinates_gives_a_map_without_observations(renderer, caplog):
    table = pd.DataFrame({"site_id": ["a"], "o3": [1.0]})
    render(renderer, [grid_dataset()], station_timeseries_obs=table, use_obs=True)
    assert any(line.startswith("Could not extract observation data: ")
               for line in messages(caplog, logging.WARNING))


def test_observations_take_the_fields_unit(renderer, monkeypatch, caplog):
    import plixa.py.style as style

    monkeypatch.setattr(renderer, "get_var_catalog", mapping(unit_model="K", unit="degC"))
    monkeypatch.setattr(style, "get_var_catalog", mapping(unit_model="K", unit="K"))
    monkeypatch.setattr(style, "get_unit_from_mapping", lambda m, t: "K")
    table = pd.DataFrame({"site_id": ["a", "b"], "lat": [1.0, 2.0], "lon": [2.0, 3.0],
                          "o3": [300.0, 280.0]})
    caplog.set_level(logging.DEBUG)
    render(renderer, [grid_dataset()], station_timeseries_obs=table, use_obs=True)
    traces = messages(caplog, logging.DEBUG)
    assert "[expA] OBS BEFORE conversion: mean=2.900000e+02, unit=K" in traces
    assert "[expA] OBS AFTER conversion: mean=1.685000e+01, unit=degC" in traces


@pytest.mark.parametrize("spec_target, configured, drawn", [
    (None, "ug/m3", "ug/m3"),      # no target in the specification: the run's unit
    ("ppb", "ug/m3", "ppb"),       # the specification's target, as the merge takes it
    (None, None, "kg/kg"),         # no conversion asked for
    (None, "", "kg/kg"),
])
@pytest.mark.parametrize("use_collocation", [False, True])
def test_the_field_is_drawn_in_the_runs_unit(renderer, monkeypatch, caplog, spec_target,
                                             configured, drawn, use_collocation):
    # The mapping's unit is the specification's target, else the model's own.
    monkeypatch.setattr(renderer, "get_var_catalog",
                        mapping(unit_model="kg/kg", unit=spec_target or "kg/kg",
                                unit_to=spec_target))
    monkeypatch.setattr(renderer, "convert_units",
                        lambda data_var, unit_from, unit_to, variable, config=None:
                        data_var * {"ug/m3": 1e9, "ppb": 2e9}[unit_to])
    render(renderer, [grid_dataset(value=5e-8)], config={"unit_to": configured},
           use_collocation=use_collocation)
    infos = messages(caplog, logging.INFO)
    if drawn == "kg/kg":
        assert not any("AFTER conversion" in line for line in messages(caplog))
        assert "[expA] Colorbar unit: 'kg/kg' (original, no conversion applied)" in infos
    else:
        factor = {"ug/m3": 1e9, "ppb": 2e9}[drawn]
        assert f"[expA] AFTER conversion: mean={5e-8 * factor:.6e}, unit={drawn}" in messages(
            caplog, logging.DEBUG)
        assert f"[expA] Colorbar unit: '{drawn}' (converted from kg/kg)" in infos
    took = [line for line in messages(caplog, logging.DEBUG) if "takes the run's unit" in line]
    assert len(took) == (spec_target is None and drawn != "kg/kg")


def test_observations_never_take_the_models_unit_factor(renderer, monkeypatch):
    import plixa.py.style as style

    seen = []

    def convert_units(data_var, unit_from, unit_to, variable, config=None):
        seen.append((unit_from, dict(config or {})))
        return data_var

    monkeypatch.setattr(renderer, "get_var_catalog", mapping(unit_model="kg/kg", unit="ug/m3",
                                                             unit_to="ug/m3"))
    monkeypatch.setattr(renderer, "convert_units", convert_units)
    monkeypatch.setattr(style, "convert_units", convert_units)
    monkeypatch.setattr(style, "get_var_catalog", mapping(unit_model=None, unit="ppb"))
    monkeypatch.setattr(style, "get_unit_from_mapping", lambda m, t: "ppb")
    table = pd.DataFrame({"site_id": ["a"], "lat": [1.0], "lon": [2.0], "o3": [30.0]})
    config = {"unit_fac": 2.45e9, "unit_to": "ug/m3"}
    render(renderer, [grid_dataset()], station_timeseries_obs=table, use_obs=True, config=config)
    assert seen == [("kg/kg", config), ("ppb", {"unit_to": "ug/m3"})]
    assert config == {"unit_fac": 2.45e9, "unit_to": "ug/m3"}


def section_module(monkeypatch, name, routine, calls):
    module = types.ModuleType(name)
    setattr(module, routine, lambda **keywords: calls.append(keywords))
    monkeypatch.setitem(sys.modules, name, module)


def test_sections_are_handed_off_with_their_figure(renderer, monkeypatch):
    calls = []
    section_module(monkeypatch, "plixa.py.map_charts_zonal", "plot_zonal_cross_section", calls)
    render(renderer, [grid_dataset(levels=PLEV)], use_zonal=True, use_meridional=True,
           region_bounds=(-30, 30, 0, 90))
    (keywords,) = calls
    assert list(keywords) == [
        "mod_var", "mod_vals", "ds_model", "fig", "exp_name", "variable", "config", "output_base",
        "region", "start_date", "end_date", "time_avg", "data_type", "obs_type",
        "use_collocation", "plot_file_base", "save_plot_formats", "use_burden",
        "use_normalized_scale", "is_diff_plot", "use_log_scale", "unit_from", "unit_to",
        "should_convert_units", "use_mod", "debug"]
    assert keywords["mod_var"].dims == ("time", "plev", "lat")
    assert keywords["mod_vals"].shape == (10, 3)          # lat -20, 0, 20
    assert plt.fignum_exists(keywords["fig"].number)
    assert plt.rcParams["font.size"] == 16


def test_a_section_module_that_cannot_be_imported_closes_the_figure(renderer, monkeypatch):
    monkeypatch.setitem(sys.modules, "plixa.py.map_charts_meridional", None)
    with pytest.raises(ImportError):
        render(renderer, [grid_dataset(levels=PLEV)], use_meridional=True)
    assert plt.get_fignums() == []


@pytest.mark.parametrize("use, bounds, kind, axis", [
    # No latitude of the 20-degree grid lies in the box; its longitudes do.
    ("use_zonal", (48.5, 49.2, -10.0, 40.0), "zonal", "latitude"),
    ("use_meridional", (35.0, 70.0, 2.1, 2.5), "meridional", "longitude"),
])
def test_a_region_between_the_grid_points_of_the_drawn_axis_has_no_section(
        renderer, monkeypatch, caplog, use, bounds, kind, axis):
    calls = []
    section_module(monkeypatch, "plixa.py.map_charts_zonal", "plot_zonal_cross_section", calls)
    section_module(monkeypatch, "plixa.py.map_charts_meridional", "plot_meridional_cross_section",
                   calls)
    render(renderer, [grid_dataset(levels=PLEV)], region="FR-PAR", region_bounds=bounds,
           plot_file_base=f"out/run_{kind}_mod", **{use: True})
    assert calls == []
    assert messages(caplog, logging.WARNING) == [
        f"[expA] Skipped the {kind} mean section run_{kind}_mod: the field holds no {axis} in "
        "region FR-PAR, a section needs at least two"]
    assert plt.get_fignums() == []
