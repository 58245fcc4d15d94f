"""The merge of observation and experiment station files into the
collocated file."""

import logging
import math

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import plixa.py.stations as stations
from plain_collocation import plain_merge

pytestmark = pytest.mark.usefixtures("catalog")

COLUMNS = ["time", "site_id", "site_name", "lat", "lon", "elevation_m", "O3", "average_type",
           "n_valid"]


def station_file(path, rows, fmt="csv", variable="O3"):
    """A station file as the station layer writes it (through save_data)."""
    table = pd.DataFrame(rows, columns=["time", "site_id", "site_name", "lat", "lon",
                                        "elevation_m", variable, "average_type", "n_valid"])
    base = str(path)
    stations.save_data(table, base, fmt)
    return f"{base}.{fmt}"


def rows(site, values, start="2024-01-01", name=None, lat=45.0):
    times = pd.date_range(start, periods=len(values), freq="D")
    return [[t.strftime("%Y-%m-%d %H:%M:%S"), site, name or f"name {site}", lat, 7.0, 100.0,
             v, "daily", 0 if v is None else 1] for t, v in zip(times, values)]


def merge(files, base, fmt="csv", attributes=None, experiments=("a", "b"), config=None,
          variable="O3", obs_type="ebas", debug=False):
    attributes = {} if attributes is None else attributes
    stations.merge_obs_mod(files, str(base), fmt, fmt, attributes, variable, obs_type, "mod",
                           list(experiments) if experiments is not None else None, "sfx",
                           debug=debug, config=config)
    return attributes


@pytest.mark.parametrize("fmt", ["csv", "nc"])
def test_observations_and_two_experiments(tmp_path, fmt):
    obs = station_file(tmp_path / "obs", rows("A", [1.0, 2.0]) + rows("Z", [None, None]), fmt)
    a = station_file(tmp_path / "a", rows("A", [10.0, 20.0, 30.0]) + rows("Z", [None]), fmt)
    b = station_file(tmp_path / "b", rows("B", [5.0], name="only in b", lat=50.0), fmt)
    attributes = merge([obs, a, b], tmp_path / "com", fmt, config={"unit_to": None})
    table = stations.read_data(str(tmp_path / "com"), fmt)
    if fmt == "nc":
        table = table.drop(columns="index")
    assert list(table.columns) == ["time", "site_id", "site_name", "lat", "lon", "elevation_m",
                                   "O3_obs", "average_type", "O3_a", "O3_b"]
    assert table["site_id"].tolist() == ["A", "A", "A", "B"]
    assert table["time"].dt.day.tolist() == [1, 2, 3, 1]
    assert str(table["O3_obs"].tolist()) == "[1.0, 2.0, nan, nan]"
    assert str(table["O3_a"].tolist()) == "[10.0, 20.0, 30.0, nan]"
    assert table.loc[3, ["site_name", "lat", "O3_b"]].tolist() == ["only in b", 50.0, 5.0]
    assert attributes["valid_station_count"] == "2 Sites" and attributes["unit_to"] == ""


def random_frames(seed, n_frames=4, stations_per_frame=6, hours=5, numeric_ids=False):
    rng = np.random.default_rng(seed)
    frames = []
    for f in range(n_frames):
        rows = []
        for s in rng.choice(9, size=stations_per_frame, replace=False):
            times = pd.date_range("2024-01-01", periods=hours, freq="H")[rng.random(hours) < 0.8]
            for t in times:
                value = float(rng.normal()) if rng.random() > 0.3 else np.nan
                rows.append({"time": t, "site_id": int(s) if numeric_ids else f"S{s}",
                             "site_name": None if rng.random() < 0.2 else f"name {s} {f}",
                             "lat": float(s), "lon": float(s) * 2,
                             "elevation_m": np.nan if f == 0 else float(f),
                             "average_type": "raw", "value": value})
        if rows and rng.random() < 0.5:
            rows.append(dict(rows[0], value=99.0))  # a repeated (site, time)
        rows.append(dict(rows[0], site_id=None))    # no site: dropped
        frame = pd.DataFrame(rows)
        frame = frame.rename(columns={"value": "O3_obs" if f == 0 else f"O3_e{f}"})
        frames.append(frame.sample(frac=1.0, random_state=seed + f).reset_index(drop=True))
    return frames


@pytest.mark.parametrize("seed, numeric", [(1, False), (2, False), (3, True), (4, False),
                                           (5, True)])
def test_the_one_pass_merge_equals_the_chained_pandas_merges(seed, numeric):
    frames = random_frames(seed, numeric_ids=numeric)
    value_columns = [f.columns[-1] for f in frames]
    table, count = stations._merge_frames([f.copy() for f in frames], value_columns)
    expected, expected_count = plain_merge(frames, "O3")
    pd.testing.assert_frame_equal(table, expected)
    assert count == expected_count


