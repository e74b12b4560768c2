"""A dictionary of visual words learned over many photos, as the Octave
toolbox's topicseg_dictionary and topicseg_words build and use one, with
scikit-learn's k-means in place of the toolbox's own."""

import numpy as np

from . import _options
from .recipe import RECIPE
from .sites import PreparedPhoto, _texture_options


def photo_list(images):
    """One photo (an array or a file name) or a list or tuple of them: the
    list, and whether one photo was given."""
    if isinstance(images, (list, tuple)):
        if not images:
            raise ValueError("images must hold at least one photo")
        return list(images), False
    return [images], True


def site_map_list(sites, count):
    """The site maps given for `count` photos: None (each photo's own, of
    site_map), one map for one photo, or a list of one per photo."""
    if sites is None:
        return [None] * count
    if isinstance(sites, (list, tuple)):
        maps = list(sites)
    elif count == 1:
        maps = [sites]
    else:
        raise TypeError("sites must be a list of site maps, one per photo")
    if len(maps) != count:
        raise ValueError(f"{count} photos but {len(maps)} site maps")
    return maps


def prepared_photos(images, sites):
    photos, _ = photo_list(images)
    return [PreparedPhoto.of(photo, given)
            for photo, given in zip(photos, site_map_list(sites, len(photos)))]


def nearest_centre(points, centres):
    """The nearest centre of every point by squared Euclidean distance, the
    lowest on a tie."""
    distances = np.stack([np.sum((points - centre) ** 2, axis=1) for centre in centres],
                         axis=1)
    return np.argmin(distances, axis=1)


class Dictionary:
    """A dictionary of n_words visual words, learned over many photos.

    A site's word descriptor is its texture (site_texture with
    orientation_bins, blur_sigmas and integration_sigma) followed by its
    mean chroma (Lab a and b, divided by 100) times chroma_weight, so that
    textures alike but for their colour get different words. fit clusters
    the descriptors of all sites of all photos together by k-means, so that
    word w means the same in every photo; transform gives each site of any
    photo, old or new, the word of its nearest centre. A Dictionary pickles
    like any object: save it and pass it to later runs (segment's
    dictionary option) so that the words keep their meaning.

    The k-means is scikit-learn's KMeans: one k-means++ start from
    random_state=seed (mod 2**32), at most `rounds` Lloyd rounds until no
    site changes its centre, on one thread so that its sums are added in
    one order and the same inputs give the same centres.

    Attributes: n_words, seed, orientation_bins, blur_sigmas,
    integration_sigma, chroma_weight, rounds, and centres (n_words × F
    float64, F = orientation_bins * len(blur_sigmas) + 2; None until fit).
    """

    def __init__(self, n_words=RECIPE.n_words, *, seed=RECIPE.seed,
                 orientation_bins=RECIPE.orientation_bins,
                 blur_sigmas=RECIPE.blur_sigmas,
                 integration_sigma=RECIPE.integration_sigma,
                 chroma_weight=RECIPE.chroma_weight, rounds=RECIPE.kmeans_rounds):
        self.n_words = _options.count(n_words, "n_words", 2)
        self.seed = _options.count(seed, "seed", 0)
        (self.orientation_bins, self.blur_sigmas,
         self.integration_sigma) = _texture_options(orientation_bins, blur_sigmas,
                                                    integration_sigma)
        self.chroma_weight = _options.number(chroma_weight, "chroma_weight", 0)
        self.rounds = _options.count(rounds, "rounds", 1)
        self.centres = None

    @classmethod
    def from_centres(cls, centres, **options):
        """A dictionary of the given centres (one row per word, as long as
        the descriptor of the options), for instance the centres of an
        Octave toolbox dictionary."""
        centres = np.array(centres, dtype=np.float64)
        if centres.ndim != 2:
            raise ValueError("centres must be an n_words × F array")
        dictionary = cls(centres.shape[0], **options)
        if centres.shape[1] != dictionary.descriptor_length:
            raise ValueError(f"centres must have {dictionary.descriptor_length} "
                             f"columns for these options, not {centres.shape[1]}")
        dictionary.centres = centres
        return dictionary

    @property
    def descriptor_length(self):
        return self.orientation_bins * len(self.blur_sigmas) + 2

    def __repr__(self):
        state = "fitted" if self.centres is not None else "not fitted"
        return f"Dictionary(n_words={self.n_words}, seed={self.seed}, {state})"

    def site_descriptors(self, prepared):
        """The word descriptor of every site of a PreparedPhoto."""
        texture = prepared.texture(self.orientation_bins, self.blur_sigmas,
                                   self.integration_sigma)
        return np.concatenate([texture, self.chroma_weight * prepared.mean_chroma() / 100],
                              axis=1)

    def descriptors(self, image, sites=None):
        """The word descriptor of every site of a photo: N × F float64.
        sites: its site map; None: site_map(image) with the recipe's
        defaults."""
        return self.site_descriptors(prepared_photos([image], [sites])[0])

    def fit(self, images, sites=None):
        """Learns the centres over the sites of every photo (one photo or a
        list; sites: None, or their site maps, one map or a list) in the
        order given. Returns the dictionary itself."""
        return self.fit_prepared(prepared_photos(images, sites))

    def fit_prepared(self, prepared):
        """Learns the centres over the sites of PreparedPhotos, in order."""
        return self.fit_descriptors(
            np.concatenate([self.site_descriptors(p) for p in prepared]))

    def fit_descriptors(self, descriptors):
        """Learns the centres from the word descriptors of all sites (rows)."""
        from sklearn.cluster import KMeans
        from threadpoolctl import threadpool_limits
        descriptors = np.asarray(descriptors, dtype=np.float64)
        if descriptors.shape[0] < self.n_words:
            raise ValueError(f"{descriptors.shape[0]} sites cannot give "
                             f"{self.n_words} visual words")
        kmeans = KMeans(n_clusters=self.n_words, init="k-means++", n_init=1,
                        max_iter=self.rounds, tol=0, algorithm="lloyd",
                        random_state=self.seed % 2 ** 32)
        with threadpool_limits(limits=1):
            kmeans.fit(descriptors)
        self.centres = np.array(kmeans.cluster_centers_, dtype=np.float64)
        return self

    def site_words(self, prepared):
        if self.centres is None:
            raise ValueError("the dictionary has no centres yet: fit it first")
        return nearest_centre(self.site_descriptors(prepared), self.centres)

    def transform(self, image, sites=None):
        """The visual word (0..n_words-1) of every site of a photo: an int64
        array of N values. sites: its site map; None: site_map(image) with
        the recipe's defaults."""
        return self.site_words(prepared_photos([image], [sites])[0])
