/*
 * Picks K of the points as first centres by weighted draws, then moves the centres to the means of
 * their points, round after round. SeededKmeans works on a row-major copy, so that each point's D
 * coordinates lie side by side for SquaredDistance, and returns the centres column-major. Only the
 * nearest-centre search is handed to parallel; draws and sums stay on the calling thread, so their
 * order is fixed whatever the number of threads.
 */
#include "kmeans.h"

#include <algorithm>
#include <limits>

namespace zel_pipeline {

namespace {

class Congruential {
 public:
  explicit Congruential(uint32_t seed) : state_(seed) {}
  double Draw() {
    // The product is taken in 64 bits and the cast keeps the low 32, which is the reduction mod
    // 2^32. From seed 0 the first state is 1013904223, a draw of about 0.236.
    state_ = static_cast<uint32_t>(1664525ull * state_ + 1013904223ull);
    return state_ / 4294967296.0;
  }

 private:
  uint32_t state_;
};

constexpr size_t kPointsPerTask = 256;

void Nearest(const std::vector<double>& points, size_t n,
             const std::vector<double>& centres, size_t K, size_t D,
             std::vector<uint32_t>& assignment, const ParallelFor& parallel) {
  // Rounded up, so that a short last run gets a task too: 600 points make 3 tasks, the last
  // covering points 512 to 599.
  parallel((n + kPointsPerTask - 1) / kPointsPerTask, [&](size_t task) {
    const size_t end = std::min(n, (task + 1) * kPointsPerTask);
    for (size_t i = task * kPointsPerTask; i < end; ++i) {
      double best = std::numeric_limits<double>::infinity();
      uint32_t chosen = 0;
      for (size_t k = 0; k < K; ++k) {
        const double d =
            SquaredDistance(points.data() + i * D, centres.data() + k * D, D);
        if (d < best) {
          best = d;
          chosen = static_cast<uint32_t>(k);
        }
      }
      assignment[i] = chosen;
    }
  });
}

// The k-means++ start: the first centre a uniform draw, each next one a
// draw weighted by the squared distance to the nearest centre so far.
std::vector<size_t> PlusPlusStart(const std::vector<double>& points, size_t n, size_t D,
                                  size_t K, uint32_t seed) {
  Congruential random(seed);
  std::vector<size_t> chosen;
  // The draw is below 1, but its product with n could still round up to n; min keeps the index in
  // range.
  chosen.push_back(std::min(static_cast<size_t>(random.Draw() * n), n - 1));
  std::vector<double> nearest(n);
  for (size_t i = 0; i < n; ++i)
    nearest[i] = SquaredDistance(points.data() + i * D, points.data() + chosen[0] * D, D);
  while (chosen.size() < K) {
    double total = 0.0;
    for (double d : nearest) total += d;
    // Drawn even when total is 0 and the value goes unused, so each further centre takes one step
    // of the generator.
    const double u = random.Draw();
    size_t pick = n;
    if (total > 0) {
      const double target = u * total;
      double running = 0.0;
      for (size_t i = 0; i < n && pick == n; ++i) {
        running += nearest[i];
        // Strictly greater, so a point at distance 0 is never picked here. Distances 0, 1, 3 with
        // u = 0.5 give target 2, running sums 0, 1, 4 and pick 2.
        if (running > target) pick = i;
      }
      // Rounding can leave the sum short of the target: the last point
      // that is not on a centre.
      for (size_t i = n; pick == n && i-- > 0;)
        if (nearest[i] > 0) pick = i;
    } else {
      // Every point sits on a centre already: the next unchosen one.
      for (size_t i = 0; i < n && pick == n; ++i)
        if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) pick = i;
    }
    chosen.push_back(pick);
    // Only the new centre can bring a point closer, so one comparison a point keeps nearest up to
    // date.
    for (size_t i = 0; i < n; ++i)
      nearest[i] = std::min(nearest[i], SquaredDistance(points.data() + i * D,
                                                        points.data() + pick * D, D));
  }
  return chosen;
}

}  // namespace

Matrix SeededKmeans(const Matrix& pointMatrix, size_t K, uint32_t seed, unsigned rounds,
                    const ParallelFor& parallel) {
  const size_t n = pointMatrix.rows, D = pointMatrix.columns;
  const std::vector<double> points = RowMajor(pointMatrix);
  std::vector<double> centres(K * D);
  const std::vector<size_t> chosen = PlusPlusStart(points, n, D, K, seed);
  for (size_t k = 0; k < K; ++k)
    std::copy(points.begin() + chosen[k] * D, points.begin() + (chosen[k] + 1) * D,
              centres.begin() + k * D);
  std::vector<uint32_t> assignment(n), previous;
  for (unsigned round = 0; round < rounds; ++round) {
    Nearest(points, n, centres, K, D, assignment, parallel);
    // The same assignment would give the same centres again, so further rounds would change
    // nothing.
    if (round > 0 && assignment == previous) break;
    previous = assignment;
    std::vector<double> count(K, 0.0), sums(K * D, 0.0);
    for (size_t i = 0; i < n; ++i) {
      count[assignment[i]] += 1.0;
      for (size_t d = 0; d < D; ++d) sums[assignment[i] * D + d] += points[i * D + d];
    }
    for (size_t k = 0; k < K; ++k)
      if (count[k] > 0)
        for (size_t d = 0; d < D; ++d) centres[k * D + d] = sums[k * D + d] / count[k];
  }
  Matrix result(K, D);
  for (size_t k = 0; k < K; ++k)
    for (size_t d = 0; d < D; ++d) result.values[d * K + k] = centres[k * D + d];
  return result;
}

std::vector<uint32_t> NearestCentres(const Matrix& points, const Matrix& centres,
                                     const ParallelFor& parallel) {
  std::vector<uint32_t> assignment(points.rows);
  Nearest(RowMajor(points), points.rows, RowMajor(centres), centres.rows, points.columns,
          assignment, parallel);
  return assignment;
}

}  // namespace zel_pipeline