def test_numbers_and_text_as_site_ids_are_refused_as_pandas_refuses_them():
    frames = random_frames(1, n_frames=2)
    frames[1]["site_id"] = np.arange(len(frames[1]))
    with pytest.raises(ValueError, match="You are trying to merge on object and int64 columns"):
        stations._merge_frames(frames, ["O3_obs", "O3_e1"])


def test_a_variable_whose_name_begins_other_columns(tmp_path):
    # "t" is also the beginning of "time": the filter looks at value columns.
    obs = station_file(tmp_path / "obs", rows("A", [1.0]) + rows("Z", [None]), variable="t")
    a = station_file(tmp_path / "a", rows("A", [2.0]) + rows("Z", [None]), variable="t")
    attributes = merge([obs, a], tmp_path / "com", variable="t", experiments=["a"],
                       config={"unit_to": None})
    table = pd.read_csv(tmp_path / "com.csv")
    assert table["site_id"].tolist() == ["A"] and attributes["valid_station_count"] == "1 Sites"


def units_catalog(unit_obs="mg/m3", unit_model="ng/m3", unit_to="ug/m3"):
    def catalog(data_type, region=None, variable=None, unit=None, levels=None,
                default_coords=None, model_name=None):
        return {"mapped_name": variable, "variable": variable, "unit": "x",
                "unit_obs": unit_obs, "unit_model": unit_model, "unit_to": unit_to}
    return catalog


def test_values_converted_to_the_target_unit(tmp_path, monkeypatch):
    monkeypatch.setattr(stations, "get_var_catalog", units_catalog())
    obs = station_file(tmp_path / "obs", rows("A", [1.0]), "nc")
    a = station_file(tmp_path / "a", rows("A", [1000.0]), "nc")
    attributes = merge([obs, a], tmp_path / "com", "nc", experiments=["a"], config={})
    with xr.open_dataset(tmp_path / "com.nc") as ds:
        assert ds.O3_obs.values.tolist() == [1000.0] and ds.O3_a.values.tolist() == [1.0]
        assert ds.O3_obs.attrs["units"] == ds.O3_a.attrs["units"] == "µg/m³"
        assert ds.attrs["unit_to"] == "ug/m3" and ds.attrs["valid_station_count"] == "1 Sites"
    assert attributes["unit_to"] == "ug/m3"


@pytest.mark.parametrize("mapped, configured, target", [
    ("unknown", "ppb", "ppb"), ("", "ppb", "ppb"), ("ug/m3", "ppb", "ug/m3"), (None, None, "ppb")])
def test_the_target_unit(tmp_path, monkeypatch, mapped, configured, target):
    monkeypatch.setattr(stations, "get_var_catalog",
                        units_catalog(unit_obs="ppb", unit_model="ppb", unit_to=mapped))
    obs = station_file(tmp_path / "obs", rows("A", [1.0]))
    config = {} if configured is None else {"unit_to": configured}
    attributes = merge([obs], tmp_path / "com", experiments=[], config=config)
    assert attributes["unit_to"] == target


def test_a_failed_conversion_keeps_the_values_and_says_so(tmp_path, monkeypatch, caplog):
    monkeypatch.setattr(stations, "get_var_catalog", units_catalog(unit_model="furlongs"))
    obs = station_file(tmp_path / "obs", rows("A", [1.0]), "nc")
    a = station_file(tmp_path / "a", rows("A", [7.0]), "nc")
    attributes = merge([obs, a], tmp_path / "com", "nc", experiments=["a"], config={})
    errors = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    assert errors[0].startswith("[a] Unit conversion failed for O3_a: ")
    assert "[a] Continuing with original units: furlongs" in caplog.messages
    assert attributes["unit_conversion_failed"] == "O3_a"
    with xr.open_dataset(tmp_path / "com.nc") as ds:
        assert ds.O3_a.values.tolist() == [7.0] and ds.O3_a.attrs["units"] == "furlongs"


@pytest.mark.parametrize("obs_type, config, expected_obs", [
    ("ebas", {"unit_fac": 3.0, "obs_fac": 2.0}, {"unit_fac": 2.0}),
    ("ebas", {"unit_fac": 3.0}, {}),
    ("GHOST_ebas", {"unit_fac": 3.0, "obs_fac": 2.0}, {"obs_fac": 2.0}),
])
def test_the_observations_never_take_the_model_factor(tmp_path, monkeypatch, obs_type, config,
                                                      expected_obs):
    seen = []

    def convert(data, unit_from, unit_to, variable, settings=None):
        seen.append(settings)
        return data

    monkeypatch.setattr(stations, "convert_units", convert)
    obs = station_file(tmp_path / "obs", rows("A", [1.0]))
    a = station_file(tmp_path / "a", rows("A", [1.0]))
    merge([obs, a], tmp_path / "com", experiments=["a"], config=config, obs_type=obs_type)
    assert seen[0] == expected_obs and seen[1] is config


