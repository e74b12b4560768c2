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

On top of them, the recipe from photos to topics (the Octave toolbox's
topicseg_* functions, on the same topicseg_pipeline body, so that both
give the same numbers):

    segment            photos to label images in one call
    segment_many       independent groups of photos (and chains) on a
                       dask.distributed cluster, as a serial loop gives
    Dictionary         visual words learned over many photos (saved to and
                       loaded from .mat files Octave reads)
    overlay            the topics painted over a photo
    match_topics       the renumbering of topics that best matches a reference
    site_map, site_features, site_texture, site_affinity
                       the recipe's steps, for inputs of your own
    RECIPE             the default of every step

The command line `topicseg segment PHOTO...` (or python3 -m topicseg
segment) writes label images of photos on disk; topicseg --help.

python3 -m topicseg.demo segments the toolbox's three photos together and
draws the result.
"""

from ._native import SampleReport, StopSampling
from .affinity import site_affinity
from .dictionary import Dictionary
from .many import ClusterLost, GroupFailed, SegmentManyError, WorkerLost, segment_many
from .matching import match_topics
from .pictures import overlay
from .recipe import RECIPE
from .samplers import Sample, Samples, sample_image, sample_images, sample_images_lda
from .segmentation import FewSitesWarning, GaussianFallbackWarning, Segmentation, segment
from .sites import site_features, site_map, site_texture
from .tools import Affinities, neighbour_affinity, topic_word_counts

__version__ = "1.0.0"

__all__ = [
    "Affinities", "ClusterLost", "Dictionary", "FewSitesWarning", "GaussianFallbackWarning",
    "GroupFailed", "RECIPE", "Sample",
    "SampleReport", "Samples", "SegmentManyError", "Segmentation",
    "StopSampling", "WorkerLost", "match_topics", "neighbour_affinity", "overlay",
    "sample_image", "sample_images", "sample_images_lda", "segment",
    "segment_many", "site_affinity", "site_features", "site_map",
    "site_texture", "topic_word_counts",
]
