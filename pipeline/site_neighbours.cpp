#include "site_neighbours.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace zel_pipeline {

namespace {

// Rows of sites handed out at a time: enough work per task, few tasks.
constexpr size_t kSitesPerTask = 64;

// site(i) for every site, in blocks of sites shared by the threads.
void ForEverySite(size_t N, const ParallelFor& parallel,
                  const std::function<void(size_t)>& site) {
  parallel((N + kSitesPerTask - 1) / kSitesPerTask, [&](size_t task) {
    const size_t end = std::min(N, (task + 1) * kSitesPerTask);
    for (size_t i = task * kSitesPerTask; i < end; ++i) site(i);
  });
}

// The keep nearest other sites of each of the N sites of D values each,
// one site's values together.
std::vector<size_t> NearestOf(const std::vector<double>& sites, size_t N, size_t D,
                              size_t keep, const ParallelFor& parallel) {
  std::vector<size_t> nearest(N * keep);
  ForEverySite(N, parallel, [&](size_t i) {
    // The keep best so far, sorted by (distance, site): a later site with
    // an equal distance ranks after every earlier one, so only a strictly
    // smaller distance gets in.
    std::vector<std::pair<double, size_t>> best;
    best.reserve(keep + 1);
    const double* own = sites.data() + i * D;
    for (size_t j = 0; j < N; ++j) {
      if (j == i) continue;
      const double d = SquaredDistance(own, sites.data() + j * D, D);
      if (best.size() == keep && !(d < best.back().first)) continue;
      auto place = std::upper_bound(best.begin(), best.end(), d,
                                    [](double value, const std::pair<double, size_t>& entry) {
                                      return value < entry.first;
                                    });
      best.insert(place, {d, j});
      if (best.size() > keep) best.pop_back();
    }
    for (size_t r = 0; r < keep; ++r) nearest[i * keep + r] = best[r].second;
  });
  return nearest;
}

}  // namespace

std::vector<size_t> NearestSites(const Matrix& features, size_t keep,
                                 const ParallelFor& parallel) {
  return NearestOf(RowMajor(features), features.rows, features.columns, keep, parallel);
}

SparseColumns NeighbourDistances(const Matrix& features, size_t keep,
                                 const ParallelFor& parallel) {
  const size_t N = features.rows, D = features.columns;
  const std::vector<double> sites = RowMajor(features);
  const std::vector<size_t> nearest = NearestOf(sites, N, D, keep, parallel);
  // Every tie in both directions, then each column's rows sorted once.
  std::vector<std::vector<size_t>> tied(N);
  for (size_t i = 0; i < N; ++i)
    for (size_t r = 0; r < keep; ++r) {
      const size_t j = nearest[i * keep + r];
      tied[i].push_back(j);
      tied[j].push_back(i);
    }
  SparseColumns distances;
  distances.n = N;
  distances.starts.assign(N + 1, 0);
  for (size_t j = 0; j < N; ++j) {
    std::sort(tied[j].begin(), tied[j].end());
    tied[j].erase(std::unique(tied[j].begin(), tied[j].end()), tied[j].end());
    distances.starts[j + 1] = distances.starts[j] + tied[j].size();
  }
  distances.rows.resize(distances.starts[N]);
  distances.values.resize(distances.starts[N]);
  // Both entries of a pair get the same distance: a difference and its
  // negation square alike.
  ForEverySite(N, parallel, [&](size_t j) {
    size_t at = distances.starts[j];
    for (size_t i : tied[j]) {
      const double d = std::sqrt(SquaredDistance(sites.data() + i * D, sites.data() + j * D, D));
      distances.rows[at] = i;
      distances.values[at++] = std::max(d, std::numeric_limits<double>::min());
    }
  });
  return distances;
}

}  // namespace zel_pipeline
