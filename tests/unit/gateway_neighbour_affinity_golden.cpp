// Golden outputs of neighbour_affinity: dense and sparse distances, ties,
// infinities and every output.
#include <cmath>
#include <vector>

#include "golden_outputs.h"

namespace {

using namespace zel_golden;

// Distances between random points of the plane; with `ties` the points sit
// on a coarse grid, so that many distances are equal.
std::vector<double> Distances(unsigned n, bool ties, uint64_t seed) {
  // The recorded digests depend on the exact points, so the seed and the order of the draws (x
  // before y, point by point) must not change.
  Lcg random(seed);
  std::vector<double> x(n), y(n);
  for (unsigned i = 0; i < n; ++i) {
    x[i] = ties ? random.Below(6) : random.Uniform();
    y[i] = ties ? random.Below(6) : random.Uniform();
  }
  std::vector<double> d(static_cast<size_t>(n) * n);
  for (unsigned c = 0; c < n; ++c)
    for (unsigned r = 0; r < n; ++r)
      d[static_cast<size_t>(c) * n + r] = std::hypot(x[r] - x[c], y[r] - y[c]);
  return d;
}

// Keeps roughly one distance in `keep`, the diagonal left out.
std::vector<double> Thinned(std::vector<double> d, unsigned n, unsigned keep) {
  Lcg random(3);
  // The two halves of a pair are drawn separately, so the result is not symmetric. On the diagonal
  // the || stops before drawing; swapping its operands would shift all later draws and change the
  // digests.
  for (unsigned c = 0; c < n; ++c)
    for (unsigned r = 0; r < n; ++r)
      if (r == c || random.Below(keep) != 0) d[static_cast<size_t>(c) * n + r] = 0;
  return d;
}

// The size also serves as the seed. The lambda captures by copy because it runs after this
// function has returned.
GoldenCase Dense(const char* name, int outputs, unsigned n, bool ties, double k,
                 uint64_t digest) {
  return {
      name, outputs,
      [=] {
        return std::vector<mxArray*>{DenseMatrix(n, n, Distances(n, ties, n)), Scalar(k)};
      },
      digest};
}

GoldenCase Sparse(const char* name, int outputs, unsigned n, unsigned keep, double k,
                  uint64_t digest) {
  return {name, outputs,
          [=] {
            return std::vector<mxArray*>{
                SparseFromDense(n, n, Thinned(Distances(n, false, n), n, keep)),
                Scalar(k)};
          },
          digest};
}

TEST(NeighbourAffinityGolden, OutputsMatchTheRecordedDigests) {
  // k=39 is the largest k for 40 sites. In the last sparse case a column keeps about 299/60, or 5,
  // entries, so many have fewer than the 6 asked for.
  std::vector<GoldenCase> cases = {
      Dense("dense k=10 five outputs", 5, 301, false, 10, 0x22c974f502db3c26ull),
      Dense("dense k=10 two outputs", 2, 512, false, 10, 0xa94c89e2c30a9405ull),
      Dense("dense ties k=3", 5, 200, true, 3, 0x5603811a4aeb73fcull),
      Dense("dense k=0", 5, 50, false, 0, 0x46b0d581d3064f01ull),
      Dense("dense k=N-1", 5, 40, false, 39, 0x51476ab3848ae1cfull),
      Sparse("sparse k=4", 5, 400, 9, 4, 0xe72ca79f827f1c33ull),
      Sparse("sparse k beyond some columns", 5, 300, 60, 6, 0xfd769cc616842b75ull),
  };
  // Infinite and negative distances.
  cases.push_back({"dense inf and negative", 5,
                   [] {
                     std::vector<double> d = Distances(60, false, 9);
                     // Infinities go in before the signs are flipped, so an index on both strides,
                     // such as 39, ends as minus infinity.
                     for (size_t t = 0; t < d.size(); t += 13) d[t] = INFINITY;
                     for (size_t t = 5; t < d.size(); t += 17) d[t] = -d[t];
                     return std::vector<mxArray*>{DenseMatrix(60, 60, d), Scalar(5)};
                   },
                   0x2b34fd7336201575ull});
  ExpectGoldenOutputs(cases);
}

}  // namespace
