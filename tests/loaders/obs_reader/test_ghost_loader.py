"""The GHOST loader: monthly files of one network, version and frequency,
keyed by month and variable."""

import logging
from datetime import datetime
from pathlib import Path

import numpy as np
import pandas as pd
import pytest
import xarray as xr

from obs_archive import write_garbage, write_ghost_file
from plixa.py import obs_reader

JAN15 = datetime(2020, 1, 15)
MAR2 = datetime(2020, 3, 2)


def ghost(base, network="ebas", start=JAN15, end=MAR2, **kwargs):
    return obs_reader.load_ghost_observations(base, start, end, network, **kwargs)


def month_dir(base, month, network="ebas", version="1.5"):
    folder = Path(base, network, version, month)
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def errors_of(caplog):
    return [r.message for r in caplog.records if r.levelno >= logging.ERROR]


def test_monthly_files_of_a_network_give_one_dataset_per_month_and_variable(tmp_path, caplog):
    for month in ("202001", "202002", "202003"):
        folder = month_dir(tmp_path, month)
        write_ghost_file(folder / "sconco3_monthly.nc", 50.0, 5.0, [0])
        write_ghost_file(folder / "sconco3_monthly_b.nc", 40.0, 8.0, [0])  # not the pattern
        for aux in ("ASTER_elevation_monthly.nc", "ETOPO1_monthly.nc", "EDGAR_x_monthly.nc",
                    "GHSL_monthly.nc", "station_number_monthly.nc"):
            write_garbage(folder / aux)
    # A second file of one month whose name yields the same key.
    write_ghost_file(month_dir(tmp_path, "202002") / "sconco3_monthly.nc_monthly.nc", 45.0, 7.0,
                     [0])
    with caplog.at_level(logging.DEBUG):
        result = ghost(tmp_path, obs_version="1.5", frequency="monthly", debug=True)
    assert list(result) == ["202001_sconco3", "202002_sconco3", "202003_sconco3"]
    assert result["202002_sconco3"]["latitude"].values.tolist() == [50.0, 45.0]
    assert result["202001_sconco3"].sizes["station"] == 1
    assert errors_of(caplog) == []
    assert "Loaded 3 variable-month combinations" in caplog.messages
    assert caplog.messages[-1] == \
        "End:   ************************ load_ghost_observations ************************"


@pytest.mark.parametrize("frequency, shown", [
    ("daily,monthly", "daily,monthly"),
    (["daily"], "daily"),
    (("daily", "hourly"), "daily,hourly"),
])
def test_several_frequencies_are_refused_before_any_directory_is_read(tmp_path, caplog,
                                                                      frequency, shown):
    result = ghost(tmp_path / "missing", frequency=frequency)
    assert result == {}
    errors = errors_of(caplog)
    assert len(errors) == 20
    assert errors[0] == "=" * 80 and errors[1] == "GHOST NETWORK FREQUENCY ERROR"
    assert errors[3] == f"GHOST observations require a SINGLE frequency value, got: {shown}"
    assert errors[15] == '  "time_average": "daily"     <- CORRECT'
    assert errors[16] == '  "time_average": "daily,monthly"   <- ERROR (multiple values)'
    assert errors[19] == "=" * 80


@pytest.mark.parametrize("folders, found", [
    (("ebas", "latest"), True),
    (("Ebas", "Latest"), True),
    (("Ebas", "v2"), False),
])
def test_network_and_version_match_in_any_letter_case(tmp_path, caplog, folders, found):
    write_ghost_file(Path(tmp_path, *folders, "202001", "sconco3_daily.nc"), 50.0, 5.0, [0, 24])
    with caplog.at_level(logging.DEBUG):
        result = ghost(tmp_path, "EBAS", debug=True)
    assert bool(result) == found
    if folders == ("Ebas", "Latest"):
        assert f"Found case-insensitive match: {Path(tmp_path, *folders)}" in caplog.messages
    if not found:
        assert errors_of(caplog) == [f"GHOST network 'EBAS' not found in {tmp_path}."]
        assert caplog.messages[-1] == ("Hint: Run 'plixa-extract-ghost --network <NETWORK>' to "
                                       "extract GHOST data first.")


def test_only_six_digit_month_directories_of_the_period_are_read(tmp_path):
    for month in ("202001", "202002", "202003", "202004", "2020-01", "202001x", "20201"):
        write_ghost_file(month_dir(tmp_path, month, version="latest") / "sconco3_daily.nc",
                         50.0, 5.0, [0, 24 * 20])
    result = ghost(tmp_path)
    assert list(result) == ["202001_sconco3", "202002_sconco3", "202003_sconco3"]
    # Every time step of a selected month stays, also those before the start.
    assert result["202001_sconco3"].sizes["time"] == 2


def test_a_period_without_months_warns_and_months_without_files_do_not(tmp_path, caplog):
    month_dir(tmp_path, "201901", version="latest")
    assert ghost(tmp_path) == {}
    assert caplog.messages == ["No GHOST data found for ebas in date range 202001-202003"]
    caplog.clear()
    write_ghost_file(month_dir(tmp_path, "202001", version="latest") / "sconco3_hourly.nc",
                     50.0, 5.0, [0])
    assert ghost(tmp_path) == {}
    assert caplog.messages == []


