"""The samplers: one image, several images sharing one word-by-topic table,
and the topic model over the visual words alone. Each function is the
plug-in of the same name (zel_sample_image, zel_sample_images,
zel_sample_images_lda) on the same sampler core, so the same inputs and seed
give the same labels and log-likelihoods, bit for bit.

A call passes the plug-in its inputs up to the last one given (the visual
words, n_words and eta count as one); inputs before it that were not given
are passed empty, as an Octave caller passes [], a lam not given as zeros
(the Gaussian term off), and n_words and eta not given as 0.
"""

from __future__ import annotations

import collections
import os
from typing import Callable, Optional, Sequence, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _inputs
from ._native import SampleReport, run

# What log= and callback= take: see sample_image's Parameters.
LogTarget = Union[None, bool, Callable[[str], object]]
Callback = Optional[Callable[[SampleReport], object]]

Sample = collections.namedtuple("Sample", "labels loglik seed")
Sample.__doc__ = """The result of sample_image.

A named tuple; with a callback that raised StopSampling it holds only the
samples collected until then.

Attributes
----------
labels : ndarray of int64, shape (samples, sites)
    Row s holds every site's topic (0-based) after the sweeps of sample s.
loglik : ndarray of float64, shape (samples,)
    The log-likelihood after each sample.
seed : int
    The seed of the random source, given or derived from the clock.

See Also
--------
sample_image : the sampler that returns it.
Samples : the result of the samplers of several images.
"""

Samples = collections.namedtuple("Samples", "labels loglik seeds table")
Samples.__doc__ = """The result of sample_images and sample_images_lda.

A named tuple of the labels of every image and what the images share.

Attributes
----------
labels : list of ndarray of int64, shape (samples, sites)
    One array per image, as in Sample: row s holds every site's topic
    (0-based) after the sweeps of sample s.
loglik : ndarray of float64, shape (samples,)
    The log-likelihood of all images after each sample.
seeds : list of int
    One seed per image.
table : ndarray of int64, shape (n_words, n_topics)
    Entry (w, k) counts the sites of all images with word w in topic k
    after the last sample; all zeros when the first image has no words,
    shape (0, n_topics) without word inputs.

See Also
--------
sample_images, sample_images_lda : the samplers that return it.
Sample : the result of sample_image.
"""

# The plug-in's own text for visual-word inputs that do not come together.
_NOT_ENOUGH_WORD_INPUTS = "Not enough inputs for the visual words"

# Positions of the plug-ins' inputs.
_LAMBDA, _V, _ETA = 6, 8, 9


def _input_count(given):
    """How many inputs to pass: up to the last one given, the three visual
    word inputs together, at least the four required ones."""
    count = max([4] + [i + 1 for i, present in enumerate(given) if present])
    return 10 if count in (8, 9) else count


def _check_word_inputs(words, n_words, eta):
    if (words is not None or n_words is not None or eta is not None) and (
            n_words is None or eta is None):
        raise ValueError(_NOT_ENOUGH_WORD_INPUTS)


def _given(X, init, pinned, lam, words, n_words, eta, seed):
    has_words = words is not None or n_words is not None
    return [True, X is not None, True, True, init is not None,
            pinned is not None, lam is not None, has_words, has_words,
            has_words, seed is not None]


def _lambda_off(alpha):
    return np.zeros_like(alpha)


_NO_WORDS = np.zeros((1, 1), order="F")


def _labels(samples, taken):
    """An N-by-S output of 1-based labels as (taken, N) 0-based ints."""
    return (samples[:, :taken].T - 1.0).astype(np.int64)


