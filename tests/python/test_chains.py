"""The chains of a segment call sampled at the same time, in
topicseg_pipeline's "chains" step: each chain is the sample_images call of
its seed bit for bit, whatever the threads, and the fallback, the errors,
the log and Ctrl-C are those of the calls one after the other."""

import os
import re
import subprocess
import sys
import warnings

import numpy as np
import pytest

import topicseg
from topicseg import _native, segmentation
from topicseg.photos import row
from conftest import interrupted_child, same_bits, three_regions

SCHEDULE = [5, 2, 2]


def prepared(images, **options):
    """A group ready to sample, its words and its options."""
    options = segmentation.segment_options(3, schedule=SCHEDULE, site_size=6, **options)
    group = segmentation.prepare_group(images, options)
    dictionary = (segmentation.learn_dictionary([group], options)
                  if options.n_words else None)
    return group, segmentation.group_words(group, dictionary), options


def serial_chains(group, words, options, seeds):
    """The chains one sample_images call after the other."""
    return [segmentation.sample_chain(group, words, options, seed) for seed in seeds]


def same_chains(a, b):
    def same_ints(x, y):
        return x.dtype == y.dtype and np.array_equal(x, y)
    return len(a) == len(b) and all(
        len(x.labels) == len(y.labels)
        and all(same_ints(p, q) for p, q in zip(x.labels, y.labels))
        and same_bits(x.loglik, y.loglik) and x.seed == y.seed
        and same_ints(x.table, y.table) and x.fallback == y.fallback
        for x, y in zip(a, b))


def photos(count):
    rgb, _ = three_regions(size=48)
    return rgb if count == 1 else [rgb, rgb[:36, ::-1]]


@pytest.fixture(params=[(1, 0), (1, 6), (2, 0), (2, 6)],
                ids=["one_photo", "one_photo_words", "group", "group_words"])
def group_and_serial(request):
    count, n_words = request.param
    group, words, options = prepared(photos(count), n_words=n_words, log=False,
                                     threads=1)
    return group, words, options, serial_chains(group, words, options, [4, 5, 6])


@pytest.mark.parametrize("threads", [1, 2, 3, 16])
def test_the_chains_are_the_serial_calls_whatever_the_threads(group_and_serial, threads):
    group, words, options, serial = group_and_serial
    options = segmentation.segment_options(
        3, schedule=SCHEDULE, site_size=6, n_words=options.n_words, log=False,
        threads=threads)
    assert same_chains(segmentation.sample_chains(group, words, options, [4, 5, 6]),
                       serial)


def test_segment_keeps_the_best_of_the_serial_chains():
    rgb = photos(1)
    options = dict(schedule=SCHEDULE, site_size=6, chains=3, seed=4, log=False, full=True)
    result = topicseg.segment(rgb, 3, **options)
    group, words, checked = prepared(rgb, seed=4, log=False)
    best = segmentation.best_chain(serial_chains(group, words, checked, [4, 5, 6]))
    assert result.seed == best.seed
    assert same_bits(result.loglik, best.loglik)
    assert np.array_equal(result.labels, best.labels[0])


def nearly_flat_photo():
    """Grey with a red corner: seeds 1 and 2 degenerate a topic's Gaussian,
    seed 3 does not (test_segment shows it)."""
    photo = np.full((48, 48, 3), 0.5)
    photo[:2, :2] = [0.9, 0.2, 0.2]
    return photo


def flat_group(**options):
    options = segmentation.segment_options(4, n_words=0, sites="patches", site_size=2,
                                           log=False, **options)
    return segmentation.prepare_group(nearly_flat_photo(), options), None, options


def fallback_messages(caught):
    return [str(w.message) for w in caught
            if issubclass(w.category, topicseg.GaussianFallbackWarning)]


@pytest.mark.parametrize("threads", [1, 3])
def test_a_middle_chain_falls_back_as_in_the_serial_calls(threads):
    group, words, options = flat_group(threads=threads)
    seeds = [3, 1, 3]
    with warnings.catch_warnings(record=True) as serial_caught:
        warnings.simplefilter("always")
        serial = serial_chains(group, words, options, seeds)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        chains = segmentation.sample_chains(group, words, options, seeds)
    assert [chain.fallback for chain in chains] == [False, True, False]
    assert same_chains(chains, serial)
    assert fallback_messages(caught) == fallback_messages(serial_caught)
    assert len(fallback_messages(caught)) == 1


def chains_step(group, words, options, seeds, **hooks):
    inputs = segmentation._chain_inputs(group, words, options, options.lam)
    outputs, _ = _native.run("topicseg_pipeline", 5, ["chains", row(seeds), *inputs],
                             **hooks)
    return outputs


def test_each_failed_chain_gives_the_text_its_serial_call_raises():
    group, words, options = flat_group()
    labels, loglik, seeds, tables, errors = chains_step(group, words, options, [1, 2, 3],
                                                        threads=3)
    texts = []
    for seed in (1, 2, 3):
        try:
            segmentation._sample_group(group, words, options, seed, options.lam)
            texts.append("")
        except ValueError as error:
            texts.append(str(error))
    assert errors == texts == [segmentation._DEGENERATE_TOPIC] * 2 + [""]
    # A failed chain gives nothing else.
    assert [labels[c] is None and loglik[c] is None and seeds[c] is None
            and tables[c] is None for c in range(3)] == [True, True, False]


