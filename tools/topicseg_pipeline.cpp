// topicseg_pipeline(STEP, ...): the steps from a photo to its topics that
// both hosts run, one body for Octave, MATLAB and Python. The hosts hand
// over photos as P-by-C doubles (P = H*W pixels in column-major order, C = 1
// or 3 channels) with their height H, and site maps as H-by-W whole numbers
// 1..N; sites, words and labels are 1-based here as in every plug-in.
//   sites = ("sites", photo, H, method, size, compactness, iterations)
//   [X, kept] = ("features", photo, H, sites, colour_scale, position_scale,
//                constant_spread)
//   T = ("texture", photo, H, sites, bins, sigmas, integration_sigma)
//   F = ("descriptors", photo, H, sites, bins, sigmas, integration_sigma,
//        chroma_weight)
//   A = ("affinity", features, neighbours, scale_neighbour)
//   [X, A, F] = ("prepare", photo, H, sites, neighbours, scale_neighbour,
//                bins, sigmas, integration_sigma, chroma_weight)
//       segment's preparation of one photo: the recipe's observations, the
//       affinities of the standardised observations (weighted up) and
//       textures, and the word descriptors of a dictionary's options (F is
//       not computed when bins is empty)
//   [sites, X, A, F] = ("prepare_group", photos, heights, sites, method, size,
//                       compactness, iterations, neighbours, scale_neighbour,
//                       bins, sigmas, integration_sigma, chroma_weight)
//       "sites" (when sites is empty) and "prepare" of every photo of a
//       group at once, each output a cell of one per photo
//       (topicseg_pipeline_group.cpp)
//   C = ("kmeans", F, V, seed, rounds)
//   w = ("words", F, C)
//   [image, labels] = ("label_image", sites, samples, K, sample)
//   [regions, topics] = ("regions", image, min_region)
//   [regions, topics] = ("regions", image, min_region, photo, merge_colour)
//       the connected regions of one topic of a label image (4-connected),
//       pieces smaller than min_region pixels (a fraction of the photo's
//       pixels when below 1) relabelled to the topic of the neighbour they
//       share the most boundary with; regions numbered 1..R by their first
//       pixel down the columns, topics R-by-1. With the photo (P-by-C, the
//       image's pixels), touching regions whose mean Lab colours lie within
//       merge_colour of each other then join, the closest first, the
//       smaller taking the other's topic
//   [boundary, uncertainty, hierarchy] = ("boundaries", sites, samples, K, levels)
//       from the N-by-S samples of one chain: every pixel's largest fraction
//       of samples in which its site differs from that of its right or lower
//       neighbour, every pixel's 1 - the share of samples of its site's most
//       frequent topic (both H-by-W), and for each of the rising levels the
//       regions of sites joined where they differ in at most that fraction
//       of samples, numbered 1..R by their first pixel down the columns, one
//       column of H*W a level (the hosts have no arrays of three dimensions)
//   c = ("best_chain", finals)
//   [labels, loglik, seeds, table, errors] = ("chains", seeds, A, X, alpha,
//       NI, C, si, lambda, words, V, eta)
//       the chains of a segmentation sampled at the same time
//       (topicseg_chains.h)
//   [names, python_names, values] = ("recipe")
//   [names, python_names, values] = ("recipe", "boundaries")
//       the defaults of the boundaries' options
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gateways/plugin_bodies.h"
#include "gateways/zel_gateway.h"
#include "gateways/zel_worker_pool.h"
#include "base/mex_host.h"
#include "neighbour_affinity_kernels.h"
#include "topicseg_chains.h"
#include "topicseg_pipeline_steps.h"
#include "pipeline/boundaries.h"
#include "pipeline/kmeans.h"
#include "pipeline/labels.h"
#include "pipeline/photo.h"
#include "pipeline/recipe.h"
#include "pipeline/regions.h"
#include "pipeline/site_descriptors.h"
#include "pipeline/site_map.h"
#include "pipeline/site_neighbours.h"

