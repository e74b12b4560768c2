"""Every refusal raises ValueError (or TypeError, OSError) with the
plug-in's own text, or a text of the Python layer that names the argument,
and leaves no array of the standalone layer behind."""

import numpy as np
import pytest
import scipy.sparse

import topicseg
from conftest import block_affinity, group_words, run_images

A4 = block_affinity(4)
D3 = np.array([[0.0, 1, 2], [1, 0, 3], [2, 3, 0]])


def image(**changes):
    arguments = dict(n_topics=2, schedule=1, seed=1, log=False)
    arguments.update(changes)
    A = arguments.pop("A", A4)
    return lambda: topicseg.sample_image(A, **arguments)


def images(**changes):
    return lambda: run_images(**changes)


def lda(**changes):
    return lambda: run_images(function=topicseg.sample_images_lda, **changes)


# (call, exception, the text's start)
PLUGIN_TEXTS = [
    (image(A=np.ones((2, 3))), ValueError, "The affinity matrix A is not square"),
    (image(X=np.ones((3, 2))), ValueError,
     "The number of observations does not match affinity matrix dimensions"),
    (image(n_topics=None, alpha=[1]), ValueError,
     "The hyperparameter alpha must be a vector"),
    (image(alpha=[1, -1], n_topics=None), ValueError,
     "The Dirichlet hyperparameter alpha must be non-negative"),
    (image(lam=[0.5, 0]), ValueError,
     "No observations specified for the parametric term"),
    (image(words=[0, 1, 0, 1]), ValueError, "Not enough inputs for the visual words"),
    (image(eta=0.5), ValueError, "Not enough inputs for the visual words"),
    (image(words=[0, 1, 0, -1], n_words=2, eta=0.5), ValueError,
     "All the visual words labels must be positive"),
    (image(words=[0, 1, 0, 2], n_words=2, eta=0.5), ValueError,
     "Word not in the dictionary"),
    (image(words=[0, 1, 0, 1], n_words=2, eta=0.5), ValueError,
     "Trying to use visual words, but the topic tables are not ready"),
    (image(X=np.full((4, 1), np.inf), lam=[.5, .5]), ValueError,
     "The observations X must be finite numbers (no NaN or Inf)"),
    (images(A=[], words=None, n_words=None, eta=None, seed=None), ValueError,
     "The cell arrays must hold at least one image (1xJ with J >= 1)"),
    (images(alpha=[np.ones(3), np.ones(2)], n_topics=None), ValueError,
     "All images must have the same number of topics (elements of alpha)"),
    (images(words=[group_words(12), None]), ValueError,
     "When the first image has visual words, every image must have them"),
    (lda(words=None, n_words=0, eta=0), ValueError,
     "Not using the visual words in LDA sampler"),
    (lambda: topicseg.neighbour_affinity(np.ones((2, 3)), 1), ValueError,
     "Distance matrix must be square"),
    (lambda: topicseg.neighbour_affinity(D3, 3), ValueError,
     "k must lie in 0..N-1 for a dense distance matrix"),
    (lambda: topicseg.neighbour_affinity(scipy.sparse.csc_matrix(D3), 0),
     ValueError, "k must be at least 1 for a sparse distance matrix"),
    (lambda: topicseg.neighbour_affinity(np.full((3, 3), np.nan), 1), ValueError,
     "The distance matrix must not contain NaN"),
    (lambda: topicseg.topic_word_counts([0, 1, 1], [0, 1], 2, 2), ValueError,
     "Incompatible dimensions for the segmentation labels"),
    (lambda: topicseg.topic_word_counts([0, 1], [0, 1], 1, 2), ValueError,
     "We should have at least visual words"),
    (lambda: topicseg.topic_word_counts([0, 1], [0, 1], 2, 1), ValueError,
     "We should have at least two topics"),
    (lambda: topicseg.topic_word_counts([0, 2], [0, 1], 2, 2), ValueError,
     "Every visual word must lie in 1..V"),
]