def sample_image(A: ArrayLike, *, X: Optional[ArrayLike] = None,
                 alpha: Optional[ArrayLike] = None, n_topics: Optional[int] = None,
                 schedule: ArrayLike, init: Optional[ArrayLike] = None,
                 pinned: Optional[ArrayLike] = None, lam: Optional[ArrayLike] = None,
                 words: Optional[ArrayLike] = None, n_words: Optional[int] = None,
                 eta: Optional[float] = None, seed: Optional[int] = None,
                 log: LogTarget = None, callback: Callback = None,
                 progress: bool = False, threads: Optional[int] = None) -> Sample:
    """Gibbs-sample the topic labels of the N sites of one image.

    The plug-in zel_sample_image on the same sampler core, with Python
    conventions: 0-based topics and words, labels shaped (samples, sites),
    None for an input not given. The inputs before the last one given that
    were not given are passed empty, as an Octave caller passes [], a lam
    not given as zeros (the Gaussian term off), and n_words and eta not
    given as 0.

    Parameters
    ----------
    A : array_like or scipy.sparse matrix, shape (N, N)
        Affinities, a NumPy array or any scipy.sparse matrix. A
        Fortran-ordered float64 array is read in place; any other dense
        layout or dtype is copied once (np.asfortranarray(A) avoids it, and
        so does A.T for a symmetric C-ordered A). A sparse matrix is copied
        once into sorted compressed columns without stored zeros.
    X : array_like, shape (N, D), optional
        Observations for the Gaussian term, or None.
    alpha : array_like, shape (K,), optional
        The Dirichlet pseudo-count of each topic (K values, K >= 2). Give
        alpha or n_topics.
    n_topics : int, optional
        K, for one pseudo-count per topic instead of alpha.
    schedule : int or array_like of int, shape (S,)
        Sweeps before each sample (a scalar or S values, each from 0 to
        below 2**32; a fraction is truncated, as in the plug-in).
    init : array_like of int, shape (N,), optional
        Initial topic of every site (0..K-1), or None to draw them from the
        seed.
    pinned : array_like, shape (N,), optional
        Per site a topic (0..K-1) it is held to, or a negative number (any,
        -0.5 too) for a free site; None: no site is pinned.
    lam : array_like, shape (K,), optional
        Per topic the weight (0..1) of the Gaussian term; None: off.
    words : array_like of int, shape (N,), optional
        The visual word of every site (0..n_words-1). A single image has no
        word table, so words make the first sweep fail as in the plug-in.
    n_words : int, optional
        The dictionary size; given together with eta.
    eta : float, optional
        The word prior; given together with n_words.
    seed : int, optional
        The seed (a whole number from -2**63 to 2**63 - 1; its low 32 bits
        are used); None derives one from the clock, returned in the result.
    log : None, False or callable, optional
        None sends the log lines to the logger "topicseg" (silent unless
        logging is configured; "Warning: " lines at WARNING, the others at
        INFO); a callable receives each line; False drops them.
    callback : callable, optional
        Called after each sample with a SampleReport; raising StopSampling
        from it ends the sampling there, and the result then holds the
        samples collected so far (the one the callback was called for
        included). Any other exception propagates, with no result.
    progress : bool, default False
        True shows a tqdm bar of the samples.
    threads : int, optional
        Worker threads the call may use; None: one per core. The results do
        not depend on it.

    Returns
    -------
    Sample
        The named tuple (labels, loglik, seed).

    Raises
    ------
    TypeError
        An argument of the wrong kind, naming the argument.
    ValueError
        An argument out of range, naming the argument; other errors of the
        plug-in, with its own text.
    OSError
        For the dump file.
    MemoryError
        When memory runs out.
    KeyboardInterrupt
        Ctrl-C stops a call on the main thread between sweeps.

    See Also
    --------
    sample_images : several images sharing one word-by-topic table.
    sample_images_lda : the topic model over the visual words alone.
    SampleReport : what callback receives.

    Notes
    -----
    The same inputs and seed give the same labels, log-likelihoods and
    seed as the Octave plug-in, bit for bit, whatever threads is.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> A = np.asfortranarray(0.1 + 0.8 * np.kron(np.eye(2), np.ones((3, 3))))
    >>> result = topicseg.sample_image(A, n_topics=2, schedule=[5, 1, 1], seed=3,
    ...                                log=False)
    >>> result.labels.shape
    (3, 6)
    >>> result.seed
    3
    """
    _check_word_inputs(words, n_words, eta)
    alpha = _inputs.alpha(alpha, n_topics)
    schedule = _inputs.schedule(schedule)
    A = _inputs.affinity(A, "A")
    sites, topics = _inputs.site_count(A), _inputs.topic_count(alpha)
    inputs = [
        A, _inputs.optional_matrix(X, "X"), alpha, schedule,
        _inputs.initial_labels(init, "init", sites, topics),
        _inputs.pinned(pinned, "pinned", sites, topics),
        None if lam is None else _inputs.weights(lam, "lam", topics),
        _word_labels(words, "words", sites),
        None if n_words is None else _inputs.dictionary_size(n_words),
        None if eta is None else _inputs.word_prior(eta, _has_words(words)),
        None if seed is None else _inputs.seed(seed)]
    inputs = inputs[:_input_count(_given(X, init, pinned, lam, words, n_words,
                                         eta, seed))]
    if len(inputs) > _LAMBDA and inputs[_LAMBDA] is None:
        inputs[_LAMBDA] = _lambda_off(alpha)
    if len(inputs) > _ETA and n_words is None:
        inputs[_V] = inputs[_ETA] = _NO_WORDS
    (labels, loglik, seed_used), taken = run(
        "zel_sample_image", 3, inputs, log=log, callback=callback,
        progress=progress, samples=len(schedule), threads=threads)
    return Sample(_labels(labels, taken), loglik[0, :taken].copy(),
                  int(seed_used[0, 0]))


