"""The topics painted over their photo, as the Octave toolbox's
topicseg_overlay paints them."""

from __future__ import annotations

import colorsys
import os
from typing import Optional, Sequence, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _options
from .photos import as_photo

# Eight distinct, saturated colours; more topics get evenly spaced hues.
_BASE_COLOURS = ((0.90, 0.10, 0.10), (0.10, 0.45, 0.90), (0.95, 0.75, 0.05),
                 (0.15, 0.70, 0.20), (0.60, 0.20, 0.75), (0.00, 0.75, 0.75),
                 (0.95, 0.45, 0.00), (0.55, 0.35, 0.20))


def topic_colours(n_topics):
    """n_topics × 3 colours in [0, 1], the same on every run."""
    if n_topics <= len(_BASE_COLOURS):
        return np.array(_BASE_COLOURS[:n_topics])
    return np.array([colorsys.hsv_to_rgb(k / n_topics, 0.85, 0.9)
                     for k in range(n_topics)])


def distinct_colours(n):
    """n × 3 colours in [0, 1] for the n labels of a map of many regions,
    the same on every run: hues a golden angle apart, lighter and darker in
    turn, so that labels of nearby numbers (neighbours, in a map numbered by
    first pixel) never look alike."""
    k = np.arange(n, dtype=np.float64)
    hue = np.mod(k * 0.618033988749895, 1.0)
    pure = np.clip(np.abs(np.mod(hue[:, None] * 6.0 + np.array([0.0, 4.0, 2.0]), 6.0)
                          - 3.0) - 1.0, 0.0, 1.0)
    value = np.where(np.mod(k, 2.0) == 0.0, 0.95, 0.7)[:, None]
    return value * (0.15 + 0.85 * pure)


def _label_image(value):
    labels = _options.array(value, "label_image", "an H×W array of topics 0..K-1")
    if (labels.dtype.kind not in "iuf" or labels.ndim != 2 or labels.size == 0
            or np.any(labels < 0) or np.any(labels != np.floor(labels))):
        raise ValueError("label_image must be an H×W array of topics 0..K-1")
    return labels.astype(np.int64)


def _colours(value, name, rows=None):
    what = ("a 3-value colour in [0, 1]" if rows == 1
            else "a K×3 array of colours in [0, 1]")
    colours = _options.array(value, name, what)
    if colours.dtype.kind not in "biuf":
        raise TypeError(f"{name} must be {what}, not an array of dtype {colours.dtype}")
    colours = colours.astype(np.float64)
    if rows == 1:
        colours = colours.reshape(1, -1) if colours.ndim == 1 else colours
    if (colours.ndim != 2 or colours.shape[1] != 3 or (rows and colours.shape[0] != rows)
            or not np.all((colours >= 0) & (colours <= 1))):
        raise ValueError(f"{name} must be {what}")
    return colours


def topic_boundaries(labels):
    """A pixel is on a boundary when a pixel of its 3×3 neighbourhood (the
    edge pixels repeated) has another topic."""
    H, W = labels.shape
    padded = np.pad(labels, 1, mode="edge")
    edge = np.zeros((H, W), dtype=bool)
    for dr in range(3):
        for dc in range(3):
            edge |= padded[dr:dr + H, dc:dc + W] != labels
    return edge


def _region_topics(value, regions):
    what = ("a vector of topics 0..K-1, one for each region of label_image "
            f"({int(regions.max()) + 1} or more)")
    topics = np.asarray(value)
    if (topics.dtype.kind not in "iuf" or topics.ndim != 1
            or topics.size <= regions.max() or np.any(topics < 0)
            or np.any(topics != np.floor(topics))):
        raise ValueError(f"topics must be {what}")
    return topics.astype(np.int64)


def overlay(image: Union[ArrayLike, str, "os.PathLike[str]"], label_image: ArrayLike, *,
            topics: Optional[ArrayLike] = None,
            colours: Optional[Union[str, ArrayLike]] = None, blend: float = 0.5,
            boundaries: bool = True,
            boundary_colour: Sequence[float] = (1.0, 1.0, 1.0)) -> NDArray[np.float64]:
    """Paint a label image, or a map of regions, over its photo.

    Blends the photo (any photo segment takes; a grey photo is shown grey)
    with one colour per topic of label_image (H×W, topics 0..K-1, as
    segment returns it), and draws a line where the label changes.

    label_image may be a Segmentation's regions (0..R-1) instead: with
    topics=its region_topics each region is painted in its topic's colour,
    with a line around every region; without, each region gets a colour of
    its own (colours="distinct" tells the hundreds of regions a photo may
    have apart).

    Parameters
    ----------
    image : array_like or str
        The photo (any photo segment takes), or an image file's name.
    label_image : array_like of int, shape (H, W)
        Topics 0..K-1, as segment returns them, or a Segmentation's
        regions 0..R-1.
    topics : array_like of int, shape (R,), optional
        The topic (0..K-1) of every label of label_image; the colours are
        those of the topics.
    colours : array_like, shape (K, 3), or "distinct", optional
        K×3 topic colours in [0, 1] (default: eight fixed saturated
        colours, then evenly spaced hues), or "distinct": colours of
        neighbouring numbers far apart, for regions
        (topicseg.pictures.distinct_colours).
    blend : float, default 0.5
        Weight of the topic colours against the photo, 0 to 1.
    boundaries : bool, default True
        Draw the boundaries between labels.
    boundary_colour : sequence of float, default (1.0, 1.0, 1.0)
        Their colour (white).

    Returns
    -------
    ndarray of float64, shape (H, W, 3)
        An image in [0, 1] (for skimage.io.imsave, convert it with
        skimage.img_as_ubyte).

    Raises
    ------
    ValueError
        A label image that is not H×W topics 0..K-1 of its photo's size,
        or colours that do not cover its topics.

    See Also
    --------
    segment : the label images and regions to paint.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> labels = np.repeat([[0, 0, 1, 1]], 4, axis=0)
    >>> picture = topicseg.overlay(np.zeros((4, 4)), labels, boundaries=False)
    >>> picture.shape
    (4, 4, 3)
    >>> picture[0, 0].tolist()
    [0.45, 0.05, 0.05]
    """
    photo = as_photo(image)
    labels = _label_image(label_image)
    H, W = photo.shape[:2]
    if labels.shape != (H, W):
        raise ValueError(f"label_image must be {H}×{W}, the size of its photo, "
                         f"not {labels.shape[0]}×{labels.shape[1]}")
    blend = _options.number(blend, "blend", 0, 1)
    boundaries = _options.flag(boundaries, "boundaries")
    painted = labels if topics is None else _region_topics(topics, labels)[labels]
    K = int(painted.max()) + 1
    if colours is None:
        colours = topic_colours(K)
    elif isinstance(colours, str):
        _options.choice(colours, "colours", ("distinct",))
        colours = distinct_colours(K)
    else:
        colours = _colours(colours, "colours")
        if colours.shape[0] < K:
            raise ValueError(f"colours has {colours.shape[0]} rows but the label "
                             f"image has {K} topics")
    if photo.ndim == 2:
        photo = np.stack([photo] * 3, axis=2)
    picture = (1 - blend) * photo + blend * colours[painted]
    if boundaries:
        picture[topic_boundaries(labels)] = _colours(boundary_colour,
                                                     "boundary_colour", rows=1)[0]
    return picture
