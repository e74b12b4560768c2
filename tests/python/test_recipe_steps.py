"""The recipe's public steps: photos and site maps, affinities, the
dictionary (and its files), the recipe's defaults, overlays and topic
matching."""

import itertools
import pickle
import shutil
import subprocess

import numpy as np
import pytest
import scipy.io
import scipy.sparse

import topicseg
from conftest import three_regions
from topicseg.affinity import zscore
from topicseg.photos import as_photo, pipeline, scalar
from topicseg.sites import PreparedPhoto


def test_the_recipe_has_its_defaults_of_old():
    """The values read from the pipeline, with the types each field always
    had (a count an int, the schedule ints, the blurs floats)."""
    old = dict(site_method="slic", site_size=12, compactness=10.0, slic_iterations=10,
               colour_scale=20.0, position_scale=1.0, constant_spread=1e-3,
               affinity_colour_weight=4.0, neighbours=10, scale_neighbour=7,
               n_words=24, orientation_bins=8, blur_sigmas=(1.0, 2.0),
               integration_sigma=6.0, chroma_weight=0.2, kmeans_rounds=100,
               n_topics=4, alpha=1.0, schedule=(50,) + (5,) * 20, lam=0.1, eta=0.5,
               seed=1, chains=3, sample="mode", min_region=0.01,
               merge_colour=6.0)
    recipe = vars(topicseg.RECIPE)
    assert recipe == old
    assert {name: type(value) for name, value in recipe.items()} == {
        name: type(value) for name, value in old.items()}
    assert all(type(v) is int for v in recipe["schedule"])
    assert all(type(v) is float for v in recipe["blur_sigmas"])
    assert topicseg.recipe.Recipe() == topicseg.RECIPE


