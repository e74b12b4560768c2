"""segment: from photos to label images with the recipe's defaults, the
photos and dtypes it takes, chains, the sample rule, given sites and
dictionaries, and the checks of its options."""

import numpy as np
import pytest
import scipy.ndimage
import skimage.io

import topicseg
from topicseg import segmentation
from topicseg import sites as site_steps
from conftest import three_regions

QUICK = dict(schedule=[3, 2], chains=1, log=False)


def accuracy(truth, labels):
    """The share of pixels right under the best renaming of the topics."""
    return np.mean(topicseg.match_topics(truth, labels)[labels] == truth)


def same_result(a, b):
    """Equal label images, site maps, samples, seeds and tables, and the
    same log-likelihood bits."""
    return all(np.array_equal(x, y) and np.asarray(x).dtype == np.asarray(y).dtype
               for x, y in zip(a, b)) and a.loglik.tobytes() == b.loglik.tobytes()


@pytest.fixture(scope="module")
def photo():
    return three_regions()


def test_the_regions_come_back_with_the_defaults(photo):
    rgb, truth = photo
    result = topicseg.segment(rgb, 3, full=True, log=False)
    assert accuracy(truth, result.label_image) >= 0.95
    assert result.label_image.shape == truth.shape
    assert result.label_image.dtype == np.int64
    assert set(np.unique(result.label_image)) <= {0, 1, 2}
    N = result.sites.max() + 1
    samples = len(topicseg.RECIPE.schedule)
    assert result.labels.shape == (samples, N)
    assert result.loglik.shape == (samples,) and np.all(np.isfinite(result.loglik))
    assert result.table.shape == (topicseg.RECIPE.n_words, 3)
    assert result.table.sum() == N
    assert result.seed in (1, 2, 3)
    # The same options and seed give the same result, bit for bit; the
    # label image alone is what segment returns by default.
    again = topicseg.segment(rgb, 3, full=True, log=False)
    assert same_result(again, result)
    np.testing.assert_array_equal(topicseg.segment(rgb, 3, log=False), result.label_image)


def _as(rgb, dtype):
    """The photo in a dtype skimage.io.imread returns, and the float64
    photo that dtype stands for."""
    if dtype == np.bool_:
        image = rgb[:, :, 0] > 0.5
        return image, image.astype(np.float64)
    if np.dtype(dtype).kind == "u":
        top = np.iinfo(dtype).max
        image = np.round(rgb * top).astype(dtype)
        return image, image / top
    image = rgb.astype(dtype)
    return image, image.astype(np.float64)


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32, np.float64, np.bool_])
def test_every_dtype_gives_what_the_photo_it_stands_for_gives(photo, dtype):
    image, expected = _as(photo[0], dtype)
    assert same_result(topicseg.segment(image, 3, full=True, **QUICK),
                       topicseg.segment(expected, 3, full=True, **QUICK))


@pytest.mark.parametrize("layout", ["grey", "grey 1 channel", "grey and alpha", "rgba"])
def test_alpha_and_single_channels_are_left_out(photo, layout):
    rgb = np.round(photo[0] * 255).astype(np.uint8)
    grey = rgb[:, :, 0]
    alpha = np.full(grey.shape, 255, dtype=np.uint8)
    image, same_as = {
        "grey": (grey, grey),
        "grey 1 channel": (grey[:, :, None], grey),
        "grey and alpha": (np.stack([grey, alpha], axis=2), grey),
        "rgba": (np.concatenate([rgb, alpha[:, :, None]], axis=2), rgb),
    }[layout]
    assert same_result(topicseg.segment(image, 3, full=True, **QUICK),
                       topicseg.segment(same_as, 3, full=True, **QUICK))


