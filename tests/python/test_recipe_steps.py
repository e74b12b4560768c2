"""The recipe's public steps: photos and site maps, affinities, the
dictionary (and its pickling), overlays and topic matching."""

import itertools
import pickle

import numpy as np
import pytest
import scipy.sparse

import topicseg
from topicseg.photos import as_photo


@pytest.mark.parametrize("image, expected", [
    (np.array([[0, 255]], dtype=np.uint8), [[0.0, 1.0]]),
    (np.array([[0, 65535]], dtype=np.uint16), [[0.0, 1.0]]),
    (np.array([[-32768, 32767]], dtype=np.int16), [[0.0, 1.0]]),
    (np.array([[False, True]]), [[0.0, 1.0]]),
    (np.array([[0.25, 2.0]], dtype=np.float32), [[0.25, 2.0]]),
])
def test_photos_are_read_over_their_full_range(image, expected):
    np.testing.assert_array_equal(as_photo(image), expected)


def test_patches_cover_the_photo_down_the_columns_first():
    expected = np.array([[0, 0, 0, 2, 2, 2, 4], [0, 0, 0, 2, 2, 2, 4],
                         [0, 0, 0, 2, 2, 2, 4], [1, 1, 1, 3, 3, 3, 5],
                         [1, 1, 1, 3, 3, 3, 5]])
    np.testing.assert_array_equal(
        topicseg.site_map(np.zeros((5, 7)), method="patches", size=3), expected)


@pytest.mark.parametrize("method", ["slic", "patches"])
def test_site_maps_number_every_site_and_a_small_photo_is_one(method):
    rows, columns = np.mgrid[0:40, 0:60]
    photo = np.stack([rows / 40, columns / 60, np.full((40, 60), 0.5)], axis=2)
    sites = topicseg.site_map(photo, method=method, size=8)
    assert sites.shape == (40, 60)
    np.testing.assert_array_equal(np.unique(sites), np.arange(sites.max() + 1))
    np.testing.assert_array_equal(
        topicseg.site_map(np.random.default_rng(0).random((5, 5)), method=method),
        np.zeros((5, 5)))


def test_superpixels_follow_colour_edges():
    """A vertical edge off the grid's lines: every SLIC site stays on one
    side of it, where square patches of the same size cannot."""
    photo = np.zeros((48, 48, 3))
    photo[:, 17:, 2] = 1
    for method, pure in (("slic", True), ("patches", False)):
        sites = topicseg.site_map(photo, method=method, size=12)
        sides = [np.unique(sites[:, :17]), np.unique(sites[:, 17:])]
        assert (np.intersect1d(*sides).size == 0) == pure, method


def test_each_site_is_tied_to_itself_and_its_nearest_sites():
    features = np.array([[0, 0], [0, 1], [5, 5], [5, 6], [0, 2]], dtype=float)
    A = topicseg.site_affinity(features, neighbours=1, scale_neighbour=1)
    assert scipy.sparse.isspmatrix_csc(A)
    A = A.toarray()
    np.testing.assert_array_equal(A, A.T)
    np.testing.assert_array_equal(A != 0, np.array([
        [1, 1, 0, 0, 0], [1, 1, 0, 0, 1], [0, 0, 1, 1, 0], [0, 0, 1, 1, 0],
        [0, 1, 0, 0, 1]], dtype=bool))
    np.testing.assert_array_equal(np.diag(A), np.ones(5))
    assert A[0, 1] == np.exp(-1)


@pytest.mark.parametrize("features, options, expected", [
    # Identical sites get the strongest tie.
    ([[1, 1], [1, 1], [3, 3]], dict(neighbours=2, scale_neighbour=1), {(0, 1): 1.0}),
    # No features at all: every site is like every other.
    (np.zeros((4, 0)), dict(neighbours=3, scale_neighbour=2), {(0, 3): 1.0, (1, 2): 1.0}),
])
def test_sites_alike_are_tied_as_strongly_as_can_be(features, options, expected):
    A = topicseg.site_affinity(np.asarray(features, dtype=float), **options).toarray()
    for (i, j), value in expected.items():
        assert A[i, j] == value and A[j, i] == value


