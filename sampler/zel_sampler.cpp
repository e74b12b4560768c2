// The collapsed Gibbs sampler of one image: its construction, its random
// source and its state with the label prior. The terms, the sweeps and the
// log-likelihood have files of their own (zel_sampler_*.cpp,
// zel_plain_sweep.cpp). Compiled twice: the full model, and with
// ZEL_VISUAL_WORDS_ONLY the topic model over the visual words alone.
#include "zel_sampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <boost/random/uniform_int.hpp>
#include <boost/random/variate_generator.hpp>

#include "zel_messages.h"

uint32_t LowBits32(double value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

namespace {

typedef boost::random::mt19937 Engine;

// --- Conversions of MATLAB doubles ------------------------------------------

// A 1-based label in 1..limit, truncated toward zero, as a 0-based index.
// The comparison is made on the truncated double, so that NaN and values
// outside the unsigned range are refused before any cast.
bool ToZeroBasedLabel(double value, unsigned limit, unsigned& index) {
  const double truncated = std::trunc(value);
  if (!(truncated >= 1.0 && truncated <= static_cast<double>(limit))) return false;
  index = static_cast<unsigned>(truncated) - 1u;
  return true;
}

// --- Random source ----------------------------------------------------------

// The uniform source is seeded from the primary engine, not copied from it:
// its state words are the first 624 outputs of a copy of the primary engine.
std::unique_ptr<UniformSource> MakeUniformSource(const Engine& primary) {
  Engine copy(primary);
  std::array<uint32_t, Engine::state_size> words;
  for (uint32_t& word : words) word = copy();
  std::unique_ptr<UniformSource> source(new UniformSource());
  auto first = words.begin();
  // Leaves the engine at the end of its state: its first output follows a
  // full regeneration of the words.
  source->engine.seed(first, words.end());
  const double span = static_cast<double>(Engine::max() - Engine::min());
  source->factor = 1.0 / (span + 1.0);
  return source;
}

// --- Counts -----------------------------------------------------------------

void RecountTopics(ZelSamplerType& s) {
  std::fill(s.topicCounts.begin(), s.topicCounts.end(), 0u);
  for (unsigned label : s.labels) ++s.topicCounts[label];
}

}  // namespace

// --- Construction -----------------------------------------------------------

ZelSamplerType::ZelSamplerType()
    : nSites(0),
      nTopics(0),
      dimension(5),
      dictionarySize(0),
      wordTopicTable(nullptr),
      topicTotals(nullptr),
      sparseAffinity(false),
      useParametricTerm(false),
      usePriorInformation(false),
      useVisualWords(false),
      topicTablesReady(false),
      hasObservations(false) {}

ZelSamplerType::~ZelSamplerType() = default;

// --- Random source ----------------------------------------------------------

void ZelSamplerType::SetSeed(unsigned newSeed) {
  seed = newSeed;
  if (randomEngine)
    randomEngine->seed(newSeed);
  else
    randomEngine.reset(new Engine(newSeed));
  uniformSource.reset();
  uniformSource = MakeUniformSource(*randomEngine);
}

// --- State and label prior --------------------------------------------------

void ZelSamplerType::SetPriorHyperParameters(const double* values, unsigned count) {
  // Sizing, the random labels and the sweep all need a topic.
  if (count == 0) throw zel_messages::kNoTopics;
  nTopics = count;
  alpha.resize(count);
  topicCounts.resize(count);
  cumulativeDist.resize(count);
  condValues.resize(count);
  topicWeights.resize(count);
  alphaSum = 0.0;
  for (unsigned k = 0; k < count; ++k)
    if (values[k] < 0) throw zel_messages::kNegativeAlpha;
  long double sum = 0.0L;
  for (unsigned k = 0; k < count; ++k) {
    alpha[k] = values[k];
    sum += values[k];
  }
  alphaSum = static_cast<double>(sum);
}

void ZelSamplerType::SetAffinityMatrix(const mxArray* A) {
  nSites = static_cast<unsigned>(mxGetN(A));
  affinityColumns.resize(nSites);
  const double* pr = mxGetPr(A);
  if (mxIsSparse(A)) {
    const mwIndex* jc = mxGetJc(A);
    const mwIndex* ir = mxGetIr(A);
    neighbourCounts.resize(nSites);
    neighbourIndices.resize(nSites);
    for (unsigned i = 0; i < nSites; ++i) {
      affinityColumns[i] = pr + jc[i];
      neighbourIndices[i] = ir + jc[i];
      neighbourCounts[i] = static_cast<unsigned>(jc[i + 1] - jc[i]);
    }
    sparseAffinity = true;
  } else {
    for (unsigned i = 0; i < nSites; ++i)
      affinityColumns[i] = pr + static_cast<size_t>(nSites) * i;
    sparseAffinity = false;
  }
  SetDiagonalAffinities();
}

void ZelSamplerType::SetDiagonalAffinities() {
  diagonalAffinities.assign(nSites, 0.0);
  for (unsigned i = 0; i < nSites; ++i) {
    if (!sparseAffinity) {
      diagonalAffinities[i] = affinityColumns[i][i];
      continue;
    }
    for (unsigned t = 0; t < neighbourCounts[i]; ++t)
      if (neighbourIndices[i][t] == static_cast<mwIndex>(i))
        diagonalAffinities[i] = affinityColumns[i][t];
  }
}

void ZelSamplerType::SetInitialState(const double* values, unsigned count) {
  labels.resize(nSites);
  if (count != 0) {
    for (unsigned i = 0; i < nSites; ++i)
      if (!ToZeroBasedLabel(values[i], nTopics, labels[i]))
        throw zel_messages::kInvalidLabelC;
  } else {
    // The generator holds a copy of the engine, so randomEngine does not
    // advance and the same seed gives the same labels again.
    boost::variate_generator<boost::mt19937, boost::uniform_int<unsigned int>> draw(
        *randomEngine, boost::uniform_int<unsigned int>(0, nTopics - 1));
    for (unsigned i = 0; i < nSites; ++i) labels[i] = draw();
  }
  RecountTopics(*this);
}

void ZelSamplerType::SetPriorInformation(const double* values, unsigned count) {
  if (count == 0) return;
  priorLabels.assign(nSites, nTopics);
  for (unsigned i = 0; i < nSites; ++i) {
    if (!(values[i] > 0)) continue;  // free site, NaN included
    unsigned topic;
    if (!ToZeroBasedLabel(values[i], nTopics, topic))
      throw zel_messages::kInvalidLabelsPI;
    priorLabels[i] = topic;
    labels[i] = topic;
  }
  RecountTopics(*this);
  usePriorInformation = true;
}
