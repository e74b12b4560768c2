"""How the arguments reach the plug-ins and the outputs come back: NumPy
dtypes converted when exact and refused otherwise, every layout and every
scipy.sparse form giving the same result, 0-based topics and words, labels
shaped (samples, sites), lists for several images."""

import numpy as np
import pytest
import scipy.sparse

import topicseg
from topicseg import _inputs
from conftest import block_affinity, group_words, run_images, same_bits

N = 10
# Whole-number affinities, so that every dtype below holds them exactly.
A_INT = np.rint(100 * block_affinity(N, seed=7)).astype(np.int64)


def sample(A, **keywords):
    arguments = dict(n_topics=3, schedule=[1, 2], seed=3, log=False)
    if "alpha" in keywords:
        del arguments["n_topics"]
    arguments.update(keywords)
    return topicseg.sample_image(A, **arguments)


def same_sample(a, b):
    return (np.array_equal(a.labels, b.labels) and same_bits(a.loglik, b.loglik)
            and a.seed == b.seed)


@pytest.mark.parametrize("dtype", [np.int8, np.int16, np.int32, np.int64,
                                   np.uint8, np.uint16, np.uint32, np.uint64,
                                   np.float16, np.float32, np.longdouble])
def test_exact_dtypes_give_the_float64_result(dtype, no_arrays_left):
    reference = sample(A_INT.astype(np.float64))
    assert same_sample(sample(A_INT.astype(dtype)), reference)
    # The other numeric inputs go through the same conversion.
    assert same_sample(
        sample(A_INT.astype(np.float64), alpha=np.ones(3, dtype=dtype),
               schedule=np.array([1, 2], dtype=dtype),
               init=np.arange(N, dtype=dtype) % 3, seed=dtype(3)),
        sample(A_INT.astype(np.float64), alpha=[1.0, 1.0, 1.0], schedule=[1, 2],
               init=np.arange(N) % 3, seed=3))


def test_a_bool_affinity_is_read_as_zeros_and_ones():
    mask = A_INT > 50
    assert same_sample(sample(mask), sample(mask.astype(np.float64)))


@pytest.mark.parametrize("layout", [
    np.ascontiguousarray, np.asfortranarray,
    lambda A: np.asfortranarray(np.repeat(np.repeat(A, 2, 0), 2, 1))[::2, ::2],
    lambda A: A.astype(">f8"),
], ids=["C order", "Fortran order", "strided view", "big-endian"])
def test_every_layout_gives_the_same_result(layout):
    A = A_INT / 100.0
    assert same_sample(sample(layout(A)), sample(np.asfortranarray(A)))


@pytest.mark.parametrize("value, dtype", [
    (2 ** 53 + 1, np.int64),
    (2 ** 63 - 1, np.int64),
    (2 ** 64 - 1, np.uint64),
])
def test_integers_float64_cannot_hold_are_refused(value, dtype):
    A = A_INT.astype(dtype)
    A[0, 0] = value
    with pytest.raises(ValueError, match="A holds .* values that float64 cannot hold exactly"):
        sample(A)


def test_large_integers_float64_holds_are_accepted():
    A = A_INT.astype(np.int64) * 2 ** 40
    assert same_sample(sample(A), sample(A.astype(np.float64)))


def test_the_lowest_int64_is_a_float64_and_accepted():
    A = A_INT.astype(np.int64)
    A[0, 0] = -2 ** 63
    assert same_sample(sample(A), sample(A.astype(np.float64)))
    seeds = [sample(A_INT, seed=seed).seed
             for seed in (-2 ** 63, np.int64(-2 ** 63), np.array([-2 ** 63]))]
    assert seeds == [0, 0, 0]


@pytest.mark.skipif(np.finfo(np.longdouble).nmant <= np.finfo(np.float64).nmant,
                    reason="long double is float64 here")
def test_a_long_double_with_more_precision_is_refused():
    A = np.full((N, N), np.longdouble(1) / 3)
    with pytest.raises(ValueError, match="cannot hold exactly"):
        sample(A)


@pytest.mark.parametrize("value, error", [
    (A_INT.astype(np.complex128), TypeError),
    (A_INT.astype(object), TypeError),
    (np.full((N, N), "1"), TypeError),
    (A_INT[None], ValueError),
    (A_INT[0], ValueError),
], ids=["complex", "object", "text", "3-D", "1-D"])
def test_what_is_not_a_real_matrix_is_refused(value, error):
    with pytest.raises(error, match="^A must be"):
        sample(value)


def test_a_fortran_ordered_float64_matrix_is_lent_not_copied():
    A = np.asfortranarray(A_INT / 100.0)
    assert _inputs.matrix(A, "A") is A
    copied = _inputs.matrix(np.ascontiguousarray(A), "A")
    assert copied.flags.f_contiguous and not np.shares_memory(copied, A)


# ---- Sparse affinities ------------------------------------------------------

def sparse_affinity():
    # Multiples of 1/128 stay the same in float32.
    A = A_INT / 128.0
    A[A < 0.4] = 0.0
    return scipy.sparse.csc_matrix(A)


def with_duplicates(A):
    """The same matrix with every entry stored as two halves, in reverse
    order, with an explicit zero added."""
    coo = A.tocoo()
    rows = np.concatenate([coo.row, coo.row, [0]])[::-1]
    columns = np.concatenate([coo.col, coo.col, [1]])[::-1]
    values = np.concatenate([coo.data / 2, coo.data / 2, [0.0]])[::-1]
    return scipy.sparse.coo_matrix((values, (rows, columns)), shape=A.shape)


