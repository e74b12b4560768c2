"""Running one plug-in body of the extension modules, with the call's hooks:
where its log lines go, what runs after each sample (the progress bar, the
caller's callback), the dump file and the worker threads."""

import collections
import importlib.util
import logging
import os
import threading

_COMPILED = ("_core", "_core_lda")


def _not_built(folder):
    """The error for a package folder without its extension modules: the
    repository's python/ folder, whose sources shadow the installed package
    when Python runs from there."""
    return ImportError(
        f"topicseg is not built or installed here: {folder} holds its Python "
        f"sources without the compiled modules {' and '.join(_COMPILED)}. "
        f"Install the package from the repository root (/usr/bin/python3 -m "
        f"pip install --no-build-isolation . ; README.md says more) and run "
        f"Python outside {os.path.dirname(folder)}, whose topicseg folder "
        f"hides the installed one.", name=__package__, path=folder)


try:
    from . import _core, _core_lda
except ImportError:
    # A compiled module that is there but does not load (a missing library,
    # another Python's build) keeps its own error.
    if all(importlib.util.find_spec(f"{__package__}.{name}") for name in _COMPILED):
        raise
    raise _not_built(os.path.dirname(os.path.abspath(__file__))) from None
from . import _options

logger = logging.getLogger("topicseg")
# A library's logger stays silent until the application configures logging.
logger.addHandler(logging.NullHandler())

SampleReport = collections.namedtuple("SampleReport", "sample samples loglik")
SampleReport.__doc__ = """What a sampler reports after each collected sample.

The named tuple a sampler's callback receives.

Attributes
----------
sample : int
    The 0-based index of the sample just collected.
samples : int
    The number of samples the schedule asks for.
loglik : float
    The log-likelihood after this sample.

See Also
--------
sample_image : whose callback parameter receives it.
StopSampling : what the callback raises to end the sampling.
"""


class StopSampling(Exception):
    """Raised by a sampler's callback to end the sampling.

    The sampling ends after the sample the callback was called for; the
    sampler then returns what it has so far.

    See Also
    --------
    SampleReport : what the callback receives.

    Examples
    --------
    >>> import numpy as np
    >>> import topicseg
    >>> def first_two(report):
    ...     if report.sample == 1:
    ...         raise topicseg.StopSampling
    >>> result = topicseg.sample_image(np.eye(4, order="F"), n_topics=2,
    ...                                schedule=[1] * 5, seed=1, log=False,
    ...                                callback=first_two)
    >>> result.labels.shape
    (2, 4)
    """


_MODULES = {name: module for module in (_core, _core_lda)
            for name in module.plugins()}


def _log_hook(log):
    """The callable that receives each log line, or None for no lines."""
    if log is None:
        return _log_to_logger
    if log is False:
        return None
    if callable(log):
        return log
    raise TypeError("log must be None (the logger 'topicseg'), False (no "
                    "lines) or a callable taking one line")


def _log_to_logger(line):
    if line:
        level = logging.WARNING if line.startswith("Warning: ") else logging.INFO
        logger.log(level, line)


class _AfterSample:
    """After each sample: advances the progress bar and calls the callback;
    False (sampling ends) when the callback raised StopSampling."""

    def __init__(self, callback, progress, samples):
        if callback is not None and not callable(callback):
            raise TypeError("callback must be a callable taking a SampleReport")
        self._callback = callback
        self._bar = None
        if progress:
            import tqdm  # only needed for the bar
            self._bar = tqdm.tqdm(total=samples, unit="sample")

    def __call__(self, sample, samples, loglik):
        if self._bar is not None:
            self._bar.update(1)
        if self._callback is not None:
            try:
                self._callback(SampleReport(sample, samples, loglik))
            except StopSampling:
                return False
        return True

    @property
    def needed(self):
        return self._bar is not None or self._callback is not None

    def close(self):
        if self._bar is not None:
            self._bar.close()


def _threads(threads):
    threads = _options.threads(threads)
    return 0 if threads is None else threads


def _state_file(state_file):
    """The dump file's name as the bytes the system sees: a str is encoded
    as os.fsencode does, so a name that is not UTF-8 (given as bytes, or as
    the str os.fsdecode makes of it) reaches the writer unchanged."""
    if state_file is None:
        return b""
    try:
        path = os.fsencode(os.fspath(state_file))
    except TypeError:
        raise TypeError("state_file must be None, or a file name (str, bytes "
                        f"or os.PathLike), not {type(state_file).__name__}") from None
    if not path:
        raise ValueError("state_file must name a file (or be None: no dump)")
    if b"\0" in path:
        raise ValueError(f"state_file must not hold a NUL character: {state_file!r}")
    return path


def run(plugin, nlhs, inputs, *, log=None, callback=None, progress=False,
        samples=0, state_file=None, threads=None):
    """Runs `plugin` on the already converted `inputs`; returns its outputs
    and the number of samples it collected."""
    module = _MODULES[plugin]
    hooks = dict(log=_log_hook(log), state_file=_state_file(state_file),
                 threads=_threads(threads),
                 poll_signals=threading.current_thread() is threading.main_thread())
    after_sample = _AfterSample(callback, _options.flag(progress, "progress"), samples)
    try:
        return module.run(plugin, nlhs, inputs,
                          after_sample=after_sample if after_sample.needed else None,
                          **hooks)
    finally:
        after_sample.close()
