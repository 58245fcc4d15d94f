"""The renderer's map: colour range and scale, drawing, offline features,
colour bar, statistics and saving."""

import logging
import sys
from pathlib import Path

import matplotlib.pyplot as plt
import numpy as np
import pytest
from matplotlib.figure import Figure

from map_messages import messages
from mapdata import write_natural_earth
from renderer_inputs import grid_dataset, mapping, render

LATS_2 = np.arange(-89.0, 90.0, 2.0)   # 90 rows
LONS_2 = np.arange(0.0, 360.0, 2.0)    # 180 columns


def column_field(value_scale=1.0):
    ds = grid_dataset(lats=LATS_2, lons=LONS_2, times=1)
    ds["o3"][:] = np.arange(180.0)[None, None, :] * value_scale
    return ds


@pytest.fixture
def renderer(map_charts, map_data, monkeypatch, caplog, tmp_path):
    caplog.set_level(logging.INFO)
    logging.getLogger("matplotlib").setLevel(logging.WARNING)
    monkeypatch.setattr(map_charts, "get_var_catalog", mapping())
    return map_charts


@pytest.fixture
def kept_figures(monkeypatch):
    """Figures saved by the renderer, kept for inspection."""
    kept = []
    original = Figure.savefig

    def savefig(self, *args, **kwargs):
        kept.append(self)
        return original(self, *args, **kwargs)

    monkeypatch.setattr(Figure, "savefig", savefig)
    return kept


def test_model_only_global_map(renderer, tmp_path, caplog):
    base = str(tmp_path / "map")
    render(renderer, [column_field()], plot_file_base=base, output_base=str(tmp_path / "run"))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["map_map.png", "map_map_stats.csv"]
    lines = (tmp_path / "map_map_stats.csv").read_text().splitlines()
    assert lines == ["Variable,Experiment,Region,TimeAvg,N_Gridpoints,Min,Max,Mean,Std",
                     "o3,expA,Globe,daily,16200,0.000000000000e+00,1.790000000000e+02,"
                     "8.950000000000e+01,5.196072234551e+01"]
    assert f"Saved mod-only map: {base}_map.png" in messages(caplog, logging.INFO)
    assert plt.get_fignums() == []
    assert plt.rcParams["font.size"] == 16


def test_regional_statistics_describe_the_region(renderer, tmp_path):
    base = str(tmp_path / "eu")
    render(renderer, [column_field()], plot_file_base=base, region="EU",
           region_bounds=(35, 70, 350, 40))
    row = (tmp_path / "eu_map_stats.csv").read_text().splitlines()[1].split(",")
    assert row[4] == "468"


def test_normalised_publication_map(renderer, tmp_path, kept_figures):
    base = str(tmp_path / "pub")
    field = grid_dataset(lats=LATS_2, lons=LONS_2, times=1, value=4e-8)
    field["o3"][..., ::7] = 3.5e-8
    render(renderer, [field], plot_file_base=base,
           config={"publication_style": True, "use_normalized_scale": True})
    assert (tmp_path / "pub_map_pub.png").exists()
    (figure,) = kept_figures
    labels = [ax.get_xlabel() for ax in figure.axes if ax.get_xlabel()]
    assert labels == ["$10^{9}$ o$_{3}$ [ppb]"]


@pytest.mark.parametrize("unit_model, label", [
    ("kg kg-1", "o$_{3}$ [$\\times 10^{-7}$ kg kg-1, sum over model levels]"),
    ("kg/kg", "o$_{3}$ [$\\times 10^{-3}$ kg m$^{-2}$]"),   # brought to a column unit
])
def test_a_burden_map_says_what_its_values_are(renderer, monkeypatch, tmp_path, kept_figures,
                                               unit_model, label):
    monkeypatch.setattr(renderer, "get_var_catalog", mapping(unit_model=unit_model,
                                                             unit=unit_model))
    field = grid_dataset(lats=LATS_2, lons=LONS_2, times=1, levels=[500.0, 1000.0], value=5e-8)
    field["o3"][..., ::7] = 4e-8
    render(renderer, [field], plot_file_base=str(tmp_path / "burden"), use_burden=True)
    (figure,) = kept_figures
    assert [ax.get_xlabel() for ax in figure.axes if ax.get_xlabel()] == [label]


