import logging
import os
import subprocess
import sys
from datetime import datetime

import netCDF4
import numpy as np
import pandas as pd
import pytest
import xarray as xr

from plixa.py import io as station_io
from plixa.py import utils

START_SAVE = "Start: ************************ save_data ************************"
END_SAVE = "End:   ************************ save_data ************************"
START_READ = "Start: ************************ read_data ************************"
END_READ = "End:   ************************ read_data ************************"
DEFAULT_ATTRIBUTE_NAMES = ["title", "summary", "source", "history", "references", "Conventions"]


def station_table():
    return pd.DataFrame({
        "time": ["2020-01-01 06:00:00", "2020-01-02 00:00:00", "2020-01-02 12:30:00"],
        "site_id": ["DE001", "FR002", "DE001"],
        "lat": [48.1, 45.2, 48.1],
        "lon": [11.5, 355.0, 11.5],
        "n_valid": [24, 23, 0],
        "O3": [41.25, np.nan, 1.0 / 3.0],
    })


def global_attributes_of(path):
    with netCDF4.Dataset(path) as dataset:
        return {name: dataset.getncattr(name) for name in dataset.ncattrs()}


def saved_files(folder):
    return sorted(os.listdir(folder))


# ---------------------------------------------------------------- module

def test_module_name_shadows_nothing():
    import io as standard_io

    assert station_io.__name__ == "plixa.py.io"
    assert sys.modules["io"] is standard_io
    assert hasattr(standard_io, "StringIO")
    assert station_io.get_global_attributes is utils.get_global_attributes


# ---------------------------------------------------------------- NetCDF

def test_netcdf_round_trip_with_units_and_given_attributes(tmp_path):
    table = station_table()
    before = table.copy()
    attributes = utils.get_global_attributes({"experiments": "exp1,exp2", "region": "EU"},
                                             subtitle="Europe: O3 obs")
    base = tmp_path / "run_EU_O3"

    assert station_io.save_data(table, base, "nc", variable_units={"O3": "ug/m3"},
                                global_attributes=attributes) is None

    pd.testing.assert_frame_equal(table, before)
    assert global_attributes_of(f"{base}.nc") == attributes
    assert list(global_attributes_of(f"{base}.nc")) == list(attributes)
    back, units = station_io.read_data(base, "nc", return_units=True)
    assert units == {"O3": "µg/m³"}
    assert list(back.columns) == ["index"] + list(table.columns)
    assert list(back["index"]) == [0, 1, 2]
    expected = before.assign(time=pd.to_datetime(before["time"]))
    pd.testing.assert_frame_equal(back.drop(columns="index"), expected)


def test_netcdf_text_columns_read_back_as_text_by_every_reader(tmp_path):
    table = pd.DataFrame({
        "site_id": ["DE001", None, "FR,002", ""],        # ASCII: a character array
        "site_name": ["M\u00fcnchen", "Paris", np.nan, "Roma"],  # kept variable-length
        "average_type": ["daily"] * 4,
        "O3": [1.0, 2.0, 3.0, 4.0],
    })
    station_io.save_data(table, tmp_path / "run", "nc")

    texts = {"site_id": ["DE001", "", "FR,002", ""],
             "site_name": ["M\u00fcnchen", "Paris", "", "Roma"],
             "average_type": ["daily"] * 4}
    with netCDF4.Dataset(tmp_path / "run.nc") as raw:
        for name in ("site_id", "average_type"):
            assert raw[name].dtype == np.dtype("S1")
            assert raw[name].dimensions[0] == "index"
            assert raw[name].getncattr("_Encoding") == "utf-8"
        assert raw["site_name"].dtype is str
        for name, expected in texts.items():
            assert list(raw[name][:]) == expected
    with xr.open_dataset(tmp_path / "run.nc") as dataset:
        for name, expected in texts.items():
            assert dataset[name].dtype == object
            assert list(dataset[name].values) == expected
    back = station_io.read_data(tmp_path / "run", "nc")
    for name, expected in texts.items():
        assert list(back[name]) == expected


def test_netcdf_files_of_variable_length_text_still_read(tmp_path):
    table = station_table()
    xr.Dataset.from_dataframe(table).to_netcdf(tmp_path / "before.nc")
    with netCDF4.Dataset(tmp_path / "before.nc") as raw:
        assert raw["site_id"].dtype is str
    back = station_io.read_data(tmp_path / "before", "nc")
    pd.testing.assert_frame_equal(back.drop(columns="index"), table)


