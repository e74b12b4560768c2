"""segment against the Octave toolbox's topicseg_segment: the photos and
options of write_cross_host.m, which ran them in Octave, give the same
label images, site maps, labels, log-likelihoods, seeds, tables and
regions, bit for bit. Both hosts run one C++ pipeline, so any difference is a fault of
a host's conversions (classes of photos, 1-based maps, option names,
orientation of labels) and not of rounding."""

import os

import numpy as np
import pytest
import scipy.io

import topicseg

FIXTURE = os.environ.get("TOPICSEG_TEST_CROSS_HOST_FIXTURE", "")
if not FIXTURE:
    pytest.skip("no fixture: run through CTest (ctest -R python), which has the "
                "Octave toolbox write it first", allow_module_level=True)
DICTIONARY_FILE = os.path.splitext(FIXTURE)[0] + "_dict.mat"

# The Octave options that Python spells its own way.
PYTHON_NAMES = {"K": "n_topics", "V": "n_words", "lambda": "lam", "Eta": "eta"}


def _load():
    return scipy.io.loadmat(FIXTURE, struct_as_record=False)


def _case_names():
    # Read once at collection, so that the table lives in the Octave script
    # alone; a missing file is the fixture's failure, which CTest reports.
    return list(_load()["cases"][0, 0]._fieldnames)


@pytest.fixture(scope="module")
def octave():
    return _load()


def _text(value):
    return str(value[0]) if value.dtype.kind == "U" else None


def _photo(case):
    photo = case.photo
    # MAT files keep a logical array as uint8 with a flag scipy drops.
    if _text(case.__dict__["class"]) == "logical":
        photo = photo.astype(bool)
    return photo


def _dictionary():
    return topicseg.Dictionary.load(DICTIONARY_FILE)


def python_options(options):
    """segment's keyword arguments for topicseg_segment's options."""
    kwargs = {}
    for name in options._fieldnames:
        value = getattr(options, name)
        if name == "dictionary":
            kwargs["dictionary"] = _dictionary()
            continue
        if _text(value) is not None:
            kwargs[name] = _text(value)
        elif name == "boundaries":
            kwargs[name] = bool(value[0, 0])
        elif name == "levels":
            kwargs[name] = [float(v) for v in value.ravel()]
        elif name == "sites":
            kwargs[name] = value.astype(np.int64) - 1
        elif name == "schedule":
            kwargs[name] = [int(v) for v in value.ravel()]
        elif name in ("K", "V", "chains", "seed", "site_size", "neighbours",
                      "scale_neighbour"):
            kwargs[PYTHON_NAMES.get(name, name)] = int(value[0, 0])
        else:
            kwargs[PYTHON_NAMES.get(name, name)] = float(value[0, 0])
    return kwargs


def test_the_dictionary_file_holds_the_octave_dictionary(octave):
    dictionary = _dictionary()
    expected = octave["dict"][0, 0]
    assert dictionary.n_words == int(expected.V[0, 0])
    assert dictionary.centres.tobytes() == np.ascontiguousarray(expected.centres).tobytes()


@pytest.mark.parametrize("name", _case_names())
def test_segment_gives_the_octave_bits(octave, name):
    case = getattr(octave["cases"][0, 0], name)[0, 0]
    options = python_options(case.options[0, 0])
    photo = _photo(case)
    if name.startswith("gaussian_fallback"):
        with pytest.warns(topicseg.GaussianFallbackWarning):
            result = topicseg.segment(photo, **options, full=True, log=False)
    elif name.startswith("few_sites"):
        with pytest.warns(topicseg.FewSitesWarning):
            result = topicseg.segment(photo, **options, full=True, log=False)
    else:
        result = topicseg.segment(photo, **options, full=True, log=False)

    sites = case.sites.astype(np.int64) - 1
    assert result.sites.shape == sites.shape
    np.testing.assert_array_equal(result.sites, sites)
    label_image = case.label_image.astype(np.int64) - 1
    np.testing.assert_array_equal(result.label_image, label_image)
    labels = case.labels.astype(np.int64).T - 1
    assert result.labels.shape == labels.shape
    np.testing.assert_array_equal(result.labels, labels)
    loglik = np.ascontiguousarray(case.loglik.ravel(), dtype=np.float64)
    assert result.loglik.dtype == np.float64
    assert result.loglik.tobytes() == loglik.tobytes(), (
        f"loglik {result.loglik.tolist()} in Python, {loglik.tolist()} in Octave")
    assert result.seed == int(case.seed[0, 0])
    table = case.table.astype(np.int64).reshape(case.table.shape)
    assert result.table.shape == table.shape
    np.testing.assert_array_equal(result.table, table)
    regions = case.regions.astype(np.int64) - 1
    assert result.regions.shape == regions.shape
    np.testing.assert_array_equal(result.regions, regions)
    np.testing.assert_array_equal(result.region_topics,
                                  case.region_topics.astype(np.int64).ravel() - 1)
    if case.boundary.size:
        for name in ("boundary", "uncertainty"):
            expected = np.ascontiguousarray(getattr(case, name), dtype=np.float64)
            assert getattr(result, name).shape == expected.shape
            assert np.ascontiguousarray(getattr(result, name)).tobytes() == \
                expected.tobytes()
        hierarchy = case.hierarchy.astype(np.int64) - 1
        assert result.hierarchy.shape == hierarchy.shape
        np.testing.assert_array_equal(result.hierarchy, hierarchy)
    else:
        assert result.boundary is None and result.hierarchy is None


def test_a_group_gives_the_octave_bits(octave):
    """Photos of three sizes and classes, prepared together by both hosts,
    with one table."""
    group = octave["group"][0, 0]
    photos = list(group.photos.ravel())
    results = topicseg.segment(photos, **python_options(group.options[0, 0]), full=True,
                               log=False)
    assert len(results) == len(photos)
    for j, result in enumerate(results):
        for name in ("label_image", "sites", "regions"):
            expected = group.__dict__[name].ravel()[j].astype(np.int64) - 1
            assert getattr(result, name).shape == expected.shape, (j, name)
            np.testing.assert_array_equal(getattr(result, name), expected, err_msg=name)
        np.testing.assert_array_equal(result.labels,
                                      group.labels.ravel()[j].astype(np.int64).T - 1)
        loglik = np.ascontiguousarray(group.loglik.ravel(), dtype=np.float64)
        assert result.loglik.tobytes() == loglik.tobytes()
        assert result.seed == int(group.seed[0, 0])
        np.testing.assert_array_equal(result.table, group.table.astype(np.int64))
