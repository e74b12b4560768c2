// The log-likelihood of the images of one multi-image call: each image's own
// value plus the Dirichlet-multinomial term of the shared word-by-topic
// table.
#include "zel_sampler_list.h"

#include <vector>

#include <boost/math/special_functions/gamma.hpp>

namespace {

// lgamma(count + eta) for the small counts that fill most of a table,
// each evaluated once: the same argument gives the same value, and an
// argument that fails still fails where it first occurs.
class CountLgamma {
 public:
  explicit CountLgamma(double eta) : eta_(eta) {}
  double operator()(unsigned count) {
    if (count >= kRemembered) return boost::math::lgamma(count + eta_);
    if (count >= values_.size()) {
      values_.resize(count + 1);
      known_.resize(count + 1, false);
    }
    if (!known_[count]) {
      values_[count] = boost::math::lgamma(count + eta_);
      known_[count] = true;
    }
    return values_[count];
  }

 private:
  static constexpr unsigned kRemembered = 1u << 16;
  double eta_;
  std::vector<double> values_;
  std::vector<bool> known_;
};

// The term of the shared table under the symmetric pseudo-count eta.
double WordTableTerm(const std::vector<unsigned int>& totals,
                     const table<unsigned int>& counts, double eta) {
  using boost::math::lgamma;
  const size_t K = totals.size();
  const unsigned V = counts.rows;
  const double etaSum = V * eta;
  const double c1 = lgamma(etaSum);
  const double c2 = lgamma(eta);
  double term = (c1 - c2 * V) * K;
  CountLgamma entryTerm(eta);
  for (size_t k = 0; k < K; ++k) {
    for (unsigned w = 0; w < V; ++w)
      term += entryTerm(counts.data[static_cast<size_t>(w) * counts.columns + k]);
    term -= lgamma(totals[k] + etaSum);
  }
  return term;
}

}  // namespace

double ComputeLogLikelihoodForAllImages(const std::vector<ZelSamplerType*>& samplers,
                                        const std::vector<unsigned int>& totals,
                                        const table<unsigned int>& table) {
  std::vector<double> imageTerms;
  imageTerms.reserve(samplers.size());
  for (const ZelSamplerType* sampler : samplers)
    imageTerms.push_back(sampler->ComputeLogLikelihood());
  return CombineLogLikelihoods(imageTerms, samplers, totals, table);
}

double CombineLogLikelihoods(const std::vector<double>& imageTerms,
                             const std::vector<ZelSamplerType*>& samplers,
                             const std::vector<unsigned int>& totals,
                             const table<unsigned int>& table) {
  double imagesTerm = 0.0;
  for (double term : imageTerms) imagesTerm += term;
  // Without words in the first image the call has V = 0 and eta = 0, where
  // the table's term has no value (lgamma's pole at 0); the caller still
  // gets one number per sample, the images' own.
  if (samplers.empty() || !samplers.front()->useVisualWords) return imagesTerm;
  return WordTableTerm(totals, table, samplers.front()->eta) + imagesTerm;
}
