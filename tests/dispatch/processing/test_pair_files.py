import numpy as np
import pandas as pd
import pytest
import xarray as xr

TIMES = pd.to_datetime(["2023-01-01", "2023-01-02", "2023-01-03"])


def observations():
    return pd.DataFrame({"station_id": ["A", "A", "B", "C"],
                         "time": [TIMES[0], TIMES[1], TIMES[0], TIMES[2]],
                         "O3": [30.0, 31.5, np.nan, 28.0], "lat": [45.0, 45.0, 50.0, 52.0]})


def model(values, stations=("A", "A", "B"), times=(0, 1, 0)):
    return pd.DataFrame({"station_id": list(stations), "time": [TIMES[t] for t in times],
                         "O3": values, "lat": [45.1] * len(values)})


def write_csv(path, table):
    table.to_csv(path, index=False)
    return str(path)


@pytest.fixture
def files(tmp_path):
    return {"obs": write_csv(tmp_path / "obs.csv", observations()),
            "exp1": write_csv(tmp_path / "exp1.csv", model([1.0, 2.0, 3.0])),
            "exp2": write_csv(tmp_path / "exp2.csv", model([4.0, 5.0], ("B", "C"), (0, 2)))}


def pair(processing, tmp_path, files, experiments, fmt="csv", debug=False):
    base = str(tmp_path / "out" / "run")
    (tmp_path / "out").mkdir(exist_ok=True)
    processing.process_obs_mod(files["obs"], {e: files[e] for e in experiments}, "EU", "O3",
                               "daily", base, fmt, debug=debug)
    return base


def test_one_pair_file_per_experiment_with_suffixed_columns(processing, tmp_path, files, log):
    base = pair(processing, tmp_path, files, ["exp1", "exp2"], debug=True)
    first = pd.read_csv(f"{base}_EU_O3_daily_obs_mod_exp1.csv")
    assert list(first.columns) == ["station_id", "time", "O3_obs", "lat_obs", "O3_mod", "lat_mod"]
    assert first[["station_id", "time", "O3_mod"]].values.tolist() == [
        ["A", "2023-01-01", 1.0], ["A", "2023-01-02", 2.0], ["B", "2023-01-01", 3.0]]
    assert np.isnan(first["O3_obs"][2])
    second = pd.read_csv(f"{base}_EU_O3_daily_obs_mod_exp2.csv")
    assert second[["station_id", "O3_obs", "O3_mod"]].values.tolist()[1] == ["C", 28.0, 5.0]
    assert [m for m in log.messages() if "load_matched_data" not in m
            and not m.startswith("Loaded")] == [
        "Start: ************************ process_obs_mod ************************",
        f"Saved scatter data: {base}_EU_O3_daily_obs_mod_exp1.csv",
        f"Saved scatter data: {base}_EU_O3_daily_obs_mod_exp2.csv",
        "End:   ************************ process_obs_mod ************************"]


def test_repeated_keys_give_every_combination(processing, tmp_path, files):
    files["exp1"] = write_csv(tmp_path / "dup.csv", model([1.0, 2.0], ("A", "A"), (0, 0)))
    base = pair(processing, tmp_path, files, ["exp1"])
    table = pd.read_csv(f"{base}_EU_O3_daily_obs_mod_exp1.csv")
    assert table["O3_mod"].tolist() == [1.0, 2.0]


def test_a_csv_and_a_netcdf_file_pair_on_text_ids_and_times(processing, tmp_path):
    from plixa.py.matched import save_matched_data

    obs = observations().assign(station_id=[101, 101, 202, 303])
    records = [{"site_id": "101", "time": TIMES[1], "O3": 9.0},
               {"site_id": "303", "time": TIMES[2], "O3": 8.0}]
    save_matched_data(records, str(tmp_path / "exp1"), "nc")
    files = {"obs": write_csv(tmp_path / "obs.csv", obs), "exp1": str(tmp_path / "exp1.nc")}
    base = pair(processing, tmp_path, files, ["exp1"])
    table = pd.read_csv(f"{base}_EU_O3_daily_obs_mod_exp1.csv", dtype={"station_id": str})
    assert table[["station_id", "time", "O3_mod"]].values.tolist() == [
        ["101", "2023-01-02", 9.0], ["303", "2023-01-03", 8.0]]


