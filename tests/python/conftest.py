"""What the package's tests share: small inputs that show a fault, and the
standalone layer's array counts, which return to zero after every call, and a
child interrupted mid-call."""

import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import topicseg
from topicseg import _core, _core_lda


def block_affinity(n, blocks=2, seed=0):
    """Dense symmetric affinities of n sites in `blocks` groups, with some
    noise so that labels move from sweep to sweep."""
    rng = np.random.default_rng(seed)
    group = np.arange(n) % blocks
    A = np.where(group[:, None] == group[None, :], 0.8, 0.1)
    A = A + 0.1 * rng.random((n, n))
    return np.asfortranarray((A + A.T) / 2)


def group_words(n, blocks=2, n_words=4, seed=0):
    rng = np.random.default_rng(seed)
    group = np.arange(n) % blocks
    return (2 * group + (rng.random(n) < 0.3)) % n_words


def three_regions(size=96, noise_seed=7):
    """A photo of three regions of flat colour with noise, and the region of
    every pixel: red on the left, green top right, blue bottom right."""
    truth = np.zeros((size, size), dtype=np.int64)
    left, top = size * 40 // 96, size * 56 // 96
    truth[:top, left:] = 1
    truth[top:, left:] = 2
    colours = np.array([[0.80, 0.20, 0.15], [0.25, 0.70, 0.30], [0.20, 0.30, 0.85]])
    rng = np.random.default_rng(noise_seed)
    rgb = colours[truth] + 0.04 * rng.standard_normal((size, size, 3))
    return np.clip(rgb, 0, 1), truth


@pytest.fixture
def no_arrays_left():
    """Checks that the test leaves no array or block of the standalone
    layers alive once its results are gone."""
    yield
    for module in (_core, _core_lda):
        assert module.live_arrays() == 0, module.__name__
        assert module.live_blocks() == 0, module.__name__


def same_bits(a, b):
    """Equal as float64 bit patterns (NaN, -0.0 and all)."""
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64),
                                                 b.view(np.uint64))


def run_images(**overrides):
    """A small two-image call with words; keyword arguments change it."""
    n1, n2 = 12, 9
    arguments = dict(
        A=[block_affinity(n1, seed=1), block_affinity(n2, seed=2)],
        n_topics=3, schedule=[2, 1, 2],
        words=[group_words(n1, seed=3), group_words(n2, seed=4)],
        n_words=4, eta=0.5, seed=[5, 6], log=False)
    if "alpha" in overrides:
        del arguments["n_topics"]
    arguments.update(overrides)
    A = arguments.pop("A")
    function = arguments.pop("function", topicseg.sample_images)
    return function(A, **arguments)


def interrupted_child(arguments, settle=0.0):
    """What a child Python running arguments (after -c) prints after a
    Ctrl-C, sent once it has printed "sampling" and settle seconds more,
    and its exit status."""
    child = subprocess.Popen([sys.executable, "-c", *arguments],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "sampling\n"
        time.sleep(settle)
        child.send_signal(signal.SIGINT)
        # Ten million sweeps take hours: only the interrupt ends it now.
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
        child.wait()
    return out, err, child.returncode