namespace zel_steps {

using zel_pipeline::Matrix;

void Refuse(const std::string& text) { throw std::invalid_argument(text); }

bool IsPlainDouble(const mxArray* array) {
  return mxGetClassID(array) == mxDOUBLE_CLASS && !mxIsComplex(array) &&
         !mxIsSparse(array) && mxGetNumberOfDimensions(array) == 2;
}

const double* Values(const mxArray* array, const char* name) {
  if (!IsPlainDouble(array))
    Refuse(std::string(name) + " must be a full real double matrix");
  return mxGetPr(array);
}

double Number(const mxArray* array, const char* name) {
  if (!IsPlainDouble(array) || mxGetNumberOfElements(array) != 1 ||
      !std::isfinite(mxGetPr(array)[0]))
    Refuse(std::string(name) + " must be a finite number");
  return mxGetPr(array)[0];
}

double NumberAtLeast(const mxArray* array, const char* name, double low) {
  const double value = Number(array, name);
  if (!(value >= low)) Refuse(std::string(name) + " is out of range");
  return value;
}

uint32_t WholeNumber(double value, const char* name, double low) {
  if (value != std::floor(value) || value < low || value > 4294967295.0)
    Refuse(std::string(name) + " must be a whole number of at least " +
           std::to_string(static_cast<long>(low)));
  return static_cast<uint32_t>(value);
}

uint32_t Count(const mxArray* array, const char* name, double low) {
  return WholeNumber(Number(array, name), name, low);
}

std::string Text(const mxArray* array, const char* name) {
  if (!mxIsChar(array)) Refuse(std::string(name) + " must be a text");
  std::string text(mxGetNumberOfElements(array) + 1, '\0');
  mxGetString(array, &text[0], static_cast<mwSize>(text.size()));
  text.pop_back();
  return text;
}

Matrix ReadMatrix(const mxArray* array, const char* name) {
  const double* values = Values(array, name);
  Matrix m(mxGetM(array), mxGetN(array));
  if (!m.values.empty()) std::copy(values, values + m.values.size(), m.values.begin());
  for (double value : m.values)
    if (!std::isfinite(value)) Refuse(std::string(name) + " must hold finite numbers");
  return m;
}

std::vector<double> ReadNumbers(const mxArray* array, const char* name) {
  const Matrix m = ReadMatrix(array, name);
  return m.values;
}

zel_pipeline::Photo ReadPhoto(const mxArray* photoArray, const mxArray* heightArray) {
  Values(photoArray, "the photo");
  return ReadPhoto(photoArray, Count(heightArray, "the photo's height", 1));
}

zel_pipeline::Photo ReadPhoto(const mxArray* photoArray, uint32_t height) {
  zel_pipeline::Photo photo;
  photo.values = Values(photoArray, "the photo");
  photo.channels = mxGetN(photoArray);
  const size_t P = mxGetM(photoArray);
  photo.height = height;
  if (photo.channels != 1 && photo.channels != 3)
    Refuse("the photo must have 1 or 3 channels");
  if (P == 0 || P % photo.height != 0)
    Refuse("the photo's pixels must be its height times its width");
  photo.width = P / photo.height;
  for (size_t i = 0; i < P * photo.channels; ++i)
    if (!std::isfinite(photo.values[i])) Refuse("the photo must hold finite values");
  return photo;
}

// H-by-W whole numbers 1..N, each site holding a pixel.
zel_pipeline::SiteMap ReadSites(const mxArray* array, const zel_pipeline::Photo& photo,
                                size_t& count) {
  const double* values = Values(array, "the site map");
  if (mxGetM(array) != photo.height || mxGetN(array) != photo.width)
    Refuse("the site map must be " + std::to_string(photo.height) + "-by-" +
           std::to_string(photo.width) + ", the size of its photo");
  const size_t P = photo.pixels();
  zel_pipeline::SiteMap sites(P);
  double largest = 0;
  for (size_t p = 0; p < P; ++p) {
    const double v = values[p];
    if (!(v >= 1 && v <= 4294967295.0 && v == std::floor(v)))
      Refuse("the site map must hold whole numbers from 1 to N");
    largest = std::max(largest, v);
    sites[p] = static_cast<uint32_t>(v) - 1;
  }
  count = static_cast<size_t>(largest);
  std::vector<bool> held(count, false);
  for (uint32_t s : sites) held[s] = true;
  if (std::find(held.begin(), held.end(), false) != held.end())
    Refuse("every site from 1 to N of the site map must hold a pixel");
  return sites;
}

// A step's photo, its height and its site map (inputs 1 to 3), with the
// per-site sums every such step takes.
struct SitedPhoto {
  SitedPhoto(const mxArray* const* in)
      : photo(ReadPhoto(in[1], in[2])),
        sites(ReadSites(in[3], photo, count)),
        sums(sites, count) {}
  SitedPhoto(const SitedPhoto&) = delete;
  SitedPhoto& operator=(const SitedPhoto&) = delete;