def _images(A):
    if not isinstance(A, (list, tuple)):
        raise TypeError("A must be a list of affinity matrices, one per image")
    return len(A)


def _one_per_image(value, name, images):
    if not isinstance(value, (list, tuple)):
        raise TypeError(f"{name} must be a list with one element per image")
    if images is not None and len(value) != images:
        raise ValueError(f"{name} must be a list with one element for each of the "
                         f"{images} images, not {len(value)}")


def _per_image_list(value, name, convert, images=None):
    """An argument that differs from image to image: None, or one value per
    image (a list or tuple, whose elements may be None)."""
    if value is None:
        return None
    _one_per_image(value, name, images)
    return [None if element is None else convert(element, f"{name}[{i}]")
            for i, element in enumerate(value)]


def _is_list_of_vectors(value):
    return isinstance(value, (list, tuple)) and len(value) > 0 and all(
        np.ndim(element) >= 1 for element in value)


def _shared_or_per_image(value, name, images, per_image, convert):
    """An argument that is one value for every image, or one per image: a
    list or tuple of vectors (alpha, lam), or of scalars (the others).
    `convert` takes the element, its name and the image's index (None for
    a value shared by every image)."""
    if value is None:
        return None
    if per_image(value):
        _one_per_image(value, name, images)
        return [convert(element, f"{name}[{i}]", i) for i, element in enumerate(value)]
    return [convert(value, name, None)] * images


def _scalars_per_image(value):
    return isinstance(value, (list, tuple))


def _has_words(words):
    """Whether a words argument (one image's, or a list of them) holds a
    word: only then does the word term, and its prior, come in."""
    if words is None:
        return False
    if isinstance(words, (list, tuple)) and any(
            element is None or np.ndim(element) >= 1 for element in words):
        return any(element is not None and np.size(element) > 0 for element in words)
    return np.size(words) > 0


def _word_labels(value, name, sites, topics=None):
    return _inputs.words(value, name, sites)


def _at(values, index):
    """An image's entry of a per-image list, None beyond its end (the
    plug-in refuses lists of different lengths)."""
    return values[index] if index < len(values) else None


def _per_image_checked(value, name, convert, sites, topics):
    """Like _per_image_list for an argument checked against each image's
    number of sites and of topics."""
    if value is None:
        return None
    _one_per_image(value, name, len(sites))
    return [None if element is None else
            convert(element, f"{name}[{i}]", _at(sites, i), _at(topics, i))
            for i, element in enumerate(value)]


def _check_same_dictionary_size(sizes):
    """The images share one word-by-topic table, of one number of words."""
    if sizes is not None and any(size[0, 0] != sizes[0][0, 0] for size in sizes):
        shown = ", ".join(f"{size[0, 0]:g}" for size in sizes)
        raise ValueError(f"n_words must be the same for every image, not {shown}")


