"""What a run writes: only inside its output folder (a final guard in core's
writers behind the task check of names), and figures atomically (an
interrupted save leaves no half-written image under the final name)."""

import functools
import os

import matplotlib
import matplotlib.pyplot as plt
import pandas as pd
import pytest
from matplotlib.backends.backend_agg import FigureCanvasAgg

from plixa.py import io, map_charts
from plixa.py.evaluation.outputs import writes_inside

TABLE = pd.DataFrame({"time": pd.to_datetime(["2024-01-01"]), "site_id": ["S1"], "O3": [1.0]})


def test_inside_a_run_files_outside_its_output_folder_are_refused(tmp_path, capsys):
    out, elsewhere = tmp_path / "out", tmp_path / "elsewhere"
    elsewhere.mkdir()
    out.mkdir()
    (out / "link").symlink_to(elsewhere)
    figure = plt.figure(figsize=(1, 1))
    with writes_inside(str(out / "run")):
        io.save_data(TABLE, str(out / "run_O3"), "csv")
        map_charts._save_figure_file(figure, str(out / "sub.png"))
        for target in (elsewhere / "x", out / ".." / "ESC_O3", out / "link" / "z"):
            io.save_data(TABLE, str(target), "csv")
            assert (f"Refusing to write {target}.csv: it lies outside the output folder {out}"
                    in capsys.readouterr().out)
            with pytest.raises(PermissionError, match="lies outside the output folder"):
                map_charts._save_figure_file(figure, f"{target}.png")
    assert sorted(os.listdir(out)) == ["link", "run_O3.csv", "sub.png"]
    assert os.listdir(elsewhere) == [] and not (tmp_path / "ESC_O3.csv").exists()
    # Outside a run nothing is confined.
    io.save_data(TABLE, str(elsewhere / "x"), "csv")
    assert os.listdir(elsewhere) == ["x.csv"]
    plt.close(figure)


def test_a_run_still_writes_the_runtime_homes_generated_tables(tmp_path):
    import sys

    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tables", "ghostkit"))
    from ghost_fixtures import write_ghost_software

    from plixa.py.ghostkit import integrate_ghost_with_plixa

    home = tmp_path / "home" / "plixa"
    with writes_inside(str(tmp_path / "out" / "run")):
        assert integrate_ghost_with_plixa(home, write_ghost_software(tmp_path / "GHOST")) is True
    assert os.listdir(home / "config" / "tables" / "obs_database")


@pytest.fixture
def interrupted_png(monkeypatch):
    """PNG writing that stops half-way with Ctrl-C."""
    real = FigureCanvasAgg.print_png

    @functools.wraps(real)
    def half_then_interrupt(canvas, filename_or_obj, *args, **kwargs):
        real(canvas, filename_or_obj, *args, **kwargs)
        with open(filename_or_obj, "r+b") as written:
            written.truncate(100)
        raise KeyboardInterrupt

    monkeypatch.setattr(FigureCanvasAgg, "print_png", half_then_interrupt)


def test_an_interrupted_figure_leaves_the_old_file_and_no_temporary(tmp_path, interrupted_png):
    target = tmp_path / "map.png"
    target.write_bytes(b"the figure of the run before")
    figure = plt.figure(figsize=(1, 1))
    for save in (lambda: map_charts._save_figure_file(figure, str(target), dpi=50),
                 lambda: map_charts._save_plot_file(figure, str(tmp_path / "map"), "", ["png"],
                                                    False, {})):
        with pytest.raises(KeyboardInterrupt):
            save()
        assert os.listdir(tmp_path) == ["map.png"]
        assert target.read_bytes() == b"the figure of the run before"
    plt.close(figure)


@pytest.mark.parametrize("name, written, image", [
    ("a.png", "a.png", b"\x89PNG"), ("a.PDF", "a.PDF", b"%PDF"), ("a", "a.png", b"\x89PNG"),
    ("a.", "a.png", b"\x89PNG"),
])
def test_the_format_is_taken_from_the_name_as_matplotlib_takes_it(tmp_path, name, written,
                                                                   image):
    figure = plt.figure(figsize=(1, 1))
    assert matplotlib.rcParams["savefig.format"] == "png"
    assert map_charts._save_figure_file(figure, str(tmp_path / name)) == str(tmp_path / written)
    assert os.listdir(tmp_path) == [written]
    assert (tmp_path / written).read_bytes().startswith(image)
    plt.close(figure)
