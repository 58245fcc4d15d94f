import pytest

from dispatch_data import field

FAMILY = [("process_burden_plot", "burden_map", "plot_burden_map"),
          ("process_zonal_plot", "zonal_map", "plot_zonal_map"),
          ("process_meridional_plot", "meridional_map", "plot_meridional_map")]
MODEL_KEYWORDS = ["datasets_mod_by_exp", "config", "region", "variable", "time_avg",
                  "output_base", "save_plot_formats", "region_bounds", "start_date", "end_date",
                  "data_type", "obs_type", "mod_type", "experiments", "debug"]


def request_values(**changes):
    values = dict(datasets_mod_by_exp={"a": [field(levels=60)]}, station_timeseries_obs=object(),
                  config={}, region="EU", variable="O3", time_avg="daily", output_base="run",
                  save_plot_formats=["png"], region_bounds=[35, 70, 350, 40], start_date="s",
                  end_date="e", data_type="mod", obs_type="ebas", mod_type="mod",
                  experiments=["a"])
    values.update(changes)
    return values


@pytest.mark.parametrize("dispatcher, word, driver", FAMILY)
def test_multi_level_data_calls_the_driver_with_fifteen_keywords(
        processing, calls, log, dispatcher, word, driver):
    values = request_values()
    getattr(processing, dispatcher)(**values, use_obs=True, use_collocation=True, debug=True)
    [keywords] = calls.of(driver)
    assert list(keywords) == MODEL_KEYWORDS
    assert all(keywords[name] is values[name] for name in MODEL_KEYWORDS if name != "debug")
    assert log.messages() == [
        f"Start: ************************ {dispatcher} ************************",
        "Found vertical dimension 'level' with 60 level(s)",
        f"End:   ************************ {dispatcher} ************************"]


@pytest.mark.parametrize("dispatcher, word, driver", FAMILY)
@pytest.mark.parametrize("changes, level, message", [
    (dict(datasets_mod_by_exp=None, experiments=[]), "WARNING", "Skipping {}: no model data available"),
    (dict(experiments=None), "WARNING", "Skipping {}: no experiments provided"),
    (dict(datasets_mod_by_exp={"a": [field()]}), "INFO",
     "Skipping {} for O3: single-level or no vertical dimension found"),
    (dict(variable="NO2"), "INFO",
     "Skipping {} for NO2: single-level or no vertical dimension found"),
], ids=["no-data", "no-experiments", "single-level", "variable-missing"])
def test_skips_with_the_family_word(processing, calls, log, dispatcher, word, driver, changes,
                                    level, message):
    getattr(processing, dispatcher)(**request_values(**changes))
    assert calls == []
    assert log() == [(level, message.format(word))]


@pytest.mark.parametrize("dispatcher, word, driver", FAMILY)
def test_model_switched_off_is_silent_without_debug(processing, calls, log, dispatcher, word,
                                                    driver):
    getattr(processing, dispatcher)(**request_values(), use_mod=False)
    assert log() == []
    getattr(processing, dispatcher)(**request_values(), use_mod=False, debug=True)
    assert log.messages() == [
        f"Start: ************************ {dispatcher} ************************",
        f"Skipping {word} (use_mod=False)"]
    assert calls == []
