"""Stand-in for adjustText, which Debian does not package: ``adjust_text``
moves overlapping text labels of a matplotlib axes apart.

The labels' boxes are taken in display space (pixels), widened by
``expand_text``, and every pair that overlaps is pushed apart along the
direction of their smaller overlap, half each, round after round, until no
box overlaps another or the rounds run out. Labels that overlap nothing are
not moved; labels that sit on one point are spread out in their order, so
the result is the same on every run. Every box is kept inside
the axes. The anchor of a moved label follows its box, in the label's own
coordinate system (data coordinates, or a map projection's).
"""

import numpy as np

__all__ = ["adjust_text"]

_MAX_ROUNDS = 200


def _renderer(figure):
    canvas = figure.canvas
    if hasattr(canvas, "get_renderer"):
        return canvas.get_renderer()
    return figure._get_renderer()


def _boxes(texts, renderer, expand):
    """(x0, y0, x1, y1) per text in pixels, widened about its centre."""
    boxes = np.empty((len(texts), 4))
    for i, text in enumerate(texts):
        extent = text.get_window_extent(renderer)
        cx, cy = (extent.x0 + extent.x1) / 2.0, (extent.y0 + extent.y1) / 2.0
        half_w = extent.width * expand[0] / 2.0
        half_h = extent.height * expand[1] / 2.0
        boxes[i] = (cx - half_w, cy - half_h, cx + half_w, cy + half_h)
    return boxes


def _separation_signs(count):
    """For pairs of labels whose centres share a coordinate: the later label
    of the pair goes the positive way, the earlier one the negative way, so
    that labels piled on one spot spread out in their order."""
    index = np.arange(count)
    return np.where(index[:, None] > index[None, :], 1.0, -1.0)


def _overlaps(boxes):
    """Overlap widths and heights of every pair (0 where they do not overlap)."""
    x0, y0, x1, y1 = boxes.T
    wide = np.minimum(x1[:, None], x1[None, :]) - np.maximum(x0[:, None], x0[None, :])
    high = np.minimum(y1[:, None], y1[None, :]) - np.maximum(y0[:, None], y0[None, :])
    overlapping = (wide > 0) & (high > 0)
    np.fill_diagonal(overlapping, False)
    return np.where(overlapping, wide, 0.0), np.where(overlapping, high, 0.0), overlapping


def _keep_inside(boxes, limits):
    x_min, y_min, x_max, y_max = limits
    shift_x = np.where(boxes[:, 0] < x_min, x_min - boxes[:, 0], 0.0)
    shift_x = np.where(boxes[:, 2] + shift_x > x_max, x_max - boxes[:, 2], shift_x)
    shift_y = np.where(boxes[:, 1] < y_min, y_min - boxes[:, 1], 0.0)
    shift_y = np.where(boxes[:, 3] + shift_y > y_max, y_max - boxes[:, 3], shift_y)
    return boxes + np.column_stack([shift_x, shift_y, shift_x, shift_y])


def adjust_text(texts, ax=None, expand_text=(1.05, 1.2), expand_points=(1.05, 1.2), **kwargs):
    """Move the matplotlib ``texts`` apart until their boxes (widened by
    ``expand_text``) no longer overlap, keeping them inside the axes ``ax``
    (by default the axes of the first text). ``expand_points`` and the
    library's other keywords are accepted. Returns the number of rounds
    done (0 when nothing overlapped)."""
    texts = list(texts)
    if not texts:
        return 0
    ax = ax if ax is not None else texts[0].axes
    # The axes' final place on the figure (maps fix their aspect when drawn):
    # boxes measured before would move once the figure is drawn.
    ax.apply_aspect()
    renderer = _renderer(ax.figure)
    start = _boxes(texts, renderer, expand_text)
    extent = ax.get_window_extent(renderer)
    limits = (extent.x0, extent.y0, extent.x1, extent.y1)
    boxes = start.copy()
    signs = _separation_signs(len(texts))
    rounds = 0
    for rounds in range(1, _MAX_ROUNDS + 1):
        wide, high, overlapping = _overlaps(boxes)
        if not overlapping.any():
            rounds -= 1
            break
        centres = np.column_stack([(boxes[:, 0] + boxes[:, 2]) / 2, (boxes[:, 1] + boxes[:, 3]) / 2])
        dx = centres[:, 0][:, None] - centres[:, 0][None, :]   # from j to i
        dy = centres[:, 1][:, None] - centres[:, 1][None, :]
        dx = np.where(np.abs(dx) < 1e-9, signs, dx)
        dy = np.where(np.abs(dy) < 1e-9, signs, dy)
        # Out along the axis of the smaller overlap, by half of it (plus half
        # a pixel, so that touching boxes part too).
        along_x = wide <= high
        push_x = np.where(overlapping & along_x, np.sign(dx) * (wide / 2 + 0.5), 0.0)
        push_y = np.where(overlapping & ~along_x, np.sign(dy) * (high / 2 + 0.5), 0.0)
        move = np.column_stack([push_x.sum(axis=1), push_y.sum(axis=1)])
        boxes = _keep_inside(boxes + np.column_stack([move, move]), limits)
    shifts = boxes[:, :2] - start[:, :2]
    for text, (shift_x, shift_y) in zip(texts, shifts):
        if shift_x == 0.0 and shift_y == 0.0:
            continue
        transform = text.get_transform()
        anchor = transform.transform(np.asarray(text.get_position(), dtype=float))
        text.set_position(tuple(transform.inverted().transform(anchor + (shift_x, shift_y))))
    return rounds