def test_netcdf_default_attributes_follow_the_references_setting(tmp_path, monkeypatch):
    monkeypatch.setattr(station_io, "REFERENCES_URL", "https://docs.invalid/plixa")
    for given in (None, {}):
        station_io.save_data(station_table(), tmp_path / "run", "nc", global_attributes=given)
        attributes = global_attributes_of(tmp_path / "run.nc")
        assert list(attributes) == DEFAULT_ATTRIBUTE_NAMES
        assert attributes["title"] == "PLIXA Station Time Series Analysis"
        assert attributes["summary"] == ("This file contains time series and station metadata "
                                         "from observations processed by PLIXA.")
        assert attributes["source"] == "Plixa Processor"
        assert attributes["history"].startswith("Created on ")
        pd.to_datetime(attributes["history"][len("Created on "):], format="%Y-%m-%d %H:%M:%S")
        assert attributes["references"] == "https://docs.invalid/plixa"
        assert attributes["Conventions"] == "CF-1.8"


def test_given_attributes_replace_the_defaults(tmp_path):
    given = {"valid_station_count": "12 Sites", "unit_to": "ppb"}
    station_io.save_data(station_table(), tmp_path / "run", "nc", global_attributes=given)
    assert global_attributes_of(tmp_path / "run.nc") == given


def test_time_indexed_table_saves_and_reads_back_the_same_times(tmp_path):
    table = station_table()
    table["time"] = pd.to_datetime(table["time"])
    indexed = table.set_index("time")

    station_io.save_data(indexed, tmp_path / "series", "nc", variable_units={"O3": "ppb"})

    with netCDF4.Dataset(tmp_path / "series.nc") as raw:
        time = raw["time"]
        assert time.standard_name == "time"
        assert time.long_name == "Time"
        assert time.calendar == "standard"
        assert time.units.startswith("seconds since 1970-01-01")
        assert list(time[:]) == [1577858400, 1577923200, 1577968200]
    back = station_io.read_data(tmp_path / "series", "nc")
    assert list(back["time"]) == list(table["time"])
    assert list(back.columns) == ["time", "site_id", "lat", "lon", "n_valid", "O3"]


@pytest.mark.parametrize("labels, attributes", [
    ([0, 3600], {"standard_name": "time", "long_name": "Time", "calendar": "standard",
                 "units": "seconds since 1970-01-01 00:00:00"}),
    # Text labels are no seconds since 1970: naming them keeps the file readable.
    (["spring", "summer"], {"standard_name": "time", "long_name": "Time"}),
])
def test_time_coordinate_of_other_values(tmp_path, labels, attributes):
    table = pd.DataFrame({"O3": [1.0, 2.0]}, index=pd.Index(labels, name="time"))
    station_io.save_data(table, tmp_path / "run", "nc")
    with netCDF4.Dataset(tmp_path / "run.nc") as raw:
        assert {name: raw["time"].getncattr(name) for name in raw["time"].ncattrs()} == attributes
    assert len(station_io.read_data(tmp_path / "run", "nc")) == 2


UNIT_CASES = {
    # column: (dtype of its values, unit given, attribute written or None)
    "slash": ("f", "ug/m3", "µg/m³"),
    "blank": ("f", "ug m-3", "µg/m³"),
    "caret": ("f", "ug m^-3", "µg/m³"),
    "per_kg": ("f", "ug/kg", "µg/kg"),
    "padded": ("f", "  ppb \n", "ppb"),
    "speed": ("f", "m s-1", "m s-1"),
    "flux": ("f", "W m-2", "W m-2"),
    "nitrogen": ("f", "ug N/m3", "µg N/m3"),
    "double_blank": ("f", "ug  m-3", "µg/m³"),
    "tab": ("f", "ug\tm-3", "µg/m³"),
    "unicode_spaces": ("f", "W\u00a0\u2003m-2", "W m-2"),
    "already_micro": ("f", "µg/m³", "µg/m³"),
    "integer": ("i", "ug/m3", "µg/m³"),
    "none": ("f", None, None),
    "empty": ("f", "", None),
    "number": ("f", 5, ""),
    "zero": ("f", 0, None),
    "text": ("O", "ug/m3", None),
    "flag": ("b", "1", None),
    "unsigned": ("u", "1", None),
}

COLUMN_VALUES = {"f": [1.5, 2.5], "i": [1, 2], "O": ["a", "b"], "b": [True, False],
                 "u": np.array([1, 2], dtype=np.uint32)}


@pytest.fixture(scope="module")
def units_file(tmp_path_factory):
    table = pd.DataFrame({name: COLUMN_VALUES[kind] for name, (kind, _, _) in UNIT_CASES.items()})
    base = tmp_path_factory.mktemp("units") / "units"
    station_io.save_data(table, base, "nc",
                         variable_units={name: unit for name, (_, unit, _) in UNIT_CASES.items()})
    return station_io.read_data(base, "nc", return_units=True)[1]


