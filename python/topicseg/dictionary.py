"""A dictionary of visual words learned over many photos, as the Octave
toolbox's topicseg_dictionary and topicseg_words build and use one: the
"descriptors", "kmeans" and "words" steps of topicseg_pipeline."""

import os

import numpy as np

from . import _options
from ._files import replace_file
from .photos import from_indices, photo_name, pipeline, scalar
from .recipe import RECIPE
from .sites import PreparedPhoto, texture_inputs, texture_options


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
    photos, single = photo_list(images)
    return [PreparedPhoto.of(photo, given, image_name=photo_name(i, single))
            for i, (photo, given) in enumerate(zip(photos, site_map_list(sites, len(photos))))]


class Dictionary:
    """A dictionary of n_words visual words, learned over many photos.

    A site's word descriptor is its texture (site_texture with
    orientation_bins, blur_sigmas and integration_sigma) followed by its
    mean chroma (Lab a and b, divided by 100) times chroma_weight, so that
    textures alike but for their colour get different words. fit clusters
    the descriptors of all sites of all photos together by k-means, so that
    word w means the same in every photo; transform gives each site of any
    photo, old or new, the word of its nearest centre (the lowest on a
    tie). Save a dictionary with save and read it back with load (a
    MATLAB/Octave .mat file holding the Octave toolbox's struct `dict`, so
    that either host reads the other's), and pass it to later runs
    (segment's dictionary option) so that the words keep their meaning.
    Pickling works too, but a pickle can run any code when it is loaded:
    load only your own.

    The k-means is the toolbox's own, the same on every system and in both
    hosts: k-means++ seeding from a 32-bit generator started at seed
    (mod 2**32), then at most `rounds` Lloyd rounds until no site changes
    its centre.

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
         self.integration_sigma) = texture_options(orientation_bins, blur_sigmas,
                                                   integration_sigma)
        self.chroma_weight = _options.number(chroma_weight, "chroma_weight", 0)
        self.rounds = _options.count(rounds, "rounds", 1)
        self.centres = None

    @classmethod
    def from_centres(cls, centres, *, n_words=None, **options):
        """A dictionary of the given centres (one row per word, as long as
        the descriptor of the options), for instance the centres of an
        Octave toolbox dictionary. n_words, when given, must be the number
        of rows."""
        centres = _options.array(centres, "centres", "an n_words × F array of numbers")
        if centres.dtype.kind not in "biuf" or centres.ndim != 2:
            raise ValueError("centres must be an n_words × F array of numbers, "
                             f"not a {centres.ndim}-D array of dtype {centres.dtype}")
        if centres.shape[0] < 2:
            raise ValueError("centres must have a row for each of at least 2 words, "
                             f"not {centres.shape[0]}")
        dictionary = cls(centres.shape[0], **options)
        if n_words is not None and _options.count(n_words, "n_words", 2) != dictionary.n_words:
            raise ValueError(f"n_words is {n_words} but centres has "
                             f"{dictionary.n_words} rows")
        dictionary.centres = np.array(centres, dtype=np.float64)
        dictionary.check_centres()
        return dictionary

    def check_centres(self):
        """Refuses centres that are not n_words rows of finite numbers as
        long as the descriptor: with them every site would get some word
        all the same, without a word of warning."""
        if self.centres is None:
            raise ValueError("the dictionary has no centres yet: fit it first")
        centres = np.asarray(self.centres)
        expected = (self.n_words, self.descriptor_length)
        if centres.ndim != 2 or centres.dtype.kind not in "biuf":
            raise ValueError(f"centres must be an n_words × F array of numbers, "
                             f"not a {centres.ndim}-D array of dtype {centres.dtype}")
        if centres.shape[1] != expected[1]:
            raise ValueError(f"centres must have {expected[1]} columns for these "
                             f"options, not {centres.shape[1]}")
        if centres.shape[0] != expected[0]:
            raise ValueError(f"centres must have one row for each of the "
                             f"{expected[0]} words, not {centres.shape[0]}")
        if not np.all(np.isfinite(centres)):
            raise ValueError("centres must hold finite numbers, not NaN or infinity")

    @property
    def descriptor_length(self):
        return self.orientation_bins * len(self.blur_sigmas) + 2

    @property
    def descriptor_options(self):
        """What the word descriptor depends on, as the pipeline's inputs
        read it."""
        return (self.orientation_bins, self.blur_sigmas, self.integration_sigma,
                self.chroma_weight)

    def descriptor_inputs(self):
        return (*texture_inputs(self.orientation_bins, self.blur_sigmas,
                                self.integration_sigma), scalar(self.chroma_weight))

    def __repr__(self):
        state = "fitted" if self.centres is not None else "not fitted"
        return f"Dictionary(n_words={self.n_words}, seed={self.seed}, {state})"

    def site_descriptors(self, prepared):
        """The word descriptor of every site of a PreparedPhoto."""
        (F,) = pipeline("descriptors", 1, *prepared.inputs(), *self.descriptor_inputs())
        return F

    def descriptors(self, image, sites=None):
        """The word descriptor of every site of a photo: N × F float64.
        sites: its site map; None: site_map(image) with the recipe's
        defaults."""
        return np.ascontiguousarray(
            self.site_descriptors(prepared_photos([image], [sites])[0]))

    def fit(self, images, sites=None):
        """Learns the centres over the sites of every photo (one photo or a
        list; sites: None, or their site maps, one map or a list) in the
        order given. Returns the dictionary itself."""
        return self.fit_prepared(prepared_photos(images, sites))

    def fit_prepared(self, prepared):
        """Learns the centres over the sites of PreparedPhotos, in order."""
        return self.fit_descriptors(
            np.concatenate([self.site_descriptors(p) for p in prepared]))

    def _descriptor_matrix(self, descriptors):
        """Word descriptors (rows) as the steps read them: N × F finite
        float64 values, Fortran-ordered."""
        what = f"an N × {self.descriptor_length} array of finite numbers"
        values = _options.array(descriptors, "descriptors", what)
        if values.dtype.kind not in "biuf":
            raise TypeError(f"descriptors must be {what}, not an array of dtype "
                            f"{values.dtype}")
        if values.ndim != 2 or values.shape[1] != self.descriptor_length:
            raise ValueError(f"descriptors must be {what}, not an array of shape "
                             f"{values.shape}")
        values = np.asfortranarray(values, dtype=np.float64)
        if not np.all(np.isfinite(values)):
            raise ValueError(f"descriptors must be {what}, not NaN or infinity")
        return values

    def fit_descriptors(self, descriptors):
        """Learns the centres from the word descriptors of all sites (rows)."""
        descriptors = self._descriptor_matrix(descriptors)
        (centres,) = pipeline("kmeans", 1, descriptors, scalar(self.n_words),
                              scalar(self.seed % 2 ** 32), scalar(self.rounds))
        self.centres = np.ascontiguousarray(centres)
        return self

    def words_of(self, descriptors):
        """The word (0-based) of every row of word descriptors."""
        self.check_centres()
        (words,) = pipeline("words", 1, self._descriptor_matrix(descriptors),
                            np.asfortranarray(self.centres, dtype=np.float64))
        return from_indices(words.ravel())

    def site_words(self, prepared):
        return self.words_of(self.site_descriptors(prepared))

    def transform(self, image, sites=None):
        """The visual word (0..n_words-1) of every site of a photo: an int64
        array of N values. sites: its site map; None: site_map(image) with
        the recipe's defaults."""
        return self.site_words(prepared_photos([image], [sites])[0])

    def save(self, path):
        """Writes the fitted dictionary to a MATLAB/Octave .mat file (format
        5) as the struct `dict` of the Octave toolbox (V, centres,
        orientation_bins, blur_sigmas, integration_sigma, chroma_weight),
        with seed and rounds beside them. The file is replaced as a whole
        (a symbolic link keeps pointing to it); a device, pipe or folder
        at `path` is refused with OSError."""
        import scipy.io
        if self.centres is None:
            raise ValueError("the dictionary has no centres yet: fit it first")
        fields = dict(V=float(self.n_words), centres=np.asarray(self.centres),
                      orientation_bins=float(self.orientation_bins),
                      blur_sigmas=np.array(self.blur_sigmas, dtype=np.float64)[None, :],
                      integration_sigma=float(self.integration_sigma),
                      chroma_weight=float(self.chroma_weight),
                      seed=float(self.seed), rounds=float(self.rounds))
        replace_file(path, lambda name: scipy.io.savemat(
            name, {"dict": fields}, format="5", do_compression=True, oned_as="row"))

    @classmethod
    def load(cls, path):
        """The dictionary of a .mat file written by save, or by Octave or
        MATLAB (save("-v7", file, "dict")). A file without seed and rounds
        (the Octave toolbox's own) gets the recipe's. Only numbers are read:
        no code in the file runs."""
        import scipy.io
        name = os.fspath(path)
        try:
            contents = scipy.io.loadmat(name, squeeze_me=False, struct_as_record=True)
        except OSError as error:
            raise ValueError(f"{name} is not a .mat file a dictionary can be read "
                             f"from: {error}") from None
        except Exception:
            # scipy's own texts for a file that is no .mat file (an index
            # out of range, a bad header) say nothing more to the caller.
            raise ValueError(f"{name} is not a .mat file a dictionary can be read "
                             "from") from None
        record = contents.get("dict")
        if (record is None or record.dtype.names is None or record.size != 1
                or not {"V", "centres"} <= set(record.dtype.names)):
            raise ValueError(f"{name} holds no dictionary: no struct variable "
                             "'dict' with fields V and centres")
        record = record.ravel()[0]
        fields = {field: record[field] for field in record.dtype.names}
        try:
            options = dict(seed=RECIPE.seed, rounds=RECIPE.kmeans_rounds)
            for field in ("orientation_bins", "integration_sigma", "chroma_weight",
                          "seed", "rounds"):
                if field in fields:
                    options[field] = _number(fields[field], field)
            if "blur_sigmas" in fields:
                options["blur_sigmas"] = tuple(
                    np.asarray(fields["blur_sigmas"], dtype=np.float64).ravel())
            for field in ("orientation_bins", "seed", "rounds"):
                if field in options and float(options[field]).is_integer():
                    options[field] = int(options[field])
            V = _number(fields["V"], "V")
            dictionary = cls.from_centres(fields["centres"], **options)
            if dictionary.n_words != V:
                raise ValueError(f"V is {V:g} but centres has {dictionary.n_words} rows")
        except (TypeError, ValueError) as error:
            raise ValueError(f"{name} holds no valid dictionary: {error}") from None
        return dictionary


def _number(value, name):
    array = np.asarray(value)
    if array.dtype.kind not in "biuf" or array.size != 1:
        raise ValueError(f"{name} must be one number")
    return float(array.ravel()[0])
