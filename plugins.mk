# How the six plug-ins are built: the one description that every build reads
# (CMakeLists.txt, toolbox/compile.m, the Octave package's src/Makefile and
# the Python package's meson.build). Only "NAME = words" lines and comments,
# so that each of them parses it alike; paths are relative to the repository
# root (to src/ in the Octave package).

# Results are the same bit for bit on every build: no contraction into fused
# multiply-adds, no fast-math, and uBLAS's debug checks off in every file
# (they throw on valid ill-conditioned matrices and change no value).
ZEL_STD_FLAGS = -std=c++17
ZEL_OPTIMISE_FLAGS = -O3 -DNDEBUG
ZEL_EXACT_FLAGS = -ffp-contract=off -fno-fast-math
ZEL_DEFINES = -DBOOST_UBLAS_NDEBUG
# The machine's own vector instructions; a portable build (ZEL_PORTABLE=1)
# leaves them out and gives the same results.
ZEL_NATIVE_FLAGS = -march=native
# Compiled into the Octave plug-ins only: the host's interrupt check.
ZEL_OCTAVE_DEFINES = -DZEL_HOST_OCTAVE
ZEL_LDA_DEFINES = -DZEL_VISUAL_WORDS_ONLY

# The sampler core and the gateway functions, in every sampler plug-in.
ZEL_CORE_SOURCES = sampler/zel_sampler.cpp sampler/zel_sampler_gaussian_term.cpp sampler/zel_sampler_word_term.cpp sampler/zel_sampler_sweep.cpp sampler/zel_plain_sweep.cpp sampler/zel_sampler_likelihood.cpp sampler/zel_affinity_sums.cpp sampler/zel_topic_steps.cpp sampler/zel_words_only_sweep.cpp sampler/zel_sampler_setup.cpp distributions/ublas_utils.cpp distributions/my_distributions.cpp base/zel_log.cpp gateways/zel_gateway.cpp gateways/zel_sample_image.cpp gateways/zel_sampler_list.cpp gateways/zel_sampler_list_likelihood.cpp gateways/zel_sampler_dump.cpp gateways/zel_worker_pool.cpp
# What the tools share with the samplers: the call's outputs, log and worker
# pool.
ZEL_TOOL_SOURCES = base/zel_log.cpp gateways/zel_gateway.cpp gateways/zel_worker_pool.cpp
# The host side, in every Octave or MATLAB plug-in. plugin_mex.cpp holds the
# mexFunction of them all: each build compiles it once per plug-in with
# -DZEL_PLUGIN_BODY=NAME_BODY -DZEL_PLUGIN_LOG=NAME_LOG.
ZEL_HOST_SOURCES = hosts/octave/plugin_entry.cpp hosts/octave/mex_version.cpp hosts/octave/plugin_mex.cpp
# The host side of the Python package's extension modules, on the standalone
# MX layer: one module per sampler core (meson.build), the full one
# with the tools' own sources too.
ZEL_PYTHON_SOURCES = hosts/python/python_module.cpp hosts/python/numpy_arrays.cpp hosts/python/python_call.cpp base/standalone_mx.cpp

# Each plug-in: its own sources (none beyond the core for a sampler), the
# core it holds (full, lda for the visual-words-only sampler, or none for the
# tools), its body (the function declared in gateways/plugin_bodies.h that
# every host calls: the Octave plug-in and the Python module of its core) and
# whether it writes log lines (kWrites, or kSilent: only a plug-in that writes
# them opens the file TOPICSEG_LOG names).
ZEL_PLUGINS = zel_sample_image zel_sample_images zel_sample_images_shared zel_sample_images_lda neighbour_affinity topic_word_counts topicseg_pipeline
zel_sample_image_SOURCES =
zel_sample_image_CORE = full
zel_sample_image_BODY = ZelSampleImage
zel_sample_image_LOG = kWrites
zel_sample_images_SOURCES =
zel_sample_images_CORE = full
zel_sample_images_BODY = ZelSampleImages
zel_sample_images_LOG = kWrites
zel_sample_images_shared_SOURCES =
zel_sample_images_shared_CORE = full
zel_sample_images_shared_BODY = ZelSampleImagesShared
zel_sample_images_shared_LOG = kWrites
zel_sample_images_lda_SOURCES =
zel_sample_images_lda_CORE = lda
zel_sample_images_lda_BODY = ZelSampleImagesLda
zel_sample_images_lda_LOG = kWrites
neighbour_affinity_SOURCES = tools/neighbour_affinity.cpp
neighbour_affinity_CORE = none
neighbour_affinity_BODY = NeighbourAffinity
neighbour_affinity_LOG = kSilent
topic_word_counts_SOURCES = tools/topic_word_counts.cpp
topic_word_counts_CORE = none
topic_word_counts_BODY = TopicWordCounts
topic_word_counts_LOG = kSilent
# The steps from a photo to its topics that both hosts run (pipeline/),
# with the affinity kernels of neighbour_affinity, and the chains of a
# segmentation on the sampler core (their log lines are the sampler's).
topicseg_pipeline_SOURCES = tools/topicseg_pipeline.cpp tools/topicseg_chains.cpp tools/topicseg_pipeline_group.cpp tools/neighbour_affinity.cpp pipeline/photo.cpp pipeline/site_map.cpp pipeline/site_descriptors.cpp pipeline/site_neighbours.cpp pipeline/kmeans.cpp pipeline/labels.cpp pipeline/regions.cpp pipeline/boundaries.cpp pipeline/recipe.cpp
topicseg_pipeline_CORE = full
topicseg_pipeline_BODY = TopicsegPipeline
topicseg_pipeline_LOG = kWrites
