"""The low-level functions' arguments as the plug-ins' inputs.

Every numeric argument becomes float64, the one class the plug-ins read.
A conversion that is exact is made (any integer or floating dtype, bool);
one that is not (a 64-bit integer beyond what float64 holds, a long double
with more precision, complex values) is refused, so that no input is
changed on its way in. Matrices go to the extension module as
Fortran-ordered float64 arrays, which it lends to the plug-in without a
copy: an array that already is one is not copied at all, any other is
copied once. Sparse matrices go as sorted compressed columns without
explicit zeros and with 64-bit indices: the storage the sweep reads, in the
order that fixes its sums.
"""

import numpy as np
import scipy.sparse

from . import _options

# float64 holds every integer up to 2**53 exactly, and beyond it only some.
_INT64_END = 2.0 ** 63
_UINT64_END = 2.0 ** 64


def _array(value, name):
    array = _options.array(value, name, "a numeric array")
    kind = array.dtype.kind
    if kind == "c":
        raise TypeError(f"{name} must be real, not complex ({array.dtype})")
    if kind not in "biuf":
        raise TypeError(f"{name} must be numeric, not of dtype {array.dtype}")
    return array


def _is_exact(array, converted):
    """Whether `converted` (float64) holds every value of `array` exactly."""
    kind, size = array.dtype.kind, array.dtype.itemsize
    if kind == "b" or size <= 4 or (kind == "f" and size <= 8):
        return True
    if kind in "iu":
        end = _INT64_END if kind == "i" else _UINT64_END
        # Values that round to the end of the range have no integer back;
        # -2**63 itself is a float64 and comes back as it was.
        if not np.all((converted >= -end) & (converted < end)):
            return False
    back = converted.astype(array.dtype)
    return bool(np.array_equal(back, array, equal_nan=kind == "f"))


def _float64(value, name, order="K"):
    """`value` as a float64 array; no copy when it already is one."""
    array = _array(value, name)
    if array.dtype == np.float64:
        return np.asarray(array, order=order)
    converted = array.astype(np.float64, order=order)
    if not _is_exact(array, converted):
        raise ValueError(
            f"{name} holds {array.dtype} values that float64 cannot hold "
            "exactly")
    return converted


def matrix(value, name):
    """A dense matrix: a Fortran-ordered float64 array."""
    array = _array(value, name)
    if array.ndim != 2:
        raise ValueError(f"{name} must be a 2-D array, not {array.ndim}-D")
    return _float64(array, name, order="F")


def sparse_matrix(value, name):
    """A scipy.sparse matrix as (rows, columns, values, row indices, column
    starts): sorted columns, duplicates summed, no stored zeros."""
    _array(np.empty(0, dtype=value.dtype), name)
    columns = scipy.sparse.csc_matrix(value, copy=True)
    columns.data = _float64(columns.data, name)
    columns.sum_duplicates()
    columns.eliminate_zeros()
    rows, count = columns.shape
    return (rows, count, np.ascontiguousarray(columns.data),
            np.ascontiguousarray(columns.indices, dtype=np.int64),
            np.ascontiguousarray(columns.indptr, dtype=np.int64))


def affinity(value, name):
    """A dense or a sparse matrix."""
    if scipy.sparse.issparse(value):
        return sparse_matrix(value, name)
    return matrix(value, name)


def optional_matrix(value, name):
    return None if value is None else matrix(value, name)


def column(value, name):
    """A scalar or a 1-D array as an n-by-1 matrix."""
    array = _array(value, name)
    if array.ndim > 1:
        raise ValueError(f"{name} must be a 1-D array, not {array.ndim}-D")
    return _float64(array.reshape(-1, 1), name, order="F")


def _first_bad(values, good):
    """The index and value of the first element where `good` is False."""
    index = int(np.argmin(good.reshape(-1)))
    return index, values.reshape(-1)[index]


def _refuse_unless(good, values, name, what):
    good = np.asarray(good)
    if not np.all(good):
        index, value = _first_bad(values, good)
        raise ValueError(f"{name} must hold {what}; element {index} is {value:g}")


def _whole_numbers(values, name):
    if not np.all(np.floor(values) == values):
        raise ValueError(f"{name} must hold whole numbers (0-based)")
    return values


def _one_per_site(values, name, sites, what):
    """`sites` is None when A gives no number of sites (it is not square):
    the plug-in's own check then speaks."""
    if sites is not None and values.shape[0] != sites:
        raise ValueError(f"{name} must hold {what} for each of the {sites} sites, "
                         f"not {values.shape[0]} values")


def _topics_text(topics):
    return f"topics from 0 to {topics - 1}"


def labels(value, name):
    """0-based topics or words as the plug-ins' 1-based values."""
    if value is None:
        return None
    return _whole_numbers(column(value, name), name) + 1.0


