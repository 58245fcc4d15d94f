import os
import subprocess
import sys
import textwrap

import pytest

import plixa
from plixa.py import scatter_charts as sc
from plixa.py import style

BUILD = os.path.dirname(os.path.dirname(plixa.__file__))


def test_loading_binds_style_and_never_the_map_module():
    script = textwrap.dedent("""
        import sys
        sys.modules["plixa.py.map_charts"] = None   # any import of it now fails
        from plixa.py import scatter_charts as sc
        for call in (lambda: sc._create_scatter_plot([1.0], [1.0], "a", "b", "O3", "ppb", {}, "x",
                                                     [], False, False, False, False, "EU",
                                                     None, None, None),
                     lambda: sc.plot_scatter_experiments(["a"], "a", None, "O3", {}, "x", "EU")):
            try:
                call()
            except ImportError:
                print("imported at call")
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            env=dict(os.environ, PYTHONPATH=BUILD, MPLBACKEND="Agg"))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split("\n")[:2] == ["imported at call"] * 2
    for name in ("get_plot_dpi", "validate_collocation_units", "get_var_catalog", "convert_units"):
        assert getattr(sc, name) is getattr(style, name)


def test_additive_unit_pairs():
    assert isinstance(sc._ADDITIVE_UNIT_PAIRS, frozenset) and len(sc._ADDITIVE_UNIT_PAIRS) == 8
    assert ("degC", "K") in sc._ADDITIVE_UNIT_PAIRS and ("K", "\u00b0C") in sc._ADDITIVE_UNIT_PAIRS
    for pair in (("Celsius", "K"), ("C", "K"), ("K", "K")):
        assert pair not in sc._ADDITIVE_UNIT_PAIRS


@pytest.mark.parametrize("call", [
    lambda: sc.plot_scatter_experiments(*range(18)),
    lambda: sc.plot_scatter_experiments(["a"], "a", None, "O3", {}, "x", "EU", colour="red"),
    lambda: sc._extract_experiment_data({}, "a", "O3", False, None),
])
def test_signatures_refuse_wrong_arguments(call):
    with pytest.raises(TypeError):
        call()