@pytest.mark.parametrize("column", list(UNIT_CASES))
def test_netcdf_unit_clean_up(units_file, column):
    expected = UNIT_CASES[column][2]
    if expected is None:
        assert column not in units_file
    else:
        assert units_file[column] == expected


def test_netcdf_skipped_units_and_units_column_are_reported_in_debug(tmp_path, caplog):
    table = station_table().assign(units=["ppb"] * 3)
    with caplog.at_level(logging.DEBUG):
        station_io.save_data(table, tmp_path / "run", "nc", debug=True,
                             variable_units={"site_id": "ppb", "O3": None, "missing": "ppb"})
    assert caplog.messages == [
        START_SAVE,
        "Dropping 'units' column to avoid conflict in NetCDF.",
        "Skipped assigning unit to 'site_id' \u2014 dtype=object, unit='ppb'",
        "Skipped assigning unit to 'O3' \u2014 dtype=float64, unit='None'",
        f"Saved: {tmp_path / 'run'}.nc",
        END_SAVE,
    ]
    assert "units" not in xr.load_dataset(tmp_path / "run.nc")


# ---------------------------------------------------------------- CSV

@pytest.mark.parametrize("afterwards, units", [
    (None, {"O3": "ppb"}),
    ("written again without units", None),
    ("changed by someone else", None),
])
def test_a_csv_file_keeps_its_units_for_the_run_that_wrote_it(tmp_path, afterwards, units):
    station_io.save_data(station_table(), tmp_path / "run", "csv", variable_units={"O3": "ppb"})
    if afterwards == "written again without units":
        station_io.save_data(station_table(), tmp_path / "run", "csv")
    elif afterwards == "changed by someone else":
        with open(tmp_path / "run.csv", "a") as file:
            file.write("2020-01-03 00:00:00,DE001,48.1,11.5,1,2.0\n")
    result = station_io.read_data(tmp_path / "run", "csv", return_units=True)
    if units is None:
        assert isinstance(result, pd.DataFrame)
    else:
        table, found = result
        assert found == units and len(table) == 3
    # Without return_units the reader gives the table alone, as before.
    assert isinstance(station_io.read_data(tmp_path / "run", "csv"), pd.DataFrame)


def test_csv_writes_values_only(tmp_path, caplog):
    table = station_table().assign(units="ppb")
    before = table.copy()
    with caplog.at_level(logging.INFO):
        station_io.save_data(table, tmp_path / "run", "csv", variable_units={"O3": "ppb"})

    pd.testing.assert_frame_equal(table, before)
    assert (tmp_path / "run.csv").read_text().splitlines() == [
        "time,site_id,lat,lon,n_valid,O3,units",
        "2020-01-01 06:00:00,DE001,4.810000000000e+01,1.150000000000e+01,24,4.125000000000e+01,ppb",
        "2020-01-02 00:00:00,FR002,4.520000000000e+01,3.550000000000e+02,23,,ppb",
        "2020-01-02 12:30:00,DE001,4.810000000000e+01,1.150000000000e+01,0,3.333333333333e-01,ppb",
    ]
    assert caplog.messages == [
        "Units are not embedded in CSV output. Use NetCDF format for full metadata support.",
        f"Saved: {tmp_path / 'run'}.csv",
    ]
    back = station_io.read_data(tmp_path / "run")
    assert back["time"].dtype.kind == "M"
    assert list(back["time"]) == list(pd.to_datetime(before["time"]))
    assert back["O3"].iloc[2] == pytest.approx(1.0 / 3.0, rel=1e-12)


def test_csv_time_column_always_carries_the_time_of_day(tmp_path):
    rng = np.random.default_rng(3)
    days = pd.to_datetime(rng.integers(-100000, 100000, 2000), unit="D")
    table = pd.DataFrame({"time": days, "O3": 1.0})
    table.loc[5, "time"] = pd.NaT

    station_io.save_data(table, tmp_path / "daily", "csv")

    written = pd.read_csv(tmp_path / "daily.csv", dtype={"time": str}, keep_default_na=False)
    expected = table["time"].dt.strftime("%Y-%m-%d %H:%M:%S").fillna("")
    assert written["time"].tolist() == expected.tolist()
    assert written["time"][0].endswith(" 00:00:00")
    back = station_io.read_data(tmp_path / "daily")
    assert back["time"].equals(table["time"])