def test_observation_markers_and_statistics(renderer, tmp_path, caplog, kept_figures):
    import pandas as pd

    table = pd.DataFrame({"site_id": ["a", "a", "b", "c"], "lat": [45.0, 45.0, 51.0, 51.0],
                          "lon": [10.0, 10.0, 20.0, 200.0], "o3": [4.0, 6.0, 10.0, np.nan]})
    base = str(tmp_path / "obs")
    caplog.set_level(logging.DEBUG)
    render(renderer, [column_field()], plot_file_base=base, station_timeseries_obs=table,
           use_obs=True)
    infos = messages(caplog, logging.INFO)
    assert any(line.startswith("Map statistics [expA]: N=2, MB=") for line in infos)
    assert "[expA] Plotted 3 obs points with explicit facecolors" in messages(caplog, logging.DEBUG)
    header, row = (tmp_path / "obs_map_stats.csv").read_text().splitlines()
    assert header.split(",")[4] == "N_Stations" and row.split(",")[4] == "2"
    (figure,) = kept_figures
    legend = figure.axes[0].get_legend()
    assert [t.get_text() for t in legend.get_texts()] == ["Mod", "Obs"]


def test_a_field_left_in_its_own_unit_is_not_scored_against_the_observations(
        renderer, monkeypatch, tmp_path, caplog, kept_figures):
    import pandas as pd

    monkeypatch.setattr(renderer, "get_var_catalog", mapping(unit_model="furlongs", unit="ppb"))
    table = pd.DataFrame({"site_id": ["a", "b"], "lat": [45.0, 51.0], "lon": [10.0, 20.0],
                          "o3": [4.0, 10.0]})
    base = str(tmp_path / "obs")
    render(renderer, [column_field()], plot_file_base=base, station_timeseries_obs=table,
           use_obs=True, use_collocation=True)
    assert messages(caplog, logging.ERROR) == [
        "[expA] The map of o3 stays in 'furlongs', not in 'ppb', and is not compared with the "
        "observations; give a target unit, or a model table with the unit of o3"]
    assert not any(line.startswith("Map statistics [expA]") for line in messages(caplog))
    (figure,) = kept_figures
    assert not any("MB=" in text.get_text() for text in figure.axes[0].texts)
    assert [ax.get_xlabel() for ax in figure.axes if ax.get_xlabel()] == ["o$_{3}$ [furlongs]"]


def test_logarithmic_map_takes_observation_logs_once(renderer, tmp_path, caplog):
    import pandas as pd

    caplog.set_level(logging.DEBUG)
    field = grid_dataset(lats=LATS_2, lons=LONS_2, times=1, value=100.0)
    table = pd.DataFrame({"site_id": ["a", "b", "c"], "lat": [0.0, 1.0, 2.0],
                          "lon": [0.0, 1.0, 2.0], "o3": [1000.0, -1.0, np.nan]})
    render(renderer, [field], plot_file_base=str(tmp_path / "log"), station_timeseries_obs=table,
           use_obs=True, config={"use_log_scale": True}, debug=True)
    debug = messages(caplog, logging.DEBUG)
    assert "[expA] Transformed obs_vals to log10, filtered 2 non-positive values" in debug
    assert "[expA] OBS SCATTER: clipped min=2.000, max=2.000, N=3" in debug


