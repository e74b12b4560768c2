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
    (image(n_topics=0), ValueError,
     "The hyperparameter alpha must have at least one element (one per topic)"),
    (image(alpha=[1, -1], n_topics=None), ValueError,
     "The Dirichlet hyperparameter alpha must be non-negative"),
    (image(schedule=-1), ValueError, "NI must hold numbers of sweeps"),
    (image(schedule=2.0 ** 32), ValueError, "NI must hold numbers of sweeps"),
    (image(init=[0, 1, 1]), ValueError,
     "The (column) vector C must have N elements or be the empty matrix"),
    (image(init=[0, 1, 1, 2]), ValueError, "Invalid label in vector C"),
    (image(pinned=[0, 1]), ValueError,
     "The (column) vector si must have N elements or be the empty matrix"),
    (image(pinned=[-1, -1, 2, -1]), ValueError, "Invalid labels in PI"),
    (image(lam=[0, 0, 0]), ValueError,
     "The vector lambda must have the same number of elements of alpha"),
    (image(lam=[-0.5, 0]), ValueError, "Negative value for lambda weights"),
    (image(lam=[2, 0]), ValueError, "Value greater then 1 for lambda weights"),
    (image(lam=[0.5, 0]), ValueError,
     "No observations specified for the parametric term"),
    (image(words=[0, 1, 0, 1]), ValueError, "Not enough inputs for the visual words"),
    (image(eta=0.5), ValueError, "Not enough inputs for the visual words"),
    (image(words=[0, 1], n_words=2, eta=0.5), ValueError,
     "The label vector must have N elements or be empty"),
    (image(words=[0, 1, 0, 1], n_words=[2, 2], eta=0.5), ValueError,
     "V must be a scalar"),
    (image(words=[0, 1, 0, -1], n_words=2, eta=0.5), ValueError,
     "All the visual words labels must be positive"),
    (image(words=[0, 1, 0, 2], n_words=2, eta=0.5), ValueError,
     "Word not in the dictionary"),
    (image(words=[0, 1, 0, 1], n_words=2, eta=0.5), ValueError,
     "Trying to use visual words, but the topic tables are not ready"),
    (image(seed=1e19), ValueError,
     "The seed must be a finite scalar within the 64-bit integer range"),
    (image(alpha=[0, 1], n_topics=None), ValueError,
     "Error in function boost::math::lgamma"),
    (image(X=np.full((4, 1), np.inf), lam=[.5, .5]), ValueError,
     "The observations X must be finite numbers (no NaN or Inf)"),
    (images(A=[], words=None, n_words=None, eta=None, seed=None), ValueError,
     "The cell arrays must hold at least one image (1xJ with J >= 1)"),
    (images(X=[None]), ValueError, "Incoherent dimension of the cell array"),
    (images(alpha=[np.ones(3), np.ones(2)], n_topics=None), ValueError,
     "All images must have the same number of topics (elements of alpha)"),
    (images(n_words=[4, 5]), ValueError,
     "All images must have the same dictionary size V"),
    (images(words=[group_words(12), None]), ValueError,
     "When the first image has visual words, every image must have them"),
    (lda(words=None, n_words=0, eta=0), ValueError,
     "Not using the visual words in LDA sampler"),
    (lambda: topicseg.neighbour_affinity(D3, 1, outputs=0), ValueError,
     "Too few output arguments."),
    (lambda: topicseg.neighbour_affinity(D3, 1, outputs=6), ValueError,
     "Too many output arguments."),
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
    (image(n_topics=2.0), TypeError, "n_topics must be an int"),
    (image(schedule=[[1, 2]]), ValueError, "schedule must be a 1-D array"),
    (image(log="quiet"), TypeError, "log must be None"),
    (image(callback=1), TypeError, "callback must be a callable"),
    (image(threads=0), ValueError, "threads must be at least 1"),
    (image(threads=1.5), TypeError, "threads must be an int"),
    (images(A=A4), TypeError, "A must be a list of affinity matrices"),
    (images(init=np.zeros(12)), TypeError, "init must be a list with one element per image"),
    (images(state_file=""), ValueError, "state_file must name a file"),
    (lambda: topicseg.topic_word_counts(np.zeros((2, 2)), [0, 1], 2, 2),
     ValueError, "words must be a 1-D array"),
]


@pytest.mark.parametrize("call, error, text", PLUGIN_TEXTS + PYTHON_TEXTS,
                         ids=[text for _, _, text in PLUGIN_TEXTS + PYTHON_TEXTS])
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
