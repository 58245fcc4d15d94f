import logging
import os

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import io as station_io

START = "Start: ************************ save_regional_data ************************"
END = "End:   ************************ save_regional_data ************************"

STATIONS = [{"site_id": "A", "lat": 48.0, "lon": 11.0}, {"site_id": "B", "lat": 52.5, "lon": 13.0}]


def long_table(values, times):
    return pd.DataFrame({"time": pd.to_datetime(times), "site_id": "S", "O3": values})


def save_csv(tmp_path, df, stations=STATIONS, var="O3", **kwargs):
    station_io.save_regional_data(df, "EU", var, "daily", tmp_path / "run", "csv", stations,
                                  **kwargs)
    return pd.read_csv(tmp_path / f"run_EU_{var}_daily_regional_mean.csv")


@pytest.mark.parametrize("values, expected", [
    ([10.0, np.nan], 10.0),
    ([10.0, 20.0], 15.0),
    ([np.nan, np.nan], np.nan),
    ([1, 2], 1.5),
    ([np.inf, 1.0], np.inf),
    ([np.inf, -np.inf], np.nan),
    ([np.inf, np.inf], np.inf),  # pandas 1.5's compensation gives NaN here
    ([1.7e308, 1.7e308], 1.7e308),  # the running sum overflows, the mean does not
])
def test_mean_over_stations_per_time(tmp_path, values, expected):
    table = save_csv(tmp_path, long_table(values, ["2020-01-01 06:00"] * 2))
    assert list(table.columns) == ["time", "O3", "lat_min", "lat_max", "lon_min", "lon_max"]
    np.testing.assert_equal(table["O3"].to_numpy(), [expected])


@pytest.mark.parametrize("kind", ["datetime", "text", "number", "tz-aware"])
def test_means_agree_with_pandas_grouping(tmp_path, kind):
    rng = np.random.default_rng(7)
    times = pd.date_range("2020-01-01", periods=50, freq="H")
    df = pd.DataFrame({
        "time": rng.choice(times, 5000),
        "O3": np.where(rng.random(5000) < 0.1, np.nan, rng.normal(40.0, 15.0, 5000)),
    })
    df.loc[::97, "time"] = pd.NaT
    if kind == "text":
        df["time"] = df["time"].dt.strftime("%Y-%m-%dT%H")
    elif kind == "number":
        df["time"] = df["time"].dt.hour.astype(float)
    elif kind == "tz-aware":
        df["time"] = df["time"].dt.tz_localize("Europe/Berlin")

    station_io.save_regional_data(df, "EU", "O3", "raw", tmp_path / "run", "csv", STATIONS)

    expected = df.groupby("time")["O3"].mean().reset_index()
    back = pd.read_csv(tmp_path / "run_EU_O3_raw_regional_mean.csv",
                       float_precision="round_trip")
    expected.to_csv(tmp_path / "expected.csv", index=False)
    assert list(back["time"]) == list(pd.read_csv(tmp_path / "expected.csv")["time"])
    np.testing.assert_array_equal(back["O3"].to_numpy(), expected["O3"].to_numpy())


@pytest.mark.parametrize("lons, lon_min, lon_max", [
    ([10.0, 20.0], 10.0, 20.0),
    ([355.0, 5.0], 355.0, 5.0),
    ([350.0, 10.0, 30.0], 350.0, 30.0),
    ([5.0, 355.0, 359.0, 2.0], 355.0, 5.0),
    ([0.0, 180.0], 0.0, 180.0),
    # The smallest box that holds them, even where a plain one also would.
    ([100.0, 250.0, 10.0], 250.0, 100.0),
    ([100.0, 200.0, 10.0], 10.0, 200.0),
    ([7.5], 7.5, 7.5),
    ([None, 12.0, np.nan, 14.0], 12.0, 14.0),
])
def test_longitude_extent(tmp_path, lons, lon_min, lon_max):
    stations = [{"lat": 40.0 + i, "lon": lon} for i, lon in enumerate(lons)]
    table = save_csv(tmp_path, long_table([1.0], ["2020-01-01"]), stations)
    assert (table["lon_min"][0], table["lon_max"][0]) == (lon_min, lon_max)


