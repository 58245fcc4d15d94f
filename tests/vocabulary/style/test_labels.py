import pytest

from plixa.py import style

MU = "$\\mu$g m$^{-3}$"


@pytest.mark.parametrize("unit, label", [
    (None, ""),
    ("", ""),
    ("ug/m3", MU),
    ("  ug/m3\t", MU),
    ("ug/m\u00b3", MU),
    ("\u00b5g/m3", MU),
    ("\u00b5g/m\u00b3", MU),
    # Greek mu (U+03BC) is not the micro sign: general rules, one exponent.
    ("\u03bcg/m3", "\u03bcg m$^{-3}$"),
    ("kg/kg", "kg kg$^{-1}$"),
    ("kg/m\u00b2", "kg m$^{-2}$"),
    ("mole/mole", "mol mol$^{-1}$"),
    ("ppb", "ppb"),
    ("K", "K"),
    ("degC", "\u00b0C"),
    ("deg_C", "\u00b0C"),
    # Matching is case-sensitive.
    ("UG/M3", "UG M3$^{-1}$"),
    ("W/s", "W s$^{-1}$"),
    ("kg N/ha", "kg N ha$^{-1}$"),
    ("ug m-3", "$\\mu$g m-3"),
    ("ugm3", "$\\mu$gm$^{-3}$"),
    ("hPa", "hPa"),
    # Every "/" term is a denominator with its own exponent.
    ("mol/m2/s", "mol m$^{-2}$ s$^{-1}$"),
    ("kg/kg/s", "kg kg$^{-1}$ s$^{-1}$"),
    ("g / m2 / day", "g m$^{-2}$ day$^{-1}$"),
    # A denominator that the markup gives an exponent is not marked again.
    ("ug N/m3", "$\\mu$g N m$^{-3}$"),
    ("ug S/m3", "$\\mu$g S m$^{-3}$"),
    ("ug C/m3", "$\\mu$g C m$^{-3}$"),
    ("molec/cm3", "molec cm$^{-3}$"),
    ("mg/m2/h", "mg m$^{-2}$ h$^{-1}$"),
])
def test_format_unit_scientific(unit, label):
    assert style.format_unit_scientific(unit) == label


def test_unit_labels_render_as_mathtext():
    from matplotlib.mathtext import MathTextParser

    parser = MathTextParser("path")
    for unit in ["ug/m3", "ug N/m3", "mol/m2/s", "kg/kg", "W/s"]:
        parser.parse(style.format_unit_scientific(unit))


@pytest.mark.parametrize("unit", [42, b"ug/m3", ["ppb"]])
def test_format_unit_scientific_needs_text(unit):
    with pytest.raises(AttributeError):
        style.format_unit_scientific(unit)


def test_format_unit_scientific_falsy_non_text_is_empty():
    assert style.format_unit_scientific(0) == ""
    assert style.format_unit_scientific(unit_str=[]) == ""


@pytest.mark.parametrize("name, label", [
    ("O3", "O$_{3}$"),
    ("SO2", "SO$_{2}$"),
    ("PM10", "PM$_{10}$"),
    ("PM1", "PM$_{1}$"),
    ("H2O", "H$_{2}$O"),
    ("2mT", "2mT"),
    ("NO2 and SO2", "NO$_{2}$ and SO$_{2}$"),
    # Only the first letters-then-digits run of a word; underscores kept.
    ("NO2_NO3", "NO$_{2}$_NO3"),
    ("NH4_as", "NH$_{4}$_as"),
    # Particle sizes stay whole.
    ("PM2.5", "PM$_{2.5}$"),
    ("pm2.5", "pm$_{2.5}$"),
    ("PM2.5 and PM10", "PM$_{2.5}$ and PM$_{10}$"),
    ("surface_PM2.5", "surface_PM$_{2.5}$"),
    ("PM2.", "PM$_{2}$."),
    # Other decimals after digits are not particle sizes.
    ("SO2.5", "SO$_{2}$.5"),
    ("XPM2.5", "XPM$_{2}$.5"),
    # \d and \w are Unicode; [A-Za-z] is ASCII.
    ("NO\u0662", "NO$_{\u0662}$"),
    ("\u00c9t\u00e92", "\u00c9t\u00e92"),
    ("CH4\u00e9", "CH$_{4}$\u00e9"),
    ("a$b", "a$b"),
])
def test_format_variable_name(name, label):
    assert style.format_variable_name(name) == label


@pytest.mark.parametrize("value", ["", None, 0])
def test_format_variable_name_empty_unchanged(value):
    assert style.format_variable_name(variable=value) is value


def test_format_variable_name_needs_text():
    with pytest.raises(TypeError):
        style.format_variable_name(12)


@pytest.mark.parametrize("config, fmt, dpi", [
    (None, "PNG", 150),
    ({}, "png", 150),
    ({"publication_style": True}, "png", 300),
    ({"publication_style": 1}, "jpeg", 300),
    ({"publication_style": False}, "tif", 150),
    ({"plot_dpi": 600, "publication_style": True}, "png", 600),
    ({"plot_dpi": None, "publication_style": True}, "png", 300),
    ({"plot_dpi": None}, "jpg", 150),
    # The configured value is returned as it is.
    ({"plot_dpi": 0}, "TIFF", 0),
    ({"plot_dpi": "high"}, "png", "high"),
    ({"plot_dpi": 72.5}, "png", 72.5),
    ({"plot_dpi": 600}, "pdf", None),
    ({"plot_dpi": 600}, "svg", None),
    (None, "eps", None),
    ({"publication_style": True}, "webp", None),
])
def test_get_plot_dpi(config, fmt, dpi):
    result = style.get_plot_dpi(config, fmt)
    assert result == dpi and type(result) is type(dpi)


def test_get_plot_dpi_by_name():
    assert style.get_plot_dpi(fmt="png", config={"publication_style": True}) == 300


@pytest.mark.parametrize("config, fmt, error", [
    (None, None, AttributeError),
    ({}, 5, AttributeError),
    # A configuration that is no mapping fails on its first read.
    (["plot_dpi"], "png", TypeError),
    (7, "png", TypeError),
])
def test_get_plot_dpi_bad_arguments(config, fmt, error):
    with pytest.raises(error):
        style.get_plot_dpi(config, fmt)


def test_get_plot_dpi_vector_format_ignores_config():
    # The format is judged first: a bad config does not matter for a vector format.
    assert style.get_plot_dpi(7, "pdf") is None
