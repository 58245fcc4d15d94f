"""A look at every figure saved, the log, and no figure left open."""

import logging

import numpy as np
import pytest
from figure_files import target_of
from matplotlib.figure import Figure


class SavedFigure:
    """What one Figure.savefig call saw."""

    def __init__(self, figure, path, kwargs):
        self.path = target_of(path)
        self.kwargs = kwargs
        self.size = tuple(figure.get_size_inches())
        # After the save drew the figure: the x axis' offset text and limits.
        self.offsets = [ax.xaxis.get_offset_text().get_text() for ax in figure.axes]
        self.suptitle = figure._suptitle.get_text() if figure._suptitle else None
        self.axes = [self._axes(ax) for ax in figure.axes]

    @staticmethod
    def _axes(ax):
        legend = ax.get_legend()
        return {
            "title": ax.get_title(),
            "xlabel": ax.get_xlabel(), "ylabel": ax.get_ylabel(),
            "xlim": ax.get_xlim(), "ylim": ax.get_ylim(), "yscale": ax.get_yscale(),
            # Labelled lines (the zero line and other unlabelled ones left out).
            "lines": {line.get_label(): (np.asarray(line.get_xdata()),
                                         np.asarray(line.get_ydata(), dtype=float),
                                         line.get_color())
                      for line in ax.get_lines() if not line.get_label().startswith("_")},
            # Markers of the labelled lines: (marker, the points marked).
            "markers": {line.get_label(): (line.get_marker(), line.get_markevery())
                        for line in ax.get_lines() if not line.get_label().startswith("_")},
            "bands": [c.get_label() for c in ax.collections],
            "legend": [t.get_text() for t in legend.get_texts()] if legend else [],
        }

    @property
    def name(self):
        return self.path.rsplit("/", 1)[-1]


@pytest.fixture
def saved(monkeypatch):
    """Every figure saved during the test, in order (the file is written too)."""
    figures = []
    real = Figure.savefig

    def record(figure, path, **kwargs):
        result = real(figure, path, **kwargs)
        figures.append(SavedFigure(figure, path, kwargs))
        return result

    monkeypatch.setattr(Figure, "savefig", record)
    return figures


@pytest.fixture
def messages(caplog):
    """The log messages (debug level and up) as (level name, text)."""
    caplog.set_level(logging.DEBUG)
    return lambda level=None: [r.getMessage() for r in caplog.records
                               if level is None or r.levelname == level]


@pytest.fixture(autouse=True)
def no_open_figures():
    import matplotlib.pyplot as plt

    yield
    assert plt.get_fignums() == [], "a figure was left open"
    plt.close("all")