def test_photos_given_together_share_one_table(photo, tmp_path):
    """Grey, RGBA and a file name, of two sizes, in one call."""
    rgb, truth = photo
    grey = np.round(255 * (rgb @ [0.299, 0.587, 0.114])).astype(np.uint8)
    rgba = np.concatenate([np.round(65535 * rgb), np.full(truth.shape + (1,), 65535)],
                          axis=2).astype(np.uint16)
    file = tmp_path / "photo.png"
    skimage.io.imsave(file, np.round(255 * rgb[:64]).astype(np.uint8), check_contrast=False)
    results = topicseg.segment([grey, rgba, str(file)], 3, full=True, log=False)
    assert [r.label_image.shape for r in results] == [(96, 96), (96, 96), (64, 96)]
    assert accuracy(truth, results[1].label_image) >= 0.95
    assert results[0].table.sum() == sum(r.sites.max() + 1 for r in results)
    for other in results[1:]:
        assert other.table is results[0].table and other.loglik is results[0].loglik
        assert other.seed == results[0].seed
    # A tuple is a list of photos too.
    labels = topicseg.segment((grey, rgba), 3, **QUICK)
    assert isinstance(labels, list) and len(labels) == 2


def test_a_grey_photo_samples_with_the_gaussian_term_on(photo):
    """Its constant a and b are left out of the observations, whatever the
    seed."""
    rgb, truth = photo
    grey = rgb @ [0.299, 0.587, 0.114]
    for seed in (1, 2, 3):
        labels = topicseg.segment(grey, 3, lam=0.5, seed=seed, log=False)
        assert accuracy(truth, labels) >= 0.95


def test_the_chain_of_the_best_final_loglik_is_kept(photo):
    """Chains of seeds seed..seed+C-1; the kept one is that chain's own
    result."""
    rgb, _ = photo
    options = dict(schedule=[5, 5], log=False, full=True,
                   dictionary=topicseg.Dictionary(8).fit(rgb))
    alone = [topicseg.segment(rgb, 4, chains=1, seed=5 + c, **options) for c in range(3)]
    finals = [r.loglik[-1] for r in alone]
    assert len(set(finals)) == 3
    best = int(np.argmax(finals))
    kept = topicseg.segment(rgb, 4, chains=3, seed=5, **options)
    assert kept.seed == 5 + best
    assert same_result(kept, alone[best])


def test_last_paints_the_last_sample_and_mode_the_most_frequent_label(photo):
    rgb, _ = photo
    options = dict(schedule=[0, 1, 1, 1], chains=1, full=True, log=False)
    last = topicseg.segment(rgb, 4, sample="last", **options)
    np.testing.assert_array_equal(last.label_image, last.labels[-1][last.sites])
    most = topicseg.segment(rgb, 4, sample="mode", **options)
    np.testing.assert_array_equal(most.labels, last.labels)
    counts = np.stack([(most.labels == k).sum(axis=0) for k in range(4)])
    # argmax takes the first of equal counts: the lower topic on a tie.
    np.testing.assert_array_equal(most.label_image, np.argmax(counts, axis=0)[most.sites])


def test_given_sites_a_given_dictionary_patches_and_no_words(photo):
    rgb, truth = photo
    sites = topicseg.site_map(rgb, method="patches", size=8)
    dictionary = topicseg.Dictionary(5).fit(rgb, sites)
    result = topicseg.segment(rgb, 3, sites=sites, dictionary=dictionary, full=True,
                              log=False)
    np.testing.assert_array_equal(result.sites, sites)
    assert result.table.shape == (5, 3)
    assert accuracy(truth, result.label_image) >= 0.95
    without = topicseg.segment(rgb, 3, sites="patches", site_size=8, n_words=0,
                               full=True, log=False)
    np.testing.assert_array_equal(without.sites, sites)
    assert without.table.shape == (0, 3)


@pytest.mark.parametrize("options", [{}, dict(orientation_bins=4, blur_sigmas=3,
                                             integration_sigma=0, chroma_weight=2)])
def test_the_words_are_those_of_the_dictionary_given(photo, options):
    """Whatever its descriptor options: the table counts its transform's
    words under the last sample."""
    rgb, _ = photo
    sites = topicseg.site_map(rgb, method="patches", size=8)
    dictionary = topicseg.Dictionary(6, **options).fit(rgb, sites)
    result = topicseg.segment(rgb, 3, sites=sites, dictionary=dictionary, full=True,
                              **QUICK)
    counts = topicseg.topic_word_counts(dictionary.transform(rgb, sites),
                                        result.labels[-1], 6, 3)
    np.testing.assert_array_equal(result.table, counts.T)


