/*
 * Reduces a chain's samples to one label a site, spreads such labels over the pixels, and picks
 * one chain of several by its final value. The functions share no state; LabelImage indexes its
 * labels by site, the order SiteLabels returns.
 */
#include "labels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel_pipeline {

std::vector<uint32_t> SiteLabels(const std::vector<uint32_t>& samples, size_t N, size_t S,
                                 size_t K, bool last) {
  std::vector<uint32_t> labels(N, 0);
  // Without samples every label is 0; there is no sample S - 1 to read below.
  if (S == 0) return labels;
  if (last) {
    for (size_t i = 0; i < N; ++i) labels[i] = samples[(S - 1) * N + i];
    return labels;
  }
  std::vector<size_t> counts(K);
  for (size_t i = 0; i < N; ++i) {
    std::fill(counts.begin(), counts.end(), 0);
    for (size_t s = 0; s < S; ++s) ++counts[samples[s * N + i]];
    size_t best = 0;
    for (size_t k = 1; k < K; ++k)
      if (counts[k] > counts[best]) best = k;
    labels[i] = static_cast<uint32_t>(best);
  }
  return labels;
}

std::vector<uint32_t> LabelImage(const SiteMap& sites,
                                 const std::vector<uint32_t>& labels) {
  std::vector<uint32_t> image(sites.size());
  for (size_t p = 0; p < sites.size(); ++p) image[p] = labels[sites[p]];
  return image;
}

size_t BestChain(const std::vector<double>& finals) {
  size_t best = 0;
  double bestValue = -std::numeric_limits<double>::infinity();
  for (size_t c = 0; c < finals.size(); ++c) {
    const double value =
        std::isnan(finals[c]) ? -std::numeric_limits<double>::infinity() : finals[c];
    // A NaN, taken as minus infinity, never passes this test: NaN, -5, -5 gives chain 1, and an
    // empty list gives 0.
    if (value > bestValue) {
      bestValue = value;
      best = c;
    }
  }
  return best;
}

}  // namespace zel_pipeline
