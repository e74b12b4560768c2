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

import collections

import numpy as np

from . import _inputs
from ._native import run

Sample = collections.namedtuple("Sample", "labels loglik seed")
Sample.__doc__ = """The result of sample_image.

labels: int64 array (samples, sites): row s holds every site's topic
    (0-based) after the sweeps of sample s.
loglik: float64 array (samples,): the log-likelihood after each sample.
seed: the seed of the random source (int), given or derived from the clock.
"""

Samples = collections.namedtuple("Samples", "labels loglik seeds table")
Samples.__doc__ = """The result of sample_images and sample_images_lda.

labels: one int64 array (samples, sites) per image, as in Sample.
loglik: float64 array (samples,): the log-likelihood of all images.
seeds: one int per image.
table: int64 array (n_words, n_topics): entry (w, k) counts the sites of all
    images with word w in topic k after the last sample; all zeros when the
    first image has no words, (0, n_topics) without word inputs.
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


def sample_image(A, *, X=None, alpha=None, n_topics=None, schedule, init=None,
                 pinned=None, lam=None, words=None, n_words=None, eta=None,
                 seed=None, log=None, callback=None, progress=False,
                 threads=None):
    """Gibbs-sample the topic labels of the N sites of one image.

    A: N-by-N affinities, a NumPy array or any scipy.sparse matrix. A
        Fortran-ordered float64 array is read in place; any other dense
        layout or dtype is copied once (np.asfortranarray(A) avoids it, and
        so does A.T for a symmetric C-ordered A). A sparse matrix is copied
        once into sorted compressed columns without stored zeros.
    X: N-by-D observations for the Gaussian term, or None.
    alpha: the Dirichlet pseudo-count of each topic (K values, K >= 2);
        or n_topics=K for one pseudo-count per topic.
    schedule: sweeps before each sample (a scalar or S values, each from 0
        to below 2**32; a fraction is truncated, as in the plug-in).
    init: initial topic of every site (N values, 0..K-1), or None to draw
        them from the seed.
    pinned: per site a topic (0..K-1) it is held to, or a negative number
        (any, -0.5 too) for a free site; None: no site is pinned.
    lam: per topic the weight (0..1) of the Gaussian term; None: off.
    words, n_words, eta: the visual word of every site (0..n_words-1), the
        dictionary size and the word prior. A single image has no word
        table, so words make the first sweep fail as in the plug-in.
    seed: the seed (a whole number from -2**63 to 2**63 - 1; its low 32
        bits are used); None derives one from the clock, returned in the
        result.
    log: None sends the log lines to the logger "topicseg" (silent unless
        logging is configured; "Warning: " lines at WARNING, the others at
        INFO); a callable receives each line; False drops them.
    callback: called after each sample with a SampleReport; raising
        StopSampling from it ends the sampling there, and the result then
        holds the samples collected so far (the one the callback was called
        for included). Any other exception propagates, with no result.
    progress: True shows a tqdm bar of the samples.
    threads: worker threads the call may use; None: one per core. The
        results do not depend on it.

    Returns a Sample (labels, loglik, seed). An argument of the wrong kind
    raises TypeError, one out of range ValueError, each naming the
    argument; other errors of the plug-in raise ValueError with its own
    text (OSError for the dump file, MemoryError
    when memory runs out). Ctrl-C stops a call on the main thread between
    sweeps with KeyboardInterrupt.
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


_LIST_PARAMETERS = """
    A: one N_i-by-N_i affinity matrix per image (a list), dense or sparse,
        read or copied as in sample_image.
    X, init, pinned, words: None, or a list with one element per image
        (each as in sample_image, None for an image without it).
    alpha, lam: one vector for every image, or a list of one per image;
        or n_topics=K for one pseudo-count per topic in every image.
    n_words, eta, seed: one value for every image, or a list of one per
        image (a single seed seeds every image with it).
    schedule: sweeps before each sample, shared by all images.
    log, callback, progress, threads: as in sample_image.
    state_file: None (no dump file), or the file (str, bytes or
        os.PathLike; any name the system takes) to which the labels of all
        images are written after every sample, in the plug-in's format
        (0-based labels), replaced as a whole each time. Only a regular
        file or a symbolic link (the link itself is replaced) may be there
        already: a device, pipe or folder there is refused with OSError.

    All images must have the same number of topics and, with words, the
    same n_words. Returns Samples (labels, loglik, seeds, table).
"""


def sample_images(A, *, X=None, alpha=None, n_topics=None, schedule,
                  init=None, pinned=None, lam=None, words=None, n_words=None,
                  eta=None, seed=None, log=None, callback=None,
                  progress=False, state_file=None, threads=None):
    return _sample_images("zel_sample_images", A, X, alpha, n_topics,
                          schedule, init, pinned, lam, words, n_words, eta,
                          seed, log, callback, progress, state_file, threads)


sample_images.__doc__ = """Gibbs-sample several images together: their
    sites count their visual words in one shared word-by-topic table, so a
    topic can span images.
""" + _LIST_PARAMETERS


def sample_images_lda(A, *, X=None, alpha=None, n_topics=None, schedule,
                      init=None, pinned=None, lam=None, words=None,
                      n_words=None, eta=None, seed=None, log=None,
                      callback=None, progress=False, state_file=None,
                      threads=None):
    return _sample_images("zel_sample_images_lda", A, X, alpha, n_topics,
                          schedule, init, pinned, lam, words, n_words, eta,
                          seed, log, callback, progress, state_file, threads)


sample_images_lda.__doc__ = """Gibbs-sample several images with the topic
    model over the visual words alone: affinities, observations and lam do
    not enter the sweep or the log-likelihood (A still gives each image's
    number of sites), and every image needs words.
""" + _LIST_PARAMETERS
