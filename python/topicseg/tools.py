"""The two tools: locally scaled affinities from distances, and the counts of
visual words per topic. Each is the plug-in of the same name."""

from __future__ import annotations

import collections
from typing import Optional

import numpy as np
import scipy.sparse
from numpy.typing import ArrayLike, NDArray

from . import _inputs, _options
from ._native import run

Affinities = collections.namedtuple(
    "Affinities", "scaled affinity pair_scale row_kernel row_scale")
Affinities.__doc__ = """The result of neighbour_affinity.

Five matrices of the shape of D (for a sparse D, scipy.sparse.csc_matrix
with its stored pattern), those not asked for None. With d = D[r, c], s the
pair scale and t the row site's scale:

Attributes
----------
scaled : ndarray or scipy.sparse.csc_matrix or None
    d / s.
affinity : ndarray or scipy.sparse.csc_matrix or None
    exp(-d / s), the locally scaled affinity.
pair_scale : ndarray or scipy.sparse.csc_matrix or None
    s = max(sqrt(sigma[r] * sigma[c]), 0.004).
row_kernel : ndarray or scipy.sparse.csc_matrix or None
    exp(-d / t) / sqrt(t).
row_scale : ndarray or scipy.sparse.csc_matrix or None
    t = max(|sigma[r]|, 0.004).

See Also
--------
neighbour_affinity : the tool that returns it.
"""

_OUTPUTS = len(Affinities._fields)


def _matrix_result(output):
    if isinstance(output, tuple):
        rows, columns, values, indices, starts = output
        return scipy.sparse.csc_matrix((values, indices, starts),
                                       shape=(rows, columns), copy=False)
    return output


def neighbour_affinity(D: ArrayLike, k: int, *, outputs: int = _OUTPUTS,
                       threads: Optional[int] = None) -> Affinities:
    """Locally scaled affinities from an N-by-N distance matrix D.

    The plug-in neighbour_affinity: each site's scale is its distance to
    its k-th nearest neighbour, and each distance is divided by its pair's
    scale, the geometric mean of its two sites' scales (at least 0.004).

    Parameters
    ----------
    D : array_like or scipy.sparse matrix, shape (N, N)
        Distances, a NumPy array (read in place when Fortran-ordered
        float64, else copied once) or any scipy.sparse matrix (copied once
        into sorted compressed columns without stored zeros). Column c
        describes site c. NaN is refused; the sign is not tested, so a
        negative distance gives an affinity exp(-d / s) above 1.
    k : int
        Each site's scale sigma[c] is its distance to its k-th nearest
        neighbour: element k (0-based) of its sorted column for a dense D
        (0 <= k <= N-1; with a zero diagonal, k = 1 is the nearest other
        site), the k-th smallest stored distance for a sparse D (k >= 1; a
        site with fewer takes its largest, one with none 0).
    outputs : int, default 5
        How many of the five matrices to compute, in the order of
        Affinities' fields (1 to 5); the others are None.
    threads : int, optional
        Worker threads the call may use; None: one per core.

    Returns
    -------
    Affinities
        The named tuple (scaled, affinity, pair_scale, row_kernel,
        row_scale).

    Raises
    ------
    ValueError
        With the plug-in's text.

    See Also
    --------
    site_affinity : sparse nearest-neighbour affinities between sites.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> D = np.abs(np.subtract.outer(np.arange(4.0), np.arange(4.0)))
    >>> result = topicseg.neighbour_affinity(D, 1, outputs=2)
    >>> result.affinity.shape, result.pair_scale is None
    ((4, 4), True)
    >>> float(result.affinity[0, 1])
    0.36787944117144233
    """
    D = _inputs.affinity(D, "D")
    k = _inputs.column(_options.whole_number(
        k, "k", 0, 2 ** 53, "one whole number of at least 0 (the neighbour that "
        "sets each site's scale)"), "k")
    count = _options.count(outputs, "outputs", 1, _OUTPUTS)
    results, _ = run("neighbour_affinity", count, [D, k], threads=threads)
    matrices = [_matrix_result(output) for output in results[:count]]
    return Affinities(*(matrices + [None] * (_OUTPUTS - len(matrices))))


def _size(value, name):
    """A dictionary size or a number of topics: one whole number (the
    plug-in says which are too small)."""
    return _inputs.column(_options.whole_number(
        value, name, 0, 2 ** 32, "one whole number from 2 to 2**32 - 1"), name)


def topic_word_counts(words: ArrayLike, labels: ArrayLike, n_words: int,
                      n_topics: int) -> NDArray[np.int64]:
    """How many sites of each topic carry each visual word.

    The plug-in topic_word_counts, on 0-based words and topics.

    Parameters
    ----------
    words : array_like of int, shape (N,)
        The 0-based visual word of each of the N sites.
    labels : array_like of int, shape (N,) or (samples, N)
        The 0-based topic of each site; for an array (samples, sites), as
        the samplers return, the first sample is counted.
    n_words : int
        The dictionary size V (at least 2).
    n_topics : int
        The number of topics K (at least 2).

    Returns
    -------
    ndarray of int64, shape (n_topics, n_words)
        Entry (k, w) counts the sites of topic k with word w.

    Raises
    ------
    ValueError
        With the plug-in's text.

    See Also
    --------
    Samples : whose table holds these counts, transposed, for all images.

    Examples
    --------
    >>> import topicseg
    >>> topicseg.topic_word_counts([0, 1, 1, 2], [0, 0, 1, 1], 3, 2)
    array([[1, 1, 0],
           [0, 1, 1]])
    """
    words = _inputs.labels(words, "words")
    labels = _options.array(labels, "labels", "an array of topics")
    if labels.ndim == 2:
        # (samples, sites) is the plug-in's sites-by-samples, transposed.
        labels = _inputs.label_matrix(labels.T, "labels")
    else:
        labels = _inputs.labels(labels, "labels")
    inputs = [words, labels, _size(n_words, "n_words"), _size(n_topics, "n_topics")]
    (counts,), _ = run("topic_word_counts", 1, inputs)
    return counts.astype(np.int64)
