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
back.
"""

import contextlib
import dataclasses
import os
import pickle
import traceback

import numpy as np

from . import _options
from .recipe import RECIPE
from .segmentation import (best_chain, group_result, group_words, new_dictionary,
                           prepare_group, sample_chain, segment_options,
                           word_descriptors)


class GroupFailed(Exception):
    """The failure of one group of segment_many.

    group: the group's index; seeds: the seeds of its chains; error: the
    exception the task raised (or, when it cannot travel between
    processes, a RuntimeError with its text); worker_traceback: the
    traceback on the worker, as text.
    """

    def __init__(self, group, seeds, error, worker_traceback=""):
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

    results: the list segment_many would have returned, a GroupFailed in
    the slot of each failed group; failures: those GroupFailed, in group
    order.
    """

    def __init__(self, results, failures):
        lines = "\n".join(f"  {failure}" for failure in failures)
        super().__init__(f"{len(failures)} of {len(results)} groups failed:\n{lines}")
        self.results, self.failures = results, failures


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


def _prepare_task(images, options):
    try:
        return prepare_group(images, options)
    except Exception as error:
        return _Failure.caught(error)


def _descriptors_task(prepared, dictionary):
    if isinstance(prepared, _Failure):
        return None
    return word_descriptors(prepared, dictionary)


def _chain_task(prepared, dictionary, options, seed):
    if isinstance(prepared, _Failure):
        return prepared
    try:
        return sample_chain(prepared, group_words(prepared, dictionary), options, seed)
    except Exception as error:
        return _Failure.caught(error)


def _result_task(group, seeds, prepared, options, *chains):
    """The group's result from its chains, or its GroupFailed."""
    failures = [part for part in (prepared,) + chains if isinstance(part, _Failure)]
    if failures:
        return GroupFailed(group, seeds, failures[0].error, failures[0].worker_traceback)
    return group_result(prepared, best_chain(list(chains)), options)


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


@contextlib.contextmanager
def _cluster_client(client, n_workers, tasks):
    """The client given, or one of a local_cluster, closed at the end."""
    if client is not None:
        yield client
        return
    from dask.distributed import Client
    workers = n_workers or max(1, min(tasks, _available_cores()))
    with local_cluster(workers) as cluster, Client(cluster) as local:
        yield local


def _gathered(client, futures, groups_seeds, progress):
    """Every group's result, waiting for all; a task lost with its worker
    becomes that group's GroupFailed."""
    from dask.distributed import as_completed
    bar = None
    if progress:
        import tqdm
        bar = tqdm.tqdm(total=len(futures), unit="group")
    try:
        for _ in as_completed(futures):
            if bar is not None:
                bar.update(1)
    finally:
        if bar is not None:
            bar.close()
    # The results that are there come in one exchange; a task that itself
    # failed (it catches its own errors, so only a lost worker or data that
    # cannot travel does that) becomes its group's GroupFailed.
    done = [future for future in futures if future.status == "finished"]
    results = dict(zip((future.key for future in done), client.gather(done)))
    for (group, seeds), future in zip(groups_seeds, futures):
        if future.key not in results:
            results[future.key] = GroupFailed(group, seeds, future.exception())
    return [results[future.key] for future in futures]


def segment_many(groups, n_topics=RECIPE.n_topics, *, client=None, chains=1,
                 n_workers=None, on_error="raise", progress=False, threads=1,
                 **options):
    """Segment independent groups of photos on a dask.distributed cluster.

    groups: a list of groups; a group is what segment takes (one photo, or
        a list of photos sampled together, which share one word-by-topic
        table). File names are read by the workers, so on a cluster of
        several machines they must name files every worker can read.
    n_topics and options: those of segment (schedule, sample, lam, alpha,
        eta, n_words, dictionary, sites ("slic" or "patches"), site_size,
        neighbours, scale_neighbour, seed, full, log), the same for every
        group.
    client: a dask.distributed Client; None starts a LocalCluster of
        n_workers worker processes on this machine (default: one per core
        this process may use, at most one per task), and closes it at the
        end.
    chains: chains per group. Group i, chain c is sampled with seed
        seed + i + c * len(groups); each group keeps its chain of the
        highest final log-likelihood (the first on a tie), as segment keeps
        its best.
    on_error: "raise": when some groups failed, raise SegmentManyError
        after all groups have ended, holding every result and the
        failures; "return": return the list with a GroupFailed in the slot
        of each failed group. A GroupFailed names its group, its seeds and
        the exception.
    progress: True shows a tqdm bar of the groups done.
    threads: worker threads each call into the core may use in a task (1:
        the cluster's worker processes give the parallelism; None: one per
        core); the results do not depend on it.

    Returns a list, in the order of groups, of what segment returns for
    each group. When the dictionary is given, group i's entry is exactly
    segment(groups[i], n_topics, seed=seed + i, chains=1, **options) (with
    chains > 1: that call with the seed of the group's best chain); when it
    is not (and n_words > 0), one dictionary of n_words words seeded with
    seed is learned over the photos of all groups in order,
    Dictionary(n_words, seed=seed).fit(all photos), and every group uses
    it, as if it had been given. The results are bit for bit those of that
    serial loop, wherever the tasks run.
    """
    if not isinstance(groups, (list, tuple)) or not groups:
        raise TypeError("groups must be a non-empty list of groups (a photo, or "
                        "a list of photos sampled together)")
    options = segment_options(n_topics, chains=chains, threads=threads, **options)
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
    task_options = dataclasses.replace(options, dictionary=None, chains=1)
    with _cluster_client(client, n_workers, count * options.chains) as cluster:
        results = _run(cluster, list(groups), options, task_options, seeds, progress)
    failures = [result for result in results if isinstance(result, GroupFailed)]
    if failures and on_error == "raise":
        raise SegmentManyError(results, failures)
    return results


def _run(client, groups, options, task_options, seeds, progress):
    shared_options = client.scatter(task_options, broadcast=True, hash=False)
    prepared = [client.submit(_prepare_task, group, shared_options, pure=False)
                for group in client.scatter(groups, hash=False)]
    dictionary = options.dictionary
    if dictionary is None and options.n_words:
        dictionary = new_dictionary(options)
        template = client.scatter(dictionary, broadcast=True, hash=False)
        descriptors = client.gather([client.submit(_descriptors_task, group, template,
                                                   pure=False) for group in prepared])
        descriptors = [d for d in descriptors if d is not None]
        # With no group prepared there is nothing to learn from, and every
        # group has its failure already.
        dictionary = (dictionary.fit_descriptors(np.concatenate(descriptors))
                      if descriptors else None)
    shared_dictionary = (None if dictionary is None
                         else client.scatter(dictionary, broadcast=True, hash=False))
    results = []
    for group, group_seeds in enumerate(seeds):
        if len(group_seeds) == 1:
            results.append(client.submit(_one_chain_task, group, group_seeds,
                                         prepared[group], shared_dictionary,
                                         shared_options, pure=False))
            continue
        chain_futures = [client.submit(_chain_task, prepared[group], shared_dictionary,
                                       shared_options, seed, pure=False)
                         for seed in group_seeds]
        results.append(client.submit(_result_task, group, group_seeds, prepared[group],
                                     shared_options, *chain_futures, pure=False))
    return _gathered(client, results, list(enumerate(seeds)), progress)
