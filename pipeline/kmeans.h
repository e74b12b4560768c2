// A dictionary's k-means, the same on every system: k-means++ seeding drawn
// from a 32-bit linear congruential generator
// (state = (1664525 * state + 1013904223) mod 2^32, starting from
// seed mod 2^32, each draw u = state / 2^32 taken after a step), then
// Lloyd rounds until no point changes its centre or `rounds` are done. A
// point joins the nearest centre by squared Euclidean distance, ties to the
// lowest centre; a centre left without points stays where it is.
#ifndef ZEL_PIPELINE_KMEANS_H
#define ZEL_PIPELINE_KMEANS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parallel.h"
#include "site_descriptors.h"

namespace zel_pipeline {

// The K centres (K-by-D) of the rows of `points`; K is at most their count.
Matrix SeededKmeans(const Matrix& points, size_t K, uint32_t seed, unsigned rounds,
                    const ParallelFor& parallel);

// The 0-based nearest centre of every row of `points`.
std::vector<uint32_t> NearestCentres(const Matrix& points, const Matrix& centres,
                                     const ParallelFor& parallel);

}  // namespace zel_pipeline

#endif
