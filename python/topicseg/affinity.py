"""Sparse k-nearest-neighbour affinities between sites, the "affinity" step
of topicseg_pipeline that the Octave toolbox's topicseg_affinity runs."""

from __future__ import annotations

from typing import Optional

import numpy as np
import scipy.sparse
from numpy.typing import ArrayLike

from . import _inputs, _options
from .photos import pipeline, scalar
from .recipe import RECIPE
from .tools import _matrix_result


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


def site_affinity(features: ArrayLike, *, neighbours: int = RECIPE.neighbours,
                  scale_neighbour: int = RECIPE.scale_neighbour,
                  threads: Optional[int] = None) -> scipy.sparse.csc_matrix:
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
    log-likelihood finite when a site is alone in its topic.

    Parameters
    ----------
    features : array_like, shape (N, D)
        One row of finite numbers per site.
    neighbours : int, default 10
        The nearest sites each site is tied to.
    scale_neighbour : int, default 7
        The tied site whose distance sets a site's local scale (at most
        neighbours).
    threads : int, optional
        The worker threads of the step (None: one per core); the result
        does not depend on it.

    Returns
    -------
    scipy.sparse.csc_matrix, shape (N, N)
        The affinities.

    Raises
    ------
    ValueError
        Features that are not an N×D array of finite numbers, or
        scale_neighbour above neighbours.

    See Also
    --------
    neighbour_affinity : locally scaled affinities of a distance matrix.
    site_features : features of a photo's sites.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> features = np.arange(12.0).reshape(6, 2)
    >>> A = topicseg.site_affinity(features, neighbours=2, scale_neighbour=1)
    >>> A.shape, A.diagonal().tolist()
    ((6, 6), [1.0, 1.0, 1.0, 1.0, 1.0, 1.0])
    """
    neighbours = _options.count(neighbours, "neighbours", 1)
    scale_neighbour = _options.count(scale_neighbour, "scale_neighbour", 1)
    check_scale_neighbour(neighbours, scale_neighbour)
    features = _options.array(features, "features", "an N×D array of finite numbers")
    if (features.dtype.kind not in "biuf" or features.ndim != 2 or features.shape[0] == 0
            or not np.all(np.isfinite(features))):
        raise ValueError("features must be an N×D array of finite numbers")
    (A,) = pipeline("affinity", 1, _inputs.matrix(features, "features"),
                    scalar(neighbours), scalar(scale_neighbour), threads=threads)
    return _matrix_result(A)


def check_scale_neighbour(neighbours, scale_neighbour):
    if scale_neighbour > neighbours:
        raise ValueError(f"scale_neighbour ({scale_neighbour}) must not exceed "
                         f"neighbours ({neighbours})")
