// What only a sampler can tell about its segmentation: how often the
// samples of one chain put two touching sites apart, how sure each site is
// of its topic, and the segmentations those frequencies nest into.
#ifndef ZEL_PIPELINE_BOUNDARIES_H
#define ZEL_PIPELINE_BOUNDARIES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "site_map.h"

namespace zel_pipeline {

// Maps are H-by-W and column-major, as in regions.h; `samples` holds the
// 0-based topic of site n in sample s at n + s*N.
struct SampleBoundaries {
  // Every pixel's largest fraction of samples in which its site and the
  // site of its right or lower neighbour differ (0 where both are its own).
  std::vector<double> boundary;
  // Every pixel's 1 - the share of samples in which its site has its most
  // frequent topic.
  std::vector<double> uncertainty;
  // One region map (0-based) a level, each H*W long.
  std::vector<std::vector<uint32_t>> hierarchy;
};

// `levels` rise, so that each segmentation of the hierarchy is a coarsening
// of the one before: two touching sites join at a level when the fraction
// of samples that put them apart is at most the level, and the regions are
// the connected groups of joined sites, numbered by their first pixels down
// the columns.
SampleBoundaries Boundaries(const SiteMap& sites, size_t H, size_t W,
                            const std::vector<uint32_t>& samples, size_t N, size_t S,
                            uint32_t K, const std::vector<double>& levels);

}  // namespace zel_pipeline

#endif