def test_latitude_range_leaves_out_missing_values(tmp_path):
    stations = [{"lat": None, "lon": 3.0}, {"lat": 61, "lon": 9.0}, {"lat": 44, "lon": 6.0}]
    table = save_csv(tmp_path, long_table([1.0, 2.0], ["2020-01-02", "2020-01-01"]), stations)
    assert (tmp_path / "run_EU_O3_daily_regional_mean.csv").read_text().splitlines() == [
        "time,O3,lat_min,lat_max,lon_min,lon_max",
        "2020-01-01,2.0,44,61,3.0,9.0",
        "2020-01-02,1.0,44,61,3.0,9.0",
    ]
    assert len(table) == 2


def test_file_name_and_netcdf_form(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    df = long_table([1.0, 3.0, 5.0], ["2020-01-01", "2020-01-01", "2020-01-02"])
    df = df.rename(columns={"O3": "PM2.5"})
    station_io.save_regional_data(df, "EU", "PM2.5", "daily", f"{out}/run", "csv", STATIONS)
    for word in ("nc", "NetCDF", "CSV"):
        station_io.save_regional_data(df, "EU", "PM2.5", word, f"{out}/run", word, STATIONS)
    assert sorted(os.listdir(out)) == [
        "run_EU_PM2.5_CSV_regional_mean.nc",
        "run_EU_PM2.5_NetCDF_regional_mean.nc",
        "run_EU_PM2.5_daily_regional_mean.csv",
        "run_EU_PM2.5_nc_regional_mean.nc",
    ]
    dataset = xr.load_dataset(out / "run_EU_PM2.5_nc_regional_mean.nc")
    assert list(dataset.dims) == ["time"]
    assert list(dataset.data_vars) == ["PM2.5", "lat_min", "lat_max", "lon_min", "lon_max"]
    assert dataset["PM2.5"].values.tolist() == [2.0, 5.0]
    assert dataset.attrs == {}


@pytest.mark.parametrize("stations", [[], None, [{"lat": None, "lon": 1.0}],
                                      [{"lat": 1.0, "lon": None}, {"lat": 2.0, "lon": None}]])
def test_no_bounding_box_writes_nothing(tmp_path, caplog, stations):
    with caplog.at_level(logging.DEBUG):
        station_io.save_regional_data(long_table([1.0], ["2020-01-01"]), "EU", "O3", "daily",
                                      tmp_path / "run", "csv", stations, True)
    assert caplog.messages == [START, END]
    assert os.listdir(tmp_path) == []


def test_empty_table_gives_header_only(tmp_path):
    table = save_csv(tmp_path, long_table([], []))
    assert list(table.columns) == ["time", "O3", "lat_min", "lat_max", "lon_min", "lon_max"]
    assert len(table) == 0


def test_logging(tmp_path, caplog):
    df = long_table([1.0], ["2020-01-01"])
    with caplog.at_level(logging.DEBUG):
        station_io.save_regional_data(df, "EU", "O3", "daily", tmp_path / "run", "csv", STATIONS)
        assert caplog.messages == []
        station_io.save_regional_data(df=df, region="EU", var="O3", time_avg="daily",
                                      output_base=tmp_path / "run", save_data_format="nc",
                                      station_coords=STATIONS, debug=True)
    assert caplog.messages == [
        START, f"Regional mean saved to {tmp_path / 'run'}_EU_O3_daily_regional_mean.nc", END]


@pytest.mark.parametrize("df, stations, folder, error", [
    (pd.DataFrame({"time": ["2020-01-01"]}), STATIONS, "", KeyError),
    (pd.DataFrame({"O3": [1.0]}), STATIONS, "", KeyError),
    (long_table([1.0], ["2020-01-01"]), [{"lat": 1.0}], "", KeyError),
    (long_table([1.0], ["2020-01-01"]), [{"lat": "north", "lon": 1.0}], "", TypeError),
    (long_table([1.0], ["2020-01-01"]), STATIONS, "missing", FileNotFoundError),
])
def test_errors_reach_the_caller_and_leave_no_file(tmp_path, caplog, df, stations, folder,
                                                   error):
    with caplog.at_level(logging.DEBUG), pytest.raises(error):
        station_io.save_regional_data(df, "EU", "O3", "daily", tmp_path / folder / "run", "nc",
                                      stations, debug=True)
    assert caplog.messages == [START]
    assert os.listdir(tmp_path) == []