# The Python layer's own refusals: argument kinds the plug-ins never see.
PYTHON_TEXTS = [
    (image(alpha=[1, 1]), TypeError, "give either alpha or n_topics"),
    (image(n_topics=None), TypeError, "give either alpha or n_topics"),
    (image(n_topics=2.0), TypeError, "n_topics must be a whole number of at least 2"),
    (image(n_topics=0), ValueError, "n_topics must be a whole number of at least 2"),
    (image(schedule=[[1, 2]]), ValueError, "schedule must be a 1-D array"),
    (image(log="quiet"), TypeError, "log must be None"),
    (image(callback=1), TypeError, "callback must be a callable"),
    (image(threads=0), ValueError, "threads must be a whole number of at least 1"),
    (image(threads=1.5), TypeError, "threads must be a whole number of at least 1"),
    (images(A=A4), TypeError, "A must be a list of affinity matrices"),
    (images(init=np.zeros(12)), TypeError, "init must be a list with one element per image"),
    (images(state_file=""), ValueError, "state_file must name a file"),
    (lambda: topicseg.topic_word_counts(np.zeros((2, 2)), [0, 1], 2, 2),
     ValueError, "words must be a 1-D array"),
]

# Inputs the plug-ins would refuse with their Octave names (NI, C, si, PI,
# lambda, V), an internal text or none at all: the Python layer refuses
# them first, in the names of its own arguments.
PYTHON_NAMES = [
    (image(schedule=-1), ValueError,
     "schedule must hold numbers of sweeps from 0 to below 2**32; element 0 is -1"),
    (image(schedule=[1, 2.0 ** 32]), ValueError,
     "schedule must hold numbers of sweeps from 0 to below 2**32; element 1 is 4.29497e+09"),
    (image(schedule=np.nan), ValueError, "schedule must hold numbers of sweeps"),
    (image(init=[0, 1, 1]), ValueError,
     "init must hold a topic for each of the 4 sites, not 3 values"),
    (image(init=[0, 1, 1, 2]), ValueError,
     "init must hold topics from 0 to 1; element 3 is 2"),
    (image(init=[0, -1, 1, 1]), ValueError,
     "init must hold topics from 0 to 1; element 1 is -1"),
    (images(init=[None, np.zeros(3)]), ValueError,
     "init[1] must hold a topic for each of the 9 sites, not 3 values"),
    (image(pinned=[0, 1]), ValueError,
     "pinned must hold a topic or a negative number for each of the 4 sites, not 2 values"),
    (image(pinned=[-1, -1, 2, -1]), ValueError,
     "pinned must hold topics from 0 to 1 or negative numbers (free sites); element 2 is 2"),
    (image(pinned=[-1, 0.5, 0, -1]), ValueError,
     "pinned must hold whole numbers (0-based topics) or negative numbers"),
    (image(lam=[0, 0, 0]), ValueError,
     "lam must hold one weight for each of the 2 topics, not 3 values"),
    (image(lam=[-0.5, 0]), ValueError, "lam must hold weights from 0 to 1; element 0 is -0.5"),
    (image(lam=[2, 0]), ValueError, "lam must hold weights from 0 to 1; element 0 is 2"),
    (image(lam=[np.nan, .5], X=np.ones((4, 1))), ValueError,
     "lam must hold weights from 0 to 1; element 0 is nan"),
    (images(lam=[np.zeros(3), np.zeros(2)]), ValueError,
     "lam[1] must hold one weight for each of the 3 topics, not 2 values"),
    (image(words=[0, 1, 0, 1], n_words=[2, 2], eta=0.5), TypeError,
     "n_words must be a whole number from 0 to 2**32 - 1"),
    (image(words=[0, 1, 0, 1], n_words=2.5, eta=0.5), ValueError,
     "n_words must be a whole number from 0 to 2**32 - 1, not 2.5"),
    (images(n_words=[4, 4.5]), ValueError,
     "n_words[1] must be a whole number from 0 to 2**32 - 1, not 4.5"),
    (images(eta=0), ValueError, "eta must be greater than 0 when words are given"),
    (images(eta=-1), ValueError, "eta must be a number of at least 0, not -1"),
    (images(eta=[0.5, np.inf]), ValueError, "eta[1] must be a number of at least 0, not inf"),
    (image(seed=1e19), ValueError,
     "seed must be a whole number from -2**63 to 2**63 - 1 (its low 32 bits are used), not 1e+19"),
    (image(seed=2 ** 70), ValueError, "seed must be a whole number from -2**63 to 2**63 - 1"),
    (image(seed=2 ** 63), ValueError, "seed must be a whole number from -2**63 to 2**63 - 1"),
    (image(seed=1.5), ValueError, "seed must be a whole number from -2**63 to 2**63 - 1"),
    (image(seed=np.nan), ValueError, "seed must be a whole number from -2**63 to 2**63 - 1"),
    (image(seed=True), TypeError, "seed must be a whole number from -2**63 to 2**63 - 1"),
    (image(seed=[1, 2]), TypeError, "seed must be a whole number from -2**63 to 2**63 - 1"),
    (images(seed=[5, 0.5]), ValueError, "seed[1] must be a whole number from -2**63"),
    (image(alpha=[0, 1], n_topics=None), ValueError,
     "alpha must hold pseudo-counts greater than 0; element 0 is 0"),
    (image(alpha=[1, np.inf], n_topics=None), ValueError,
     "alpha must hold pseudo-counts greater than 0; element 1 is inf"),
    (images(alpha=[np.ones(3), [1, 0, 1]], n_topics=None), ValueError,
     "alpha[1] must hold pseudo-counts greater than 0; element 1 is 0"),
    (image(threads=True), TypeError, "threads must be a whole number of at least 1"),
    (image(threads=2 ** 40), ValueError,
     "threads must be a whole number of at least 1 and at most 4294967295, not 1099511627776"),
    (image(A=scipy.sparse.csc_matrix(A4).astype(object)), TypeError,
     "A must be numeric, not of dtype object"),
    (lambda: topicseg.neighbour_affinity(D3, 1, outputs=0), ValueError,
     "outputs must be a whole number of at least 1 and at most 5, not 0"),
    (lambda: topicseg.neighbour_affinity(D3, 1, outputs=6), ValueError,
     "outputs must be a whole number of at least 1 and at most 5, not 6"),
    (lambda: topicseg.neighbour_affinity(D3, 1, outputs=True), TypeError,
     "outputs must be a whole number"),
    (lambda: topicseg.neighbour_affinity(D3, [1, 2]), TypeError,
     "k must be one whole number of at least 0"),
    (lambda: topicseg.neighbour_affinity(D3, 1.5), ValueError,
     "k must be one whole number of at least 0"),
    (lambda: topicseg.neighbour_affinity(D3, -1), ValueError,
     "k must be one whole number of at least 0"),
    (lambda: topicseg.topic_word_counts([0, 1], [0, 1], 2.5, 2), ValueError,
     "n_words must be one whole number from 2 to 2**32 - 1, not 2.5"),
    (lambda: topicseg.topic_word_counts([0, 1], [0, 1], 2, True), TypeError,
     "n_topics must be one whole number from 2 to 2**32 - 1, not True"),
    (lambda: topicseg.topic_word_counts([0, 1], [0, 1], 2 ** 32, 2), ValueError,
     "n_words must be one whole number from 2 to 2**32 - 1"),
    (images(n_words=[4, 5]), ValueError, "n_words must be the same for every image, not 4, 5"),
    (images(words=None, n_words=[0, 5], eta=0), ValueError,
     "n_words must be the same for every image, not 0, 5"),
    (images(X=[None]), ValueError,
     "X must be a list with one element for each of the 2 images, not 1"),
    (images(words=[group_words(12)]), ValueError,
     "words must be a list with one element for each of the 2 images, not 1"),
    (images(alpha=[np.ones(3)] * 3, n_topics=None), ValueError,
     "alpha must be a list with one element for each of the 2 images, not 3"),
    (image(words=[0, 1], n_words=2, eta=0.5), ValueError,
     "words must hold a word for each of the 4 sites, not 2 values"),
    (images(words=[group_words(12), group_words(8)]), ValueError,
     "words[1] must hold a word for each of the 9 sites, not 8 values"),
    (image(progress=np.ones(2)), TypeError, "progress must be True or False"),
    (image(words=[[0, 1], [0]], n_words=2, eta=0.5), TypeError, "words must be a numeric array"),
]


ALL_TEXTS = PLUGIN_TEXTS + PYTHON_TEXTS + PYTHON_NAMES


@pytest.mark.parametrize("call, error, text", ALL_TEXTS,
                         ids=[text for _, _, text in ALL_TEXTS])
def test_refusals_raise_the_text(call, error, text, no_arrays_left):
    with pytest.raises(error) as failure:
        call()
    assert str(failure.value).startswith(text)


def test_a_dump_file_that_cannot_be_written_is_an_os_error(tmp_path, no_arrays_left):
    state_file = tmp_path / "missing folder" / "state.dat"
    with pytest.raises(OSError) as failure:
        run_images(state_file=state_file)
    assert str(failure.value).startswith(
        "Unable to open tmp files to save the sampler state")


def test_each_text_is_the_plugins_alone():
    # No prefix or suffix is added on the way from the plug-in.
    with pytest.raises(ValueError) as failure:
        image(A=np.ones((2, 3)))()
    assert str(failure.value) == "The affinity matrix A is not square"
