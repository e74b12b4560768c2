"""The package against the Octave plug-ins of the same build: for every case
that write_fixtures.m ran through a plug-in, the Python function given the
same inputs (in Python's conventions) returns the same labels,
log-likelihood bits, seeds, table, affinities and counts, writes the same
log lines and dump file, or fails with the same text."""

import glob
import os
import re

import numpy as np
import pytest
import scipy.io
import scipy.sparse

import topicseg
from conftest import same_bits

# CTest names the folder, after its test python_octave_fixtures has written
# it with the plug-ins of the same build.
FIXTURES = os.environ.get("TOPICSEG_TEST_FIXTURES", "")
if not FIXTURES:
    pytest.skip("no fixtures: run through CTest (ctest -R python), which has "
                "the Octave plug-ins write them first", allow_module_level=True)
CASES = sorted(glob.glob(os.path.join(FIXTURES, "*.mat")))


def load(path):
    case = scipy.io.loadmat(path)
    message = case["message"]
    log = case["log"]
    dump = case["dump"]
    return dict(
        plugin=str(case["plugin"][0]), args=list(case["args"][0]),
        nout=int(case["nout"][0, 0]),
        outputs=list(case["outputs"][0]) if case["outputs"].size else [],
        message=str(message[0]) if message.size else "",
        log=str(log[0]) if log.size else "",
        dump=str(dump[0]) if dump.size else "")


# ---- Octave's inputs in the Python functions' conventions ----------------

def optional(value):
    return None if value.size == 0 else value


def vector(value):
    return np.asarray(value).ravel()


def scalar(value):
    return vector(value)[0]


def zero_based(value):
    """1-based topics or words; empty: None."""
    return None if value.size == 0 else vector(value) - 1


def pinned(value):
    """Prior information (1-based topic, 0 or less free) as 0-based: -1 for
    0, a negative value as it is (free in both)."""
    if value.size == 0:
        return None
    values = vector(value)
    return np.where(values > 0, values - 1, np.where(values < 0, values, -1))


def image_keywords(args, element=lambda value: value):
    """The keyword arguments of one image's inputs (or, with `element`
    picking from cells, of every image's)."""
    keywords = dict(X=element(args[1], optional), alpha=element(args[2], vector),
                    schedule=vector(args[3]))
    if len(args) > 4:
        keywords["init"] = element(args[4], zero_based)
    if len(args) > 5:
        keywords["pinned"] = element(args[5], pinned)
    if len(args) > 6:
        keywords["lam"] = element(args[6], vector)
    if len(args) > 9:
        keywords.update(words=element(args[7], zero_based),
                        n_words=element(args[8], scalar),
                        eta=element(args[9], scalar))
    if len(args) > 10:
        keywords["seed"] = element(args[10], lambda value: int(scalar(value)))
    return keywords


def single(value, convert):
    return convert(value)


def per_image(cell, convert):
    return [convert(value) for value in cell[0]]


def call_sampler(case, log, state_file):
    args = case["args"]
    if case["plugin"] == "zel_sample_image":
        return topicseg.sample_image(args[0], log=log,
                                     **image_keywords(args, single))
    function = {"zel_sample_images": topicseg.sample_images,
                "zel_sample_images_lda": topicseg.sample_images_lda}[case["plugin"]]
    return function(list(args[0][0]), log=log, state_file=state_file,
                    **image_keywords(args, per_image))


def call_tool(case):
    args = case["args"]
    if case["plugin"] == "neighbour_affinity":
        return topicseg.neighbour_affinity(args[0], int(scalar(args[1])),
                                           outputs=case["nout"])
    labels = args[1]
    labels = labels.T - 1 if labels.shape[1] > 1 else vector(labels) - 1
    return topicseg.topic_word_counts(vector(args[0]) - 1, labels,
                                      int(scalar(args[2])), int(scalar(args[3])))


# ---- What the plug-ins returned, in the same conventions ------------------

def octave_labels(samples):
    return (samples.T - 1).astype(np.int64)


def expect_sampler(result, outputs, multi):
    labels, loglik, seeds = outputs[:3]
    if multi:
        assert len(result.labels) == labels.shape[1]
        for got, expected in zip(result.labels, labels[0]):
            np.testing.assert_array_equal(got, octave_labels(expected))
        assert result.seeds == [int(seed[0, 0]) for seed in seeds[0]]
        np.testing.assert_array_equal(result.table, outputs[3])
        assert result.table.shape == outputs[3].shape
    else:
        np.testing.assert_array_equal(result.labels, octave_labels(labels))
        assert result.seed == int(seeds[0, 0])
    assert same_bits(result.loglik, vector(loglik))


def same_matrix(got, expected):
    if scipy.sparse.issparse(expected):
        assert scipy.sparse.issparse(got)
        expected = expected.tocsc()
        np.testing.assert_array_equal(got.indptr, expected.indptr)
        np.testing.assert_array_equal(got.indices, expected.indices)
        return same_bits(got.data, expected.data)
    return same_bits(got, expected)


def expect_tool(result, outputs, plugin):
    if plugin == "topic_word_counts":
        np.testing.assert_array_equal(result, outputs[0])
        assert result.shape == outputs[0].shape
        return
    for field, expected in zip(result._fields, outputs):
        assert same_matrix(getattr(result, field), expected), field
    assert all(getattr(result, field) is None
               for field in result._fields[len(outputs):])


def trace(lines):
    """The lines both hosts write: without the progress bar, which only
    Octave draws, blank lines, and the processor times."""
    kept = []
    for line in lines:
        if not line.strip() or set(line) <= set("0123456789%|*- "):
            continue
        kept.append(re.sub(r"Total time: \S+$", "Total time:", line))
    return kept


# The refusals whose plug-in text names an Octave input (C) or is an
# internal one: the package refuses the same inputs first, in its own names.
PYTHON_TEXTS = {
    "image_error_label": "init must hold topics from 0 to 2; element 1 is -1",
    "image_error_lgamma": "alpha must hold pseudo-counts greater than 0; element 0 is 0",
}


# ---- The tests --------------------------------------------------------------

def test_the_plugins_wrote_fixtures_for_every_function():
    plugins = {load(path)["plugin"] for path in CASES}
    assert plugins == {"zel_sample_image", "zel_sample_images",
                       "zel_sample_images_lda", "neighbour_affinity",
                       "topic_word_counts"}


@pytest.mark.parametrize("path", CASES,
                         ids=[os.path.basename(path)[:-4] for path in CASES])
def test_same_results_as_the_octave_plugin(path, tmp_path, no_arrays_left):
    case = load(path)
    plugin = case["plugin"]
    is_sampler = plugin.startswith("zel_sample")
    lines = []
    state_file = tmp_path / "state.dat"

    def call():
        if is_sampler:
            return call_sampler(case, lines.append, state_file)
        return call_tool(case)

    name = os.path.basename(path)[:-4]
    if name in PYTHON_TEXTS:
        with pytest.raises(ValueError) as failure:
            call()
        assert str(failure.value) == PYTHON_TEXTS[name]
        assert case["message"], "the plug-in refuses these inputs too"
        return
    if case["message"]:
        with pytest.raises((ValueError, TypeError)) as failure:
            call()
        assert str(failure.value) == case["message"]
    else:
        result = call()
        if is_sampler:
            expect_sampler(result, case["outputs"], plugin != "zel_sample_image")
        else:
            expect_tool(result, case["outputs"], plugin)
        del result
    assert trace(lines) == trace(case["log"].split("\n"))
    if plugin.startswith("zel_sample_images"):
        dump = state_file.read_text() if state_file.exists() else ""
        assert dump == case["dump"]
