// The sweep and the conditional distribution in their plain form, step by
// step as the model states them: the reference of the faster form.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "zel_messages.h"
#include "zel_sampler.h"
#include "zel_sampler_internal.h"

namespace {

using namespace zel_sampler_internal;

// The smallest topic whose cumulative value is not below u. The test is
// !(u > c) so that a NaN entry (all products zero) stops the search there.
unsigned SearchTopic(const ZelSamplerType& s, double u) {
  const unsigned K = s.nTopics;
  unsigned j = 0;
  while (j < K && u > s.cumulativeDist[j]) ++j;
  if (j == K) throw zel_messages::kInvalidPosterior;
  return j;
}

// --- Conditional distribution -----------------------------------------------

// Multiplies each topic's factor by (m_wk + eta) / (M_k + V eta), the
// quotient formed first, with site i already out of the table.
void ApplyWordFactor(ZelSamplerType& s, unsigned i) {
  const table<unsigned int>& t = *s.wordTopicTable;
  const std::vector<unsigned int>& totals = *s.topicTotals;
  const size_t row = static_cast<size_t>(s.visualWords[i]) * t.columns;
  for (unsigned k = 0; k < s.nTopics; ++k) {
    const double quotient = (t.data[row + k] + s.eta) / (totals[k] + s.etaSum);
    s.condValues[k] = s.condValues[k] * quotient;
  }
}

// Weights, cumulative sums and normalisation; the last entry is set to
// exactly 1 whatever the total, so a u below 1 always finds a topic unless
// an entry is NaN, which stops the search at once.
void AccumulateDistribution(ZelSamplerType& s) {
  const unsigned K = s.nTopics;
  for (unsigned k = 0; k < K; ++k) s.topicWeights[k] = s.topicCounts[k] + s.alpha[k];
  s.cumulativeDist[0] = s.topicWeights[0] * s.condValues[0];
  for (unsigned k = 1; k < K; ++k)
    s.cumulativeDist[k] = s.topicWeights[k] * s.condValues[k] + s.cumulativeDist[k - 1];
  const double total = s.cumulativeDist[K - 1];
  for (unsigned k = 0; k + 1 < K; ++k) s.cumulativeDist[k] /= total;
  s.cumulativeDist[K - 1] = 1.0;
}

#ifndef ZEL_VISUAL_WORDS_ONLY

// Adds column i of A into condValues by the current label of each row.
void SumAffinitiesByTopic(ZelSamplerType& s, unsigned i) {
  const double* values = s.affinityColumns[i];
  const unsigned* labels = s.labels.data();
  double* sums = s.condValues.data();
  if (s.sparseAffinity) {
    const mwIndex* rows = s.neighbourIndices[i];
    const unsigned stored = s.neighbourCounts[i];
    for (unsigned t = 0; t < stored; ++t) sums[labels[rows[t]]] += values[t];
  } else {
    const unsigned N = s.nSites;
    for (unsigned j = 0; j < N; ++j) sums[labels[j]] += values[j];
  }
}

#endif  // ZEL_VISUAL_WORDS_ONLY

}  // namespace

using namespace zel_sampler_internal;

// --- The sweep in its plain form ----------------------------------------------

namespace zel_plain {

namespace {

// The cumulative values of the conditional just computed, before their
// division by the total.
void AppendUnnormalised(const ZelSamplerType& s, std::vector<double>& trace) {
  double sum = s.topicWeights[0] * s.condValues[0];
  trace.push_back(sum);
  for (unsigned k = 1; k < s.nTopics; ++k) {
    sum = s.topicWeights[k] * s.condValues[k] + sum;
    trace.push_back(sum);
  }
}

void ResampleSite(ZelSamplerType& s, unsigned i, std::vector<double>* trace) {
  CheckWordTermReady(s);
  TakeSiteOut(s, i);
  ComputeCondDist(s, i);
  if (trace) AppendUnnormalised(s, *trace);
  const double u = DrawUniform(*s.uniformSource);
  PutSiteBack(s, i, SearchTopic(s, u));
}

void RunSweep(ZelSamplerType& s, std::vector<double>* trace) {
  for (unsigned i = 0; i < s.nSites; ++i)
    if (IsFree(s, i)) ResampleSite(s, i, trace);
  if (s.useParametricTerm) s.SetParametricTerm();
}

}  // namespace

void Run(ZelSamplerType& s) { RunSweep(s, nullptr); }

void RunTraced(ZelSamplerType& s, std::vector<double>& trace) { RunSweep(s, &trace); }

#ifndef ZEL_VISUAL_WORDS_ONLY

void ComputeCondDist(ZelSamplerType& s, unsigned site) {
  const unsigned z = s.labels[site];
  std::fill(s.condValues.begin(), s.condValues.end(), 0.0);
  SumAffinitiesByTopic(s, site);
  s.condValues[z] -= s.diagonalAffinities[site];
  for (unsigned k = 0; k < s.nTopics; ++k)
    s.condValues[k] = s.topicCounts[k] > 0 ? s.condValues[k] / s.topicCounts[k] : 0.0;
  if (s.useParametricTerm) ApplyGaussianMixture(s, site);
  if (s.useVisualWords) {
    if (!s.topicTablesReady) throw zel_messages::kTopicTablesNotReady;
    ApplyWordFactor(s, site);
  }
  AccumulateDistribution(s);
}

#else

void ComputeCondDist(ZelSamplerType& s, unsigned site) {
  CheckWordTermReady(s);
  std::fill(s.condValues.begin(), s.condValues.end(), 1.0);
  ApplyWordFactor(s, site);
  AccumulateDistribution(s);
}

#endif

}  // namespace zel_plain