@pytest.mark.parametrize("config", [{"unit_fac": 3.0, "unit_to": None},
                                    {"unit_fac": 3.0, "unit_to": None, "obs_fac": 2.0}])
def test_the_unit_factor_reaches_every_experiment_and_stays_in_the_callers_mapping(tmp_path,
                                                                                 config):
    obs = station_file(tmp_path / "obs", rows("A", [1.5]))
    a = station_file(tmp_path / "a", rows("A", [1.5]))
    b = station_file(tmp_path / "b", rows("A", [2.0]))
    before = dict(config)
    merge([obs, a, b], tmp_path / "com", config=config)
    table = stations.read_data(str(tmp_path / "com"), "csv")
    obs_factor = config.get("obs_fac", 1.0)
    assert table[["O3_obs", "O3_a", "O3_b"]].values.tolist() == [[1.5 * obs_factor, 4.5, 6.0]]
    assert config == before


@pytest.mark.parametrize("experiments, column", [
    (["a", "a"], "O3_a"),
    (["exp1"], "O3_exp1"),   # the third file's generated label is exp1 too
    (["obs", "b"], "O3_obs"),
    (["exp1", "b"], None),    # no two columns alike: the files are read
])
def test_two_inputs_for_one_value_column_are_refused(tmp_path, experiments, column):
    files = [str(tmp_path / f"missing{i}.csv") for i in range(3)]
    if column is None:
        with pytest.raises(FileNotFoundError):
            merge(files, tmp_path / "com", experiments=experiments)
    else:
        with pytest.raises(ValueError, match=f"value column '{column}'"):
            merge(files, tmp_path / "com", experiments=experiments)


def test_only_a_trailing_extension_is_removed(tmp_path):
    folder = tmp_path / "run.csv.d"
    folder.mkdir()
    obs = station_file(folder / "obs", rows("A", [1.0]))
    merge([obs], tmp_path / "com", experiments=None, config={"unit_to": None})
    assert pd.read_csv(tmp_path / "com.csv")["O3_obs"].tolist() == [1.0]


def test_inputs_that_give_no_frame(tmp_path, caplog):
    with pytest.raises(ValueError, match="At least one input file"):
        merge([], tmp_path / "com")
    empty = tmp_path / "empty.csv"
    pd.DataFrame(columns=COLUMNS).to_csv(empty, index=False)
    other = station_file(tmp_path / "other", rows("A", [1.0]), variable="NO2")
    with pytest.raises(ValueError, match="No valid input frames to merge."):
        merge([str(empty), other], tmp_path / "com", experiments=["a"],
              config={"unit_to": None})
    assert f"{empty} is empty or unreadable." in caplog.messages
    assert f"Expected column 'O3' not found in file: {other}" in caplog.messages
    with pytest.raises(FileNotFoundError):
        merge([str(tmp_path / "gone.csv")], tmp_path / "com")


def test_the_temporal_method_box_once(tmp_path, caplog):
    obs = station_file(tmp_path / "obs", rows("A", [1.0]))
    for method in ("None", ""):
        merge([obs], tmp_path / "com", experiments=[],
              config={"unit_to": None, "temporal_interp_method": method})
    assert "TEMPORAL" not in caplog.text
    config = {"unit_to": None, "temporal_interp_method": "linear"}
    merge([obs], tmp_path / "com", experiments=[], config=config)
    merge([obs], tmp_path / "com", experiments=[], config=config)
    box = [m for m in caplog.messages if m == "=" * 80]
    assert len(box) == 2
    assert "Requested method: 'linear'" in caplog.messages
    assert stations._temporal_interp_warning_shown is True


def test_debug_files(tmp_path):
    obs = station_file(tmp_path / "obs", rows("A", [1.0]) + rows("Z", [None]))
    merge([obs], tmp_path / "com", experiments=[], config={"unit_to": None,
                                                           "debug_extended": True})
    assert pd.read_csv(tmp_path / "com_O3_obs.csv")["O3_obs"].tolist()[0] == 1.0
    assert pd.read_csv(tmp_path / "com_O3_collocated_debug.csv")["site_id"].tolist() == ["A", "Z"]