  zel_pipeline::Photo photo;
  size_t count = 0;  // N, read with the site map
  zel_pipeline::SiteMap sites;
  zel_pipeline::SiteSums sums;  // over `sites`
};

zel_pipeline::TextureOptions ReadTextureOptions(const mxArray* bins,
                                                const mxArray* sigmas,
                                                const mxArray* rho) {
  zel_pipeline::TextureOptions options;
  options.orientationBins = Count(bins, "orientation_bins", 1);
  options.blurSigmas = ReadNumbers(sigmas, "blur_sigmas");
  if (options.blurSigmas.empty()) Refuse("blur_sigmas must hold at least one sigma");
  for (double sigma : options.blurSigmas)
    if (!(sigma >= 0.1 && sigma <= 100)) Refuse("blur_sigmas must lie from 0.1 to 100");
  options.integrationSigma = Number(rho, "integration_sigma");
  if (!(options.integrationSigma >= 0 && options.integrationSigma <= 100))
    Refuse("integration_sigma must lie from 0 to 100");
  return options;
}

mxArray* MatrixArray(const Matrix& m) {
  mxArray* array = mxCreateDoubleMatrix(m.rows, m.columns, mxREAL);
  if (!m.values.empty()) std::copy(m.values.begin(), m.values.end(), mxGetPr(array));
  return array;
}

mxArray* DoubleArray(const std::vector<double>& values, size_t m, size_t n) {
  mxArray* array = mxCreateDoubleMatrix(m, n, mxREAL);
  std::copy(values.begin(), values.end(), mxGetPr(array));
  return array;
}

mxArray* IndexArray(const std::vector<uint32_t>& indices, size_t m, size_t n) {
  mxArray* array = mxCreateDoubleMatrix(m, n, mxREAL);
  double* out = mxGetPr(array);
  for (size_t i = 0; i < indices.size(); ++i) out[i] = double(indices[i]) + 1.0;
  return array;
}

void CheckCounts(int nrhs, int wanted, int nlhs, int outputs, const std::string& step) {
  if (nrhs != wanted)
    Refuse("the step \"" + step + "\" takes " + std::to_string(wanted - 1) + " inputs");
  if (nlhs > outputs)
    Refuse("the step \"" + step + "\" gives at most " + std::to_string(outputs) +
           " outputs");
}

zel_pipeline::ParallelFor PoolFor(zel::WorkerPool& pool) {
  return [&pool](size_t count, const std::function<void(size_t)>& task) {
    pool.Run(count, task);
  };
}

SiteOptions ReadSiteOptions(const mxArray* const* in) {
  SiteOptions options;
  const std::string method = Text(in[0], "method");
  options.size = Count(in[1], "size", 1);
  options.slic = method == "slic";
  if (options.slic) {
    // 0 weighs colour alone.
    options.compactness = NumberAtLeast(in[2], "compactness", 0);
    options.rounds = Count(in[3], "iterations", 1);
  } else if (method != "patches") {
    Refuse("method must be \"slic\" or \"patches\"");
  }
  return options;
}

zel_pipeline::SiteMap FindSites(const std::vector<double>& lab, size_t height,
                                size_t width, const SiteOptions& options,
                                const zel_pipeline::ParallelFor& parallel) {
  if (!options.slic) return zel_pipeline::PatchSites(height, width, options.size);
  return zel_pipeline::SlicSites(lab, height, width, options.size, options.compactness,
                                 options.rounds, parallel);
}

void Sites(Step& s) {
  CheckCounts(s.nrhs, 7, s.nlhs, 1, "sites");
  const zel_pipeline::Photo photo = ReadPhoto(s.in[1], s.in[2]);
  const SiteOptions options = ReadSiteOptions(s.in + 3);
  const std::vector<double> lab =
      options.slic ? zel_pipeline::LabOf(photo, s.parallel) : std::vector<double>();
  s.out.Set(0, IndexArray(FindSites(lab, photo.height, photo.width, options, s.parallel),
                          photo.height, photo.width));
}

void Features(Step& s) {
  CheckCounts(s.nrhs, 7, s.nlhs, 2, "features");
  const SitedPhoto sited(s.in);
  const zel_pipeline::Photo& photo = sited.photo;
  zel_pipeline::ObservationOptions options;
  options.colourScale = Number(s.in[4], "colour_scale");
  if (!(options.colourScale > 0)) Refuse("colour_scale must be greater than 0");
  options.positionScale = NumberAtLeast(s.in[5], "position_scale", 0);
  options.constantSpread = NumberAtLeast(s.in[6], "constant_spread", 0);
  const zel_pipeline::Observations observed =
      zel_pipeline::SiteObservations(zel_pipeline::LabOf(photo, s.parallel), photo.height,
                                     photo.width, sited.sums, options);
  s.out.Set(0, MatrixArray(observed.X));
  if (s.out.Requested(1)) {
    mxArray* kept = mxCreateDoubleMatrix(1, 5, mxREAL);
    for (size_t j = 0; j < 5; ++j) mxGetPr(kept)[j] = observed.kept[j] ? 1.0 : 0.0;
    s.out.Set(1, kept);
  }
}

void Texture(Step& s, bool descriptors) {
  const std::string step = descriptors ? "descriptors" : "texture";
  CheckCounts(s.nrhs, descriptors ? 8 : 7, s.nlhs, 1, step);
  const SitedPhoto sited(s.in);
  const zel_pipeline::Photo& photo = sited.photo;
  const zel_pipeline::TextureOptions options =
      ReadTextureOptions(s.in[4], s.in[5], s.in[6]);
  const zel_pipeline::SiteSums& sums = sited.sums;
  const std::vector<double> lab = zel_pipeline::LabOf(photo, s.parallel);
  if (descriptors) {
    const double chroma = NumberAtLeast(s.in[7], "chroma_weight", 0);
    s.out.Set(0, MatrixArray(zel_pipeline::WordDescriptors(
                     lab, photo.height, photo.width, sums, options, chroma, s.parallel)));
  } else {
    s.out.Set(0, MatrixArray(zel_pipeline::SiteTexture(lab, photo.height, photo.width,
                                                       sums, options, s.parallel)));
  }
}

// The affinities of the sites (rows of `features`): the locally scaled
// affinities of neighbour_affinity over the tied pairs.
TiedAffinities NeighbourAffinities(const Matrix& features, uint32_t neighbours,
                                   uint32_t scaleNeighbour, const Workers& workers) {
  const size_t N = features.rows;
  const size_t keep = std::min<size_t>(neighbours, N - 1);
  TiedAffinities result;
  zel_pipeline::SparseColumns& tied = result.tied;
  tied.n = N;
  tied.starts.assign(N + 1, 0);
  if (keep >= 1)
    tied = zel_pipeline::NeighbourDistances(features, keep, workers.parallel);

  std::vector<mwIndex> rows(tied.rows.begin(), tied.rows.end());
  std::vector<mwIndex> starts(tied.starts.begin(), tied.starts.end());
  zel_affinity::DistanceMatrix distances;
  distances.n = N;
  distances.sparse = true;
  distances.values = tied.values.data();
  distances.rows = rows.data();
  distances.columnStarts = starts.data();
  // The kernels always write the scaled distances; only the affinities are
  // kept.
  std::vector<double> scales(N, 0.0), scaled(tied.values.size(), 0.0);
  std::vector<double>& affinity = result.affinity;
  affinity.assign(tied.values.size(), 0.0);
  if (!tied.values.empty()) {
    zel_affinity::ComputeSparseScales(distances, static_cast<int32_t>(scaleNeighbour),
                                      scales.data(), workers.pool, workers.context);
    zel_affinity::OutputValues outputs;
    outputs.of[zel_affinity::kScaled] = scaled.data();
    outputs.of[zel_affinity::kAffinity] = affinity.data();
    zel_affinity::WriteSparseOutputs(distances, scales.data(), outputs, workers.pool,
                                     workers.context);
  }
  return result;
}

// The sparse affinities, with 1 on the diagonal.
mxArray* AffinityArray(const TiedAffinities& affinities) {
  const zel_pipeline::SparseColumns& tied = affinities.tied;
  const std::vector<double>& affinity = affinities.affinity;
  const size_t N = tied.n;
  mxArray* A = mxCreateSparse(N, N, tied.values.size() + N, mxREAL);
  double* values = mxGetPr(A);
  mwIndex* outRows = mxGetIr(A);
  mwIndex* outStarts = mxGetJc(A);
  size_t at = 0;
  for (size_t j = 0; j < N; ++j) {
    outStarts[j] = static_cast<mwIndex>(at);
    size_t entry = tied.starts[j];
    const size_t end = tied.starts[j + 1];
    for (; entry < end && tied.rows[entry] < j; ++entry, ++at) {
      outRows[at] = static_cast<mwIndex>(tied.rows[entry]);
      values[at] = affinity[entry];
    }
    outRows[at] = static_cast<mwIndex>(j);
    values[at++] = 1.0;
    for (; entry < end; ++entry, ++at) {
      outRows[at] = static_cast<mwIndex>(tied.rows[entry]);
      values[at] = affinity[entry];
    }
  }
  outStarts[N] = static_cast<mwIndex>(at);
  return A;
}

void CheckNeighbours(uint32_t neighbours, uint32_t scaleNeighbour) {
  if (scaleNeighbour > neighbours)
    Refuse("scale_neighbour (" + std::to_string(scaleNeighbour) +
           ") must not exceed neighbours (" + std::to_string(neighbours) + ")");
}

void Affinity(Step& s) {
  CheckCounts(s.nrhs, 4, s.nlhs, 1, "affinity");
  const Matrix features = ReadMatrix(s.in[1], "the features");
  if (features.rows == 0) Refuse("the features must hold at least one site");
  const uint32_t neighbours = Count(s.in[2], "neighbours", 1);
  const uint32_t scaleNeighbour = Count(s.in[3], "scale_neighbour", 1);
  CheckNeighbours(neighbours, scaleNeighbour);
  s.out.Set(0,
            AffinityArray(NeighbourAffinities(features, neighbours, scaleNeighbour,
                                              Workers{s.pool, s.parallel, s.context})));
}

// Two matrices of the same rows side by side.
Matrix SideBySide(const Matrix& left, const Matrix& right) {
  Matrix both(left.rows, left.columns + right.columns);
  std::copy(left.values.begin(), left.values.end(), both.values.begin());
  std::copy(right.values.begin(), right.values.end(),
            both.values.begin() + left.values.size());
  return both;
}

PrepareOptions ReadPrepareOptions(const mxArray* const* in) {
  PrepareOptions options;
  options.neighbours = Count(in[0], "neighbours", 1);
  options.scaleNeighbour = Count(in[1], "scale_neighbour", 1);
  CheckNeighbours(options.neighbours, options.scaleNeighbour);
  options.wordsWanted = !mxIsEmpty(in[2]);
  if (options.wordsWanted) {
    options.wordOptions = ReadTextureOptions(in[2], in[3], in[4]);
    options.chroma = NumberAtLeast(in[5], "chroma_weight", 0);
  }
  return options;
}

PreparedSites PrepareSites(const zel_pipeline::Photo& photo,
                           const std::vector<double>& lab,
                           const zel_pipeline::SiteSums& sums,
                           const PrepareOptions& options, bool affinities,
                           bool descriptors, const Workers& workers) {
  PreparedSites prepared;
  zel_pipeline::Observations observed = zel_pipeline::SiteObservations(
      lab, photo.height, photo.width, sums, zel_pipeline::ObservationOptions());
  workers.context.PollInterrupt();
  const zel_pipeline::TextureOptions recipeTexture;
  const Matrix texture = zel_pipeline::SiteTexture(lab, photo.height, photo.width, sums,
                                                   recipeTexture, workers.parallel);
  workers.context.PollInterrupt();
  // The graph ties sites alike in colour, position and texture: each
  // column standardised over the photo's sites, colour and position
  // weighted up against the many texture columns.
  Matrix weighted = zel_pipeline::Standardised(observed.X);
  for (double& value : weighted.values)
    value = zel_pipeline::recipe::kAffinityColourWeight * value;
  const Matrix ties = SideBySide(weighted, zel_pipeline::Standardised(texture));
  prepared.X = std::move(observed.X);
  if (affinities)
    prepared.A =
        NeighbourAffinities(ties, options.neighbours, options.scaleNeighbour, workers);
  if (!descriptors || !options.wordsWanted) return prepared;
  workers.context.PollInterrupt();
  // The recipe's texture serves again when the dictionary's options are
  // the recipe's.
  const zel_pipeline::TextureOptions& wordOptions = options.wordOptions;
  const bool sameTexture = wordOptions.orientationBins == recipeTexture.orientationBins &&
                           wordOptions.blurSigmas == recipeTexture.blurSigmas &&
                           wordOptions.integrationSigma == recipeTexture.integrationSigma;
  prepared.F = sameTexture ? zel_pipeline::WordDescriptorsOf(texture, lab, photo.pixels(),
                                                             sums, options.chroma)
                           : zel_pipeline::WordDescriptors(
                                 lab, photo.height, photo.width, sums, wordOptions,
                                 options.chroma, workers.parallel);
  return prepared;
}

mxArray* DescriptorArray(const PreparedSites& prepared, const PrepareOptions& options) {
  if (!options.wordsWanted) return mxCreateDoubleMatrix(0, 0, mxREAL);
  return MatrixArray(prepared.F);
}

void Prepare(Step& s) {
  CheckCounts(s.nrhs, 10, s.nlhs, 3, "prepare");
  const SitedPhoto sited(s.in);
  const PrepareOptions options = ReadPrepareOptions(s.in + 4);
  const PreparedSites prepared = PrepareSites(
      sited.photo, zel_pipeline::LabOf(sited.photo, s.parallel), sited.sums, options,
      s.out.Requested(1), s.out.Requested(2), Workers{s.pool, s.parallel, s.context});
  s.out.Set(0, MatrixArray(prepared.X));
  if (s.out.Requested(1)) s.out.Set(1, AffinityArray(prepared.A));
  if (s.out.Requested(2)) s.out.Set(2, DescriptorArray(prepared, options));
}

void Kmeans(Step& s) {
  CheckCounts(s.nrhs, 5, s.nlhs, 1, "kmeans");
  const Matrix points = ReadMatrix(s.in[1], "the descriptors");
  const uint32_t V = Count(s.in[2], "V", 2);
  const double seed = NumberAtLeast(s.in[3], "seed", 0);
  const uint32_t rounds = Count(s.in[4], "rounds", 1);
  if (points.rows < V)
    Refuse(std::to_string(points.rows) + " sites cannot give " + std::to_string(V) +
           " visual words");
  const uint32_t seed32 =
      static_cast<uint32_t>(std::fmod(std::floor(seed), 4294967296.0));
  s.out.Set(
      0, MatrixArray(zel_pipeline::SeededKmeans(points, V, seed32, rounds, s.parallel)));
}

void Words(Step& s) {
  CheckCounts(s.nrhs, 3, s.nlhs, 1, "words");
  const Matrix points = ReadMatrix(s.in[1], "the descriptors");
  const Matrix centres = ReadMatrix(s.in[2], "the centres");
  if (centres.rows < 1 || centres.columns != points.columns)
    Refuse("the centres must have one column per descriptor column, " +
           std::to_string(points.columns) + ", not " + std::to_string(centres.columns));
  s.out.Set(0, IndexArray(zel_pipeline::NearestCentres(points, centres, s.parallel),
                          points.rows, 1));
}

// A chain's samples, N-by-S 1-based labels, as 0-based labels.
std::vector<uint32_t> ReadSamples(const mxArray* array, uint32_t K) {
  const double* sampleValues = Values(array, "the samples");
  const size_t N = mxGetM(array), S = mxGetN(array);
  if (S == 0) Refuse("the samples must hold at least one sample");
  std::vector<uint32_t> samples(N * S);
  for (size_t i = 0; i < N * S; ++i) {
    const double v = sampleValues[i];
    if (!(v >= 1 && v <= K && v == std::floor(v)))
      Refuse("every label of the samples must be a whole number from 1 to K");
    samples[i] = static_cast<uint32_t>(v) - 1;
  }
  return samples;
}

// A site map of the samples' N sites, 1-based, as 0-based sites.
zel_pipeline::SiteMap ReadSampledSites(const mxArray* array, size_t N) {
  const double* siteValues = Values(array, "the site map");
  const size_t P = mxGetNumberOfElements(array);
  zel_pipeline::SiteMap sites(P);
  for (size_t p = 0; p < P; ++p) {
    const double v = siteValues[p];
    if (!(v >= 1 && v <= double(N) && v == std::floor(v)))
      Refuse("the site map must hold whole numbers from 1 to N, N the samples' sites");
    sites[p] = static_cast<uint32_t>(v) - 1;
  }
  return sites;
}

void LabelImage(Step& s) {
  CheckCounts(s.nrhs, 5, s.nlhs, 2, "label_image");
  Values(s.in[1], "the site map");
  const size_t H = mxGetM(s.in[1]), W = mxGetN(s.in[1]);
  Values(s.in[2], "the samples");
  const size_t N = mxGetM(s.in[2]), S = mxGetN(s.in[2]);
  const uint32_t K = Count(s.in[3], "K", 1);
  const std::string sample = Text(s.in[4], "sample");
  if (sample != "mode" && sample != "last") Refuse("sample must be \"mode\" or \"last\"");
  const std::vector<uint32_t> samples = ReadSamples(s.in[2], K);
  const zel_pipeline::SiteMap sites = ReadSampledSites(s.in[1], N);
  const std::vector<uint32_t> labels =
      zel_pipeline::SiteLabels(samples, N, S, K, sample == "last");
  s.out.Set(0, IndexArray(zel_pipeline::LabelImage(sites, labels), H, W));
  if (s.out.Requested(1)) s.out.Set(1, IndexArray(labels, N, 1));
}

// The pixels a region must reach: `value` itself from 1 on, else that
// fraction of the photo's pixels, rounded up. More than the photo's pixels
// asks for what the photo's pixels ask for: one region.
size_t MinimumRegion(double value, size_t pixels) {
  if (value >= 1) return static_cast<size_t>(std::min(value, double(pixels)));
  return static_cast<size_t>(std::ceil(value * double(pixels)));
}

// The photo of a label image, P-by-C doubles of its H*W pixels.
zel_pipeline::Photo ReadImagePhoto(const mxArray* array, size_t H, size_t W) {
  zel_pipeline::Photo photo;
  photo.values = Values(array, "the photo");
  photo.channels = mxGetN(array);
  photo.height = H;
  photo.width = W;
  if (photo.channels != 1 && photo.channels != 3)
    Refuse("the photo must have 1 or 3 channels");
  if (mxGetM(array) != H * W)
    Refuse("the photo must have one row for each of the label image's " +
           std::to_string(H * W) + " pixels");
  for (size_t i = 0; i < H * W * photo.channels; ++i)
    if (!std::isfinite(photo.values[i])) Refuse("the photo must hold finite values");
  return photo;
}

void Regions(Step& s) {
  // The photo and merge_colour come together, or not at all.
  CheckCounts(s.nrhs, s.nrhs == 5 ? 5 : 3, s.nlhs, 2, "regions");
  const double* values = Values(s.in[1], "the label image");
  const size_t H = mxGetM(s.in[1]), W = mxGetN(s.in[1]);
  if (H * W == 0) Refuse("the label image must hold at least one pixel");
  std::vector<uint32_t> labels(H * W);
  for (size_t p = 0; p < H * W; ++p) {
    const double v = values[p];
    if (!(v >= 1 && v <= 4294967295.0 && v == std::floor(v)))
      Refuse("the label image must hold whole numbers from 1 to K");
    labels[p] = static_cast<uint32_t>(v) - 1;
  }
  const double minimum = Number(s.in[2], "min_region");
  if (!(minimum >= 0 && (minimum < 1 || minimum == std::floor(minimum))))
    Refuse(
        "min_region must be a fraction of the photo's pixels (at least 0, below 1) or a "
        "whole number of pixels");
  std::vector<double> lab;
  zel_pipeline::AlikeColours alike;
  if (s.nrhs == 5) {
    const zel_pipeline::Photo photo = ReadImagePhoto(s.in[3], H, W);
    alike.within = NumberAtLeast(s.in[4], "merge_colour", 0);
    lab = zel_pipeline::LabOf(photo, s.parallel);
    alike.lab = &lab;
  }
  const zel_pipeline::Regions regions =
      zel_pipeline::SegmentRegions(labels, H, W, MinimumRegion(minimum, H * W), alike);
  s.out.Set(0, IndexArray(regions.map, H, W));
  if (s.out.Requested(1))
    s.out.Set(1, IndexArray(regions.topics, regions.topics.size(), 1));
}

// Levels from 0 to 1, rising, so that the segmentations nest.
std::vector<double> ReadLevels(const mxArray* array) {
  const std::vector<double> levels = ReadNumbers(array, "levels");
  const char* what = "levels must be one or more numbers from 0 to 1, rising";
  if (levels.empty()) Refuse(what);
  for (size_t i = 0; i < levels.size(); ++i)
    if (!(levels[i] >= 0 && levels[i] <= 1) || (i > 0 && !(levels[i] > levels[i - 1])))
      Refuse(what);
  return levels;
}

void Boundaries(Step& s) {
  CheckCounts(s.nrhs, 5, s.nlhs, 3, "boundaries");
  Values(s.in[1], "the site map");
  const size_t H = mxGetM(s.in[1]), W = mxGetN(s.in[1]);
  Values(s.in[2], "the samples");
  const size_t N = mxGetM(s.in[2]), S = mxGetN(s.in[2]);
  const uint32_t K = Count(s.in[3], "K", 1);
  const std::vector<uint32_t> samples = ReadSamples(s.in[2], K);
  const zel_pipeline::SiteMap sites = ReadSampledSites(s.in[1], N);
  const std::vector<double> levels = ReadLevels(s.in[4]);
  const zel_pipeline::SampleBoundaries result =
      zel_pipeline::Boundaries(sites, H, W, samples, N, S, K, levels);
  s.out.Set(0, DoubleArray(result.boundary, H, W));
  if (s.out.Requested(1)) s.out.Set(1, DoubleArray(result.uncertainty, H, W));
  if (s.out.Requested(2)) {
    std::vector<uint32_t> columns;
    columns.reserve(H * W * levels.size());
    for (const std::vector<uint32_t>& level : result.hierarchy)
      columns.insert(columns.end(), level.begin(), level.end());
    s.out.Set(2, IndexArray(columns, H * W, levels.size()));
  }
}

void BestChain(Step& s) {
  CheckCounts(s.nrhs, 2, s.nlhs, 1, "best_chain");
  const double* values = Values(s.in[1], "the final log-likelihoods");
  const std::vector<double> finals(values, values + mxGetNumberOfElements(s.in[1]));
  if (finals.empty()) Refuse("give the final log-likelihood of at least one chain");
  mxArray* best = mxCreateDoubleMatrix(1, 1, mxREAL);
  mxGetPr(best)[0] = double(zel_pipeline::BestChain(finals)) + 1.0;
  s.out.Set(0, best);
}

// The recipe's table, or with "boundaries" the defaults of the boundaries.
const std::vector<zel_pipeline::RecipeEntry>& RecipeTable(Step& s) {
  if (s.nrhs == 1) return zel_pipeline::Recipe();
  CheckCounts(s.nrhs, 2, s.nlhs, 3, "recipe");
  if (Text(s.in[1], "the recipe's table") != "boundaries")
    Refuse("the recipe's table must be \"boundaries\" when named");
  return zel_pipeline::BoundaryRecipe();
}

void RecipeStep(Step& s) {
  if (s.nrhs != 2) CheckCounts(s.nrhs, 1, s.nlhs, 3, "recipe");
  const std::vector<zel_pipeline::RecipeEntry>& entries = RecipeTable(s);
  const mwSize n = static_cast<mwSize>(entries.size());
  mxArray* names[3] = {mxCreateCellMatrix(1, n), nullptr, nullptr};
  s.out.Set(0, names[0]);
  names[1] = mxCreateCellMatrix(1, n);
  s.out.Set(1, names[1]);
  mxArray* values = mxCreateCellMatrix(1, n);
  s.out.Set(2, values);
  for (mwSize i = 0; i < n; ++i) {
    const zel_pipeline::RecipeEntry& entry = entries[static_cast<size_t>(i)];
    mxSetCell(names[0], i, mxCreateString(entry.octaveName));
    mxSetCell(names[1], i, mxCreateString(entry.pythonName));
    if (entry.text) {
      mxSetCell(values, i, mxCreateString(entry.text));
    } else {
      mxArray* numbers = mxCreateDoubleMatrix(1, entry.numbers.size(), mxREAL);
      std::copy(entry.numbers.begin(), entry.numbers.end(), mxGetPr(numbers));
      mxSetCell(values, i, numbers);
    }
  }
}

void RunStep(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
             const zel::CallContext& context) {
  if (nrhs < 1 || !mxIsChar(prhs[0]))
    Refuse(
        "the first input must name a step: sites, features, texture, descriptors, "
        "affinity, prepare, prepare_group, kmeans, words, label_image, regions, "
        "boundaries, best_chain, chains or recipe");
  const std::string step = Text(prhs[0], "the step");
  CallOutputs outputs(nlhs > 0 ? nlhs : 1);
  zel::WorkerPool pool(zel::CallThreads(context));
  Step s{nlhs > 0 ? nlhs : 1, nrhs, prhs, outputs, pool, PoolFor(pool), context};
  if (step == "sites")
    Sites(s);
  else if (step == "features")
    Features(s);
  else if (step == "texture")
    Texture(s, false);
  else if (step == "descriptors")
    Texture(s, true);
  else if (step == "affinity")
    Affinity(s);
  else if (step == "prepare")
    Prepare(s);
  else if (step == "prepare_group")
    PrepareGroup(s);
  else if (step == "kmeans")
    Kmeans(s);
  else if (step == "words")
    Words(s);
  else if (step == "label_image")
    LabelImage(s);
  else if (step == "regions")
    Regions(s);
  else if (step == "boundaries")
    Boundaries(s);
  else if (step == "best_chain")
    BestChain(s);
  else if (step == "recipe")
    RecipeStep(s);
  else
    Refuse("no step \"" + step + "\" in topicseg_pipeline");
  outputs.HandOver(plhs);
}

}  // namespace zel_steps

void TopicsegPipeline(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                      const zel::CallContext& context) {
  // The chains report their failures as the samplers do.
  if (nrhs >= 1 && mxIsChar(prhs[0]) && zel_steps::Text(prhs[0], "the step") == "chains")
    return SampleChainsStep(nlhs, plhs, nrhs, prhs, context);
  std::string failure;
  try {
    zel_steps::RunStep(nlhs, plhs, nrhs, prhs, context);
    return;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {  // the host's own errors among them
    failure = error.what();
  }
  mexErrMsgTxt(failure.c_str());
}
