"""segment_many on a LocalCluster of two worker processes gives, bit for
bit, what the serial loop of segment calls gives, keeps each group's best
chain, reports a failed group without losing the others, and closes the
cluster it started."""

import multiprocessing
import time

import numpy as np
import pytest
import skimage.io
from dask.distributed import Client

import topicseg
from conftest import three_regions
from topicseg.many import local_cluster

QUICK = dict(schedule=[3, 2], full=True, log=False)
SEED = 5


def flat(result):
    """Every array (dtype, shape, bytes) and number of a result, in order."""
    if isinstance(result, list):
        return [value for element in result for value in flat(element)]
    if isinstance(result, np.ndarray):
        return [(result.dtype.str, result.shape, result.tobytes())]
    if isinstance(result, tuple):
        return flat(list(result))
    return [result]


@pytest.fixture(scope="module")
def client():
    with local_cluster(2) as cluster, Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def groups(tmp_path_factory):
    """Single photos, a pair sampled together, and a file the workers read."""
    photos = [three_regions(size=48, noise_seed=seed)[0] for seed in range(5)]
    file = tmp_path_factory.mktemp("photos") / "photo.png"
    skimage.io.imsave(file, np.round(255 * photos[4]).astype(np.uint8),
                      check_contrast=False)
    return [photos[0], [photos[1], photos[2]], photos[3], str(file)]


def children_after(before):
    """This process's child processes once those started since `before`
    have ended (each gets a few seconds to do so)."""
    deadline = time.monotonic() + 10
    while multiprocessing.active_children() != before and time.monotonic() < deadline:
        time.sleep(0.1)
    return multiprocessing.active_children()


@pytest.fixture(scope="module")
def dictionary(groups):
    photos = [photo for group in groups for photo in (group if isinstance(group, list)
                                                      else [group])]
    return topicseg.Dictionary(topicseg.RECIPE.n_words, seed=SEED).fit(photos)


def first(result):
    """The Segmentation of a group's first photo."""
    return result[0] if isinstance(result, list) else result


def serial(groups, dictionary, chains=1, **options):
    """The loop segment_many stands for: group i, chain c with seed
    SEED + i + c * len(groups), the best chain kept."""
    results = []
    for i, group in enumerate(groups):
        candidates = [topicseg.segment(group, 3, seed=SEED + i + c * len(groups), chains=1,
                                       dictionary=dictionary, **QUICK, **options)
                      for c in range(chains)]
        results.append(candidates[int(np.argmax([first(c).loglik[-1] for c in candidates]))])
    return results


def test_the_same_bits_as_the_serial_loop_with_one_learned_dictionary(client, groups,
                                                                      dictionary):
    many = topicseg.segment_many(groups, 3, client=client, seed=SEED, **QUICK)
    assert flat(many) == flat(serial(groups, dictionary))
    assert isinstance(many[0], topicseg.Segmentation) and len(many[1]) == 2


def test_each_group_keeps_its_best_chain(client, groups, dictionary):
    many = topicseg.segment_many(groups, 3, client=client, chains=2, seed=SEED,
                                 dictionary=dictionary, **QUICK)
    loop = serial(groups, dictionary, chains=2)
    assert flat(many) == flat(loop)
    seeds = [first(result).seed for result in many]
    assert all(seed in (SEED + i, SEED + i + len(groups)) for i, seed in enumerate(seeds))
    assert seeds != [SEED + i for i in range(len(groups))]


def test_a_failed_group_is_reported_and_the_others_kept(client, groups, dictionary):
    broken = list(groups)
    broken[1] = np.zeros((4, 4, 5))
    expected = serial(groups, dictionary)
    options = dict(client=client, seed=SEED, dictionary=dictionary, **QUICK)
    returned = topicseg.segment_many(broken, 3, on_error="return", **options)
    with pytest.raises(topicseg.SegmentManyError) as raised:
        topicseg.segment_many(broken, 3, **options)
    for results in (returned, raised.value.results):
        failure = results[1]
        assert isinstance(failure, topicseg.GroupFailed)
        assert (failure.group, failure.seeds) == (1, (SEED + 1,))
        assert isinstance(failure.error, ValueError)
        assert "not 5" in str(failure) and "group 1 (seed 6)" in str(failure)
        assert "as_photo" in failure.worker_traceback
        assert flat([results[0]] + results[2:]) == flat([expected[0]] + expected[2:])
    assert raised.value.failures == [raised.value.results[1]]
    assert "1 of 4 groups failed" in str(raised.value)


def test_without_a_client_it_runs_on_a_cluster_of_its_own_and_closes_it(groups, dictionary):
    before = multiprocessing.active_children()
    labels = topicseg.segment_many(groups[:2], 3, n_workers=2, seed=SEED,
                                   dictionary=dictionary, schedule=[3, 2], log=False)
    expected = serial(groups[:2], dictionary)
    np.testing.assert_array_equal(labels[0], expected[0].label_image)
    np.testing.assert_array_equal(labels[1][1], expected[1][1].label_image)
    assert children_after(before) == before


@pytest.mark.parametrize("call, error, text", [
    (lambda g: topicseg.segment_many([], 3), TypeError, "groups must be a non-empty list"),
    (lambda g: topicseg.segment_many(g[0], 3), TypeError, "groups must be a non-empty list"),
    (lambda g: topicseg.segment_many(g, 3, sites=[None] * 4), ValueError,
     'segment_many takes sites "slic" or "patches"'),
    (lambda g: topicseg.segment_many(g, 3, on_error="ignore"), ValueError,
     'on_error must be one of "raise", "return"'),
    (lambda g: topicseg.segment_many(g, 3, n_workers=0), ValueError,
     "n_workers must be a whole number of at least 1"),
    (lambda g: topicseg.segment_many(g, 1), ValueError, "n_topics must be"),
])
def test_options_are_checked_before_any_worker_starts(groups, call, error, text):
    before = multiprocessing.active_children()
    with pytest.raises(error, match=text):
        call(groups)
    assert children_after(before) == before