@pytest.mark.filterwarnings("error")
def test_a_photo_of_fewer_sites_than_words_learns_one_word_per_site(photo):
    """A 40×40 photo has 9 sites of the default size: its dictionary has 9
    words, as if n_words=9 had been asked for, and says so. Photos together
    count their sites together; a dictionary given is used as it is."""
    small, _ = three_regions(size=40)
    n_words = topicseg.RECIPE.n_words
    with pytest.warns(topicseg.FewSitesWarning,
                      match=rf"^9 sites cannot give {n_words} visual words: .* 9 words, "
                            r"one per site \(as with n_words=9\)$") as caught:
        few = topicseg.segment(small, 3, full=True, log=False)
    assert [w.filename for w in caught] == [__file__]
    assert few.table.shape == (9, 3)
    assert same_result(few, topicseg.segment(small, 3, n_words=9, full=True, log=False))
    with pytest.warns(topicseg.FewSitesWarning, match="^18 sites cannot give 20 "):
        pair = topicseg.segment([small, small[::-1]], 3, n_words=20, full=True, **QUICK)
    assert all(same_result(a, b) for a, b in zip(
        pair, topicseg.segment([small, small[::-1]], 3, n_words=18, full=True, **QUICK)))
    dictionary = topicseg.Dictionary(n_words).fit(photo[0])
    given = topicseg.segment(small, 3, dictionary=dictionary, full=True, **QUICK)
    assert given.table.shape == (n_words, 3)


def test_the_threads_do_not_change_the_result():
    rgb, _ = three_regions(size=48)
    options = dict(QUICK, chains=2, site_size=6)
    one, four = (topicseg.segment(rgb, 3, full=True, threads=threads, **options)
                 for threads in (1, 4))
    assert same_result(one, four)


@pytest.fixture(scope="module")
def group():
    """Photos of three sizes, grey and RGB."""
    rgb, _ = three_regions(size=48)
    speckled = np.clip(rgb + 0.2 * np.random.default_rng(4).random(rgb.shape) - 0.1, 0, 1)
    return [rgb, rgb[:40, :36] @ [0.299, 0.587, 0.114], speckled[8:, 4:], rgb[::-1]]


def _steps_run(monkeypatch):
    """The names of the pipeline steps segment's preparation runs."""
    steps = []

    def recording(step, *args, **kwargs):
        steps.append(step)
        return pipeline(step, *args, **kwargs)

    pipeline = segmentation.pipeline
    monkeypatch.setattr(segmentation, "pipeline", recording)
    monkeypatch.setattr(site_steps, "pipeline", recording)
    return steps


def _photo_bits(group, j):
    """Photo j's site map, observations, affinities and descriptors in a
    prepared group, as bytes."""
    A = group.A[j]
    bits = [group.photos[j].sites.tobytes(), group.X[j].tobytes(), A.data.tobytes(),
            A.indices.tobytes(), A.indptr.tobytes()]
    return bits + ([] if group.F is None else [group.F[j].tobytes()])


@pytest.mark.parametrize("options", [
    dict(), dict(n_words=0, sites="patches", site_size=6),
    dict(dictionary=topicseg.Dictionary(4, orientation_bins=4, blur_sigmas=1.5)
         .fit_descriptors(np.random.default_rng(2).random((20, 6)))),
    dict(sites="given", site_size=5),
], ids=["recipe", "patches without words", "own descriptors", "given sites"])
def test_photos_prepared_together_are_what_each_alone_is(group, options, monkeypatch):
    """One "prepare_group" step for the group, whatever its threads, gives
    each photo what the steps of one photo give it alone."""
    if options.get("sites") == "given":
        maps = [topicseg.site_map(photo, size=options["site_size"]) for photo in group]
        each = [dict(options, sites=given) for given in maps]
        options = dict(options, sites=maps)
    else:
        each = [options] * len(group)
    alone = [_photo_bits(segmentation.prepare_group(
        photo, segmentation.segment_options(**one)), 0) for photo, one in zip(group, each)]
    steps = _steps_run(monkeypatch)
    for threads in (1, 2, 3, None):
        steps.clear()
        together = segmentation.prepare_group(
            group, segmentation.segment_options(threads=threads, **options))
        assert steps == ["prepare_group"]
        assert [_photo_bits(together, j) for j in range(len(group))] == alone, threads


