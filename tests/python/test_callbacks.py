"""What runs during a call: the after-sample callback and early stopping,
the log sink (the logger "topicseg", a callable, or none), the progress
bar."""

import logging
import subprocess
import sys

import numpy as np
import pytest

import topicseg
from conftest import block_affinity, run_images, same_bits

A = block_affinity(10)


def image(**keywords):
    arguments = dict(n_topics=3, schedule=[1, 2, 1, 3], seed=4, log=False)
    arguments.update(keywords)
    return topicseg.sample_image(A, **arguments)


def full_and_stopped(run, stop_after):
    """A run, and the same run stopped by its callback after sample
    `stop_after` (0-based), with the reports the callback received."""
    reports = []

    def callback(report):
        reports.append(report)
        if report.sample == stop_after:
            raise topicseg.StopSampling

    return run(), run(callback=callback), reports


@pytest.mark.parametrize("stop_after", [0, 2])
def test_stopping_one_image_keeps_the_samples_so_far(stop_after, no_arrays_left):
    full, stopped, reports = full_and_stopped(image, stop_after)
    taken = stop_after + 1
    assert np.array_equal(stopped.labels, full.labels[:taken])
    assert same_bits(stopped.loglik, full.loglik[:taken])
    assert stopped.seed == full.seed
    assert [(r.sample, r.samples) for r in reports] == [(s, 4) for s in range(taken)]
    assert same_bits([r.loglik for r in reports], full.loglik[:taken])


@pytest.mark.parametrize("function", [topicseg.sample_images,
                                      topicseg.sample_images_lda])
def test_stopping_several_images_keeps_the_table_of_the_last_sample(function,
                                                                    no_arrays_left):
    run = lambda **keywords: run_images(function=function, **keywords)
    full, stopped, reports = full_and_stopped(run, 1)
    # The table after the second sample: a run whose schedule ends there.
    shorter = run_images(function=function, schedule=[2, 1])
    assert all(np.array_equal(a, b[:2]) for a, b in zip(stopped.labels, full.labels))
    assert same_bits(stopped.loglik, full.loglik[:2])
    assert stopped.seeds == full.seeds
    assert np.array_equal(stopped.table, shorter.table)
    assert len(reports) == 2


def test_a_callback_that_runs_to_the_end_changes_nothing():
    full = image()
    watched = image(callback=lambda report: None)
    assert np.array_equal(watched.labels, full.labels)
    assert same_bits(watched.loglik, full.loglik)


@pytest.mark.parametrize("error", [RuntimeError("from the callback"),
                                   KeyboardInterrupt()])
def test_any_other_exception_of_the_callback_propagates(error, no_arrays_left):
    def callback(report):
        raise error

    with pytest.raises(type(error)) as raised:
        image(callback=callback)
    assert raised.value is error
    with pytest.raises(type(error)):
        run_images(callback=callback)


# ---- The log ------------------------------------------------------------------

def test_a_callable_receives_every_line():
    lines = []
    image(log=lines.append, eta=0.5, n_words=0)
    assert lines == [
        "Arguments OK",
        "Using 4 as seed for the random number generator ",
        "No observations", "Not using parametric term",
        "Warning: we are not using the visual words, but the topic prior is positive",
        "Not using the visual words", ""]


def test_the_default_logger_gets_warnings_at_warning_and_the_rest_at_info(caplog):
    with caplog.at_level(logging.INFO, logger="topicseg"):
        image(log=None, eta=0.5, n_words=0)
    records = [(r.name, r.levelno, r.getMessage()) for r in caplog.records]
    assert ("topicseg", logging.INFO, "Arguments OK") in records
    assert ("topicseg", logging.WARNING, "Warning: we are not using the visual "
            "words, but the topic prior is positive") in records
    assert all(message for _, _, message in records)


def test_no_lines_with_log_false(caplog):
    with caplog.at_level(logging.DEBUG):
        image(log=False, eta=0.5, n_words=0)
        run_images(log=False)
    assert caplog.records == []


def test_the_logger_is_silent_until_logging_is_configured():
    code = ("import numpy, topicseg; A = numpy.eye(4) + 0.5; "
            "topicseg.sample_image(A, n_topics=2, schedule=[1], n_words=0, eta=0.5); "
            "topicseg.sample_images([A], n_topics=2, schedule=[1])")
    child = subprocess.run([sys.executable, "-c", code], capture_output=True,
                           text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    assert child.stdout == "" and child.stderr == ""


def test_an_exception_of_the_log_callable_propagates(no_arrays_left):
    def log(line):
        raise ValueError("log sink failed")

    with pytest.raises(ValueError, match="log sink failed"):
        image(log=log)
    with pytest.raises(ValueError, match="log sink failed"):
        run_images(log=log)


# ---- The progress bar -----------------------------------------------------------

def test_the_progress_bar_counts_the_samples_and_changes_nothing(capsys):
    bar = image(progress=True)
    err = capsys.readouterr().err
    assert "4/4" in err
    plain = image()
    assert np.array_equal(bar.labels, plain.labels)
    assert same_bits(bar.loglik, plain.loglik)
    stopped = run_images(progress=True, callback=stop_at_first)
    assert "1/3" in capsys.readouterr().err
    assert len(stopped.loglik) == 1


def stop_at_first(report):
    raise topicseg.StopSampling