def words(value, name, sites):
    """The visual word of every site (or none at all), as 1-based values;
    the plug-in checks them against n_words."""
    if value is None:
        return None
    values = labels(value, name)
    if values.shape[0]:
        _one_per_site(values, name, sites, "a word")
    return values


def initial_labels(value, name, sites, topics):
    """init: a topic (0..topics-1) for every site, as 1-based values.
    `topics` is None when alpha gives no number of topics the plug-in would
    accept: its check then speaks."""
    if value is None:
        return None
    values = _whole_numbers(column(value, name), name)
    _one_per_site(values, name, sites, "a topic")
    if topics is not None:
        _refuse_unless((values >= 0) & (values < topics), values, name,
                       _topics_text(topics))
    return values + 1.0


def label_matrix(value, name):
    """A matrix of 0-based topics as the plug-ins' 1-based values."""
    return np.asfortranarray(_whole_numbers(matrix(value, name), name) + 1.0)


def pinned(value, name, sites=None, topics=None):
    """0-based topics, any negative number for a free site, as the plug-ins'
    prior information: 1-based topics, 0 for a free site. A negative
    fraction is free as the plug-in's own non-positive values are."""
    if value is None:
        return None
    values = column(value, name)
    free = values < 0
    if not np.all(free | (np.floor(values) == values)):
        raise ValueError(f"{name} must hold whole numbers (0-based topics) or "
                         "negative numbers (free sites)")
    _one_per_site(values, name, sites, "a topic or a negative number")
    if topics is not None:
        _refuse_unless(free | (values < topics), values, name,
                       _topics_text(topics) + " or negative numbers (free sites)")
    return np.where(free, 0.0, values + 1.0)


def weights(value, name, topics):
    """lam: one weight from 0 to 1 per topic."""
    values = column(value, name)
    if topics is not None and values.shape[0] != topics:
        raise ValueError(f"{name} must hold one weight for each of the {topics} "
                         f"topics, not {values.shape[0]} values")
    _refuse_unless(np.isfinite(values) & (values >= 0) & (values <= 1), values,
                   name, "weights from 0 to 1")
    return values


def pseudo_counts(value, name):
    """alpha: the pseudo-counts as the plug-in reads them. A count of 0 or
    one that is not finite has no prior to give (its log-gamma has no
    value); the plug-in's own checks speak for the vector's shape and for
    negative counts."""
    values = column(value, name)
    _refuse_unless(np.isfinite(values) & (values != 0), values, name,
                   "pseudo-counts greater than 0")
    return values


def alpha(alpha_value, n_topics, name="alpha"):
    """alpha as given, or a flat prior of one pseudo-count per topic."""
    if (alpha_value is None) == (n_topics is None):
        raise TypeError("give either alpha or n_topics")
    if alpha_value is None:
        return np.ones((_options.count(n_topics, "n_topics", 2), 1), order="F")
    return pseudo_counts(alpha_value, name)


def topic_count(alpha_column):
    """The number of topics alpha gives, or None when the plug-in refuses
    the vector (fewer than two elements)."""
    return alpha_column.shape[0] if alpha_column.shape[0] >= 2 else None


def site_count(A):
    """N of a converted affinity matrix, or None when it is not square (or
    not given)."""
    if A is None:
        return None
    rows, columns = A[:2] if isinstance(A, tuple) else A.shape
    return rows if rows == columns else None


_SWEEPS_END = 2.0 ** 32


def schedule(value, name="schedule"):
    """Sweeps before each sample; a fraction is truncated as the plug-in
    does."""
    values = column(value, name)
    _refuse_unless(np.isfinite(values) & (values >= 0) & (values < _SWEEPS_END),
                   values, name, "numbers of sweeps from 0 to below 2**32")
    return values


_SEED_WHAT = "a whole number from -2**63 to 2**63 - 1 (its low 32 bits are used)"


def seed(value, name="seed"):
    """One seed as the plug-in reads it: an int in the 64-bit range."""
    return column(_options.whole_number(value, name, -2 ** 63, 2 ** 63, _SEED_WHAT),
                  name)


def dictionary_size(value, name="n_words"):
    return column(_options.whole_number(
        value, name, 0, 2 ** 32, "a whole number from 0 to 2**32 - 1"), name)


def word_prior(value, words_given, name="eta"):
    """eta: finite and not negative; with words it is a pseudo-count of
    the table and must be greater than 0 (its log-gamma has no value at
    0)."""
    values = column(value, name)
    if values.shape[0] != 1:
        raise ValueError(f"{name} must be one number, not {values.shape[0]} values")
    eta_value = values[0, 0]
    if not (np.isfinite(eta_value) and eta_value >= 0):
        raise ValueError(f"{name} must be a number of at least 0, not {eta_value:g}")
    if words_given and eta_value == 0:
        raise ValueError(f"{name} must be greater than 0 when words are given")
    return values
