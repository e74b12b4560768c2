// The sites each site is tied to in the affinity graph, and their
// distances: the k nearest other sites by Euclidean distance (ranked by
// squared distance, the lower site on a tie), and every site that counts
// it among its own.
#ifndef ZEL_PIPELINE_SITE_NEIGHBOURS_H
#define ZEL_PIPELINE_SITE_NEIGHBOURS_H

#include <cstddef>
#include <vector>

#include "parallel.h"
#include "site_descriptors.h"

namespace zel_pipeline {

// A symmetric N-by-N matrix in compressed columns, rows ascending in each
// column.
struct SparseColumns {
  size_t n = 0;
  std::vector<size_t> starts;  // n + 1 entries
  std::vector<size_t> rows;
  std::vector<double> values;
};

// The `keep` nearest other sites of every site (rows of `features`), in
// order of distance: an N-by-keep row-major list.
std::vector<size_t> NearestSites(const Matrix& features, size_t keep,
                                 const ParallelFor& parallel);

// The distance of every tied pair, floored at the smallest positive double
// (a sparse matrix cannot hold a 0, and identical sites must keep the
// strongest tie), in both of its entries; no diagonal. `keep` is at most
// N - 1.
SparseColumns NeighbourDistances(const Matrix& features, size_t keep,
                                 const ParallelFor& parallel);

}  // namespace zel_pipeline

#endif
