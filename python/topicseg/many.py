"""segment_many: independent groups of photos, and chains, on a
dask.distributed cluster, with exactly the results of a serial loop of
segment calls.

Photos sampled in one call share a word-by-topic table, so what runs apart
exactly is whole groups and chains with seeds of their own. Each group is
prepared once (sites, observations, affinities) by one task, whose result
stays on its worker; when no dictionary is given, the word descriptors of
every group come back to this process, one dictionary is learned over all
of them and sent to every worker once; then one task per group and chain
samples, and one task per group keeps the best chain and makes the group's
result (with one chain, one task does both), the only thing that comes
back, as soon as it is there.

A group's photos go from this process to one worker, the only copy on the
cluster, so dask cannot compute anything of that group again once the
worker is lost: this process sends the group again from its own copy.
"""

from __future__ import annotations

import atexit
import collections
import contextlib
import dataclasses
import os
import pickle
import threading
import traceback
from concurrent.futures import CancelledError
from typing import Any, List, Optional, Sequence, Union

import numpy as np

from . import _options
from .recipe import RECIPE
from .segmentation import (best_chain, fit_learned, group_result, group_words,
                           new_dictionary, prepare_group, sample_chain,
                           segment_options, word_descriptors)


class GroupFailed(Exception):
    """The failure of one group of segment_many.

    Parameters
    ----------
    group : int
        The group's index.
    seeds : sequence of int
        The seeds of its chains.
    error : BaseException
        The exception the task raised (or, when it cannot travel between
        processes, a RuntimeError with its text).
    worker_traceback : str, default ""
        The traceback on the worker, as text.

    Attributes
    ----------
    group, seeds, error, worker_traceback
        As given (seeds as a tuple).

    See Also
    --------
    segment_many : whose on_error says how failed groups come back.
    SegmentManyError : raised with every GroupFailed of a call.
    """

    def __init__(self, group: int, seeds: Sequence[int], error: BaseException,
                 worker_traceback: str = "") -> None:
        seeds = tuple(seeds)
        seed_text = ("seed " + str(seeds[0]) if len(seeds) == 1
                     else "seeds " + ", ".join(map(str, seeds)))
        super().__init__(f"group {group} ({seed_text}) failed: "
                         f"{type(error).__name__}: {error}")
        self.group, self.seeds, self.error = group, seeds, error
        self.worker_traceback = worker_traceback

    def __reduce__(self):
        return (GroupFailed, (self.group, self.seeds, self.error, self.worker_traceback))


class SegmentManyError(Exception):
    """Raised by segment_many after every group has ended, when some failed.

    Parameters
    ----------
    results : list
        The list segment_many would have returned, a GroupFailed in the
        slot of each failed group.
    failures : list of GroupFailed
        Those GroupFailed, in group order.

    Attributes
    ----------
    results, failures
        As given.

    See Also
    --------
    segment_many : with on_error="return" it returns results instead.
    """

    def __init__(self, results: List[Any], failures: List[GroupFailed]) -> None:
        lines = "\n".join(f"  {failure}" for failure in failures)
        super().__init__(f"{len(failures)} of {len(results)} groups failed:\n{lines}")
        self.results, self.failures = results, failures


class WorkerLost(RuntimeError):
    """The error of a group whose photos were lost with their worker.

    The photos were lost with the worker holding them on each of
    segment_many's tries.

    Parameters
    ----------
    workers : sequence of str
        The address of that worker, try by try.

    Attributes
    ----------
    workers : tuple of str
        As given.

    See Also
    --------
    GroupFailed : whose error it is.
    """

    def __init__(self, workers: Sequence[str]) -> None:
        workers = tuple(workers)
        tries = "" if len(workers) == 1 else f" on each of {len(workers)} tries"
        super().__init__(f"its photos were lost with the worker holding them{tries} "
                         f"({', '.join(workers)})")
        self.workers = workers

    def __reduce__(self):
        return (WorkerLost, (self.workers,))


class ClusterLost(RuntimeError):
    """Raised by segment_many when the cluster went away.

    Raised whatever on_error says, when the cluster went away (the client
    closed, or its scheduler) before every group had ended: no group can
    end any more.

    Parameters
    ----------
    results : list
        The list segment_many would have returned, None in the slot of
        each group that had not ended.
    cause : str
        What went, as text.

    Attributes
    ----------
    results, cause
        As given.

    See Also
    --------
    segment_many : which raises it.
    """

    def __init__(self, results: List[Any], cause: str) -> None:
        unfinished = sum(result is None for result in results)
        super().__init__(f"the cluster was lost before {unfinished} of {len(results)} "
                         f"groups ended: {cause}")
        self.results, self.cause = results, cause


