import logging

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd
import pytest

from map_messages import messages
from station_files import BOUNDS, plain_frame, saved  # noqa: F401


def coordinates(path, rows):
    pd.DataFrame(rows, columns=["site_id", "lat", "lon"]).to_csv(path, index=False)


@pytest.fixture
def location_map(map_charts, tmp_path):
    def draw(**kwargs):
        arguments = dict(data_file_base=str(tmp_path / "coords"), data_format="csv", region="EU",
                         obs_type="ebas", region_bounds=BOUNDS,
                         plot_file_base=str(tmp_path / "run_station-locations"),
                         save_plot_formats=["png"], plot_title="Station Locations (EU)")
        arguments.update(kwargs)
        map_charts.station_location_map_plot_from_file(**arguments)
        assert plt.get_fignums() == []
    return draw


@pytest.fixture
def plain(map_charts, monkeypatch):
    monkeypatch.setattr(map_charts, "setup_cartopy_map1", plain_frame)


def overlapping(texts, figure):
    renderer = figure.canvas.get_renderer()
    boxes = [t.get_window_extent(renderer) for t in texts]
    return [(i, j) for i in range(len(boxes)) for j in range(i + 1, len(boxes))
            if boxes[i].overlaps(boxes[j])]


def test_duplicates_and_missing_positions_are_dropped(location_map, plain, tmp_path, saved, caplog):
    caplog.set_level(logging.DEBUG)
    coordinates(tmp_path / "coords.csv", [("a", 50.0, 10.0), ("b", 51.0, np.nan),
                                          ("c", 52.0, 12.0), ("d", 50.0, 10.0), ("e", 53.0, 14.0)])
    location_map(debug=True)
    figure, name, keywords = saved[-1]
    assert name == str(tmp_path / "run_station-locations.png") and keywords["dpi"] == 150
    markers = figure.axes[0].collections[0]
    np.testing.assert_allclose(markers.get_offsets(), [[10.0, 50.0], [12.0, 52.0], [14.0, 53.0]])
    assert "Reduced from 4 to 3 stations after deduplication" in messages(caplog)
    assert "Saved: " + name in messages(caplog)
    labels = sorted(t.get_text() for t in figure.axes[0].texts)
    assert set(labels) <= {"1", "2", "3"} and labels
    assert [t.get_text() for t in figure.axes[0].get_legend().get_texts()] == ["Stations"]
    assert figure.axes[0].get_title() == "Station Locations (EU)"


def test_numbered_labels_do_not_overlap_on_the_real_map(location_map, map_data, tmp_path, saved):
    rng = np.random.default_rng(2)
    rows = [(f"s{i}", 48 + rng.normal(0, 0.3), 10 + rng.normal(0, 0.3)) for i in range(40)]
    coordinates(tmp_path / "coords.csv", rows)
    location_map(plot_title="")
    figure = saved[-1][0]
    texts = [t for t in figure.axes[0].texts if t.get_zorder() == 10]  # not the grid labels
    assert len(texts) == 16                                  # 40 stations x 0.4
    assert overlapping(texts, figure) == []
    assert all(1 <= int(t.get_text()) <= 40 for t in texts)


def test_composed_title_names_the_experiment_label(location_map, plain, tmp_path, saved):
    coordinates(tmp_path / "coords.csv", [("a", 50.0, 10.0)])
    location_map(plot_title=None, start_date="20230101", end_date="20230131", exp="b2rn",
                 config={"experiments": "b2ro,b2rn", "exp_labels": "Ref,New"})
    assert saved[-1][0].axes[0].get_title() == (
        "Station Locations - Europe (New) [20230101 to 20230131]")


@pytest.mark.parametrize("rows, columns, level, message", [
    (None, None, logging.ERROR, "Could not load station data for plotting: [ERROR] File not found: "),
    ([(1, 2)], ["site_id", "lon"], logging.WARNING, "No valid station coordinates found in data."),
    ([("a", np.nan, 1.0)], ["site_id", "lat", "lon"], logging.WARNING,
     "All station entries missing lat/lon."),
])
def test_unusable_files_draw_nothing(location_map, plain, tmp_path, caplog, rows, columns, level,
                                     message):
    if rows is not None:
        pd.DataFrame(rows, columns=columns).to_csv(tmp_path / "coords.csv", index=False)
    location_map()
    assert messages(caplog, level)[0].startswith(message)
    assert list(tmp_path.glob("*.png")) == []


def test_a_table_without_site_ids_fails_to_the_caller(location_map, plain, tmp_path):
    pd.DataFrame({"lat": [50.0], "lon": [10.0]}).to_csv(tmp_path / "coords.csv", index=False)
    with pytest.raises(KeyError):
        location_map()
