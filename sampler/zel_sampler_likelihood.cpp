// The log-likelihood of the sampler's labels: the Dirichlet-multinomial
// term of the topic counts and, in the full model, each site's affinity
// (and Gaussian) term.
#include <cmath>
#include <cstring>

#include <boost/math/special_functions/gamma.hpp>

#include "zel_sampler.h"
#include "zel_sweep_kernels.h"

namespace {

#ifndef ZEL_VISUAL_WORDS_ONLY

// The sum of sparse column i of A over the rows labelled `topic`, the
// diagonal included when it is stored.
double SparseAffinityToTopic(const ZelSamplerType& s, unsigned i, unsigned topic) {
  const double* values = s.affinityColumns[i];
  const mwIndex* rows = s.neighbourIndices[i];
  const unsigned stored = s.neighbourCounts[i];
  double sum = 0.0;
  for (unsigned t = 0; t < stored; ++t)
    if (s.labels[rows[t]] == topic) sum += values[t];
  return sum;
}

double SiteTerm(const ZelSamplerType& s) {
  // A dense column's sum over the sites of one topic runs along that
  // topic's ascending list: the same additions, in the same order, as
  // testing every site's label.
  zel_kernels::TopicSiteLists lists;
  if (!s.sparseAffinity) lists.Build(s.labels, s.nTopics);
  double total = 0.0;
  for (unsigned i = 0; i < s.nSites; ++i) {
    const unsigned z = s.labels[i];
    const unsigned count = s.topicCounts[z];
    const double sum = s.sparseAffinity ? SparseAffinityToTopic(s, i, z)
                                        : lists.SumTopic(s.affinityColumns[i], z);
    double a = count > 0 ? sum / count : 1e-300;
    if (s.useParametricTerm) {
      const double lambda = s.lambda[z];
      const double density = s.topicModels[z].Evaluate(s.observations[i]);
      const double affinityPart = (1.0 - lambda) * a;
      a = lambda * density + affinityPart;
    }
    total += std::log(a);
  }
  return total;
}

#endif  // ZEL_VISUAL_WORDS_ONLY

// The Dirichlet-multinomial term of the topic counts.
double LabelTerm(const ZelSamplerType& s) {
  using boost::math::lgamma;
  const double alphaSum = s.alphaSum;
  const double sitesPlusAlpha = s.nSites + alphaSum;
  double term = lgamma(alphaSum) - lgamma(sitesPlusAlpha);
  // The topics' pseudo-counts are mostly one value: its lgamma is taken
  // once for a run of equal ones.
  double lastAlpha = 0.0, lastAlphaLgamma = 0.0;
  bool known = false;
  for (unsigned k = 0; k < s.nTopics; ++k) {
    const double countPlusAlpha = s.topicCounts[k] + s.alpha[k];
    const double countTerm = lgamma(countPlusAlpha);
    if (!known || std::memcmp(&lastAlpha, &s.alpha[k], sizeof lastAlpha) != 0) {
      lastAlpha = s.alpha[k];
      lastAlphaLgamma = lgamma(lastAlpha);
      known = true;
    }
    const double difference = countTerm - lastAlphaLgamma;
    term += difference;
  }
  return term;
}

}  // namespace

// --- Log-likelihood ---------------------------------------------------------

#ifndef ZEL_VISUAL_WORDS_ONLY

double ZelSamplerType::ComputeLogLikelihood() const {
  const double labelTerm = LabelTerm(*this);
  return labelTerm + SiteTerm(*this);
}

#else  // ZEL_VISUAL_WORDS_ONLY

double ZelSamplerType::ComputeLogLikelihood() const { return LabelTerm(*this); }

#endif  // ZEL_VISUAL_WORDS_ONLY
