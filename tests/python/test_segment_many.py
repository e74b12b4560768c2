"""segment_many on a LocalCluster of two worker processes gives, bit for
bit, what the serial loop of segment calls gives, keeps each group's best
chain, reports a failed group without losing the others, survives a worker
killed while it samples, says once that the cluster went away, and closes
the cluster it started."""

import multiprocessing
import os
import signal
import threading
import time

import numpy as np
import pytest
import skimage.io
from dask.distributed import Client

import topicseg
from conftest import three_regions
import topicseg.many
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


def all_photos(groups):
    return [photo for group in groups for photo in (group if isinstance(group, list)
                                                    else [group])]


@pytest.fixture(scope="module")
def dictionary(groups):
    return topicseg.Dictionary(topicseg.RECIPE.n_words, seed=SEED).fit(all_photos(groups))


def first(result):
    """The Segmentation of a group's first photo."""
    return result[0] if isinstance(result, list) else result


def serial(groups, dictionary, chains=1, n_topics=3, seed=SEED, **options):
    """The loop segment_many stands for: group i, chain c with seed
    seed + i + c * len(groups), the best chain kept."""
    results = []
    for i, group in enumerate(groups):
        candidates = [topicseg.segment(group, n_topics, seed=seed + i + c * len(groups),
                                       chains=1, dictionary=dictionary, **QUICK, **options)
                      for c in range(chains)]
        results.append(candidates[int(np.argmax([first(c).loglik[-1] for c in candidates]))])
    return results


def test_the_same_bits_as_the_serial_loop_with_one_learned_dictionary(client, groups,
                                                                      dictionary):
    many = topicseg.segment_many(groups, 3, client=client, chains=1, seed=SEED, **QUICK)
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


@pytest.mark.filterwarnings("ignore::topicseg.GaussianFallbackWarning")
@pytest.mark.parametrize("chains", [2, 3], ids=["all_fall_back", "some_fall_back"])
def test_chains_that_fall_back_are_kept_as_segment_keeps_them(client, chains):
    """A grey photo with a red corner in 2-pixel patches: the Gaussian term
    degenerates in the chains of seeds 1 and 2, not 3."""
    photo = np.full((48, 48, 3), 0.5)
    photo[:2, :2] = [0.9, 0.2, 0.2]
    options = dict(n_words=0, sites="patches", site_size=2, schedule=[5, 2, 2],
                   chains=chains, seed=1, full=True, log=False)
    (many,) = topicseg.segment_many([photo], 4, client=client, **options)
    assert flat(many) == flat(topicseg.segment(photo, 4, **options))
    assert many.seed in ((1, 2) if chains == 2 else (3,))


def test_groups_of_fewer_sites_than_words_in_all_learn_one_word_per_site(client):
    """Two 40×40 photos of 9 sites each: the dictionary learned over both
    has 18 words, as with n_words=18, and the warning names the caller."""
    small = [three_regions(size=40, noise_seed=seed)[0] for seed in range(2)]
    options = dict(client=client, seed=SEED, chains=1, **QUICK)
    with pytest.warns(topicseg.FewSitesWarning,
                      match=f"^18 sites cannot give {topicseg.RECIPE.n_words} ") as caught:
        many = topicseg.segment_many(small, 3, **options)
    assert [w.filename for w in caught] == [__file__]
    assert many[0].table.shape == (18, 3)
    assert flat(many) == flat(topicseg.segment_many(small, 3, n_words=18, **options))


def test_its_defaults_are_those_of_segment(client, groups):
    """Without options, the loop of segment calls with segment's defaults
    (topics, words, seed and chains; short chains here)."""
    recipe = topicseg.RECIPE
    many = topicseg.segment_many(groups, client=client, **QUICK)
    dictionary = topicseg.Dictionary(recipe.n_words, seed=recipe.seed).fit(all_photos(groups))
    loop = serial(groups, dictionary, chains=recipe.chains, n_topics=recipe.n_topics,
                  seed=recipe.seed)
    assert flat(many) == flat(loop)
    assert [first(result).seed for result in many] != [
        recipe.seed + i for i in range(len(groups))]


# The threads of every call into the core a worker makes, while a spy is
# set in it.
_CORE_THREADS = []


