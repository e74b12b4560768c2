"""The renumbering of topics that best matches a reference labelling."""

from __future__ import annotations

import numpy as np
from numpy.typing import ArrayLike, NDArray
from scipy.optimize import linear_sum_assignment

from . import _options


def _labels(value, name):
    labels = _options.array(value, name, "an array of whole numbers from 0 up")
    if (labels.dtype.kind not in "iuf" or labels.size == 0
            or not np.all(np.isfinite(labels))
            or np.any(labels < 0) or np.any(labels != np.floor(labels))):
        raise ValueError(f"{name} must hold whole numbers from 0 up")
    return labels.astype(np.int64).ravel()


def match_topics(ref: ArrayLike, labels: ArrayLike) -> NDArray[np.int64]:
    """Renumber topics to best match a reference labelling.

    Topic numbers are arbitrary: topic 1 of one run may be topic 2 of
    another. The renumbering is an optimal assignment
    (scipy.optimize.linear_sum_assignment) on the table of how often each
    topic meets each reference label.

    Parameters
    ----------
    ref : array_like of int
        The reference labelling: whole numbers from 0 up.
    labels : array_like of int
        The topics, whole numbers from 0 up, in an array of the same number
        of elements as ref (label vectors, label images, ...).

    Returns
    -------
    perm : ndarray of int64, shape (labels.max() + 1,)
        One entry per topic 0..labels.max(), each a distinct number, such
        that perm[labels] agrees with ref on the most sites (or pixels). A
        topic left over when labels has more topics than ref gets a number
        no reference label has.

    Raises
    ------
    ValueError
        Arrays that do not hold whole numbers from 0 up, or of different
        numbers of elements.

    See Also
    --------
    segment : whose label images this compares.

    Examples
    --------
    >>> import topicseg
    >>> perm = topicseg.match_topics([0, 0, 1, 1], [1, 1, 0, 0])
    >>> perm
    array([1, 0])
    >>> perm[[1, 1, 0, 0]]
    array([0, 0, 1, 1])
    """
    ref = _labels(ref, "ref")
    labels = _labels(labels, "labels")
    if ref.size != labels.size:
        raise ValueError(f"ref has {ref.size} elements but labels {labels.size}")
    K = int(labels.max()) + 1
    n = max(K, int(ref.max()) + 1)
    overlap = np.zeros((n, n), dtype=np.int64)
    np.add.at(overlap, (labels, ref), 1)
    rows, columns = linear_sum_assignment(overlap, maximize=True)
    perm = np.empty(n, dtype=np.int64)
    perm[rows] = columns
    return perm[:K]