def test_a_site_map_at_fault_in_the_middle_of_a_group_is_refused_in_its_words(group):
    maps = [topicseg.site_map(photo, method="patches", size=8) for photo in group]
    maps[1] = maps[1] + 1
    maps[2] = maps[2][1:]
    with pytest.raises(ValueError, match="every site from 0 to N-1 of sites must hold"):
        topicseg.segment(group, 3, sites=maps, **QUICK)


def test_the_log_goes_where_it_is_told(photo):
    lines = []
    topicseg.segment(photo[0], 3, schedule=[1], chains=2, log=lines.append)
    assert lines.count("Arguments OK") == 2


@pytest.fixture(scope="module")
def fragmented(photo):
    """A noisy photo cut into many small sites: a label image of many
    pieces, without merging and with the default merging of small pieces
    (none alike in colour joining)."""
    rng = np.random.default_rng(3)
    noisy = np.clip(photo[0] + 0.3 * (rng.random(photo[0].shape) - 0.5), 0, 1)
    options = dict(schedule=[2, 1], chains=1, n_words=0, site_size=4, full=True,
                   log=False)
    return (noisy, options,
            topicseg.segment(noisy, 4, min_region=0, merge_colour=0, **options),
            topicseg.segment(noisy, 4, merge_colour=0, **options))


def _first_pixels(regions):
    """The regions in the order of their first pixel down the columns."""
    values, first = np.unique(regions.ravel(order="F"), return_index=True)
    return values[np.argsort(first)]


def test_without_merging_the_regions_are_the_connected_pieces_of_the_label_image(
        fragmented):
    _, _, kept, _ = fragmented
    # scipy numbers the pieces of each topic apart and along the rows: the
    # same cut of the photo, numbered otherwise.
    offset = 0
    pieces = np.zeros_like(kept.label_image)
    for topic in np.unique(kept.label_image):
        labelled, count = scipy.ndimage.label(kept.label_image == topic)
        pieces[labelled > 0] = labelled[labelled > 0] + offset
        offset += count
    assert kept.regions.dtype == np.int64 and kept.region_topics.dtype == np.int64
    assert kept.region_topics.shape == (offset,)
    pairs = np.unique(np.stack([kept.regions.ravel(), pieces.ravel()]), axis=1)
    assert pairs.shape[1] == offset
    np.testing.assert_array_equal(_first_pixels(kept.regions), np.arange(offset))
    np.testing.assert_array_equal(kept.region_topics[kept.regions], kept.label_image)


def test_merging_leaves_connected_regions_of_one_topic_none_too_small(fragmented):
    noisy, options, kept, merged = fragmented
    R = merged.region_topics.size
    assert 1 < R < kept.region_topics.size
    np.testing.assert_array_equal(merged.label_image, kept.label_image)
    np.testing.assert_array_equal(_first_pixels(merged.regions), np.arange(R))
    area = np.bincount(merged.regions.ravel())
    smallest = int(np.ceil(topicseg.RECIPE.min_region * merged.regions.size))
    assert area.min() >= smallest
    for region in range(R):
        assert scipy.ndimage.label(merged.regions == region)[1] == 1
    topics = merged.region_topics[merged.regions]
    assert np.all((topics[1:] == topics[:-1]) == (merged.regions[1:] == merged.regions[:-1]))
    assert np.all((topics[:, 1:] == topics[:, :-1])
                  == (merged.regions[:, 1:] == merged.regions[:, :-1]))
    # Pieces big enough keep their topic; the same number of pixels asks
    # what the same fraction of the photo asks.
    big = np.bincount(kept.regions.ravel())[kept.regions] >= smallest
    np.testing.assert_array_equal(topics[big], kept.label_image[big])
    in_pixels = topicseg.segment(noisy, 4, min_region=smallest, merge_colour=0,
                                 **options)
    np.testing.assert_array_equal(in_pixels.regions, merged.regions)