def awkward_table():
    """One table of the values a CSV writer gets wrong: missing values,
    signed zero, infinities, extreme exponents, text the CSV rules quote,
    integer extremes, a float32 column, date-times of every precision."""
    n = 12
    return pd.DataFrame({
        "real": [np.nan, -0.0, np.inf, -np.inf, 1.7976931348623157e308, 5e-324, 1e-310,
                 0.1, 2.5e-7, -123456789.123456789, 1.0 / 3.0, 9.9999999999995e22],
        "text": ["comma,inside", 'a "quoted" word', "line\nbreak", "carriage\rreturn",
                 "\u00e9t\u00e9 \u2713 \U0001f600", None, np.nan, "", " padded ", "plain",
                 '"', "tab\there"],
        "integer": [np.iinfo(np.int64).min, np.iinfo(np.int64).max, 0, -1, 1, 7, 8, 9,
                    10, 11, 12, 13],
        "small integer": np.arange(n, dtype=np.int8) - 6,
        "unsigned": np.arange(n, dtype=np.uint64) + np.uint64(2 ** 63),
        "flag": [True, False] * 6,
        "real32": np.array([1.1, np.nan, 3.4e38, -1e-45, np.inf, 0, 1, 2, 3, 4, 5, 6],
                           dtype=np.float32),
        "stamp": pd.to_datetime(["2024-01-01 00:00:00.5", None, "1969-12-31 23:59:59.25",
                                 "1677-09-22 00:12:43.145224193", "2262-04-11", "2024-02-29",
                                 "2000-01-01", "2000-01-01", "2000-01-01", "2000-01-01",
                                 "2000-01-01", "2000-01-01"]),
        "stamp ms": pd.to_datetime(["2024-01-01 00:00:00.5", "2024-01-01 12:00"] * 6),
        "stamp us": pd.to_datetime(["2024-01-01 00:00:00.000001", "2024-01-01"] * 6),
        "stamp s": pd.to_datetime(["2024-01-01 00:00:01", None] * 6),
        "day": pd.to_datetime(["2024-01-01", None] * 6),
        'name, with "quotes"\nand a break': np.arange(n, dtype=np.int16),
    })


def plain_csv(table, path):
    table.to_csv(path, index=False, float_format="%.12e")
    return path.read_bytes()


def test_csv_is_byte_for_byte_what_pandas_writes(tmp_path, monkeypatch):
    table = awkward_table()
    before = table.copy()
    with monkeypatch.context() as patched:
        # Written without pandas' writer.
        patched.setattr(pd.DataFrame, "to_csv", lambda *args, **kwargs: 1 / 0)
        station_io.save_data(table, tmp_path / "ours", "csv")

    pd.testing.assert_frame_equal(table, before)
    assert (tmp_path / "ours.csv").read_bytes() == plain_csv(table, tmp_path / "plain.csv")


@pytest.mark.parametrize("table", [
    pd.DataFrame({"value": [np.nan, 1.0]}),                 # a lone empty field is quoted
    pd.DataFrame({"text": ["", "a", None]}),
    pd.DataFrame({"": [1, 2]}),
    pd.DataFrame({"a": [1.5], "a ": [2.5]}).set_axis(["a", "a"], axis=1),
    # Tables the C++ writer leaves to pandas, written as pandas writes them.
    pd.DataFrame({"mixed": ["a", 1, 2.5, None]}),
    pd.DataFrame({"nullable": pd.array([1, None, 3], dtype="Int64")}),
    pd.DataFrame({"category": pd.Categorical(["x", "y", "x"])}),
    pd.DataFrame({"zoned": pd.to_datetime(["2024-01-01 06:00"] * 2).tz_localize("UTC")}),
    pd.DataFrame({"span": pd.to_timedelta(["1h", "2h"])}),
    pd.DataFrame({0: [1.0, 2.0], 1: ["a", "b"]}),
    pd.DataFrame({("a", "b"): [1.0]}),
], ids=["lone empty real", "lone empty text", "unnamed", "repeated names", "mixed objects",
        "nullable integers", "categories", "time zone", "time spans", "number names",
        "tuple names"])
def test_csv_of_other_tables_is_what_pandas_writes(tmp_path, table):
    station_io.save_data(table, tmp_path / "ours", "csv")
    assert (tmp_path / "ours.csv").read_bytes() == plain_csv(table, tmp_path / "plain.csv")


@pytest.mark.parametrize("cells", [
    [pd.Timestamp("2024-01-01 06:00"), pd.Timestamp("2024-01-01 06:00:00.000001"),
     pd.Timestamp("1900-02-28 23:59:59.5")],
    [pd.Timestamp("2024-01-01"), pd.Timestamp("2024-01-02")],    # all at midnight
    [pd.Timestamp("2024-01-01 06:00", tz="UTC")] * 2,            # a time zone
    [pd.Timestamp("2024-01-01 06:00"), pd.NaT],
    [pd.Timestamp("2024-01-01 06:00"), "2024-01-02 07:00"],
    [datetime(2024, 1, 1, 6), pd.Timestamp("2024-01-01 07:00")],
], ids=["timestamps", "midnights", "zoned", "with NaT", "with text", "with datetime"])
def test_a_time_column_of_objects_is_written_as_pandas_converts_it(tmp_path, cells):
    table = pd.DataFrame({"time": pd.Series(cells, dtype=object),
                          "O3": np.arange(len(cells), dtype=float)})
    station_io.save_data(table, tmp_path / "ours", "csv")
    converted = table.assign(time=pd.to_datetime(table["time"]))
    reference = tmp_path / "plain"
    station_io.save_data(converted, reference, "csv")
    assert (tmp_path / "ours.csv").read_bytes() == (tmp_path / "plain.csv").read_bytes()


