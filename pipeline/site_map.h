// Sites of a photo: a site map (one 0-based site per pixel, column-major)
// of SLIC superpixels or square patches, and per-site sums over a map.
#ifndef ZEL_PIPELINE_SITE_MAP_H
#define ZEL_PIPELINE_SITE_MAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parallel.h"

namespace zel_pipeline {

typedef std::vector<uint32_t> SiteMap;

// SLIC superpixels of a Lab photo (LabOf): cluster centres start in the
// middle of the cells of a grid of round(H / step) by round(W / step)
// cells; each round every pixel joins the nearest of the centres of its
// own grid cell and the eight cells around it, by
// dLab^2 + (compactness / step)^2 * dxy^2 (ties to the first candidate in
// the order of the row offsets -1, 0, 1, each with column offsets -1, 0,
// 1), and then every centre moves to the mean Lab colour and position of
// its pixels (a centre without pixels stays). The sites are the distinct
// labels after the last round, numbered in centre order; a site need not
// be connected.
SiteMap SlicSites(const std::vector<double>& lab, size_t height, size_t width,
                  double step, double compactness, unsigned rounds,
                  const ParallelFor& parallel);

// Squares of size by size pixels, the last row and column cut short,
// numbered down the columns of patches first.
SiteMap PatchSites(size_t height, size_t width, size_t size);

// Per-site sums and means over a site map, adding the pixels in
// column-major order.
class SiteSums {
 public:
  SiteSums(const SiteMap& sites, size_t count);

  size_t count() const { return pixels_.size(); }
  const std::vector<double>& pixels() const { return pixels_; }
  const SiteMap& sites() const { return sites_; }
  std::vector<double> Sum(const double* values) const;
  std::vector<double> Mean(const double* values) const;

 private:
  const SiteMap& sites_;
  std::vector<double> pixels_;
};

}  // namespace zel_pipeline

#endif