def unsorted_csc(A):
    """CSC with each column's entries in reverse order and int32 indices."""
    A = A.tocsc()
    indices, data = A.indices.copy(), A.data.copy()
    for c in range(A.shape[1]):
        begin, end = A.indptr[c], A.indptr[c + 1]
        indices[begin:end] = indices[begin:end][::-1]
        data[begin:end] = data[begin:end][::-1]
    result = scipy.sparse.csc_matrix((data, indices.astype(np.int32), A.indptr),
                                     shape=A.shape)
    result.has_sorted_indices = False
    return result


@pytest.mark.parametrize("form", [
    lambda A: A.tocsr(), lambda A: A.tocoo(), lambda A: A.tolil(),
    lambda A: scipy.sparse.csc_array(A), with_duplicates, unsorted_csc,
    lambda A: A.astype(np.float32),
], ids=["csr", "coo", "lil", "csc_array", "duplicates and a stored zero",
        "unsorted int32 indices", "float32"])
def test_every_sparse_form_gives_the_canonical_result(form, no_arrays_left):
    A = sparse_affinity()
    assert same_sample(sample(form(A)), sample(A))


def test_the_callers_sparse_matrix_is_left_as_it_was():
    A = unsorted_csc(sparse_affinity())
    indices, data = A.indices.copy(), A.data.copy()
    sample(A)
    assert np.array_equal(A.indices, indices) and np.array_equal(A.data, data)
    assert A.indices.dtype == np.int32


# ---- 0-based topics and words, shapes --------------------------------------

def test_labels_are_0_based_samples_by_sites():
    result = sample(block_affinity(N), n_topics=4, schedule=[1, 0, 2])
    assert result.labels.shape == (3, N) and result.labels.dtype == np.int64
    assert result.labels.min() >= 0 and result.labels.max() <= 3
    assert result.loglik.shape == (3,) and isinstance(result.seed, int)


def test_init_comes_back_unchanged_without_sweeps():
    init = np.arange(N) % 3
    result = sample(block_affinity(N), schedule=[0, 0], init=init)
    assert np.array_equal(result.labels, [init, init])


def test_pinned_sites_keep_their_topic_and_negative_ones_are_free():
    pinned = np.full(N, -1)
    pinned[[0, 3, 7]] = [2, 0, 1]
    result = sample(block_affinity(N), schedule=[3, 3, 3], pinned=pinned)
    assert np.all(result.labels[:, [0, 3, 7]] == [2, 0, 1])
    free = sample(block_affinity(N), schedule=[3, 3, 3], pinned=np.full(N, -1))
    assert same_sample(free, sample(block_affinity(N), schedule=[3, 3, 3]))


def test_a_negative_fraction_pins_no_site():
    pinned = np.full(N, -1.0)
    pinned[[0, 3]] = [2, 0]
    fractions = pinned.copy()
    fractions[[1, 2, 5]] = [-0.5, -1e-300, -np.inf]
    assert same_sample(sample(block_affinity(N), schedule=[3, 3], pinned=fractions),
                       sample(block_affinity(N), schedule=[3, 3], pinned=pinned))


def test_the_table_counts_0_based_words_per_topic_of_the_last_sample():
    result = run_images()
    words = [group_words(12, seed=3), group_words(9, seed=4)]
    counts = sum(topicseg.topic_word_counts(w, labels[-1], 4, 3)
                 for w, labels in zip(words, result.labels))
    assert result.table.shape == (4, 3) and result.table.dtype == np.int64
    assert np.array_equal(result.table, counts.T)


def test_topic_word_counts_counts_the_first_of_several_samples():
    words, labels = [0, 1, 1, 2], np.array([[0, 0, 1, 1], [1, 1, 1, 1]])
    counts = topicseg.topic_word_counts(words, labels, 3, 2)
    assert np.array_equal(counts, [[1, 1, 0], [0, 1, 1]])
    assert np.array_equal(counts, topicseg.topic_word_counts(words, labels[0], 3, 2))


@pytest.mark.parametrize("argument", ["init", "pinned", "words"])
def test_labels_must_be_whole_numbers(argument):
    keywords = {argument: np.full(N, 0.5)}
    if argument == "words":
        keywords.update(n_words=2, eta=0.5)
    with pytest.raises(ValueError, match=f"{argument} must hold whole numbers"):
        sample(block_affinity(N), **keywords)


# ---- Several images ---------------------------------------------------------

@pytest.mark.parametrize("shared, per_image", [
    (dict(n_topics=3), dict(alpha=[np.ones(3), np.ones(3)])),
    (dict(alpha=[1, 1, 1]), dict(alpha=[[1, 1, 1], [1, 1, 1]])),
    (dict(seed=5), dict(seed=[5, 5])),
    (dict(n_words=4, eta=0.5), dict(n_words=[4, 4], eta=[0.5, 0.5])),
    (dict(lam=[0, 0, 0]), dict(lam=[np.zeros(3), np.zeros(3)])),
], ids=["n_topics", "alpha", "seed", "n_words and eta", "lam"])
def test_one_value_for_every_image_is_the_list_of_it(shared, per_image):
    a, b = run_images(**shared), run_images(**per_image)
    assert all(np.array_equal(x, y) for x, y in zip(a.labels, b.labels))
    assert same_bits(a.loglik, b.loglik) and a.seeds == b.seeds
    assert np.array_equal(a.table, b.table)


def test_an_image_without_an_optional_input_is_none_in_the_list():
    X = np.random.default_rng(0).random((12, 2))
    result = run_images(X=[X, None])
    assert [labels.shape for labels in result.labels] == [(3, 12), (3, 9)]
    assert len(result.seeds) == 2
