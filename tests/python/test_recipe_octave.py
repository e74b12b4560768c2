"""The recipe's steps in Python against the Octave toolbox's functions on
the same photos and site maps: both hosts run the same C++ body for every
step (SLIC, observations, textures, affinities, k-means, words, overlays),
so each result must have the same bits, not merely agree to rounding.
segment as a whole is compared in test_cross_host.py."""

import os

import numpy as np
import pytest
import scipy.io

import topicseg
from topicseg.affinity import zscore

FIXTURE = os.environ.get("TOPICSEG_TEST_RECIPE_FIXTURE", "")
if not FIXTURE:
    pytest.skip("no fixture: run through CTest (ctest -R python), which has the "
                "Octave toolbox write it first", allow_module_level=True)


@pytest.fixture(scope="module")
def octave():
    m = scipy.io.loadmat(FIXTURE)
    m["sites"] = m["sites"].astype(np.int64) - 1
    return m


# The Octave recipe's names that Python spells its own way.
PYTHON_NAMES = {"K": "n_topics", "V": "n_words", "lambda": "lam", "Eta": "eta"}


def test_both_recipes_have_the_same_defaults(octave):
    recipe = octave["recipe"][0, 0]
    defaults = {}
    for name in recipe.dtype.names:
        value = recipe[name]
        value = str(value[0]) if value.dtype.kind == "U" else tuple(value.ravel())
        defaults[PYTHON_NAMES.get(name, name)] = value[0] if len(value) == 1 else value
    python = {name: value for name, value in vars(topicseg.RECIPE).items()}
    python = {name: (value[0] if isinstance(value, tuple) and len(value) == 1 else value)
              for name, value in python.items()}
    assert defaults == python


def test_patches_are_numbered_as_in_octave(octave):
    np.testing.assert_array_equal(
        topicseg.site_map(octave["rgb"], method="patches", size=6), octave["sites"])


@pytest.mark.parametrize("photo", ["rgb", "grey"])
def test_observations_have_the_same_bits(octave, photo):
    X, kept = topicseg.site_features(octave[photo], octave["sites"])
    np.testing.assert_array_equal(kept, octave[f"kept_{photo}"].ravel().astype(bool))
    assert X.tobytes() == np.ascontiguousarray(octave[f"X_{photo}"]).tobytes()


def _bits(array):
    return np.ascontiguousarray(array).tobytes()


@pytest.mark.parametrize("photo", ["rgb", "grey"])
def test_slic_numbers_the_sites_as_octave(octave, photo):
    expected = octave[f"slic_{photo}"].astype(np.int64) - 1
    sites = topicseg.site_map(octave[photo], method="slic", size=6)
    assert sites.shape == expected.shape
    np.testing.assert_array_equal(sites, expected)


@pytest.mark.parametrize("name, options", [
    ("T", {}),
    ("T_options", dict(orientation_bins=4, blur_sigmas=1.5, integration_sigma=0)),
])
def test_textures_have_the_same_bits(octave, name, options):
    T = topicseg.site_texture(octave["rgb"], octave["sites"], **options)
    assert T.shape == octave[name].shape
    assert _bits(T) == _bits(octave[name])


@pytest.mark.parametrize("name, options", [
    ("A", {}),
    ("A_options", dict(neighbours=3, scale_neighbour=2)),
])
def test_affinities_have_the_same_bits(octave, name, options):
    X, _ = topicseg.site_features(octave["rgb"], octave["sites"])
    T = topicseg.site_texture(octave["rgb"], octave["sites"])
    ties = np.concatenate([4 * zscore(X), zscore(T)], axis=1)
    assert _bits(ties) == _bits(octave["ties"])
    A = topicseg.site_affinity(ties, **options).tocsc()
    expected = octave[name].tocsc()
    A.sort_indices()
    expected.sort_indices()
    assert A.shape == expected.shape
    np.testing.assert_array_equal(A.indptr, expected.indptr)
    np.testing.assert_array_equal(A.indices, expected.indices)
    assert _bits(A.data) == _bits(expected.data)


def test_a_learned_dictionary_has_the_octave_centres(octave):
    dictionary = topicseg.Dictionary(5).fit(octave["rgb"], octave["sites"])
    assert dictionary.centres.shape == octave["centres"].shape
    assert _bits(dictionary.centres) == _bits(octave["centres"])
    words = dictionary.transform(octave["rgb"], octave["sites"])
    np.testing.assert_array_equal(words, octave["words"].ravel() - 1)


def test_an_octave_dictionary_gives_the_same_words(octave):
    dictionary = topicseg.Dictionary.from_centres(octave["centres"])
    words = dictionary.transform(octave["rgb"], octave["sites"])
    np.testing.assert_array_equal(words, octave["words"].ravel() - 1)


def test_overlays_have_the_same_bits(octave):
    labels = octave["labels"].astype(np.int64) - 1
    overlay = topicseg.overlay(octave["rgb"], labels)
    assert overlay.shape == octave["overlay"].shape
    assert _bits(overlay) == _bits(octave["overlay"])
    # A map of many regions, in colours of their own and in their topics'.
    distinct = topicseg.overlay(octave["rgb"], octave["sites"], colours="distinct")
    assert _bits(distinct) == _bits(octave["overlay_distinct"])
    topics = octave["region_topics"].ravel().astype(np.int64) - 1
    in_topics = topicseg.overlay(octave["rgb"], octave["sites"], topics=topics)
    assert _bits(in_topics) == _bits(octave["overlay_topics"])