def test_csv_of_many_rows_is_what_pandas_writes(tmp_path):
    # Several blocks of rows, formatted side by side and written in order.
    rng = np.random.default_rng(5)
    n = 200_003
    values = rng.standard_normal(n) * 10.0 ** rng.integers(-300, 300, n)
    values[rng.random(n) < 0.1] = np.nan
    table = pd.DataFrame({
        "time": pd.Timestamp("2024-01-01") + pd.to_timedelta(rng.integers(0, 10 ** 6, n), "s"),
        "site_id": rng.choice(["DE001", "FR,002", 'IT"3'], n),
        "value": values,
        "n_valid": rng.integers(0, 25, n),
    })
    station_io.save_data(table, tmp_path / "ours", "csv")
    assert (tmp_path / "ours.csv").read_bytes() == plain_csv(table, tmp_path / "plain.csv")


def series_like_table(rows=12, seed=7):
    """A table of the kinds the station files hold, with the values whose
    reading back is easy to get wrong: reals of every exponent (pandas'
    converter is not always the nearest double), signed zero, infinities,
    integer extremes, unsigned integers above the int64 range, missing times
    and fractions of a second, text with commas, quotes, line breaks,
    non-ASCII characters, NA texts and missing cells."""
    rng = np.random.default_rng(seed)
    reals = rng.random(rows) * 10.0 ** rng.integers(-320, 305, rows)
    reals[:6] = [np.nan, -0.0, np.inf, -np.inf, 5e-324, 1.7976931348623157e308]
    times = pd.to_datetime(["2024-01-01 00:00:00.5", None] + ["2024-02-29 13:00"] * (rows - 2))
    names = ["M\u00fcnchen", 'a "quoted", name', "two\nlines", None, np.nan, "", "NA",
             "n/a", "plain", "Station 7", "x", "y"] * (rows // 12 + 1)
    with np.errstate(over="ignore"):
        single = reals.astype(np.float32)
    return pd.DataFrame({
        "time": times, "site_id": [f"SY{i:04d}" for i in range(rows)], "site_name": names[:rows],
        "value": reals, "single": single,
        "n_valid": np.array([np.iinfo(np.int64).min, np.iinfo(np.int64).max] + [3] * (rows - 2)),
        "big": np.full(rows, 2 ** 63 + 5, dtype=np.uint64),
        "small": np.arange(rows, dtype=np.uint64), "flag": rng.random(rows) < 0.5,
    })


def read_csv_plainly(base):
    return pd.read_csv(f"{base}.csv", parse_dates=["time"])


def test_a_csv_table_this_run_wrote_is_read_back_from_memory(tmp_path, monkeypatch):
    table = series_like_table(rows=20_000)
    station_io.save_data(table, tmp_path / "run", "csv")
    expected = read_csv_plainly(tmp_path / "run")

    with monkeypatch.context() as patched:
        patched.setattr(pd, "read_csv", lambda *args, **kwargs: 1 / 0)  # not parsed again
        first = station_io.read_data(tmp_path / "run")
        first.loc[0, "value"] = 99.0  # the reader's own copy
        second = station_io.read_data(tmp_path / "run")

    pd.testing.assert_frame_equal(second, expected, check_exact=True)
    assert (second["value"].to_numpy().view(np.int64) ==
            expected["value"].to_numpy().view(np.int64)).all()


@pytest.mark.parametrize("column, values", [
    ("site_id", ["123", "DE001"]),             # a cell read_csv may take for a number
    ("site_id", ["DE001", "back\rslash"]),    # read_csv ends a line at a carriage return
    ("day", pd.to_datetime(["2024-01-01", "2024-01-02"])),   # read back as text
    ("only_missing", [None, np.nan]),
])
def test_csv_tables_that_memory_cannot_tell_are_read_from_the_file(tmp_path, column, values):
    table = pd.DataFrame({"time": ["2024-01-01 00:00:00"] * 2, "O3": [1.0, 2.0],
                          column: values})
    station_io.save_data(table, tmp_path / "run", "csv")
    pd.testing.assert_frame_equal(station_io.read_data(tmp_path / "run"),
                                  read_csv_plainly(tmp_path / "run"))


@pytest.mark.parametrize("change", ["rewritten by pandas", "appended to", "written again"])
def test_a_csv_file_changed_since_is_read_from_the_file(tmp_path, change):
    base = tmp_path / "run"
    station_io.save_data(station_table(), base, "csv")
    other = station_table().assign(O3=[7.0, 8.0, 9.0])
    if change == "rewritten by pandas":
        other.to_csv(f"{base}.csv", index=False)
    elif change == "appended to":
        with open(f"{base}.csv", "a") as file:
            file.write("2020-01-03 00:00:00,DE001,48.1,11.5,1,2.0\n")
    else:
        station_io.save_data(other, base, "csv")
    pd.testing.assert_frame_equal(station_io.read_data(base), read_csv_plainly(base))


def test_csv_text_that_is_not_utf8_fails_as_pandas_fails(tmp_path, capsys):
    table = pd.DataFrame({"site_id": ["DE001", "bad \udcff"], "O3": [1.0, 2.0]})
    station_io.save_data(table, tmp_path / "run", "csv")
    printed = capsys.readouterr().out
    assert printed.startswith(f"[ERROR] Failed to save station data to {tmp_path / 'run'}.csv: ")
    assert "surrogates not allowed" in printed
    assert saved_files(tmp_path) == []


@pytest.mark.parametrize("name, intermediate", [
    ("run_EU_O3_obs_daily", True),
    ("run_EU_O3_daily_collocated", False),
    ("run_EU_NH4_as_obs", True),
    # Rule of the helper tables: "_collocated_" keeps the obs table visible...
    ("run_collocated_NH4_as_obs", False),
    # ...unless it is an experiment's part of the collocation.
    ("run_collocated_exp1_NH4_as_obs", True),
    ("run_NH4_as_b2ro_collocated_part", True),
    ("run_NH4_as_mod_collocated_part", True),
    ("run_NH4_as_collocated", False),
    ("run_NH4_as_exp1_collocated", False),
    ("run_NH4_as_collocated_tmp", False),
])
def test_csv_intermediate_files_are_saved_quietly(tmp_path_factory, caplog, name, intermediate):
    base = tmp_path_factory.mktemp("out") / name
    for debug in (False, True):
        caplog.clear()
        with caplog.at_level(logging.DEBUG):
            station_io.save_data(station_table(), base, "csv", debug=debug)
        records = [(r.levelno, r.getMessage()) for r in caplog.records
                   if not r.getMessage().startswith(("Start: ", "End: "))]
        if not intermediate:
            assert records == [(logging.INFO, f"Saved: {base}.csv")]
        elif debug:
            assert records == [(logging.DEBUG, f"Saved intermediate file: {base}.csv")]
        else:
            assert records == []


# ---------------------------------------------------------------- failures

def unstorable_table():
    # Mixed integers and text: the NetCDF writer fails after creating its file.
    return pd.DataFrame({"site_id": ["A", "B"], "O3": [1.0, 2.0], "mixed": [1, "a"]})


@pytest.mark.parametrize("make_table, subfolder, save_format, reason", [
    (station_table, "missing", "csv", "No such file or directory"),
    (station_table, "missing", "nc", "No such file or directory"),
    (unstorable_table, "", "nc", "invalid literal for int()"),
    (lambda: station_table().assign(time=["2020-01-01", "not a date", "x"]), "", "csv", ""),
    (station_table, "", "NC", "Unsupported save format: NC"),
    (station_table, "", "netcdf", "Unsupported save format: netcdf"),
])
def test_failed_save_is_printed_logged_and_leaves_no_file(tmp_path, capsys, caplog, make_table,
                                                          subfolder, save_format, reason):
    base = tmp_path / subfolder / "run" if subfolder else tmp_path / "run"
    with caplog.at_level(logging.DEBUG):
        result = station_io.save_data(make_table(), base, save_format, debug=True)

    assert result is None
    printed = capsys.readouterr().out.splitlines()
    prefix = f"[ERROR] Failed to save station data to {base}.{save_format}: "
    assert len(printed) == 1 and printed[0].startswith(prefix) and reason in printed[0]
    errors = [r.getMessage() for r in caplog.records if r.levelno == logging.ERROR]
    assert errors == [printed[0][len("[ERROR] "):]]
    assert caplog.messages[0] == START_SAVE and caplog.messages[-1] == END_SAVE
    assert saved_files(tmp_path) == []


@pytest.mark.parametrize("save_format", ["csv", "nc"])
def test_a_nul_in_the_save_path_is_refused_and_nothing_is_written(tmp_path, capsys, save_format):
    (tmp_path / "a.nc").write_bytes(b"kept")  # what the name up to the NUL would replace
    assert station_io.save_data(station_table(), f"{tmp_path}/a\x00b", save_format) is None
    printed = capsys.readouterr().out
    assert printed == (f"[ERROR] Failed to save station data to {tmp_path}/a\x00b.{save_format}: "
                       "embedded null byte\n")
    assert saved_files(tmp_path) == ["a.nc"] and (tmp_path / "a.nc").read_bytes() == b"kept"


@pytest.mark.parametrize("save_format", ["csv", "nc"])
def test_names_that_are_not_utf8_are_written_and_read_or_refused_by_name(tmp_path, capsys,
                                                                         save_format):
    base = f"{tmp_path}/{os.fsdecode(b'caf' + bytes([0xE9]))}"  # as os.fsdecode gives it
    station_io.save_data(station_table(), base, save_format)
    assert os.listdir(os.fsencode(tmp_path)) == [b"caf\xe9." + save_format.encode()]
    if save_format == "csv":
        assert station_io.read_data(base, "csv")["O3"].iloc[0] == 41.25
    else:  # the NetCDF library takes UTF-8 names only
        with pytest.raises(ValueError, match="NetCDF files can only be opened by a UTF-8"):
            station_io.read_data(base, "nc")
    capsys.readouterr()  # the printed name holds a surrogate: not for the test report


@pytest.mark.parametrize("header", [
    b"CDF\x01\x00\x00\x00\x00\x00\x00\x00\x0a\x7f\xff\xff\xf0",  # 2**31 dimensions
    b"CDF\x02\x00\x00\x00\x00\x00\x00\x00\x0a\x00\x00\x00\x01\x7f\xff\xff\xff",  # a 2 GB name
], ids=["dimension count", "name length"])
def test_a_corrupt_netcdf3_file_is_refused_before_the_library_opens_it(tmp_path, header):
    (tmp_path / "run.nc").write_bytes(header + bytes(16))
    script = ("import sys\nfrom plixa.py import io\ntry:\n    io.read_data(sys.argv[1], 'nc')\n"
              "except OSError as error:\n    print('refused:', error)\n")
    child = subprocess.run([sys.executable, "-c", script, str(tmp_path / "run")],
                           capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert child.returncode == 0, child.stderr
    printed = child.stdout.splitlines()
    assert printed[0].startswith(f"[ERROR] Failed to read file: {tmp_path}/run.nc: Corrupt NetCDF "
                                 f"file {tmp_path}/run.nc: ")
    assert printed[1].startswith(f"refused: Corrupt NetCDF file {tmp_path}/run.nc: ")


def test_failed_rewrite_keeps_the_file_written_before(tmp_path):
    good = station_table()
    station_io.save_data(good, tmp_path / "run", "nc")
    before = (tmp_path / "run.nc").read_bytes()

    station_io.save_data(unstorable_table(), tmp_path / "run", "nc")

    assert (tmp_path / "run.nc").read_bytes() == before
    assert saved_files(tmp_path) == ["run.nc"]


def test_saved_file_has_the_usual_permissions(tmp_path):
    mask = os.umask(0o022)
    os.umask(mask)
    station_io.save_data(station_table(), tmp_path / "run", "csv")
    station_io.save_data(station_table(), tmp_path / "run", "nc")
    assert saved_files(tmp_path) == ["run.csv", "run.nc"]
    for name in ("run.csv", "run.nc"):
        assert os.stat(tmp_path / name).st_mode & 0o777 == 0o666 & ~mask


def test_empty_table_is_not_written(tmp_path, caplog):
    for empty in (pd.DataFrame(), pd.DataFrame({"O3": []}), pd.DataFrame(index=[0, 1])):
        caplog.clear()
        with caplog.at_level(logging.DEBUG):
            assert station_io.save_data(empty, tmp_path / "run", "nc", debug=True) is None
        assert [(r.levelno, r.getMessage()) for r in caplog.records] == [
            (logging.WARNING, f"DataFrame is empty. Nothing to save to {tmp_path / 'run'}.nc")]
    assert saved_files(tmp_path) == []


def test_a_table_that_is_not_a_table_raises(tmp_path):
    with pytest.raises(AttributeError):
        station_io.save_data(None, tmp_path / "run", "csv")


def test_save_without_debug_logs_only_the_saved_line(tmp_path, caplog):
    with caplog.at_level(logging.DEBUG):
        station_io.save_data(station_table(), tmp_path / "run", "nc", variable_units={"x": "y"})
    assert caplog.messages == [f"Saved: {tmp_path / 'run'}.nc"]


# ---------------------------------------------------------------- reading

def test_read_missing_file_raises_without_printing(tmp_path, capsys):
    with pytest.raises(FileNotFoundError) as raised:
        station_io.read_data(str(tmp_path / "absent"), "nc")
    assert str(raised.value) == f"[ERROR] File not found: {tmp_path / 'absent'}.nc"
    assert capsys.readouterr().out == ""
    # The whole name, also past a NUL.
    with pytest.raises(FileNotFoundError) as raised:
        station_io.read_data(f"{tmp_path}/a\x00b", "csv")
    assert str(raised.value) == f"[ERROR] File not found: {tmp_path}/a\x00b.csv"


@pytest.mark.parametrize("content, data_format, error, message", [
    (b"time,O3\n1,2\n", "NC", ValueError, "[ERROR] Unsupported data format: NC"),
    (b"time,O3\n1,2\n", "txt", ValueError, "[ERROR] Unsupported data format: txt"),
    (b"not a netcdf file", "nc", Exception, None),
    (b'a,b\n"1,2\n', "csv", Exception, None),
])
def test_read_failure_is_printed_and_raised_again(tmp_path, capsys, caplog, content, data_format,
                                                  error, message):
    (tmp_path / f"run.{data_format}").write_bytes(content)
    with caplog.at_level(logging.DEBUG), pytest.raises(error) as raised:
        station_io.read_data(tmp_path / "run", data_format, debug=True)
    if message is not None:
        assert str(raised.value) == message
    assert capsys.readouterr().out == (
        f"[ERROR] Failed to read file: {tmp_path / 'run'}.{data_format}: {raised.value}\n")
    assert caplog.messages == [START_READ]


def test_read_csv_parses_only_the_time_column(tmp_path):
    (tmp_path / "with_time.csv").write_text(
        "time,date,site_id,value\n2020-01-01 06:00:00,2020-01-01,007,1\n"
        "2020-01-02 00:00:00,2020-01-02,008,\n")
    (tmp_path / "header_only.csv").write_text("time,site_id,value\n")

    table = station_io.read_data(tmp_path / "with_time")
    assert table["time"].dtype.kind == "M"
    assert table["date"].dtype == object
    assert list(table["site_id"]) == [7, 8]
    assert table["value"].isna().tolist() == [False, True]

    empty = station_io.read_data(tmp_path / "header_only", return_units=True)
    assert isinstance(empty, pd.DataFrame)
    assert list(empty.columns) == ["time", "site_id", "value"] and len(empty) == 0


def test_read_netcdf_units_of_data_variables_only(tmp_path):
    dataset = xr.Dataset(
        {"O3": ("station", [1.0, 2.0], {"units": "ppb"}),
         "NO2": ("station", [3.0, 4.0]),
         "start": ("station", pd.to_datetime(["2020-01-01", "2020-01-02"]))},
        coords={"station": ("station", [10, 20], {"units": "1"})})
    dataset.to_netcdf(tmp_path / "run.nc")

    table, units = station_io.read_data(tmp_path / "run", "nc", return_units=True)
    assert units == {"O3": "ppb"}
    assert list(table.columns) == ["station", "O3", "NO2", "start"]
    assert isinstance(station_io.read_data(tmp_path / "run", "nc"), pd.DataFrame)


def test_read_netcdf_of_several_dimensions_gives_every_combination(tmp_path):
    xr.Dataset({"v": (("site", "time"), [[1.0, 2.0], [3.0, np.nan]])},
               coords={"site": ["A", "B"],
                       "time": pd.to_datetime(["2020-01-01", "2020-01-02"])}
               ).to_netcdf(tmp_path / "grid.nc")
    table = station_io.read_data(tmp_path / "grid", "nc")
    assert list(table.columns) == ["site", "time", "v"]
    assert len(table) == 4


@pytest.mark.parametrize("data_format, return_units, details", [
    ("csv", False, ["Columns: ['time', 'site_id', 'lat', 'lon', 'n_valid', 'O3']",
                    "Number of rows: 3"]),
    ("csv", True, ["Columns: ['time', 'site_id', 'lat', 'lon', 'n_valid', 'O3']",
                   "Number of rows: 3", "Extracted units: {}"]),
    ("nc", True, ["Columns: ['index', 'time', 'site_id', 'lat', 'lon', 'n_valid', 'O3']",
                  "Number of rows: 3", "Extracted units: {'O3': 'ppb'}"]),
])
def test_read_debug_lines(tmp_path, caplog, data_format, return_units, details):
    station_io.save_data(station_table(), tmp_path / "run", data_format,
                         variable_units={"O3": "ppb"})
    caplog.clear()
    with caplog.at_level(logging.DEBUG):
        station_io.read_data(tmp_path / "run", data_format, False, return_units)
        assert caplog.messages == []
        station_io.read_data(input_file_base=tmp_path / "run", data_format=data_format,
                             debug=True, return_units=return_units)
    path = f"{tmp_path / 'run'}.{data_format}"
    assert caplog.messages == [START_READ, f"Loaded file: {path}", *details, END_READ]
