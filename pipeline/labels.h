// From the samples a sampler drew to what a user looks at: each site's
// label, the label image, and the best of several chains.
#ifndef ZEL_PIPELINE_LABELS_H
#define ZEL_PIPELINE_LABELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "site_map.h"

namespace zel_pipeline {

// Each site's label from `samples` (N-by-S column-major, 0-based labels
// below K): its most frequent one over the samples, the lowest on a tie,
// or with `last` its label in the last sample.
std::vector<uint32_t> SiteLabels(const std::vector<uint32_t>& samples, size_t N, size_t S,
                                 size_t K, bool last);

// The label of every pixel's site.
std::vector<uint32_t> LabelImage(const SiteMap& sites,
                                 const std::vector<uint32_t>& labels);

// The 0-based chain of the highest final log-likelihood, the first on a tie;
// a NaN counts as the lowest (the first chain when all are NaN).
size_t BestChain(const std::vector<double>& finalLogLikelihoods);

}  // namespace zel_pipeline

#endif