@pytest.mark.parametrize("fmt", ["nc", "NetCDF"])
def test_netcdf_pair_files_read_back_with_time_as_their_dimension(processing, tmp_path, files,
                                                                  fmt):
    base = pair(processing, tmp_path, files, ["exp1"], fmt=fmt)
    with xr.open_dataset(f"{base}_EU_O3_daily_obs_mod_exp1.nc") as ds:
        assert list(ds.dims) == ["time"] and ds.sizes["time"] == 3
        assert list(ds.data_vars) == ["station_id", "O3_obs", "lat_obs", "O3_mod", "lat_mod"]
        assert ds["station_id"].values.tolist() == ["A", "A", "B"]
        assert pd.DatetimeIndex(ds["time"].values).equals(TIMES[[0, 1, 0]])


def test_the_format_word_is_read_in_any_case_and_others_are_refused(processing, tmp_path,
                                                                    files, log):
    base = pair(processing, tmp_path, files, ["exp1"], fmt="CSV")
    assert pd.read_csv(f"{base}_EU_O3_daily_obs_mod_exp1.csv").shape == (3, 6)
    pair(processing, tmp_path, files, ["exp2"], fmt="xlsx")
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == [
        "run_EU_O3_daily_obs_mod_exp1.csv"]
    assert log("ERROR") == [("ERROR", "[ERROR] Unsupported pair file format: 'xlsx' (use 'csv', "
                                      "'nc' or 'netcdf'). No pair files written for O3 EU.")]


def test_missing_files(processing, tmp_path, files, log, capsys):
    files["obs"] = str(tmp_path / "none.csv")
    pair(processing, tmp_path, files, ["exp1"])
    assert log() == [("WARNING", "No matched obs data for O3 EU")]
    assert "Matched data file not found" in capsys.readouterr().out
    files = {"obs": write_csv(tmp_path / "obs.csv", observations()), "exp1": "gone.csv",
             "exp2": write_csv(tmp_path / "exp2.csv", model([4.0], ("A",), (0,)))}
    pair(processing, tmp_path, files, ["exp1", "exp2"])
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == [
        "run_EU_O3_daily_obs_mod_exp2.csv"]


def test_no_common_station_and_time_still_writes_the_file_with_a_warning(processing, tmp_path,
                                                                         files, log):
    files["exp1"] = write_csv(tmp_path / "far.csv", model([1.0], ("Z",), (0,)))
    base = pair(processing, tmp_path, files, ["exp1"])
    table = pd.read_csv(f"{base}_EU_O3_daily_obs_mod_exp1.csv")
    assert table.empty and list(table.columns)[-2:] == ["O3_mod", "lat_mod"]
    assert log.messages("WARNING") == [
        f"No station and time of O3 EU pairs observations with experiment exp1; "
        f"{base}_EU_O3_daily_obs_mod_exp1.csv holds no rows"]


@pytest.mark.parametrize("name", ["../escape", "sub/exp", ".."])
def test_experiment_names_that_leave_the_folder_are_skipped(processing, tmp_path, files, log,
                                                            name):
    files[name] = files["exp1"]
    pair(processing, tmp_path, files, [name, "exp2"])
    assert sorted(p.name for p in tmp_path.rglob("run_*")) == ["run_EU_O3_daily_obs_mod_exp2.csv"]
    assert log.messages("WARNING") == [
        f"Skipping pair file of experiment {name!r}: the name holds a path separator or '..'"]


def test_an_existing_file_is_replaced_and_failures_raise(processing, tmp_path, files):
    base = pair(processing, tmp_path, files, ["exp1"])
    target = f"{base}_EU_O3_daily_obs_mod_exp1.csv"
    with open(target, "w") as stale:
        stale.write("old\n")
    pair(processing, tmp_path, files, ["exp1"])
    assert pd.read_csv(target).shape == (3, 6)
    files["exp1"] = write_csv(tmp_path / "nokey.csv", pd.DataFrame({"time": [1], "O3": [1.0]}))
    with pytest.raises(KeyError):
        pair(processing, tmp_path, files, ["exp1"])
    with pytest.raises(AttributeError):
        processing.process_obs_mod(files["obs"], None, "EU", "O3", "daily", str(tmp_path / "x"))