def test_missing_coastlines_raise_and_close_the_figure(map_charts, tmp_path, monkeypatch, caplog):
    root = write_natural_earth(tmp_path / "ne", leave_out=("coastline",))
    (tmp_path / "share").mkdir()
    (tmp_path / "share" / "cartopy").symlink_to(root)
    monkeypatch.setattr(sys, "prefix", str(tmp_path))
    monkeypatch.setattr(map_charts, "validate_cartopy_data", lambda: True)
    monkeypatch.setattr(map_charts, "get_var_catalog", mapping())
    with pytest.raises(RuntimeError, match=r"^Missing pre-downloaded Natural Earth coastline data\. "
                                           r"Run: plixa-install-extras --evaltools$"):
        render(map_charts, [column_field()], plot_file_base=str(tmp_path / "x"))
    errors = messages(caplog, logging.ERROR)
    assert errors[-2].startswith("[expA] CRITICAL: Could not load coastlines from venv "
                                 "pre-downloaded data: ")
    assert plt.get_fignums() == []
    assert not any(p.suffix == ".png" for p in tmp_path.iterdir())


def test_missing_borders_leave_a_map_without_them(map_charts, tmp_path, monkeypatch, caplog):
    root = write_natural_earth(tmp_path / "ne", leave_out=("admin_0_boundary_lines_land",))
    (tmp_path / "share").mkdir()
    (tmp_path / "share" / "cartopy").symlink_to(root)
    monkeypatch.setattr(sys, "prefix", str(tmp_path))
    monkeypatch.setattr(map_charts, "_venv_cartopy_data", tmp_path / "share" / "cartopy")
    monkeypatch.setattr(map_charts, "get_var_catalog", mapping())
    render(map_charts, [column_field()], plot_file_base=str(tmp_path / "x"))
    warnings = [w for w in messages(caplog, logging.WARNING) if "border" in w]
    assert len(warnings) == 2
    assert warnings[1] == ("[expA] Continuing without country borders. To fix, run: "
                           "plixa-install-extras --evaltools")
    assert (tmp_path / "x_map.png").exists()


def test_an_empty_layer_is_drawn_as_nothing_with_one_warning(map_charts, tmp_path, monkeypatch,
                                                            caplog):
    import shapefile

    root = write_natural_earth(tmp_path / "ne")
    for scale in ("110m", "50m", "10m"):
        path = root / "shapefiles/natural_earth/cultural" / f"ne_{scale}_admin_1_states_provinces_lakes"
        with shapefile.Writer(str(path), shapeType=shapefile.POLYGON) as writer:
            writer.field("name", "C")
    (tmp_path / "share").mkdir()
    (tmp_path / "share" / "cartopy").symlink_to(root)
    monkeypatch.setattr(sys, "prefix", str(tmp_path))
    monkeypatch.setattr(map_charts, "_venv_cartopy_data", tmp_path / "share" / "cartopy")
    monkeypatch.setattr(map_charts, "get_var_catalog", mapping())
    for name in ("a", "b"):
        render(map_charts, [column_field()], plot_file_base=str(tmp_path / name), region="EU",
               region_bounds=(35, 70, 350, 40))
    empty = [w for w in messages(caplog, logging.WARNING) if "holds no shapes" in w]
    assert empty == ["Natural Earth layer ne_110m_admin_1_states_provinces_lakes.shp holds no "
                     "shapes; maps are drawn without it"]
    assert (tmp_path / "b_map.png").exists()


def test_difference_map_range_is_symmetric(renderer, tmp_path, caplog):
    caplog.set_level(logging.DEBUG)
    field = column_field(0.01)
    field["o3"][:] -= 0.3
    render(renderer, [field], plot_file_base=str(tmp_path / "d"),
           config={"is_diff_plot": True, "diff_exp_name": "e1", "diff_ref_name": "e2"})
    line = [m for m in messages(caplog, logging.DEBUG) if "Using raw range (fast mode)" in m][0]
    low, high = [float(part.split("=")[1]) for part in line.split(": ")[1].split(", ")]
    assert low == -high
    assert (f"[expA] plot_gridded_model_with_obs EXIT: Successfully saved diff plot to "
            f"{tmp_path / 'd'}_map") in messages(caplog, logging.INFO)
