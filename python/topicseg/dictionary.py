"""A dictionary of visual words learned over many photos, as the Octave
toolbox's topicseg_dictionary and topicseg_words build and use one: the
"descriptors", "kmeans" and "words" steps of topicseg_pipeline."""

from __future__ import annotations

import os
from typing import Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _options
from ._files import replace_file
from .photos import from_indices, photo_name, pipeline, scalar
from .recipe import RECIPE
from .sites import PreparedPhoto, texture_inputs, texture_options

# A photo (an array or an image file's name), a site map, a file name.
Photo = Union[ArrayLike, str, bytes, "os.PathLike[str]"]
SiteMaps = Optional[Union[ArrayLike, Sequence[Optional[ArrayLike]]]]
PathName = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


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

    Parameters
    ----------
    n_words : int, default 24
        The number of visual words (at least 2).
    seed : int, default 1
        Seed of the k-means++ seeding (used mod 2**32).
    orientation_bins : int, default 8
        Unsigned gradient-orientation bins of the texture descriptor.
    blur_sigmas : sequence of float, default (1.0, 2.0)
        Gaussian blurs (pixels) the texture descriptor is taken at.
    integration_sigma : float, default 6.0
        Gaussian window (pixels) the gradient energy is pooled over.
    chroma_weight : float, default 0.2
        Weight of a site's mean chroma beside its texture.
    rounds : int, default 100
        Most Lloyd rounds of the k-means.

    Attributes
    ----------
    n_words, seed, orientation_bins, blur_sigmas, integration_sigma, chroma_weight, rounds
        The options, checked.
    centres : ndarray of float64, shape (n_words, F), or None
        F = orientation_bins * len(blur_sigmas) + 2; None until fit.

    See Also
    --------
    segment : whose dictionary option takes a fitted Dictionary.
    site_texture : the texture part of the word descriptor.

    Notes
    -----
    The k-means is the toolbox's own, the same on every system and in both
    hosts: k-means++ seeding from a 32-bit generator started at seed
    (mod 2**32), then at most `rounds` Lloyd rounds until no site changes
    its centre. The same photos, options and seed give the same centres
    and words as the Octave toolbox, bit for bit.

    Pickling works too, but a pickle can run any code when it is loaded:
    load only your own.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> photo = np.random.default_rng(0).random((32, 32))
    >>> dictionary = topicseg.Dictionary(4).fit(photo)
    >>> dictionary.centres.shape
    (4, 18)
    >>> words = dictionary.transform(photo)
    >>> bool(words.min() >= 0 and words.max() < 4)
    True
    """

    def __init__(self, n_words: int = RECIPE.n_words, *, seed: int = RECIPE.seed,
                 orientation_bins: int = RECIPE.orientation_bins,
                 blur_sigmas: Sequence[float] = RECIPE.blur_sigmas,
                 integration_sigma: float = RECIPE.integration_sigma,
                 chroma_weight: float = RECIPE.chroma_weight,
                 rounds: int = RECIPE.kmeans_rounds) -> None:
        self.n_words = _options.count(n_words, "n_words", 2)
        self.seed = _options.count(seed, "seed", 0)
        (self.orientation_bins, self.blur_sigmas,
         self.integration_sigma) = texture_options(orientation_bins, blur_sigmas,
                                                   integration_sigma)
        self.chroma_weight = _options.number(chroma_weight, "chroma_weight", 0)
        self.rounds = _options.count(rounds, "rounds", 1)
        self.centres = None

    @classmethod
    def from_centres(cls, centres: ArrayLike, *, n_words: Optional[int] = None,
                     **options) -> Dictionary:
        """A dictionary of the given centres.

        For instance the centres of an Octave toolbox dictionary.

        Parameters
        ----------
        centres : array_like, shape (n_words, F)
            One row per word, as long as the descriptor of the options.
        n_words : int, optional
            When given, must be the number of rows.
        **options
            The other options of Dictionary (seed, orientation_bins,
            blur_sigmas, integration_sigma, chroma_weight, rounds).

        Returns
        -------
        Dictionary
            The fitted dictionary.

        Raises
        ------
        ValueError
            Centres that are not n_words rows of finite numbers as long as
            the descriptor.
        """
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

    def check_centres(self) -> None:
        """Refuse centres that do not fit the dictionary.

        With centres that are not n_words rows of finite numbers as long as
        the descriptor every site would get some word all the same, without
        a word of warning.

        Raises
        ------
        ValueError
            No centres yet, or centres of the wrong shape, dtype or values.
        """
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
    def descriptor_length(self) -> int:
        """The length F of a word descriptor."""
        return self.orientation_bins * len(self.blur_sigmas) + 2

    @property
    def descriptor_options(self) -> Tuple[int, Tuple[float, ...], float, float]:
        """What the word descriptor depends on.

        orientation_bins, blur_sigmas, integration_sigma and chroma_weight,
        as the pipeline's inputs read them.
        """
        return (self.orientation_bins, self.blur_sigmas, self.integration_sigma,
                self.chroma_weight)

    def descriptor_inputs(self) -> tuple:
        """The descriptor options as the pipeline steps' inputs.

        Returns
        -------
        tuple of ndarray
            orientation_bins, blur_sigmas, integration_sigma and
            chroma_weight, each a float64 matrix.
        """
        return (*texture_inputs(self.orientation_bins, self.blur_sigmas,
                                self.integration_sigma), scalar(self.chroma_weight))

    def __repr__(self):
        state = "fitted" if self.centres is not None else "not fitted"
        return f"Dictionary(n_words={self.n_words}, seed={self.seed}, {state})"

    def site_descriptors(self, prepared: PreparedPhoto, *,
                         threads: Optional[int] = None) -> NDArray[np.float64]:
        """The word descriptor of every site of a PreparedPhoto.

        Parameters
        ----------
        prepared : PreparedPhoto
            A photo with its site map.
        threads : int, optional
            Worker threads the call into the core may use (None: one per
            core); the result does not depend on it.

        Returns
        -------
        ndarray of float64, shape (N, F)
            One row per site.
        """
        (F,) = pipeline("descriptors", 1, *prepared.inputs(), *self.descriptor_inputs(),
                        threads=_options.threads(threads))
        return F

    def descriptors(self, image: Photo,
                    sites: Optional[ArrayLike] = None) -> NDArray[np.float64]:
        """The word descriptor of every site of a photo.

        Parameters
        ----------
        image : array_like or str
            A photo, or an image file's name.
        sites : array_like of int, shape (H, W), optional
            Its site map; None: site_map(image) with the recipe's defaults.

        Returns
        -------
        ndarray of float64, shape (N, F)
            One row per site.
        """
        return np.ascontiguousarray(
            self.site_descriptors(prepared_photos([image], [sites])[0]))

    def fit(self, images: Union[Photo, Sequence[Photo]],
            sites: SiteMaps = None) -> Dictionary:
        """Learn the centres over the sites of every photo, in the order given.

        Parameters
        ----------
        images : array_like or str or list of them
            One photo or a list of photos.
        sites : array_like or list of array_like, optional
            None, or their site maps, one map or a list.

        Returns
        -------
        Dictionary
            The dictionary itself.
        """
        return self.fit_prepared(prepared_photos(images, sites))

    def fit_prepared(self, prepared: Sequence[PreparedPhoto]) -> Dictionary:
        """Learn the centres over the sites of PreparedPhotos, in order.

        Parameters
        ----------
        prepared : sequence of PreparedPhoto
            Photos with their site maps.

        Returns
        -------
        Dictionary
            The dictionary itself.
        """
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

    def fit_descriptors(self, descriptors: ArrayLike, *,
                        threads: Optional[int] = None) -> Dictionary:
        """Learn the centres from the word descriptors of all sites.

        Parameters
        ----------
        descriptors : array_like, shape (N, F)
            One row of finite numbers per site.
        threads : int, optional
            Worker threads the call into the core may use (None: one per
            core); the centres do not depend on it.

        Returns
        -------
        Dictionary
            The dictionary itself.

        Raises
        ------
        TypeError, ValueError
            Descriptors that are not an N × F array of finite numbers.
        """
        descriptors = self._descriptor_matrix(descriptors)
        (centres,) = pipeline("kmeans", 1, descriptors, scalar(self.n_words),
                              scalar(self.seed % 2 ** 32), scalar(self.rounds),
                              threads=_options.threads(threads))
        self.centres = np.ascontiguousarray(centres)
        return self

    def words_of(self, descriptors: ArrayLike, *,
                 threads: Optional[int] = None) -> NDArray[np.int64]:
        """The word of every row of word descriptors.

        Parameters
        ----------
        descriptors : array_like, shape (N, F)
            One row of finite numbers per site.
        threads : int, optional
            Worker threads the call into the core may use (None: one per
            core); the words do not depend on it.

        Returns
        -------
        ndarray of int64, shape (N,)
            The word (0-based) of the nearest centre (the lowest on a tie).
        """
        self.check_centres()
        (words,) = pipeline("words", 1, self._descriptor_matrix(descriptors),
                            np.asfortranarray(self.centres, dtype=np.float64),
                            threads=_options.threads(threads))
        return from_indices(words.ravel())

    def site_words(self, prepared: PreparedPhoto) -> NDArray[np.int64]:
        """The visual word of every site of a PreparedPhoto.

        Parameters
        ----------
        prepared : PreparedPhoto
            A photo with its site map.

        Returns
        -------
        ndarray of int64, shape (N,)
            The word (0..n_words-1) of every site.
        """
        return self.words_of(self.site_descriptors(prepared))

    def transform(self, image: Photo,
                  sites: Optional[ArrayLike] = None) -> NDArray[np.int64]:
        """The visual word of every site of a photo.

        Parameters
        ----------
        image : array_like or str
            A photo, or an image file's name.
        sites : array_like of int, shape (H, W), optional
            Its site map; None: site_map(image) with the recipe's defaults.

        Returns
        -------
        ndarray of int64, shape (N,)
            The word (0..n_words-1) of every site.
        """
        return self.site_words(prepared_photos([image], [sites])[0])

    def save(self, path: PathName) -> None:
        """Write the fitted dictionary to a MATLAB/Octave .mat file.

        The file (format 5) holds the struct `dict` of the Octave toolbox
        (V, centres, orientation_bins, blur_sigmas, integration_sigma,
        chroma_weight), with seed and rounds beside them. The file is
        replaced as a whole (a symbolic link keeps pointing to it).

        Parameters
        ----------
        path : str, bytes or os.PathLike
            The file's name.

        Raises
        ------
        ValueError
            The dictionary has no centres yet.
        OSError
            A device, pipe or folder at `path`.
        """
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
    def load(cls, path: PathName) -> Dictionary:
        """The dictionary of a .mat file.

        The file may be written by save, or by Octave or MATLAB
        (save("-v7", file, "dict")). A file without seed and rounds (the
        Octave toolbox's own) gets the recipe's. Only numbers are read: no
        code in the file runs.

        Parameters
        ----------
        path : str, bytes or os.PathLike
            The file's name.

        Returns
        -------
        Dictionary
            The fitted dictionary.

        Raises
        ------
        ValueError
            A file that is no .mat file, or holds no valid dictionary.
        """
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
