"""Calls run without the interpreter lock, so several run at once on
Python threads; their results depend neither on how many run together nor
on the worker threads each may use."""

import concurrent.futures
import threading

import numpy as np
import pytest
import scipy.sparse

import topicseg
from conftest import block_affinity, group_words, run_images, same_bits

D = np.abs(np.subtract.outer(np.arange(30.0), np.arange(30.0)) % 7)


def sparse(A):
    A = A.copy()
    A[A < 0.5] = 0
    return scipy.sparse.csc_matrix(A)


# One call of each function, each returning plain values to compare.
CALLS = {
    "dense image": lambda threads: topicseg.sample_image(
        block_affinity(60, 3, seed=1), n_topics=3, schedule=[3, 3], seed=9,
        log=False, threads=threads),
    "sparse image": lambda threads: topicseg.sample_image(
        sparse(block_affinity(60, 3, seed=2)), n_topics=3, schedule=[3, 3],
        seed=9, log=False, threads=threads),
    "images": lambda threads: run_images(threads=threads, schedule=[3, 3]),
    "images, words only": lambda threads: run_images(
        function=topicseg.sample_images_lda, threads=threads, schedule=[3, 3]),
    "affinity": lambda threads: topicseg.neighbour_affinity(D, 3, threads=threads),
}


def flat(result):
    """Every array and number of a result, as float64 bits or ints."""
    values = []
    for field in result:
        if isinstance(field, list):
            values.extend(flat(field))
        elif isinstance(field, np.ndarray):
            values.append((field.shape, field.astype(np.float64).tobytes()))
        else:
            values.append(field)
    return values


def test_calls_running_together_give_what_they_give_alone(no_arrays_left):
    alone = {name: flat(call(None)) for name, call in CALLS.items()}
    jobs = [name for name in CALLS for _ in range(6)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=12) as pool:
        together = list(pool.map(lambda name: (name, flat(CALLS[name](None))), jobs))
    for name, values in together:
        assert values == alone[name], name


@pytest.mark.parametrize("name", list(CALLS))
def test_the_worker_thread_count_changes_nothing(name):
    reference = flat(CALLS[name](1))
    for threads in (2, 4, None):
        assert flat(CALLS[name](threads)) == reference, threads


def test_another_python_thread_runs_while_a_call_samples():
    """Every log line is written inside the plug-in's body; the main thread
    must see some of them before the body has written them all, which it
    cannot if the call keeps the interpreter lock while it sweeps. The log
    sink is list.append, a built-in: passing a line runs no Python code,
    so the call's thread gives the lock away only where the module
    releases it."""
    lines = []
    A = block_affinity(300, seed=3)
    worker = threading.Thread(target=lambda: topicseg.sample_images(
        [A, A], n_topics=4, schedule=[2] * 30, seed=1, log=lines.append))
    seen = set()
    worker.start()
    while worker.is_alive():
        seen.add(len(lines))
    worker.join()
    assert any(0 < count < len(lines) for count in seen)
