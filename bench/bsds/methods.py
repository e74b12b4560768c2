"""The segmenters scored on the photos, each with its grid of settings.

Every method takes a uint8 RGB photo (already at the scale of
segmentation) and one setting of its grid, and returns one label image
per row it is scored under: topicseg gives its topics, the connected
pieces of each topic and, when segment gives them, its regions and the
segmentations of its hierarchy; a peer gives its one label image. Seeds
are fixed, so that a run repeats.

The hierarchy row holds one label image per level of HIERARCHY_LEVELS at
every n_topics of the grid: its settings are the pairs (n_topics, level),
so that its ODS is the best pair for all photos and its OIS each photo's
best pair. The levels are what a user of the hierarchy would slide over,
and the number of topics what sets the samples' boundaries, so both are
the hierarchy's settings, as the grid is the other rows'.

The peers are what a user would pick instead: scikit-image's graph-based
felzenszwalb, SLIC superpixels and quickshift; k-means and Gaussian
mixtures of scikit-learn, on the pixels (Lab and position) and on SLIC
superpixels (their mean Lab and centroid). Features are standardised per
column, so that colour and position weigh alike.
"""

import numpy as np
import skimage.color
import skimage.measure
import skimage.segmentation
import sklearn.cluster
import sklearn.mixture

SEED = 1
TOPICSEG_TOPICS = (2, 3, 4, 5, 6, 8)
CLUSTERS = (2, 3, 4, 5, 6, 8)
# Superpixels of the superpixel clusterings: about 400 at half scale,
# sites somewhat smaller than topicseg's.
SUPERPIXELS = 400


def connected_pieces(labels):
    """Each 4-connected piece of each label its own label."""
    return skimage.measure.label(labels, background=-1, connectivity=1)


HIERARCHY_ROW = "topicseg (hierarchy)"
HIERARCHY_LEVELS = (0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9)


def row_width(name):
    """The label images a row has at one setting of its method's grid."""
    return len(HIERARCHY_LEVELS) if name == HIERARCHY_ROW else 1


def _has_boundaries(topicseg):
    import inspect

    return "boundaries" in inspect.signature(topicseg.segment).parameters


def topicseg_rows(photo, n_topics):
    import topicseg

    hierarchy = _has_boundaries(topicseg)
    extra = dict(boundaries=True, levels=HIERARCHY_LEVELS) if hierarchy else {}
    result = topicseg.segment(photo, n_topics, seed=SEED, full=True, log=False,
                              threads=1, **extra)
    rows = {"topicseg (topics)": result.label_image,
            "topicseg (pieces)": connected_pieces(result.label_image)}
    regions = getattr(result, "regions", None)
    if regions is not None:
        rows["topicseg (regions)"] = np.asarray(regions)
    if hierarchy:
        rows[HIERARCHY_ROW] = [result.hierarchy[:, :, level]
                               for level in range(len(HIERARCHY_LEVELS))]
    return rows


def felzenszwalb(photo, scale):
    return skimage.segmentation.felzenszwalb(photo, scale=scale, sigma=0.8, min_size=20)


def slic(photo, n_segments):
    return skimage.segmentation.slic(photo, n_segments=n_segments, compactness=10,
                                     start_label=0)


def quickshift(photo, setting):
    kernel_size, max_dist = setting
    return skimage.segmentation.quickshift(photo, kernel_size=kernel_size,
                                           max_dist=max_dist, ratio=0.5,
                                           random_seed=SEED)


def standardised(features):
    spread = features.std(axis=0)
    spread[spread == 0] = 1
    return (features - features.mean(axis=0)) / spread


def pixel_features(photo):
    """Lab colour and row, column of every pixel, standardised."""
    lab = skimage.color.rgb2lab(photo).reshape(-1, 3)
    rows, columns = np.indices(photo.shape[:2])
    return standardised(np.column_stack([lab, rows.ravel(), columns.ravel()]))


def superpixel_features(photo):
    """SLIC superpixels and their mean Lab colour and centroid, standardised."""
    sites = skimage.segmentation.slic(photo, n_segments=SUPERPIXELS, compactness=10,
                                      start_label=0).ravel()
    lab = skimage.color.rgb2lab(photo).reshape(-1, 3)
    rows, columns = np.indices(photo.shape[:2])
    values = np.column_stack([lab, rows.ravel(), columns.ravel()])
    counts = np.bincount(sites)
    means = np.column_stack([np.bincount(sites, values[:, c]) / counts
                             for c in range(values.shape[1])])
    return sites, standardised(means)


def kmeans(features, k):
    return sklearn.cluster.KMeans(k, n_init=3, random_state=SEED).fit_predict(features)


def gaussian_mixture(features, k):
    return sklearn.mixture.GaussianMixture(k, covariance_type="full",
                                           random_state=SEED).fit_predict(features)


def on_pixels(cluster):
    def segment(photo, k):
        return cluster(pixel_features(photo), k).reshape(photo.shape[:2])
    return segment


def on_superpixels(cluster):
    def segment(photo, k):
        sites, features = superpixel_features(photo)
        return cluster(features, k)[sites].reshape(photo.shape[:2])
    return segment


def single_row(name, function):
    def rows(photo, setting):
        return {name: function(photo, setting)}
    return rows


class Method:
    """A segmenter: its name, its grid, and rows(photo, setting) -> {row
    name: label image}; usual_rows: the rows it always gives."""

    def __init__(self, name, grid, rows, usual_rows=None):
        self.name, self.grid, self.rows = name, tuple(grid), rows
        self.usual_rows = tuple(usual_rows or (name,))


def _peer(name, grid, function):
    return Method(name, grid, single_row(name, function))


METHODS = [
    Method("topicseg", TOPICSEG_TOPICS, topicseg_rows,
           ("topicseg (topics)", "topicseg (pieces)")),
    _peer("felzenszwalb", (50, 100, 200, 400, 800, 1600), felzenszwalb),
    _peer("slic", (4, 8, 16, 32, 64), slic),
    # The kernel sets how coarse quickshift is (max_dist, past about 8
    # kernels, no longer does): from about 50 segments at half scale down
    # to a few.
    _peer("quickshift", ((3, 24), (5, 40), (7, 56), (9, 72), (12, 96)), quickshift),
    _peer("k-means pixels", CLUSTERS, on_pixels(kmeans)),
    _peer("GMM pixels", CLUSTERS, on_pixels(gaussian_mixture)),
    _peer("k-means superpixels", CLUSTERS, on_superpixels(kmeans)),
    _peer("GMM superpixels", CLUSTERS, on_superpixels(gaussian_mixture)),
]


def tiny_grid(method):
    """The first and the last setting of a method's grid, for smoke runs."""
    return Method(method.name, (method.grid[0], method.grid[-1]), method.rows,
                  method.usual_rows)


def by_name(name, tiny=False):
    for method in METHODS:
        if method.name == name:
            return tiny_grid(method) if tiny else method
    raise KeyError(name)
