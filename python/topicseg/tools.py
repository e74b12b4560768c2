"""The two tools: locally scaled affinities from distances, and the counts of
visual words per topic. Each is the plug-in of the same name."""

import collections

import numpy as np
import scipy.sparse

from . import _inputs, _options
from ._native import run

Affinities = collections.namedtuple(
    "Affinities", "scaled affinity pair_scale row_kernel row_scale")
Affinities.__doc__ = """The result of neighbour_affinity: five matrices of the
shape of D (for a sparse D, scipy.sparse.csc_matrix with its stored pattern),
those not asked for None. With d = D[r, c], s the pair scale and t the row
site's scale:

scaled: d / s.
affinity: exp(-d / s), the locally scaled affinity.
pair_scale: s = max(sqrt(sigma[r] * sigma[c]), 0.004).
row_kernel: exp(-d / t) / sqrt(t).
row_scale: t = max(|sigma[r]|, 0.004).
"""

_OUTPUTS = len(Affinities._fields)


def _matrix_result(output):
    if isinstance(output, tuple):
        rows, columns, values, indices, starts = output
        return scipy.sparse.csc_matrix((values, indices, starts),
                                       shape=(rows, columns), copy=False)
    return output


def neighbour_affinity(D, k, *, outputs=_OUTPUTS, threads=None):
    """Locally scaled affinities from an N-by-N distance matrix D.

    D: distances, a NumPy array (read in place when Fortran-ordered float64,
        else copied once) or any scipy.sparse matrix (copied once into
        sorted compressed columns without stored zeros). Column c describes
        site c. NaN is refused; the sign is not tested, so a negative
        distance gives an affinity exp(-d / s) above 1.
    k: each site's scale sigma[c] is its distance to its k-th nearest
        neighbour: element k (0-based) of its sorted column for a dense D
        (0 <= k <= N-1; with a zero diagonal, k = 1 is the nearest other
        site), the k-th smallest stored distance for a sparse D (k >= 1; a
        site with fewer takes its largest, one with none 0).
    outputs: how many of the five matrices to compute, in the order of
        Affinities' fields (1 to 5); the others are None.
    threads: worker threads the call may use; None: one per core.

    Returns Affinities. Errors raise ValueError with the plug-in's text.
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


def topic_word_counts(words, labels, n_words, n_topics):
    """How many sites of each topic carry each visual word.

    words: the 0-based visual word of each of the N sites.
    labels: the 0-based topic of each site; for an array (samples, sites),
        as the samplers return, the first sample is counted.
    n_words, n_topics: the dictionary size V and the number of topics K
        (each at least 2).

    Returns an int64 array (n_topics, n_words) whose entry (k, w) counts the
    sites of topic k with word w. Errors raise ValueError with the plug-in's
    text.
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