def test_a_failed_chain_and_a_sampled_one_leave_no_array_behind(no_arrays_left):
    group, words, options = flat_group()
    outputs = chains_step(group, words, options, [1, 3], threads=2)
    assert outputs[4] == [segmentation._DEGENERATE_TOPIC, ""]


def test_the_first_failing_chain_raises_after_the_fallbacks_before_it(monkeypatch):
    """The step's failure texts as if chain 2 degenerated and chains 3 and
    4 failed otherwise: chain 2 falls back, chain 3's text is raised."""
    group, words, options = prepared(photos(1), n_words=0, log=False)
    real_run = _native.run

    def failing(*args, **kwargs):
        outputs, taken = real_run(*args, **kwargs)
        outputs[4][1:] = [segmentation._DEGENERATE_TOPIC, "the third", "the fourth"]
        return outputs, taken

    monkeypatch.setattr(segmentation, "run", failing)
    with pytest.warns(topicseg.GaussianFallbackWarning, match="chain of seed 2"):
        with pytest.raises(ValueError, match="^the third$"):
            segmentation.sample_chains(group, words, options, [1, 2, 3, 4])


def without_times(lines):
    return [re.sub(r"Total time: \S+", "Total time:", line) for line in lines]


@pytest.mark.parametrize("count, n_words", [(1, 0), (2, 6)])
def test_the_log_holds_every_chain_in_order(count, n_words):
    images = photos(count)
    group, words, options = prepared(images, n_words=n_words, threads=3)
    serial, together = [], []
    for lines, sample in ((serial, serial_chains), (together, segmentation.sample_chains)):
        logged = segmentation.segment_options(
            3, schedule=SCHEDULE, site_size=6, n_words=n_words, threads=3,
            log=lines.append)
        sample(group, words, logged, [1, 2, 3])
    assert together and without_times(together) == without_times(serial)
    assert sum(line == "Start the sampler" for line in together) == 3


@pytest.mark.parametrize("inputs, text", [
    (lambda step: step[:5], "chains takes the seeds and the first 10 inputs"),
    (lambda step: [step[0], row([1.5]), *step[2:]], "the seeds must be a non-empty"),
    (lambda step: [step[0], row([]), *step[2:]], "the seeds must be a non-empty"),
    (lambda step: [step[0], row([np.inf]), *step[2:]], "the seeds must be a non-empty"),
    (lambda step: [*step[:2], step[2][:1], *step[3:]],
     "Incoherent dimension of the cell array"),
])
def test_the_step_refuses_what_zel_sample_images_would_not_take(inputs, text,
                                                                no_arrays_left):
    group, words, options = prepared(photos(2), n_words=0, log=False)
    step = ["chains", row([1, 2]),
            *segmentation._chain_inputs(group, words, options, options.lam)]
    with pytest.raises(ValueError, match=re.escape(text)):
        _native.run("topicseg_pipeline", 5, inputs(step))


CHILD = """
import sys
import numpy
import topicseg
from topicseg import _core, _core_lda, segmentation
sys.path.insert(0, sys.argv[2])
from conftest import three_regions

rgb, _ = three_regions(size=48)
options = segmentation.segment_options(3, schedule=[10 ** 7], n_words=0, site_size=6,
                                       log=False, threads=int(sys.argv[1]))
group = segmentation.prepare_group(rgb, options)
held = _core.live_arrays() + _core_lda.live_arrays()
print("sampling", flush=True)
try:
    segmentation.sample_chains(group, None, options, [1, 2, 3])
except KeyboardInterrupt:
    print("interrupted", _core.live_arrays() + _core_lda.live_arrays() - held, flush=True)
"""


@pytest.mark.parametrize("threads", [1, 3])
def test_ctrl_c_stops_every_chain(threads):
    # A second for the step to have started its chains.
    out, err, status = interrupted_child(
        [CHILD, str(threads), os.path.dirname(__file__)], settle=1.0)
    assert out == "interrupted 0\n", err
    assert status == 0


def test_a_progress_bar_keeps_the_chains_one_after_the_other(capsys):
    rgb = photos(1)
    options = dict(schedule=SCHEDULE, site_size=6, chains=3, log=False, full=True)
    with_bars = topicseg.segment(rgb, 3, progress=True, **options)
    assert capsys.readouterr().err.count("3/3") == 3
    without = topicseg.segment(rgb, 3, **options)
    assert with_bars.seed == without.seed
    assert same_bits(with_bars.loglik, without.loglik)
    assert np.array_equal(with_bars.labels, without.labels)


LOG_CHILD = """
import sys
import numpy
from topicseg import segmentation
sys.path.insert(0, sys.argv[1])
from conftest import three_regions

def log(line):
    if line.startswith("Collected sample 1/"):
        raise RuntimeError(line)

rgb, _ = three_regions(size=48)
options = segmentation.segment_options(3, schedule=[1, 10 ** 7], n_words=0, site_size=6,
                                       log=log)
group = segmentation.prepare_group(rgb, options)
try:
    segmentation.sample_chains(group, None, options, [1, 2, 3])
except RuntimeError as error:
    print("raised", error, flush=True)
"""


def test_the_log_follows_the_first_chain_while_it_samples():
    """The first chain's lines reach log= as it writes them: a log that
    raises at its first sample ends the step then, not hours later."""
    child = subprocess.Popen([sys.executable, "-c", LOG_CHILD, os.path.dirname(__file__)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
        child.wait()
    assert out.startswith("raised Collected sample 1/2."), err
