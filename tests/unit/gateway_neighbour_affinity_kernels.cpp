// neighbour_affinity against its plain form, bit for bit: every column
// fully sorted for the scales, then each entry's formulas one at a time.
// Ranks on both sides of the point where the one-pass selection hands over
// to the library's, ties, signed zeros, negative and infinite distances,
// dense and sparse, with one thread and with several.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "golden_outputs.h"
#include "interrupt_check.h"

namespace {

using namespace zel_golden;

double Floored(double value) { return 0.004 > value ? 0.004 : value; }

// The five outputs of the plain form, column-major, for a dense D.
std::vector<std::vector<double>> PlainDense(const std::vector<double>& d, size_t n,
                                            size_t k) {
  std::vector<double> sigma(n);
  for (size_t c = 0; c < n; ++c) {
    std::vector<double> column(d.begin() + c * n, d.begin() + (c + 1) * n);
    std::sort(column.begin(), column.end());
    sigma[c] = column[k];
  }
  std::vector<std::vector<double>> out(5, std::vector<double>(n * n));
  for (size_t c = 0; c < n; ++c)
    for (size_t r = 0; r < n; ++r) {
      const size_t at = c * n + r;
      const double s = Floored(std::sqrt(sigma[r] * sigma[c]));
      const double t = Floored(std::sqrt(sigma[r] * sigma[r]));
      out[0][at] = d[at] / s;
      out[1][at] = std::exp(-(d[at] / s));
      out[2][at] = s;
      out[3][at] = std::exp(-d[at] / t) / std::sqrt(t);
      out[4][at] = t;
    }
  return out;
}

// The same for the stored entries of a sparse D given as its dense form.
std::vector<std::vector<double>> PlainSparse(const std::vector<double>& d, size_t n,
                                             size_t k) {
  std::vector<double> sigma(n, 0.0);
  for (size_t c = 0; c < n; ++c) {
    std::vector<double> stored;
    for (size_t r = 0; r < n; ++r)
      if (d[c * n + r] != 0) stored.push_back(d[c * n + r]);
    std::sort(stored.begin(), stored.end());
    if (!stored.empty()) sigma[c] = stored[std::min(k, stored.size()) - 1];
  }
  std::vector<std::vector<double>> out(5);
  for (size_t c = 0; c < n; ++c)
    for (size_t r = 0; r < n; ++r) {
      const double value = d[c * n + r];
      if (value == 0) continue;
      const double s = Floored(std::sqrt(sigma[r] * sigma[c]));
      const double t = Floored(sigma[r]);
      out[0].push_back(value / s);
      out[1].push_back(std::exp(-(value / s)));
      out[2].push_back(s);
      out[3].push_back(std::exp(-value / t) / std::sqrt(t));
      out[4].push_back(t);
    }
  return out;
}

// Distances with ties, both zeros, negative and infinite values.
std::vector<double> AwkwardDistances(size_t n, uint64_t seed) {
  Lcg random(seed);
  std::vector<double> d(n * n);
  for (double& v : d) {
    switch (random.Below(12)) {
      case 0:
        v = -0.0;
        break;
      case 1:
        v = 0.0;
        break;
      case 2:
        v = INFINITY;
        break;
      case 3:
        v = -random.Uniform();
        break;
      case 4:
      case 5:
        v = 0.25 * (1 + random.Below(4));
        break;
      default:
        v = random.Uniform();
        break;
    }
  }
  return d;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(NeighbourAffinityKernels, OutputsEqualThePlainFormBitForBit) {
  const size_t n = 150;
  const ScopedEnvironment quiet("TOPICSEG_LOG", "quiet");
  for (const char* threads : {"1", "4"}) {
    const ScopedEnvironment count("TOPICSEG_THREADS", threads);
    for (size_t k :
         {size_t(0), size_t(1), size_t(7), size_t(63), size_t(64), size_t(65), n - 1}) {
      for (bool sparse : {false, true}) {
        if (sparse && k == 0) continue;
        SCOPED_TRACE(std::string(sparse ? "sparse" : "dense") +
                     " k=" + std::to_string(k) + " threads " + threads);
        std::vector<double> d = AwkwardDistances(n, k + 1);
        if (sparse)  // keep about one entry in three
          for (size_t t = 0; t < d.size(); ++t)
            if (t % 3 != 0) d[t] = 0;
        const auto expected = sparse ? PlainSparse(d, n, k) : PlainDense(d, n, k);
        Call call(5, {sparse ? SparseFromDense(n, n, d) : DenseMatrix(n, n, d),
                      Scalar(static_cast<double>(k))});
        ASSERT_FALSE(call.failed()) << call.error();
        for (int o = 0; o < 5; ++o)
          EXPECT_TRUE(SameBits(Values(call.output(o)), expected[o]))
              << "output " << o + 1;
      }
    }
  }
}

// Between blocks of columns, with the blocks spread over worker threads.
TEST(NeighbourAffinityKernels, AnInterruptEndsTheCallWithNothingLeft) {
  const std::vector<double> d = SymmetricAffinity(900, 0, 3);
  for (unsigned threads : {1u, 4u})
    for (int polls : {0, 1, 3}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", polls " +
                   std::to_string(polls));
      zel_test::ExpectInterrupted(NeighbourAffinity, 2,
                                  {DenseMatrix(900, 900, d), Scalar(5)}, threads, polls);
    }
}

}  // namespace