def _list_inputs(A, X, alpha, n_topics, schedule, init, pinned, lam, words,
                 n_words, eta, seed):
    _check_word_inputs(words, n_words, eta)
    images = _images(A)
    if alpha is not None and n_topics is None:
        alphas = _shared_or_per_image(alpha, "alpha", images, _is_list_of_vectors,
                                      lambda a, name, i: _inputs.pseudo_counts(a, name))
    else:
        # n_topics alone, or both or neither, which _inputs.alpha refuses.
        alphas = [_inputs.alpha(alpha, n_topics)] * images
    schedule = _inputs.schedule(schedule)
    affinities = _per_image_list(A, "A", _inputs.affinity)
    sites = [_inputs.site_count(a) for a in affinities]
    topics = [_inputs.topic_count(a) for a in alphas]
    words_given = _has_words(words)
    inputs = [
        affinities, _per_image_list(X, "X", _inputs.matrix, images), alphas, schedule,
        _per_image_checked(init, "init", _inputs.initial_labels, sites, topics),
        _per_image_checked(pinned, "pinned", _inputs.pinned, sites, topics),
        _shared_or_per_image(lam, "lam", images, _is_list_of_vectors,
                             lambda value, name, i: _inputs.weights(
                                 value, name, _at(topics, 0 if i is None else i))),
        _per_image_checked(words, "words", _word_labels, sites, topics),
        _shared_or_per_image(n_words, "n_words", images, _scalars_per_image,
                             lambda value, name, i: _inputs.dictionary_size(value, name)),
        _shared_or_per_image(eta, "eta", images, _scalars_per_image,
                             lambda value, name, i: _inputs.word_prior(
                                 value, words_given, name)),
        _shared_or_per_image(seed, "seed", images, _scalars_per_image,
                             lambda value, name, i: _inputs.seed(value, name))]
    _check_same_dictionary_size(inputs[8])
    inputs = inputs[:_input_count(_given(X, init, pinned, lam, words, n_words,
                                         eta, seed))]
    # Every absent per-image input is a row of empty elements.
    for position, value in enumerate(inputs):
        if value is None:
            inputs[position] = [None] * images
    if len(inputs) > _LAMBDA and lam is None:
        inputs[_LAMBDA] = [_lambda_off(a) for a in alphas]
    if len(inputs) > _ETA and n_words is None:
        inputs[_V] = inputs[_ETA] = [_NO_WORDS] * images
    return inputs


def _sample_images(plugin, A, X, alpha, n_topics, schedule, init, pinned, lam,
                   words, n_words, eta, seed, log, callback, progress,
                   state_file, threads):
    inputs = _list_inputs(A, X, alpha, n_topics, schedule, init, pinned, lam,
                          words, n_words, eta, seed)
    (labels, loglik, seeds, table), taken = run(
        plugin, 4, inputs, log=log, callback=callback, progress=progress,
        samples=len(inputs[3]), state_file=state_file, threads=threads)
    return Samples([_labels(image, taken) for image in labels],
                   loglik[0, :taken].copy(),
                   [int(image_seed[0, 0]) for image_seed in seeds],
                   table.astype(np.int64))


# The parameters sample_images and sample_images_lda share, in the numpydoc
# form of their docstrings.
_LIST_PARAMETERS = """
    All images must have the same number of topics and, with words, the
    same n_words.

    Parameters
    ----------
    A : list of array_like or scipy.sparse matrix, shape (N_i, N_i)
        One affinity matrix per image, dense or sparse, read or copied as
        in sample_image.
    X : list of array_like, optional
        None, or a list with one N_i-by-D observation matrix per image (as
        in sample_image, None for an image without it).
    alpha : array_like or list of array_like, optional
        One vector of pseudo-counts for every image, or a list of one per
        image. Give alpha or n_topics.
    n_topics : int, optional
        K, for one pseudo-count per topic in every image instead of alpha.
    schedule : int or array_like of int
        Sweeps before each sample, shared by all images.
    init : list of array_like, optional
        None, or a list with one element per image (as in sample_image,
        None for an image without it).
    pinned : list of array_like, optional
        None, or a list with one element per image (as in sample_image,
        None for an image without it).
    lam : array_like or list of array_like, optional
        One vector of Gaussian-term weights for every image, or a list of
        one per image.
    words : list of array_like, optional
        None, or a list with one element per image (as in sample_image,
        None for an image without it).
    n_words : int or list of int, optional
        One value for every image, or a list of one per image.
    eta : float or list of float, optional
        One value for every image, or a list of one per image.
    seed : int or list of int, optional
        One value for every image, or a list of one per image (a single
        seed seeds every image with it).
    log : None, False or callable, optional
        As in sample_image.
    callback : callable, optional
        As in sample_image.
    progress : bool, default False
        As in sample_image.
    state_file : str, bytes or os.PathLike, optional
        None (no dump file), or the file (any name the system takes) to
        which the labels of all images are written after every sample, in
        the plug-in's format (0-based labels), replaced as a whole each
        time. Only a regular file or a symbolic link (the link itself is
        replaced) may be there already: a device, pipe or folder there is
        refused with OSError.
    threads : int, optional
        As in sample_image.

    Returns
    -------
    Samples
        The named tuple (labels, loglik, seeds, table).

    Raises
    ------
    TypeError, ValueError, MemoryError, KeyboardInterrupt
        As in sample_image.
    OSError
        When the dump file cannot be written, or something other than a
        regular file or a symbolic link is at state_file.
"""