def test_regions_alike_in_colour_join_into_unions_of_the_regions_apart(fragmented):
    """merge_colour joins touching regions after the small ones merged:
    0 joins none, a larger distance only joins more, one beyond every
    colour difference leaves one region; the label image stays."""
    noisy, options, _, apart = fragmented
    merged = topicseg.segment(noisy, 4, **options)
    further = topicseg.segment(noisy, 4, merge_colour=30, **options)
    whole = topicseg.segment(noisy, 4, merge_colour=1000, **options)
    assert whole.region_topics.size == 1
    sizes = [r.region_topics.size for r in (apart, merged, further, whole)]
    assert sizes == sorted(sizes, reverse=True) and sizes[0] > sizes[2]
    for finer, coarser in ((apart, merged), (merged, further), (further, whole)):
        np.testing.assert_array_equal(finer.label_image, apart.label_image)
        pairs = np.unique(np.stack([finer.regions.ravel(), coarser.regions.ravel()]),
                          axis=1)
        assert pairs.shape[1] == finer.region_topics.size  # each in one coarser
        topics = coarser.region_topics[coarser.regions]
        assert np.all((topics[1:] == topics[:-1])
                      == (coarser.regions[1:] == coarser.regions[:-1]))


def _broken_dictionary(value, rows=5):
    """A dictionary of 5 words whose centres were replaced afterwards."""
    dictionary = topicseg.Dictionary.from_centres(np.zeros((5, 18)))
    dictionary.centres = np.full((rows, 18), value)
    return dictionary