@pytest.mark.parametrize("image, expected", [
    (np.array([[0, 255]], dtype=np.uint8), [[0.0, 1.0]]),
    (np.array([[0, 65535]], dtype=np.uint16), [[0.0, 1.0]]),
    (np.array([[-32768, 32767]], dtype=np.int16), [[0.0, 1.0]]),
    (np.array([[False, True]]), [[0.0, 1.0]]),
    (np.array([[0.25, 1.0]], dtype=np.float32), [[0.25, 1.0]]),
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
    # exp of the vectorised kernel, within its rounding.
    assert A[0, 1] == pytest.approx(np.exp(-1), rel=1e-15)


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


@pytest.mark.parametrize("options", [
    {}, dict(orientation_bins=4, blur_sigmas=(1.5,), integration_sigma=0, chroma_weight=1)])
def test_the_steps_give_what_segment_prepares(options):
    """segment's one "prepare" call per photo against the public steps
    (observations, textures and descriptors bit for bit; the affinities of
    Python's zscore of them to rounding)."""
    rgb, _ = three_regions(size=40)
    sites = topicseg.site_map(rgb, size=8)
    dictionary = topicseg.Dictionary(3, **options)
    prepared = PreparedPhoto.of(rgb, sites)
    X, A, F = pipeline("prepare", 3, *prepared.inputs(), scalar(10), scalar(7),
                       *dictionary.descriptor_inputs())
    features, kept = topicseg.site_features(rgb, sites)
    assert kept.all() and X.shape == features.shape and X.tobytes(order="C") == features.tobytes()
    assert F.tobytes(order="C") == dictionary.descriptors(rgb, sites).tobytes()
    texture = topicseg.site_texture(rgb, sites)
    ties = np.concatenate([4 * zscore(features), zscore(texture)], axis=1)
    expected = topicseg.site_affinity(ties)
    A = topicseg.tools._matrix_result(A)
    np.testing.assert_array_equal(A.indptr, expected.indptr)
    np.testing.assert_array_equal(A.indices, expected.indices)
    np.testing.assert_allclose(A.data, expected.data, rtol=1e-12)


@pytest.fixture(scope="module")
def stripes():
    """Vertical then horizontal stripes, and flat noise, on 8-pixel patches."""
    stripe = np.tile((np.arange(48) % 4 < 2).astype(float), (48, 1))
    noise = 0.5 + 0.1 * np.random.default_rng(3).random((48, 96))
    photos = [np.concatenate([stripe, stripe.T], axis=1), noise]
    return photos, [topicseg.site_map(p, method="patches", size=8) for p in photos]


def _saved(dictionary, tmp_path):
    file = tmp_path / "dict.mat"
    dictionary.save(file)
    return topicseg.Dictionary.load(file)


@pytest.mark.parametrize("keep", [
    lambda d, tmp_path: pickle.loads(pickle.dumps(d)),
    _saved,
], ids=["pickle", "mat file"])
@pytest.mark.parametrize("options", [{}, dict(orientation_bins=4, blur_sigmas=1.5,
                                             integration_sigma=0, chroma_weight=1,
                                             seed=2 ** 33 + 5, rounds=7)])
def test_a_kept_dictionary_gives_the_same_words(stripes, tmp_path, keep, options):
    photos, sites = stripes
    dictionary = topicseg.Dictionary(4, **options).fit(photos, sites)
    loaded = keep(dictionary, tmp_path)
    for name in ("n_words", "seed", "orientation_bins", "blur_sigmas",
                 "integration_sigma", "chroma_weight", "rounds"):
        assert getattr(loaded, name) == getattr(dictionary, name), name
    assert loaded.centres.tobytes() == dictionary.centres.tobytes()
    new_photo = np.fliplr(photos[0])
    for photo, site_map in zip(photos + [new_photo], sites + [sites[0]]):
        np.testing.assert_array_equal(loaded.transform(photo, site_map),
                                      dictionary.transform(photo, site_map))


def test_a_saved_dictionary_is_the_toolbox_struct(stripes, tmp_path):
    photos, sites = stripes
    file = tmp_path / "dict.mat"
    topicseg.Dictionary(3, blur_sigmas=[1, 2, 3]).fit(photos, sites).save(file)
    record = scipy.io.loadmat(file)["dict"][0, 0]
    assert {"V", "centres", "orientation_bins", "blur_sigmas", "integration_sigma",
            "chroma_weight", "seed", "rounds"} <= set(record.dtype.names)
    assert record["V"].dtype == np.float64 and record["V"][0, 0] == 3
    assert record["centres"].shape == (3, 26)
    assert record["blur_sigmas"].shape == (1, 3)


@pytest.mark.skipif(shutil.which("octave") is None, reason="no Octave")
@pytest.mark.parametrize("form", ["-v7", "-mat7-binary"])
def test_a_dictionary_saved_by_octave_is_read(stripes, tmp_path, form):
    """The toolbox's struct, without seed and rounds: those are the
    recipe's."""
    photos, sites = stripes
    made = topicseg.Dictionary(3, orientation_bins=4, blur_sigmas=[1, 2]).fit(photos, sites)
    centres = "; ".join(" ".join(repr(v) for v in r) for r in made.centres)
    file = tmp_path / "dict.mat"
    script = (f'dict = struct("V", 3, "centres", [{centres}], "orientation_bins", 4, '
              f'"blur_sigmas", [1 2], "integration_sigma", 6, "chroma_weight", 0.2); '
              f'save("{form}", "{file}", "dict");')
    subprocess.run(["octave", "--no-gui", "--no-history", "--norc", "--quiet", "--eval", script],
                   check=True, capture_output=True, timeout=120)
    loaded = topicseg.Dictionary.load(file)
    assert (loaded.seed, loaded.rounds) == (topicseg.RECIPE.seed, topicseg.RECIPE.kmeans_rounds)
    assert loaded.centres.tobytes() == made.centres.tobytes()
    np.testing.assert_array_equal(loaded.transform(photos[0], sites[0]),
                                  made.transform(photos[0], sites[0]))


@pytest.mark.parametrize("contents, text", [
    (b"not a mat file at all", "is not a .mat file"),
    (dict(other=np.ones(3)), "holds no dictionary"),
    (dict(dict=np.ones(3)), "holds no dictionary"),
    (dict(dict=dict(V=3.0)), "holds no dictionary"),
    (dict(dict=dict(V=3.0, centres=np.zeros((3, 5)))), "centres must have 18 columns"),
    (dict(dict=dict(V=4.0, centres=np.zeros((3, 18)))), "V is 4 but centres has 3 rows"),
    (dict(dict=dict(V=3.0, centres=np.zeros((3, 18)), orientation_bins="eight")),
     "orientation_bins must be one number"),
    (dict(dict=dict(V=3.0, centres=np.full((3, 18), np.nan))),
     "centres must hold finite numbers"),
    (dict(dict=dict(V=1.0, centres=np.zeros((1, 18)))),
     "centres must have a row for each of at least 2 words, not 1"),
])
def test_a_file_without_a_valid_dictionary_is_refused(tmp_path, contents, text):
    file = tmp_path / "bad.mat"
    if isinstance(contents, bytes):
        file.write_bytes(contents)
    else:
        scipy.io.savemat(file, contents)
    with pytest.raises(ValueError, match=text) as raised:
        topicseg.Dictionary.load(file)
    assert str(file) in str(raised.value)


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


def _with_centres(centres):
    """A dictionary of 3 words whose centres were replaced afterwards."""
    dictionary = topicseg.Dictionary.from_centres(np.zeros((3, 18)))
    dictionary.centres = centres
    return dictionary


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
    (lambda p, s: topicseg.Dictionary.from_centres(np.full((3, 18), np.inf)), ValueError,
     "centres must hold finite numbers"),
    (lambda p, s: topicseg.Dictionary.from_centres(np.zeros((3, 18)), n_words=24),
     ValueError, "n_words is 24 but centres has 3 rows"),
    (lambda p, s: topicseg.Dictionary.from_centres(np.zeros(18)), ValueError,
     "centres must be an n_words × F array"),
    (lambda p, s: _with_centres(np.full((3, 18), np.nan)).transform(p[0], s[0]),
     ValueError, "centres must hold finite numbers"),
    (lambda p, s: _with_centres(np.zeros((2, 18))).transform(p[0], s[0]),
     ValueError, "centres must have one row for each of the 3 words, not 2"),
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


def test_overlay_paints_regions_in_their_topics_colours_or_in_their_own(ramp):
    photo, _ = ramp
    # Three regions of two topics: the outer two are topic 0.
    regions = np.tile([0, 0, 1, 1, 2, 2], (4, 1))
    in_topics = topicseg.overlay(photo, regions, topics=[0, 1, 0], blend=1)
    np.testing.assert_array_equal(
        in_topics, topicseg.overlay(photo, np.tile([0, 0, 1, 1, 0, 0], (4, 1)), blend=1))
    # Distinct colours: the labels of a map numbered by first pixel sit next
    # to the labels of near numbers, which must not look alike.
    distinct = topicseg.pictures.distinct_colours(300)
    assert np.all((distinct >= 0) & (distinct <= 1))
    assert np.unique(distinct, axis=0).shape[0] == 300
    assert np.min(np.abs(distinct[1:] - distinct[:-1]).sum(axis=1)) > 0.3
    painted = topicseg.overlay(photo, regions, colours="distinct", blend=1, boundaries=False)
    np.testing.assert_array_equal(painted[0, [0, 2, 4]], distinct[:3])


@pytest.mark.parametrize("options, text", [
    (dict(topics=[0, 1, 0][:1]), r"topics must be a vector of topics 0..K-1, one for "
     r"each region of label_image \(2 or more\)"),
    (dict(topics=[0, -1]), "topics must be a vector of topics"),
    (dict(topics=[[0, 1]]), "topics must be a vector of topics"),
    (dict(colours="rainbow"), 'colours must be one of "distinct"'),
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
