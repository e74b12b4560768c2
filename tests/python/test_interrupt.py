"""Ctrl-C during a call on the main thread: the call ends between sweeps
with KeyboardInterrupt, having released everything it held."""

import pytest

from conftest import interrupted_child

CHILD = """
import sys
import numpy
import topicseg
from topicseg import _core, _core_lda

A = numpy.asfortranarray(numpy.random.default_rng(0).random((300, 300)))
function, started = sys.argv[1], sys.argv[2]

def log(line):
    if line == started:
        print("sampling", flush=True)

arguments = dict(n_topics=3, schedule=[10 ** 7], seed=1, log=log)
try:
    if function == "sample_image":
        topicseg.sample_image(A, **arguments)
    else:
        getattr(topicseg, function)(
            [A, A], words=[numpy.arange(300) % 5] * 2, n_words=5, eta=0.5,
            **arguments)
except KeyboardInterrupt:
    print("interrupted", _core.live_arrays() + _core_lda.live_arrays(), flush=True)
"""


@pytest.mark.parametrize("function, started", [
    ("sample_image", "Not using the visual words"),
    ("sample_images", "Start the sampler"),
    ("sample_images_lda", "Start the sampler"),
])
def test_ctrl_c_ends_a_long_call(function, started):
    out, err, status = interrupted_child([CHILD, function, started])
    assert out == "interrupted 0\n", err
    assert status == 0
