// A photo as the pipeline reads it: doubles in [0, 1] (values outside are
// clipped where colours are computed), one plane of H*W pixels per channel,
// each plane in column-major order, one channel (grey) or three (RGB).
#ifndef ZEL_PIPELINE_PHOTO_H
#define ZEL_PIPELINE_PHOTO_H

#include <cstddef>
#include <vector>

#include "parallel.h"

namespace zel_pipeline {

struct Photo {
  size_t height = 0;
  size_t width = 0;
  size_t channels = 0;  // 1 or 3
  const double* values = nullptr;

  size_t pixels() const { return height * width; }
};

// CIE Lab (D65 white) of every pixel, three planes L, a, b of H*W values; a
// grey photo is taken as R = G = B. The runs of pixels share the threads
// of `parallel`; the colours do not depend on how.
std::vector<double> LabOf(const Photo& photo, const ParallelFor& parallel);
std::vector<double> LabOf(const Photo& photo);

}  // namespace zel_pipeline

#endif
