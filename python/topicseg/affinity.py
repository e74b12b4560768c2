"""Sparse k-nearest-neighbour affinities between sites, through the
toolbox's neighbour_affinity, as the Octave toolbox's topicseg_affinity
builds them; and the standardised features segment ties the sites by."""

import numpy as np
import scipy.sparse
from scipy.spatial.distance import cdist

from . import _options
from .recipe import RECIPE
from .tools import neighbour_affinity

# Rows of squared distances ranked at once: a block of 1024 rows of a few
# thousand sites stays at a few tens of MiB.
_RANK_ROWS = 1024


def zscore(values):
    """Each column less its mean, divided by its standard deviation
    (normalised by N - 1); a constant column (or a single row) is only
    centred, as Octave's zscore does."""
    values = np.asarray(values, dtype=np.float64)
    centred = values - values.mean(axis=0)
    if values.shape[0] < 2:
        return centred
    spread = values.std(axis=0, ddof=1)
    spread[spread == 0] = 1
    return centred / spread


def nearest_sites(features, keep):
    """The `keep` nearest other sites of every site by squared Euclidean
    distance, the lower site first on a tie: an N×keep int array."""
    n = features.shape[0]
    nearest = np.empty((n, keep), dtype=np.int64)
    for start in range(0, n, _RANK_ROWS):
        block = np.arange(start, min(start + _RANK_ROWS, n))
        if features.shape[1]:
            squared = cdist(features[block], features, "sqeuclidean")
        else:
            squared = np.zeros((block.size, n))
        squared[np.arange(block.size), block] = np.inf
        nearest[block] = np.argsort(squared, axis=1, kind="stable")[:, :keep]
    return nearest


def site_affinity(features, *, neighbours=RECIPE.neighbours,
                  scale_neighbour=RECIPE.scale_neighbour, threads=None):
    """Sparse, symmetric N×N affinities between the sites (rows) of features.

    Each site is tied to its min(neighbours, N - 1) nearest sites by
    Euclidean distance (ranked by squared distance, the lower site on a
    tie), and to every site that counts it among its own. Each such
    distance d, floored at the smallest positive float (a sparse matrix
    cannot hold a 0, and identical sites must keep the strongest tie),
    becomes the locally scaled affinity exp(-d / s) of neighbour_affinity
    with k = scale_neighbour: s is the geometric mean of the two sites'
    scales, a site's scale its distance to its scale_neighbour-th nearest
    tied site. The diagonal holds 1, each site's affinity to itself: the
    samplers leave it out of a site's draw, and it keeps the
    log-likelihood finite when a site is alone in its topic. threads: the
    worker threads of neighbour_affinity (None: one per core). Returns a
    scipy.sparse.csc_matrix.
    """
    neighbours = _options.count(neighbours, "neighbours", 1)
    scale_neighbour = _options.count(scale_neighbour, "scale_neighbour", 1)
    check_scale_neighbour(neighbours, scale_neighbour)
    features = np.asarray(features, dtype=np.float64)
    if features.ndim != 2 or not np.all(np.isfinite(features)):
        raise ValueError("features must be an N×D array of finite numbers")
    n = features.shape[0]
    keep = min(neighbours, n - 1)
    identity = scipy.sparse.identity(n, format="csc")
    if keep < 1:
        return identity
    nearest = nearest_sites(features, keep)
    pairs = np.sort(np.stack([np.repeat(np.arange(n), keep), nearest.ravel()], axis=1),
                    axis=1)
    low, high = np.unique(pairs, axis=0).T
    distance = np.sqrt(np.sum((features[low] - features[high]) ** 2, axis=1))
    distance = np.maximum(distance, np.finfo(np.float64).tiny)
    D = scipy.sparse.csc_matrix(
        (np.concatenate([distance, distance]),
         (np.concatenate([low, high]), np.concatenate([high, low]))), shape=(n, n))
    A = neighbour_affinity(D, scale_neighbour, outputs=2,
                           threads=threads).affinity
    return (A + identity).tocsc()


def check_scale_neighbour(neighbours, scale_neighbour):
    if scale_neighbour > neighbours:
        raise ValueError(f"scale_neighbour ({scale_neighbour}) must not exceed "
                         f"neighbours ({neighbours})")
