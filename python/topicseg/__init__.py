"""topicseg: topic segmentation of images by collapsed Gibbs sampling.

The functions here are the toolbox's plug-ins on the same C++ core, with
Python conventions: NumPy and scipy.sparse arrays in and out, keyword
arguments, 0-based topics and words, labels shaped (samples, sites), None
for an input not given, lists instead of cell arrays, and named tuples as
results. The same inputs and seed give the same labels, log-likelihoods,
seeds and tables as the Octave plug-ins, bit for bit.

    sample_image       one image (zel_sample_image)
    sample_images      several images sharing one word-by-topic table
                       (zel_sample_images)
    sample_images_lda  the topic model over the visual words alone
                       (zel_sample_images_lda)
    neighbour_affinity locally scaled affinities from distances
    topic_word_counts  visual words per topic for a labelling

The samplers' log lines go to the logger "topicseg" (silent until logging
is configured), or to the callable given as log=.
"""

from ._native import SampleReport, StopSampling
from .samplers import Sample, Samples, sample_image, sample_images, sample_images_lda
from .tools import Affinities, neighbour_affinity, topic_word_counts

__version__ = "1.0.0"

__all__ = [
    "Affinities", "Sample", "SampleReport", "Samples", "StopSampling",
    "neighbour_affinity", "sample_image", "sample_images",
    "sample_images_lda", "topic_word_counts",
]