def test_few_sites_tie_every_pair_and_one_site_only_itself():
    A = topicseg.site_affinity(np.random.default_rng(1).random((3, 2)))
    assert np.all(A.toarray() != 0)
    np.testing.assert_array_equal(topicseg.site_affinity(np.ones((1, 2))).toarray(), [[1.0]])


@pytest.fixture(scope="module")
def stripes():
    """Vertical then horizontal stripes, and flat noise, on 8-pixel patches."""
    stripe = np.tile((np.arange(48) % 4 < 2).astype(float), (48, 1))
    noise = 0.5 + 0.1 * np.random.default_rng(3).random((48, 96))
    photos = [np.concatenate([stripe, stripe.T], axis=1), noise]
    return photos, [topicseg.site_map(p, method="patches", size=8) for p in photos]


def test_a_pickled_dictionary_gives_the_same_words(stripes):
    photos, sites = stripes
    dictionary = topicseg.Dictionary(4).fit(photos, sites)
    assert dictionary.centres.shape == (4, 18)
    loaded = pickle.loads(pickle.dumps(dictionary))
    new_photo = np.fliplr(photos[0])
    for photo, site_map in zip(photos + [new_photo], sites + [sites[0]]):
        np.testing.assert_array_equal(loaded.transform(photo, site_map),
                                      dictionary.transform(photo, site_map))


def test_the_same_seed_gives_the_same_dictionary_and_textures_their_words(stripes):
    photos, sites = stripes
    dictionary = topicseg.Dictionary(3, seed=7).fit(photos, sites)
    again = topicseg.Dictionary(3, seed=7).fit(photos, sites)
    assert dictionary.centres.tobytes() == again.centres.tobytes()
    words = dictionary.transform(photos[0], sites[0])
    noise = dictionary.transform(photos[1], sites[1])
    # The left half's patches (the first 36, down the columns) are vertical
    # stripes, the right half's horizontal ones.
    assert np.unique(words[:36]).size == 1 and np.unique(words[36:]).size == 1
    assert np.unique([words[0], words[36], noise[0]]).size == 3


@pytest.mark.parametrize("call, error, text", [
    (lambda p, s: topicseg.Dictionary(1), ValueError,
     "n_words must be a whole number of at least 2"),
    (lambda p, s: topicseg.Dictionary(3, seed=-1), ValueError, "seed must be"),
    (lambda p, s: topicseg.Dictionary(3, blur_sigmas=[]), ValueError, "blur_sigmas must be"),
    (lambda p, s: topicseg.Dictionary(3, chroma_weight=-1), ValueError,
     "chroma_weight must be"),
    (lambda p, s: topicseg.Dictionary(100).fit(p[0], s[0]), ValueError,
     "72 sites cannot give 100 visual words"),
    (lambda p, s: topicseg.Dictionary(3).fit(p, s[:1]), ValueError,
     "2 photos but 1 site maps"),
    (lambda p, s: topicseg.Dictionary(3).transform(p[0], s[0]), ValueError,
     "fit it first"),
    (lambda p, s: topicseg.Dictionary.from_centres(np.zeros((3, 5))), ValueError,
     "centres must have 18 columns"),
])
def test_dictionary_errors(stripes, call, error, text):
    with pytest.raises(error, match=text):
        call(*stripes)


def test_a_known_renumbering_comes_back():
    ref = np.array([0, 0, 1, 1, 2, 2, 3, 3, 3, 0])
    shuffle = np.array([2, 0, 3, 1])
    labels = shuffle[ref]
    perm = topicseg.match_topics(ref, labels)
    np.testing.assert_array_equal(perm[labels], ref)
    np.testing.assert_array_equal(perm[shuffle], np.arange(4))
    noisy = labels.copy()
    noisy[[0, 4]] = labels[[2, 0]]
    np.testing.assert_array_equal(topicseg.match_topics(ref, noisy), perm)
    np.testing.assert_array_equal(
        topicseg.match_topics(ref.reshape(2, 5), labels.reshape(2, 5)), perm)