def test_variables_filter_and_unrecognised_frequencies(tmp_path):
    folder = month_dir(tmp_path, "202001", version="latest")
    for name in ("sconco3_3hourly.nc", "sconco3x_3hourly.nc", "pm10_3hourly.nc"):
        write_ghost_file(folder / name, 50.0, 5.0, [0])
    result = ghost(tmp_path, frequency="3hourly", variables=["sconco3"])
    assert list(result) == ["202001_sconco3_3hourly"]


def test_month_counts_are_decoded_when_the_default_decoding_refuses_them(tmp_path, caplog):
    write_ghost_file(month_dir(tmp_path, "202001", version="latest") / "sconco3_monthly.nc",
                     50.0, 5.0, [0, 1.9, -1.5, 13], time_units="months since 2019-01-31 06:00")
    with caplog.at_level(logging.DEBUG):
        result = ghost(tmp_path, frequency="monthly", debug=True)
    times = result["202001_sconco3"]["time"]
    expected = [pd.Timestamp("2019-01-31 06:00") + pd.DateOffset(months=int(v))
                for v in (0, 1.9, -1.5, 13)]
    assert times.values.tolist() == pd.to_datetime(expected).values.tolist()
    assert times.attrs == {}
    assert "    Monthly time encoding detected, using decode_times=False" in caplog.messages


@pytest.mark.parametrize("bounds, lon, n_station, kept", [
    ((35, 70, 350, 20), -5.0, 1, True),
    ((35, 70, 0, 20), -5.0, 1, False),
    ((35, 70, -10, 40), -5.0, 1, True),     # bounds shift like station longitudes
    ((35, 70, 0, 20), 100.0, 3, True),      # several stations are never tested
    ((-85, 85, -170, 170), 175.0, 1, True),  # spans 170 and 340: global
    ((40, 60, -180, 180), 100.0, 1, True),  # full circle after the shift
    ((60, 70, -180, 180), 5.0, 1, False),
])
def test_region_test_of_single_station_files(tmp_path, caplog, bounds, lon, n_station, kept):
    write_ghost_file(month_dir(tmp_path, "202001", version="latest") / "sconco3_daily.nc",
                     50.0, lon, [0], n_station=n_station)
    with caplog.at_level(logging.DEBUG):
        result = ghost(tmp_path, region_bounds=bounds, debug=True)
    assert bool(result) == kept
    if not kept:
        assert (f"    Station outside region bounds (lat=50.00, lon={lon:.2f}), skipping"
                in caplog.messages)


def test_a_file_that_fails_is_named_and_the_others_stay(tmp_path, caplog, capsys):
    folder = month_dir(tmp_path, "202001", version="latest")
    write_ghost_file(folder / "pm10_daily.nc", 50.0, 5.0, [0])
    write_garbage(folder / "sconco3_daily.nc")
    result = ghost(tmp_path, debug=True)
    assert list(result) == ["202001_pm10"]
    assert errors_of(caplog)[0].startswith(f"Failed to load {folder / 'sconco3_daily.nc'}: ")
    assert "Traceback" in capsys.readouterr().err


def contexts(**context):
    return {"sconco3": dict(context)}


@pytest.mark.parametrize("context, transformed", [
    (dict(obs_op="*", obs_fac=2.0, unit_to="ppb"), False),
    (dict(obs_op="*", obs_fac=2.0, unit_to=""), True),
    (dict(obs_op="*", obs_fac=2.0, unit_to="N/A"), True),
    (dict(obs_op="*", obs_fac=2.0), True),
    (dict(obs_fac=2.0, unit_to=""), False),
])
def test_observation_transformation_where_no_target_unit_takes_its_place(tmp_path, caplog,
                                                                          context, transformed):
    write_ghost_file(month_dir(tmp_path, "202001", version="latest") / "sconco3_daily.nc",
                     50.0, 5.0, [0, 24], units="nmol mol-1")
    with caplog.at_level(logging.DEBUG):
        ds = ghost(tmp_path, debug=True, variable_contexts=contexts(**context))["202001_sconco3"]
    values = ds["sconco3"].values.tolist()
    if transformed:
        assert values == [[0.0, 2.0]]
        assert ds["sconco3"].attrs["units"] == "nmol mol-1*2"
        assert "Applying transformation to sconco3: * 2" in caplog.messages
        assert "  Transformed sconco3 in dataset 202001_sconco3" in caplog.messages
    else:
        assert values == [[0.0, 1.0]]
        assert ds["sconco3"].attrs["units"] == "nmol mol-1"


def test_a_context_without_a_related_variable_changes_nothing(tmp_path, caplog):
    write_ghost_file(month_dir(tmp_path, "202001", version="latest") / "sconco3_daily.nc",
                     50.0, 5.0, [0], variable="pm10")
    with caplog.at_level(logging.DEBUG):
        ds = ghost(tmp_path, debug=True,
                   variable_contexts=contexts(obs_op="*", obs_fac=3))["202001_sconco3"]
    assert ds["pm10"].values.tolist() == [[0.0]]
    assert not any(m.startswith("  Transformed") for m in caplog.messages)


@pytest.mark.parametrize("missing", ["start_date", "end_date"])
def test_a_missing_period_bound_is_refused_at_entry(tmp_path, missing):
    bounds = {"start_date": JAN15, "end_date": MAR2, missing: None}
    with pytest.raises(ValueError, match=f"^{missing} is required"):
        obs_reader.load_ghost_observations(tmp_path, network="ebas", **bounds)