@pytest.mark.parametrize("options, error, text", [
    (dict(n_topics=1), ValueError, "n_topics must be a whole number of at least 2"),
    (dict(n_topics=2.5), TypeError, "n_topics must be a whole number"),
    (dict(schedule=[]), ValueError,
     "schedule must be a non-empty sequence of whole numbers"),
    (dict(schedule=[2, 1.5]), ValueError, "schedule must be"),
    (dict(schedule="50"), TypeError, "schedule must be"),
    (dict(sample="first"), ValueError, 'sample must be one of "mode", "last"'),
    (dict(lam=2), ValueError,
     "lam must be a number or a sequence of 4 numbers, each from 0 to 1"),
    (dict(lam=[0.1, 0.2]), ValueError,
     "lam must be a number or a sequence of 4 numbers"),
    (dict(alpha=0), ValueError,
     "alpha must be a number or a sequence of 4 numbers, each greater than 0"),
    (dict(n_topics=3, alpha=[1, 2]), ValueError, "sequence of 3 numbers"),
    (dict(eta=0), ValueError, "eta must be a number greater than 0"),
    (dict(eta="0.5"), TypeError, "eta must be a number"),
    (dict(n_words=1), ValueError,
     r"n_words must be 0 \(no visual words\) or a whole number of at least 2"),
    (dict(dictionary=topicseg.Dictionary(3)), TypeError,
     "dictionary must be None or a fitted Dictionary"),
    (dict(sites="grid"), ValueError, 'sites must be one of "slic", "patches"'),
    (dict(sites=True), TypeError, 'sites must be "slic", "patches", a site map'),
    (dict(sites=np.ones((5, 5), dtype=int)), ValueError,
     "sites must be a site map of 96×96"),
    (dict(sites=np.zeros((96, 96)) + 1), ValueError,
     "every site from 0 to N-1 of sites must hold a pixel"),
    (dict(sites=[np.zeros((96, 96))] * 2), ValueError, "1 photos but 2 site maps"),
    (dict(sites=[None]), TypeError, "sites must be a site map or a list of site maps, "
     "one per photo, not a list holding None"),
    (dict(site_size=0), ValueError, "site_size must be a whole number of at least 1"),
    (dict(neighbours=0), ValueError, "neighbours must be a whole number of at least 1"),
    (dict(scale_neighbour=-1), ValueError, "scale_neighbour must be a whole number"),
    (dict(neighbours=5, scale_neighbour=9), ValueError,
     r"scale_neighbour \(9\) must not exceed neighbours \(5\)"),
    (dict(seed=1.5), TypeError, "seed must be a whole number of at least 0"),
    (dict(seed=-1), ValueError, "seed must be a whole number of at least 0"),
    (dict(chains=0), ValueError, "chains must be a whole number of at least 1"),
    (dict(min_region=2.5), ValueError,
     r"min_region must be a fraction of the photo's pixels \(at least 0, below 1\) or "
     "a whole number of pixels"),
    (dict(min_region=-0.1), ValueError, "min_region must be a fraction"),
    (dict(min_region=np.inf), ValueError, "min_region must be a fraction"),
    (dict(min_region="5"), TypeError, "min_region must be a fraction"),
    (dict(min_region=True), TypeError, "min_region must be a fraction"),
    (dict(merge_colour=-1), ValueError, "merge_colour must be a number at least 0"),
    (dict(merge_colour=np.nan), ValueError, "merge_colour must be a number"),
    (dict(merge_colour="6"), TypeError, "merge_colour must be a number"),
    (dict(full="yes"), TypeError, "full must be True or False"),
    (dict(log="quiet"), TypeError, "log must be None"),
    (dict(threads=0), ValueError, "threads must be a whole number of at least 1"),
    (dict(threads=True), TypeError, "threads must be a whole number of at least 1"),
    (dict(threads=2 ** 40), ValueError,
     "threads must be a whole number of at least 1 and at most 4294967295"),
    (dict(dictionary=_broken_dictionary(np.nan)), ValueError,
     "dictionary is not usable: centres must hold finite numbers"),
    (dict(dictionary=_broken_dictionary(0, rows=3)), ValueError,
     "dictionary is not usable: centres must have one row for each of the 5 words, not 3"),
    (dict(colour=1), TypeError, "unexpected keyword argument 'colour'"),
])
def test_every_option_is_checked(photo, options, error, text):
    options = dict(options)
    n_topics = options.pop("n_topics", 4)
    with pytest.raises(error, match=text):
        topicseg.segment(photo[0], n_topics, **options)


@pytest.mark.parametrize("images, error, text", [
    ([], ValueError, "images must hold at least one photo"),
    (np.zeros((4, 4, 5)), ValueError, r"image must have 1 \(grey\), 2 .* not 5"),
    (np.zeros((4, 4), dtype=complex), TypeError, "image must be a non-empty real"),
    (np.zeros((0, 4)), TypeError, "image must be a non-empty real"),
    (np.zeros((2, 3, 4, 3)), TypeError, "image must be a non-empty real"),
    (np.full((4, 4), np.nan), ValueError, "image must hold finite values"),
    (np.full((4, 4, 3), 1.5), ValueError,
     r"image must hold values from 0 to 1 \(a floating-point photo\), not values from 1.5 to 1.5"),
    ([np.zeros((8, 8)), np.linspace(-0.25, 2, 64).reshape(8, 8)], ValueError,
     r"images\[1\] must hold values from 0 to 1 .*, not values from -0.25 to 2$"),
    ([np.zeros((8, 8)), np.full((8, 8), np.inf)], ValueError,
     r"images\[1\] must hold finite values"),
    # The first photo at fault, in the middle of a group.
    ([np.zeros((8, 8)), np.full((8, 8), np.nan), np.zeros((8, 8, 5))], ValueError,
     r"images\[1\] must hold finite values"),
])
def test_photos_are_checked(images, error, text):
    with pytest.raises(error, match=text):
        topicseg.segment(images, 3, **QUICK)


def nearly_flat_photo():
    """48×48 grey with a 2×2 red corner: the corner keeps the colour in the
    observations, and a topic of the hundreds of grey 2-pixel patches gets
    a Gaussian too flat to use."""
    photo = np.full((48, 48, 3), 0.5)
    photo[:2, :2] = [0.9, 0.2, 0.2]
    return photo