def _spy_on_the_core():
    """In a worker: records the threads of every call into the core."""
    import topicseg.photos
    import topicseg.samplers
    for module in (topicseg.photos, topicseg.samplers):
        def recording(plugin, nlhs, inputs, real=module.run, **hooks):
            step = inputs[0] if plugin == "topicseg_pipeline" else plugin
            _CORE_THREADS.append((step, hooks.get("threads")))
            return real(plugin, nlhs, inputs, **hooks)
        recording.real = module.run
        module.run = recording


def _core_threads_seen():
    """In a worker: the threads recorded, the spy taken away."""
    import topicseg.photos
    import topicseg.samplers
    for module in (topicseg.photos, topicseg.samplers):
        module.run = module.run.real
    seen = list(_CORE_THREADS)
    _CORE_THREADS.clear()
    return seen


@pytest.mark.parametrize("threads", ["share", 3, None])
def test_every_call_of_the_tasks_takes_the_threads_asked_for(client, groups, threads):
    """By default each worker's share of its machine: the fixture's two
    workers of one thread each share its cores. The words and the
    descriptors of a dictionary of its own options too."""
    cores = client.run(lambda: len(os.sched_getaffinity(0)))
    options = dict(client=client, chains=2, seed=SEED, **QUICK)
    if threads != "share":
        options["threads"] = threads
    client.run(_spy_on_the_core)
    try:
        topicseg.segment_many(groups[:2], 3, **options)
        topicseg.segment_many(groups[:2], 3, dictionary=topicseg.Dictionary(
            4, orientation_bins=4).fit(all_photos(groups[:2])), **options)
    finally:
        seen = client.run(_core_threads_seen)
    steps = set()
    for worker, calls in seen.items():
        expected = max(1, cores[worker] // 2) if threads == "share" else threads
        # Choosing among the chains' final log-likelihoods is no work for
        # threads.
        assert [call for call in calls if call[1] != expected and call[0] != "best_chain"] == []
        steps.update(step for step, _ in calls)
    # A photo alone is prepared by the group's step too, when its sites are
    # found.
    assert {"prepare_group", "descriptors", "words", "zel_sample_images",
            "label_image", "regions"} <= steps


def test_a_failed_group_is_reported_and_the_others_kept(client, groups, dictionary):
    broken = list(groups)
    broken[1] = np.zeros((4, 4, 5))
    expected = serial(groups, dictionary)
    options = dict(client=client, chains=1, seed=SEED, dictionary=dictionary, **QUICK)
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


# Without a client, the first call starts this process's own cluster and
# later calls reuse it (unless they ask for another size); it goes with
# close_local_cluster, its worker processes with it.
def test_without_a_client_one_cluster_serves_every_call_until_closed(groups, dictionary):
    options = dict(chains=1, seed=SEED, dictionary=dictionary, schedule=[3, 2], log=False)
    expected = serial(groups[:2], dictionary)
    try:
        labels = topicseg.segment_many(groups[:2], 3, n_workers=2, **options)
        first_client = topicseg.many._PROCESS_CLUSTER._client
        again = topicseg.segment_many(groups[:2], 3, n_workers=2, **options)
        assert topicseg.many._PROCESS_CLUSTER._client is first_client
        for result in (labels, again):
            np.testing.assert_array_equal(result[0], expected[0].label_image)
            np.testing.assert_array_equal(result[1][1], expected[1][1].label_image)
        topicseg.segment_many(groups[:1], 3, n_workers=1, **options)
        assert topicseg.many._PROCESS_CLUSTER._client is not first_client
        assert first_client.status != "running"
        workers = list(topicseg.many._PROCESS_CLUSTER._client.run(os.getpid).values())
    finally:
        topicseg.many.close_local_cluster()
    assert topicseg.many._PROCESS_CLUSTER._client is None
    assert processes_ended(workers)


def processes_ended(pids):
    """Whether every process of `pids` has ended within a few seconds."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        alive = []
        for pid in pids:
            try:
                os.kill(pid, 0)
                alive.append(pid)
            except ProcessLookupError:
                pass
        if not alive:
            return True
        time.sleep(0.1)
    return False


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
    (lambda g: topicseg.segment_many(g, 3, threads=0), ValueError,
     "threads must be a whole number of at least 1"),
    (lambda g: topicseg.segment_many(g, 3, threads=2.5), TypeError,
     "threads must be a whole number of at least 1"),
    (lambda g: topicseg.segment_many(g, 3, threads="all"), ValueError,
     'threads must be one of "share", not \'all\''),
])
def test_options_are_checked_before_any_worker_starts(groups, call, error, text):
    before = multiprocessing.active_children()
    with pytest.raises(error, match=text):
        call(groups)
    assert children_after(before) == before


class KillOnce:
    """A log callable that kills the worker process it runs in at its first
    line: only the first task of all to create `marker` does."""

    def __init__(self, marker):
        self.marker = str(marker)

    def __call__(self, line):
        try:
            os.close(os.open(self.marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        except FileExistsError:
            return
        os.kill(os.getpid(), signal.SIGKILL)


class HoldSampling:
    """A log callable that says in `started` that a chain samples, and
    holds it there until `release` exists (or its worker closes)."""

    def __init__(self, started, release):
        self.started, self.release = str(started), str(release)

    def __call__(self, line):
        from dask.distributed import get_worker
        open(self.started, "a").close()
        worker = get_worker()
        deadline = time.monotonic() + 120
        while (not os.path.exists(self.release) and worker.status.name == "running"
               and time.monotonic() < deadline):
            time.sleep(0.05)


def soon(condition, seconds=120):
    """Waits until condition() holds (generously: the machine may be busy)."""
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.05)


def test_a_worker_killed_while_sampling_loses_no_group(groups, dictionary, tmp_path):
    broken = list(groups)
    broken[1] = np.zeros((4, 4, 5))
    killed = tmp_path / "killed"
    with local_cluster(2) as cluster, Client(cluster) as client:
        results = topicseg.segment_many(
            broken, 3, client=client, chains=2, seed=SEED, dictionary=dictionary,
            on_error="return", **dict(QUICK, log=KillOnce(killed)))
    assert killed.exists()
    assert isinstance(results[1], topicseg.GroupFailed)
    assert isinstance(results[1].error, ValueError) and "not 5" in str(results[1])
    expected = serial(groups, dictionary, chains=2)
    assert flat([results[0]] + results[2:]) == flat([expected[0]] + expected[2:])


@pytest.mark.parametrize("tries", [None, 1])
def test_the_only_worker_killed_its_groups_are_sent_again_or_name_it(
        groups, dictionary, tmp_path, monkeypatch, tries):
    """Every copy of the photos, options and dictionary goes with the one
    worker; with one try a group lost names the worker it was lost with."""
    if tries is not None:
        monkeypatch.setattr(topicseg.many, "_TRIES", tries)
    with local_cluster(1) as cluster, Client(cluster) as client:
        (worker,) = client.scheduler_info()["workers"]
        results = topicseg.segment_many(
            groups, 3, client=client, chains=1, seed=SEED, dictionary=dictionary,
            on_error="return", **dict(QUICK, log=KillOnce(tmp_path / "killed")))
    expected = serial(groups, dictionary)
    lost = [i for i, result in enumerate(results) if isinstance(result, topicseg.GroupFailed)]
    assert flat([r for i, r in enumerate(results) if i not in lost]) == flat(
        [r for i, r in enumerate(expected) if i not in lost])
    if tries is None:
        assert lost == []
        return
    assert lost
    for i in lost:
        error = results[i].error
        assert isinstance(error, topicseg.WorkerLost) and error.workers == (worker,)
        assert str(results[i]) == (f"group {i} (seed {SEED + i}) failed: WorkerLost: its "
                                   f"photos were lost with the worker holding them ({worker})")


@pytest.mark.parametrize("closing", ["client", "cluster"])
def test_a_cluster_closed_mid_run_is_one_clear_error(groups, dictionary, tmp_path, closing):
    started, release = tmp_path / "started", tmp_path / "release"
    cluster = local_cluster(2)
    client = Client(cluster)

    def close_once_sampling():
        soon(started.exists)
        (client if closing == "client" else cluster).close()

    closer = threading.Thread(target=close_once_sampling, daemon=True)
    closer.start()
    try:
        with pytest.raises(topicseg.ClusterLost) as raised:
            topicseg.segment_many(groups, 3, client=client, seed=SEED,
                                  dictionary=dictionary,
                                  **dict(QUICK, log=HoldSampling(started, release)))
    finally:
        release.touch()
        closer.join(120)
        client.close()
        cluster.close()
    assert raised.value.results == [None] * len(groups)
    assert str(raised.value).startswith("the cluster was lost before 4 of 4 groups ended: ")
