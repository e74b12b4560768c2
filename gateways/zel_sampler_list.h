// The multi-image samplers: several images swept in lockstep over one
// shared word-by-topic table.
#ifndef ZEL_GATEWAYS_ZEL_SAMPLER_LIST_H
#define ZEL_GATEWAYS_ZEL_SAMPLER_LIST_H

#include <vector>

#include "../sampler/zel_sampler.h"

// The log-likelihood of all images: the sum of the images' own values and
// the term of the shared table, taken with the first image's eta. A call
// whose first image has no visual words leaves the table's term out.
double ComputeLogLikelihoodForAllImages(
    const std::vector<ZelSamplerType*>& samplers,
    const std::vector<unsigned int>& totals, const table<unsigned int>& table);

#endif