FLAT_OPTIONS = dict(n_words=0, log=False, sites="patches", site_size=2)


def test_a_degenerate_gaussian_samples_the_chain_again_without_it():
    photo = nearly_flat_photo()
    with pytest.warns(topicseg.GaussianFallbackWarning) as caught:
        result = topicseg.segment(photo, 4, chains=1, full=True, **FLAT_OPTIONS)
    (warning,) = caught
    for text in ("chain of seed 1", "Gaussian colour-and-position term became degenerate",
                 "(the sampler: Determinant of the covariance matrix too small)",
                 "without the Gaussian term (lam=0)"):
        assert text in str(warning.message)
    # The chain of the same seed with the Gaussian term off, bit for bit.
    without = topicseg.segment(photo, 4, chains=1, full=True, lam=0, **FLAT_OPTIONS)
    assert same_result(result, without)
    assert len(np.unique(result.label_image)) > 1


def test_a_chain_that_fell_back_is_kept_only_if_all_did():
    """Seeds 1 and 2 of the nearly flat photo fall back, seed 3 does not;
    a fallen-back chain's log-likelihood lacks the Gaussian term, so it
    never competes with one that kept it."""
    photo = nearly_flat_photo()
    with pytest.warns(topicseg.GaussianFallbackWarning) as caught:
        kept = topicseg.segment(photo, 4, chains=3, full=True, **FLAT_OPTIONS)
    assert [str(w.message).split(":")[0] for w in caught] == [
        "chain of seed 1", "chain of seed 2"]
    assert kept.seed == 3
    with pytest.warns(topicseg.GaussianFallbackWarning):
        fallen = topicseg.segment(photo, 4, chains=2, full=True, **FLAT_OPTIONS)
    assert fallen.seed in (1, 2)

    def chain(final, fallback):
        return segmentation.Chain(None, np.array([final]), 0, None, fallback)

    for chains, best in [([chain(9.0, True), chain(1.0, False), chain(2.0, False)], 2),
                         ([chain(1.0, True), chain(2.0, True)], 1),
                         ([chain(np.nan, False), chain(5.0, True)], 0)]:
        assert segmentation.best_chain(chains) is chains[best]


@pytest.mark.filterwarnings("error::topicseg.GaussianFallbackWarning")
@pytest.mark.parametrize("photo", [
    np.full((48, 48, 3), 0.5), np.full((48, 48), 0.3),
    np.tile([0.9, 0.1, 0.1], (48, 48, 1)),
    np.dstack([np.tile(np.linspace(0, 1, 48), (48, 1))] * 3),
    np.tile(np.linspace(0, 1, 48)[:, None], (1, 48))],
    ids=["flat", "flat_grey", "one_colour", "gradient", "gradient_grey"])
@pytest.mark.parametrize("sites", [dict(sites="patches", site_size=2), dict()],
                         ids=["patches_2", "slic_12"])
def test_smooth_photos_segment_with_the_gaussian_term(photo, sites):
    options = dict(FLAT_OPTIONS, **sites)
    label_image = topicseg.segment(photo, 4, chains=1, **options)
    assert label_image.shape == (48, 48)
    assert label_image.min() >= 0 and label_image.max() < 4


@pytest.mark.parametrize("images, options, texts", [
    # One photo of one site among others: it is named.
    ([np.random.default_rng(0).random((24, 24, 3)), np.full((12, 12, 3), 0.5)],
     dict(site_size=12),
     ["images[1] has 1 site(s) that do not differ in colour or position",
      "(the sampler: No observations specified for the parametric term)",
      "site_size=", "lam=0"]),
])
def test_a_sampler_failure_says_what_to_change(images, options, texts):
    with pytest.raises(ValueError) as raised:
        topicseg.segment(images, 4, n_words=0, chains=1, log=False, **options)
    for text in texts:
        assert text in str(raised.value)
    # The same call without the Gaussian term segments.
    topicseg.segment(images, 4, n_words=0, chains=1, log=False, lam=0, **options)