_TRIES = 3
"""How often a group is sent to the cluster. A worker lost once is bad
luck; the same group's photos lost on every try point at the group (a
photo whose preparation kills the worker it runs on)."""


@dataclasses.dataclass
class _Failure:
    """What a task returns in place of its result when it failed."""
    error: BaseException
    worker_traceback: str

    @classmethod
    def caught(cls, error):
        text = traceback.format_exc()
        try:
            pickle.dumps(error)
        except Exception:
            error = RuntimeError(f"{type(error).__name__}: {error}")
        return cls(error, text)


@dataclasses.dataclass(frozen=True)
class _WorkerShare:
    """threads="share": each worker's tasks take their worker's share of its
    machine's cores, the cores the worker may use divided by the threads of
    all workers on that machine (`threads_by_host`, (host, threads)
    pairs as the scheduler saw them when the call began), at least 1. A
    worker on a machine it did not see counts its own threads alone."""
    threads_by_host: tuple

    def on_this_worker(self):
        from dask.distributed import get_worker
        from distributed.comm import get_address_host
        worker = get_worker()
        on_machine = dict(self.threads_by_host).get(
            get_address_host(worker.address), getattr(worker, "state", worker).nthreads)
        return max(1, _available_cores() // max(1, on_machine))


def _threads_by_host(client):
    """The worker threads on each machine of the cluster."""
    threads = collections.Counter()
    for worker in client.scheduler_info()["workers"].values():
        threads[worker["host"]] += worker["nthreads"]
    return tuple(sorted(threads.items()))


def _on_this_worker(options):
    """A task's options with threads="share" made this worker's count."""
    if not isinstance(options.threads, _WorkerShare):
        return options
    return dataclasses.replace(options, threads=options.threads.on_this_worker())


def _prepare_task(images, options):
    try:
        return prepare_group(images, _on_this_worker(options))
    except Exception as error:
        return _Failure.caught(error)


def _descriptors_task(prepared, dictionary, options):
    if isinstance(prepared, _Failure):
        return None
    return word_descriptors(prepared, dictionary, _on_this_worker(options).threads)


def _chain_task(prepared, dictionary, options, seed):
    if isinstance(prepared, _Failure):
        return prepared
    try:
        options = _on_this_worker(options)
        return sample_chain(prepared, group_words(prepared, dictionary, options.threads),
                            options, seed)
    except Exception as error:
        return _Failure.caught(error)


def _result_task(group, seeds, prepared, options, *chains):
    """The group's result from its chains, or its GroupFailed."""
    failures = [part for part in (prepared,) + chains if isinstance(part, _Failure)]
    if failures:
        return GroupFailed(group, seeds, failures[0].error, failures[0].worker_traceback)
    return group_result(prepared, best_chain(list(chains)), _on_this_worker(options))


def _one_chain_task(group, seeds, prepared, dictionary, options):
    """The group's result from its one chain: the two tasks above in one,
    which spares a task per group."""
    return _result_task(group, seeds, prepared, options,
                        _chain_task(prepared, dictionary, options, seeds[0]))


def _available_cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def local_cluster(n_workers):
    """A dask.distributed LocalCluster of n_workers worker processes of one
    thread each, on this machine's loopback address only, its web server
    on a free port and without the dashboard (so that several runs on one
    machine never compete for a port)."""
    from dask.distributed import LocalCluster
    return LocalCluster(n_workers=n_workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address="127.0.0.1:0",
                        scheduler_kwargs={"dashboard": False})


class _ProcessCluster:
    """This process's own local cluster, started by the first segment_many
    call without a client and kept for the calls after it, so that only the
    first pays for starting worker processes. A call asking for more
    workers than it has, or for another number by n_workers, or finding it
    gone, starts a new one in its place; close_local_cluster and the end of
    the process close it."""

    def __init__(self):
        self._lock = threading.Lock()
        self._cluster = self._client = None
        self._workers = 0
        self._closing_registered = False

    def client(self, workers, exactly):
        with self._lock:
            if self._client is not None and not self._fits(workers, exactly):
                self._close()
            if self._client is None:
                self._start(workers)
            return self._client

    def _fits(self, workers, exactly):
        enough = self._workers == workers if exactly else self._workers >= workers
        return (enough and self._client.status == "running"
                and self._cluster.status.name == "running")

    def _start(self, workers):
        from dask.distributed import Client
        self._cluster = local_cluster(workers)
        try:
            self._client = Client(self._cluster, set_as_default=False)
        except BaseException:
            self._cluster.close()
            self._cluster = None
            raise
        self._workers = workers
        if not self._closing_registered:
            atexit.register(self.close)
            self._closing_registered = True

    def _close(self):
        client, cluster = self._client, self._cluster
        self._client = self._cluster = None
        self._workers = 0
        for part in (client, cluster):
            if part is not None:
                with contextlib.suppress(Exception):
                    part.close()

    def close(self):
        with self._lock:
            self._close()


_PROCESS_CLUSTER = _ProcessCluster()


def close_local_cluster() -> None:
    """Close the local cluster that segment_many calls without a client share.

    Does nothing when none runs; the next such call starts a new one. The
    end of the process closes it too.

    See Also
    --------
    segment_many : which starts the cluster.

    Examples
    --------
    >>> from topicseg.many import close_local_cluster
    >>> close_local_cluster()
    """
    _PROCESS_CLUSTER.close()


@contextlib.contextmanager
def _cluster_client(client, n_workers, tasks):
    """The client given, or this process's local cluster's."""
    if client is not None:
        yield client
        return
    if n_workers is not None:
        yield _PROCESS_CLUSTER.client(n_workers, exactly=True)
    else:
        yield _PROCESS_CLUSTER.client(max(1, min(tasks, _available_cores())), exactly=False)


@dataclasses.dataclass
class _Group:
    """One group on the cluster: the task preparing its photos, which were
    sent from this process's copy, and the worker they were sent to, try by
    try. Photos sent to a worker live there only, so a lost worker takes
    them with it, and every result computed from them: then the group is
    sent again, _TRIES times in all."""
    index: int
    images: object
    seeds: list
    prepared: object = None
    holders: list = dataclasses.field(default_factory=list)

    def failed(self, error):
        return GroupFailed(self.index, self.seeds, error)


class _Shared:
    """A value every task reads (the options, a dictionary), sent to every
    worker once, and again when every copy was lost with its worker."""

    def __init__(self, client, value):
        self._client, self._value, self._future = client, value, None

    def future(self):
        if self._value is None:
            return None
        if self._future is None or self._future.status != "finished":
            self._future = self._client.scatter(self._value, broadcast=True, hash=False)
        return self._future


class _ClusterGone(Exception):
    """The client can no longer reach its cluster; cause says why."""

    def __init__(self, cause):
        super().__init__(cause)
        self.cause = cause


def _check_connected(client):
    if client.status == "connecting":
        raise _ClusterGone("the client lost its scheduler")
    if client.status != "running":
        raise _ClusterGone(f"the client is {client.status}")


def _send(client, groups, shared_options):
    """One more try of each group: its photos to a worker, in one exchange
    for all, and the task preparing them."""
    photos = client.scatter([group.images for group in groups], hash=False)
    holders = client.who_has(photos)
    for group, future in zip(groups, photos):
        group.holders.append(", ".join(holders.get(future.key, ())) or "unknown")
        group.prepared = client.submit(_prepare_task, future, shared_options.future(),
                                       pure=False)


def _outcomes(client, groups, task, shared_options, outcomes, bar=None):
    """Fills outcomes[group.index], for each group, with the result of
    task(group) (the future of a task that reads group.prepared), or with
    the group's GroupFailed. Each result comes back as soon as its task
    ends, before a worker lost later can take it along; a group whose
    photos were lost is sent again until it has had _TRIES tries, then
    fails naming the workers lost."""
    from dask.distributed import as_completed
    group_of = {}

    def started(group):
        future = task(group)
        group_of[future.key] = group
        return future

    running = as_completed([started(group) for group in groups], loop=client.loop,
                           with_results=True, raise_errors=False)
    for future, result in running:
        group = group_of.pop(future.key)
        if future.status == "cancelled" or isinstance(result, CancelledError):
            _check_connected(client)
            if len(group.holders) < _TRIES:
                _send(client, [group], shared_options)
                running.add(started(group))
                continue
            result = group.failed(WorkerLost(group.holders))
        elif future.status == "error":
            # The tasks catch their own errors: this is a worker that died
            # running one (KilledWorker), or a result that cannot travel.
            result = group.failed(future.exception())
        outcomes[group.index] = result
        if bar is not None:
            bar.update(1)


def segment_many(groups: Sequence[Any], n_topics: int = RECIPE.n_topics, *,
                 client: Optional[Any] = None, chains: int = RECIPE.chains,
                 n_workers: Optional[int] = None, on_error: str = "raise",
                 progress: bool = False, threads: Union[int, None, str] = "share",
                 **options: Any) -> List[Any]:
    """Segment independent groups of photos on a dask.distributed cluster.

    Photos sampled in one call share a word-by-topic table, so what runs
    apart is whole groups and chains with seeds of their own; the results
    are exactly those of a serial loop of segment calls.

    Parameters
    ----------
    groups : list
        A list of groups; a group is what segment takes (one photo, or a
        list of photos sampled together, which share one word-by-topic
        table). File names are read by the workers, so on a cluster of
        several machines they must name files every worker can read.
    n_topics : int, default 4
        As in segment, the same for every group.
    client : dask.distributed.Client, optional
        None uses this process's own LocalCluster on this machine, started
        by the first such call and kept for the later ones
        (close_local_cluster closes it).
    chains : int, default 3
        Chains per group, as segment. Group i, chain c is sampled with seed
        seed + i + c * len(groups); each group keeps its chain of the
        highest final log-likelihood (the first on a tie), as segment keeps
        its best.
    n_workers : int, optional
        The worker processes of the local cluster (default: one per core
        this process may use, at most one per task of the first call; a
        later call needing more starts a larger one).
    on_error : {"raise", "return"}, default "raise"
        "raise": when some groups failed, raise SegmentManyError after all
        groups have ended, holding every result and the failures;
        "return": return the list with a GroupFailed in the slot of each
        failed group. A GroupFailed names its group, its seeds and the
        exception.
    progress : bool, default False
        True shows a tqdm bar of the groups done.
    threads : int, None or "share", default "share"
        Worker threads each call into the core may use in a task. "share":
        each worker's share of its machine, the cores the worker may use
        divided by the threads of all the cluster's workers on that
        machine (as the scheduler counts them when the call begins), at
        least 1, so that the tasks running at once use every core and no
        more (one worker of one thread on a machine of 16 cores: 16; 16
        such workers: 1). A whole number: that many for every task; None:
        one per core. The results do not depend on it.
    **options
        The other options of segment (schedule, sample, lam, alpha, eta,
        n_words, dictionary, sites ("slic" or "patches"), site_size,
        neighbours, scale_neighbour, seed, min_region, merge_colour, full,
        boundaries, levels, log), the same
        for every group.

    Returns
    -------
    list
        In the order of groups, what segment returns for each group.

    Raises
    ------
    SegmentManyError
        With on_error="raise", when some groups failed.
    ClusterLost
        When the cluster itself goes away (the client closed, or its
        scheduler), holding the results of the groups that had ended.
    TypeError, ValueError
        Invalid options, as in segment; site maps as sites.

    See Also
    --------
    segment : one group in this process.
    close_local_cluster : closes the local cluster.
    GroupFailed, WorkerLost : what a failed group holds.

    Notes
    -----
    When the dictionary is given, group i's entry is exactly
    segment(groups[i], n_topics, seed=seed + i, chains=1, **options) (with
    chains > 1: that call with the seed of the group's best chain); when it
    is not (and n_words > 0), one dictionary of n_words words seeded with
    seed is learned over the photos of all groups in order,
    Dictionary(n_words, seed=seed).fit(all photos), and every group uses
    it, as if it had been given. The results are bit for bit those of that
    serial loop, wherever the tasks run. Over fewer sites than n_words
    in all, the dictionary has one word per site, with a FewSitesWarning,
    as in segment.

    A group whose photos were lost with the worker holding them is sent
    again; lost on each of 3 tries, it fails with a WorkerLost naming those
    workers. A worker that dies running a task is dask's to handle: it runs
    the task elsewhere, and after a few deaths the group fails with dask's
    KilledWorker.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> photos = [np.random.default_rng(i).random((16, 16)) for i in range(2)]
    >>> results = topicseg.segment_many(photos, 2, n_words=0, chains=1,
    ...                                 schedule=[2, 1], site_size=4,
    ...                                 log=False)  # doctest: +SKIP
    >>> [labels.shape for labels in results]  # doctest: +SKIP
    [(16, 16), (16, 16)]
    """
    if not isinstance(groups, (list, tuple)) or not groups:
        raise TypeError("groups must be a non-empty list of groups (a photo, or "
                        "a list of photos sampled together)")
    share = _shares_threads(threads)
    options = segment_options(n_topics, chains=chains, threads=None if share else threads,
                              **options)
    if not isinstance(options.sites, str):
        raise ValueError('segment_many takes sites "slic" or "patches"; to give '
                         "site maps, call segment for each group")
    on_error = _options.choice(on_error, "on_error", ("raise", "return"))
    progress = _options.flag(progress, "progress")
    if n_workers is not None:
        n_workers = _options.count(n_workers, "n_workers", 1)
    count = len(groups)
    seeds = [[options.seed + i + c * count for c in range(options.chains)]
             for i in range(count)]
    with _cluster_client(client, n_workers, count * options.chains) as cluster:
        results = _run(cluster, list(groups), options, share, seeds, progress)
    failures = [result for result in results if isinstance(result, GroupFailed)]
    if failures and on_error == "raise":
        raise SegmentManyError(results, failures)
    return results


def _shares_threads(threads):
    """Whether threads asks for each worker's share ("share"); any other
    value is segment's to check."""
    if isinstance(threads, str):
        _options.choice(threads, "threads", ("share",))
        return True
    return False


def _task_options(client, options, share):
    """The options every task reads: a group's, with one chain, no
    dictionary (it is sent apart) and, with share, each worker's share."""
    threads = _WorkerShare(_threads_by_host(client)) if share else options.threads
    return dataclasses.replace(options, dictionary=None, chains=1, threads=threads)


def _run(client, groups, options, share, seeds, progress):
    """Every group's result or GroupFailed, in order; ClusterLost when the
    cluster goes away first."""
    results = [None] * len(groups)
    try:
        _check_connected(client)
        task_options = _task_options(client, options, share)
        _run_groups(client, [_Group(i, images, group_seeds) for i, (images, group_seeds)
                             in enumerate(zip(groups, seeds))],
                    options, _Shared(client, task_options), progress, results)
    except _ClusterGone as gone:
        raise ClusterLost(results, gone.cause) from None
    except Exception as error:
        # Only calls to the scheduler raise these here (the tasks catch
        # their own errors): a closed connection, no worker for as long as
        # the client waits, a future cancelled under a closing client.
        if not isinstance(error, (OSError, CancelledError)) and client.status == "running":
            raise
        raise ClusterLost(results, f"{type(error).__name__}: {error}") from error
    return results


def _run_groups(client, groups, options, shared_options, progress, results):
    _send(client, groups, shared_options)
    dictionary = options.dictionary
    if dictionary is None and options.n_words:
        dictionary = _learned_dictionary(client, groups, options, shared_options, results)
    shared_dictionary = _Shared(client, dictionary)
    left = [group for group in groups if results[group.index] is None]

    def result_task(group):
        if len(group.seeds) == 1:
            return client.submit(_one_chain_task, group.index, group.seeds,
                                 group.prepared, shared_dictionary.future(),
                                 shared_options.future(), pure=False)
        chains = [client.submit(_chain_task, group.prepared, shared_dictionary.future(),
                                shared_options.future(), seed, pure=False)
                  for seed in group.seeds]
        return client.submit(_result_task, group.index, group.seeds, group.prepared,
                             shared_options.future(), *chains, pure=False)

    with _progress_bar(progress, len(left)) as bar:
        _outcomes(client, left, result_task, shared_options, results, bar)


def _learned_dictionary(client, groups, options, shared_options, results):
    """The dictionary learned over the word descriptors of every group
    prepared, in order; a group lost meanwhile gets its GroupFailed in
    results."""
    dictionary = new_dictionary(options)
    template = _Shared(client, dictionary)
    outcomes = {}
    _outcomes(client, groups,
              lambda group: client.submit(_descriptors_task, group.prepared,
                                          template.future(), shared_options.future(),
                                          pure=False),
              shared_options, outcomes)
    descriptors = []
    for group in groups:
        outcome = outcomes[group.index]
        if isinstance(outcome, GroupFailed):
            results[group.index] = outcome
        elif outcome is not None:
            descriptors.append(outcome)
    # With no group prepared there is nothing to learn from, and every
    # group has its failure already.
    if not descriptors:
        return None
    return fit_learned(dictionary, np.concatenate(descriptors), options, stacklevel=5)


@contextlib.contextmanager
def _progress_bar(progress, total):
    if not progress:
        yield None
        return
    import tqdm
    bar = tqdm.tqdm(total=total, unit="group")
    try:
        yield bar
    finally:
        bar.close()