PerImage = Optional[Sequence[Optional[ArrayLike]]]
SharedOrPerImage = Optional[Union[ArrayLike, Sequence[ArrayLike]]]
PathName = Optional[Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]]


def sample_images(A: Sequence[ArrayLike], *, X: PerImage = None,
                  alpha: SharedOrPerImage = None, n_topics: Optional[int] = None,
                  schedule: ArrayLike, init: PerImage = None, pinned: PerImage = None,
                  lam: SharedOrPerImage = None, words: PerImage = None,
                  n_words: Optional[Union[int, Sequence[int]]] = None,
                  eta: Optional[Union[float, Sequence[float]]] = None,
                  seed: Optional[Union[int, Sequence[int]]] = None,
                  log: LogTarget = None, callback: Callback = None,
                  progress: bool = False, state_file: PathName = None,
                  threads: Optional[int] = None) -> Samples:
    return _sample_images("zel_sample_images", A, X, alpha, n_topics,
                          schedule, init, pinned, lam, words, n_words, eta,
                          seed, log, callback, progress, state_file, threads)


sample_images.__doc__ = """Gibbs-sample several images together.

    The plug-in zel_sample_images: the images' sites count their visual
    words in one shared word-by-topic table, so a topic can span images.
""" + _LIST_PARAMETERS + """
    See Also
    --------
    sample_image : one image.
    sample_images_lda : the topic model over the visual words alone.

    Notes
    -----
    The same inputs and seeds give the same labels, log-likelihoods, seeds
    and table as the Octave plug-in, bit for bit, whatever threads is.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> A = np.asfortranarray(0.1 + 0.8 * np.kron(np.eye(2), np.ones((3, 3))))
    >>> words = np.array([0, 0, 1, 2, 3, 3])
    >>> result = topicseg.sample_images([A, A], n_topics=2, schedule=[5, 1],
    ...                                 words=[words, words], n_words=4, eta=0.5,
    ...                                 seed=[1, 2], log=False)
    >>> [labels.shape for labels in result.labels]
    [(2, 6), (2, 6)]
    >>> result.table.shape, int(result.table.sum())
    ((4, 2), 12)
"""


def sample_images_lda(A: Sequence[ArrayLike], *, X: PerImage = None,
                      alpha: SharedOrPerImage = None, n_topics: Optional[int] = None,
                      schedule: ArrayLike, init: PerImage = None,
                      pinned: PerImage = None, lam: SharedOrPerImage = None,
                      words: PerImage = None,
                      n_words: Optional[Union[int, Sequence[int]]] = None,
                      eta: Optional[Union[float, Sequence[float]]] = None,
                      seed: Optional[Union[int, Sequence[int]]] = None,
                      log: LogTarget = None, callback: Callback = None,
                      progress: bool = False, state_file: PathName = None,
                      threads: Optional[int] = None) -> Samples:
    return _sample_images("zel_sample_images_lda", A, X, alpha, n_topics,
                          schedule, init, pinned, lam, words, n_words, eta,
                          seed, log, callback, progress, state_file, threads)


sample_images_lda.__doc__ = """Gibbs-sample several images with the visual-word topic model alone.

    The plug-in zel_sample_images_lda: affinities, observations and lam do
    not enter the sweep or the log-likelihood (A still gives each image's
    number of sites), and every image needs words.
""" + _LIST_PARAMETERS + """
    See Also
    --------
    sample_images : the same images with the affinity and Gaussian terms.

    Notes
    -----
    The same inputs and seeds give the same labels, log-likelihoods, seeds
    and table as the Octave plug-in, bit for bit, whatever threads is.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> A = np.eye(6, order="F")
    >>> words = np.array([0, 0, 1, 2, 3, 3])
    >>> result = topicseg.sample_images_lda([A], n_topics=2, schedule=[5, 1],
    ...                                     words=[words], n_words=4, eta=0.5,
    ...                                     seed=1, log=False)
    >>> result.labels[0].shape, result.table.shape
    ((2, 6), (4, 2))
"""