def test_the_assignment_is_optimal_where_a_greedy_one_is_not():
    """Topic 0 meets reference 0 most (3), but giving it reference 1 lets
    topic 1 keep reference 0 (2 + 2 > 3 + 0)."""
    np.testing.assert_array_equal(
        topicseg.match_topics([0, 0, 0, 1, 1, 0, 0], [0, 0, 0, 0, 0, 1, 1]), [1, 0])
    rng = np.random.default_rng(11)
    ref, labels = rng.integers(0, 5, 200), rng.integers(0, 5, 200)
    perm = topicseg.match_topics(ref, labels)
    np.testing.assert_array_equal(np.sort(perm), np.arange(5))
    best = max(np.sum(np.array(p)[labels] == ref) for p in itertools.permutations(range(5)))
    assert np.sum(perm[labels] == ref) == best


def test_spare_topics_get_numbers_no_reference_label_has():
    perm = topicseg.match_topics([0, 0, 1, 1, 1], [2, 2, 0, 0, 1])
    np.testing.assert_array_equal(perm[[2, 0]], [0, 1])
    assert perm[1] == 2
    np.testing.assert_array_equal(topicseg.match_topics([0, 1, 2], [0, 0, 0]), [0])


@pytest.mark.parametrize("ref, labels, text", [
    ([-1, 0], [0, 0], "ref must hold whole numbers from 0 up"),
    ([0, 0], [0.5, 0], "labels must hold whole numbers from 0 up"),
    ([0, 0], [0, 0, 0], "ref has 2 elements but labels 3"),
])
def test_match_topics_errors(ref, labels, text):
    with pytest.raises(ValueError, match=text):
        topicseg.match_topics(ref, labels)


@pytest.fixture
def ramp():
    return np.tile(np.linspace(0, 1, 6), (4, 1)), np.tile([0, 0, 0, 1, 1, 1], (4, 1))


def test_overlay_blends_the_topic_colours_and_draws_their_boundary(ramp):
    photo, labels = ramp
    picture = topicseg.overlay(photo, labels, colours=[[1, 0, 0], [0, 0, 1]],
                               boundaries=False)
    assert picture.shape == (4, 6, 3)
    np.testing.assert_array_equal(picture[0, 0], [0.5, 0, 0])
    np.testing.assert_array_equal(picture[0, 5], [0.5, 0.5, 1])
    picture = topicseg.overlay(photo, labels, blend=0, boundary_colour=[0, 1, 0])
    edge = np.all(picture == [0, 1, 0], axis=2)
    np.testing.assert_array_equal(edge, np.tile([0, 0, 1, 1, 0, 0], (4, 1)).astype(bool))
    np.testing.assert_array_equal(picture[:, [0, 5], 0], photo[:, [0, 5]])
    # An RGBA photo of any dtype shows through as its RGB part.
    rgba = np.random.default_rng(2).integers(0, 256, (4, 6, 4)).astype(np.uint8)
    np.testing.assert_allclose(topicseg.overlay(rgba, labels, blend=0, boundaries=False),
                               rgba[:, :, :3] / 255, atol=1e-15)
    # More topics than the fixed colours: every topic its own colour.
    many = topicseg.overlay(np.zeros((1, 12)), np.arange(12)[None], blend=1, boundaries=False)
    assert np.unique(many[0], axis=0).shape[0] == 12


@pytest.mark.parametrize("options, text", [
    (dict(label_image=-1), "label_image must be an H×W array of topics 0..K-1"),
    (dict(colours=[[2, 0, 0]]), "colours must be a K×3 array of colours in"),
    (dict(colours=[[1, 0, 0]]), "colours has 1 rows but the label image has 2 topics"),
    (dict(blend=2), "blend must be a number from 0 to 1"),
    (dict(boundary_colour=[1, 1]), "boundary_colour must be a 3-value colour"),
    (dict(label_image=slice(0, 3)), "label_image must be 4×6, the size of its photo"),
])
def test_overlay_errors(ramp, options, text):
    photo, labels = ramp
    label_image = options.pop("label_image", None)
    if isinstance(label_image, slice):
        labels = labels[:, label_image]
    elif label_image is not None:
        labels = labels + label_image
    with pytest.raises(ValueError, match=text):
        topicseg.overlay(photo, labels, **options)
