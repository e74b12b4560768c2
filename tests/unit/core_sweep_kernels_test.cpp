// The faster sweep kernels against the plain forms, bit for bit: the
// per-topic sums, every per-topic step, the search of the draw, and whole
// sweeps. A last-bit change almost never moves a drawn label, so the values
// themselves are compared, on data made to show a change of order: signed
// zeros, exact cancellations, subnormals, infinities and NaN.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_sampler_fixtures.h"
#include "sampler/zel_sweep_kernels.h"

namespace {

using namespace zel_kernels;

class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 7) {}
  uint64_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_ >> 16;
  }
  double Uniform() { return static_cast<double>(Next() % (1ull << 40)) / (1ull << 40); }
  unsigned Below(unsigned limit) { return static_cast<unsigned>(Next() % limit); }

 private:
  uint64_t state_;
};

using zel_test::SameBits;

std::string Show(const std::vector<double>& values) {
  std::string text;
  char item[40];
  for (double v : values) {
    std::snprintf(item, sizeof item, "%a ", v);
    text += item;
  }
  return text;
}

#define EXPECT_SAME_BITS(a, b) EXPECT_TRUE(SameBits(a, b)) << Show(a) << "\n" << Show(b)

// --- Column data --------------------------------------------------------------

enum class Values { kRandom, kSignedZeros, kCancelling, kSubnormal, kSpecial };

// One column of N values of the given kind.
std::vector<double> Column(unsigned n, Values kind, uint64_t seed) {
  Lcg random(seed);
  std::vector<double> column(n);
  for (unsigned j = 0; j < n; ++j) {
    const double u = random.Uniform();
    switch (kind) {
      case Values::kRandom:
        column[j] = u;
        break;
      case Values::kSignedZeros:
        column[j] = random.Below(3) == 0 ? -0.0 : (random.Below(2) ? 0.0 : -u);
        break;
      case Values::kCancelling: {
        // Large values that cancel exactly and small ones that vanish
        // beside them, so that any other order gives other sums.
        const double big[] = {1e16, -1e16, 1.0, -1.0, 3e-17, 2.0, -2.0, 0.5};
        column[j] = big[random.Below(8)];
        break;
      }
      case Values::kSubnormal:
        column[j] = (random.Below(2) ? 1 : -1) * 4.9e-324 * (1 + random.Below(1u << 20));
        break;
      case Values::kSpecial: {
        const double inf = std::numeric_limits<double>::infinity();
        const double special[] = {inf, -inf, std::nan(""), -0.0, u, 1e308, -1e308};
        column[j] = random.Below(4) == 0 ? special[random.Below(7)] : u;
        break;
      }
    }
  }
  return column;
}

// Labels below K: at random, in runs of 16, or nearly all one topic.
std::vector<unsigned> Labels(unsigned n, unsigned K, int pattern, uint64_t seed) {
  Lcg random(seed);
  std::vector<unsigned> labels(n);
  unsigned label = 0;
  for (unsigned j = 0; j < n; ++j) {
    if (pattern == 0) label = random.Below(K);
    if (pattern == 1 && j % 16 == 0) label = random.Below(K);
    if (pattern == 2) label = random.Below(10) == 0 ? random.Below(K) : K - 1;
    labels[j] = label;
  }
  return labels;
}

std::vector<double> ScatterSums(const std::vector<double>& column,
                                const std::vector<unsigned>& labels, unsigned K) {
  std::vector<double> sums(K, 0.0);
  ScatterDense(column.data(), labels.data(), static_cast<unsigned>(labels.size()),
               sums.data());
  return sums;
}

std::vector<double> ListSums(const TopicSiteLists& lists,
                             const std::vector<double>& column, unsigned K) {
  std::vector<double> sums(K, -1.0);
  lists.Sum(column.data(), sums.data());
  return sums;
}

TEST(SweepKernels, TopicListSumsEqualTheScatterWhileLabelsChange) {
  const Values kinds[] = {Values::kRandom, Values::kSignedZeros, Values::kCancelling,
                          Values::kSubnormal, Values::kSpecial};
  for (unsigned K : {1u, 2u, 3u, 5u, 8u, 10u, 12u, 13u, 24u, 50u}) {
    for (int pattern = 0; pattern < 3; ++pattern) {
      for (Values kind : kinds) {
        SCOPED_TRACE("K=" + std::to_string(K) + " pattern " + std::to_string(pattern) +
                     " values " + std::to_string(static_cast<int>(kind)));
        const unsigned n = 203;
        const std::vector<double> column = Column(n, kind, K * 31 + pattern);
        std::vector<unsigned> labels = Labels(n, K, pattern, K + pattern);
        TopicSiteLists lists;
        lists.Build(labels, K);
        EXPECT_SAME_BITS(ListSums(lists, column, K), ScatterSums(column, labels, K));
        // Labels that change, as during a sweep: the lists follow them.
        Lcg random(K * 7 + pattern);
        for (int change = 0; change < 60; ++change) {
          const unsigned site = random.Below(n);
          const unsigned to = random.Below(K);
          if (to != labels[site]) lists.Move(site, labels[site], to);
          labels[site] = to;
          if (!SameBits(ListSums(lists, column, K), ScatterSums(column, labels, K))) {
            ADD_FAILURE() << "after change " << change;
            break;
          }
        }
      }
    }
  }
}

// --- The per-topic steps ------------------------------------------------------

// Counts with empty topics and counts at and beyond 2^31.
std::vector<unsigned> Counts(unsigned K, uint64_t seed) {
  Lcg random(seed);
  std::vector<unsigned> counts(K);
  const unsigned edge[] = {0u, 1u, 2147483647u, 2147483648u, 4294967295u, 3000000000u};
  for (unsigned k = 0; k < K; ++k)
    counts[k] = random.Below(3) == 0 ? edge[random.Below(6)] : random.Below(500);
  return counts;
}

TEST(SweepKernels, PerTopicStepsEqualThePlainLoops) {
  for (unsigned K = 1; K <= 13; ++K) {
    for (Values kind :
         {Values::kRandom, Values::kSignedZeros, Values::kSubnormal, Values::kSpecial}) {
      // mean or not, words or not, factors given or all 1 (the
      // visual-words-only build)
      for (int form = 0; form < 8; ++form) {
        const bool mean = form & 1, words = form & 2, ones = form & 4;
        SCOPED_TRACE("K=" + std::to_string(K) + " values " +
                     std::to_string(static_cast<int>(kind)) + " mean " +
                     std::to_string(mean) + " words " + std::to_string(words) + " ones " +
                     std::to_string(ones));
        const std::vector<double> cond =
            ones ? std::vector<double>(K, 1.0) : Column(K, kind, K);
        const std::vector<unsigned> counts = Counts(K, K + 1);
        const std::vector<unsigned> row = Counts(K, K + 2);
        const std::vector<unsigned> totals = Counts(K, K + 3);
        const std::vector<double> alpha = Column(K, Values::kRandom, K + 4);
        const double eta = kind == Values::kSpecial ? -0.25 : 0.3;
        const double etaSum = 500 * eta;

        // The plain loops, one step after the other.
        std::vector<double> plain = cond;
        if (mean)
          for (unsigned k = 0; k < K; ++k)
            plain[k] = counts[k] > 0 ? plain[k] / counts[k] : 0.0;
        if (words)
          for (unsigned k = 0; k < K; ++k) {
            const double quotient = (row[k] + eta) / (totals[k] + etaSum);
            plain[k] = plain[k] * quotient;
          }
        std::vector<double> plainWeights(K), plainCumulative(K);
        bool nonNegative = true;
        for (unsigned k = 0; k < K; ++k) {
          plainWeights[k] = counts[k] + alpha[k];
          nonNegative = nonNegative && plainWeights[k] * plain[k] >= 0;
        }
        plainCumulative[0] = plainWeights[0] * plain[0];
        for (unsigned k = 1; k < K; ++k)
          plainCumulative[k] = plainWeights[k] * plain[k] + plainCumulative[k - 1];

        // The doubles of the counts, as a sweep keeps them: built at once,
        // or set topic by topic as counts change.
        TopicValues values, changed;
        values.Reset(counts.data(), alpha.data(), words ? totals.data() : nullptr, etaSum,
                     K);
        const std::vector<unsigned> zeros(K, 0u);
        changed.Reset(zeros.data(), alpha.data(), zeros.data(), etaSum, K);
        for (unsigned k = K; k-- > 0;) {
          changed.SetCount(k, counts[k]);
          changed.SetTotal(k, totals[k]);
        }
        EXPECT_TRUE(std::memcmp(values.counts(), changed.counts(), K * sizeof(double)) ==
                    0);
        EXPECT_TRUE(
            std::memcmp(values.weights(), changed.weights(), K * sizeof(double)) == 0);
        if (words) {
          EXPECT_TRUE(std::memcmp(values.denominators(), changed.denominators(),
                                  K * sizeof(double)) == 0);
        }

        std::vector<double> fast = cond, weights(K), cumulative(K);
        if (mean) {  // the step alone, as the Gaussian term's path takes it
          std::vector<double> alone = cond;
          MeanAffinities(alone.data(), values, K);
          std::vector<double> plainMean = cond;
          for (unsigned k = 0; k < K; ++k)
            plainMean[k] = counts[k] > 0 ? plainMean[k] / counts[k] : 0.0;
          EXPECT_SAME_BITS(alone, plainMean);
        }
        TopicSteps steps;
        steps.values = &values;
        steps.mean = mean;
        if (words) {
          steps.row = row.data();
          steps.eta = eta;
        }
        steps.factors = ones ? nullptr : fast.data();
        steps.cond = fast.data();
        steps.weights = weights.data();
        steps.cumulative = cumulative.data();
        const Cumulated summed = RunTopicSteps(steps, K);
        EXPECT_SAME_BITS(fast, plain);
        EXPECT_SAME_BITS(weights, plainWeights);
        EXPECT_SAME_BITS(cumulative, plainCumulative);
        EXPECT_EQ(summed.nonNegative, nonNegative);
        EXPECT_TRUE(SameBits({summed.total}, {plainCumulative[K - 1]}));

        // As a sweep runs them: the factors and weights not kept.
        std::vector<double> factors = cond, sweepCumulative(K);
        steps.factors = ones ? nullptr : factors.data();
        steps.cond = nullptr;
        steps.weights = nullptr;
        steps.cumulative = sweepCumulative.data();
        const Cumulated swept = RunTopicSteps(steps, K);
        EXPECT_SAME_BITS(sweepCumulative, plainCumulative);
        EXPECT_SAME_BITS(factors, cond);
        EXPECT_EQ(swept.nonNegative, nonNegative);

        const double total = plainCumulative[K - 1];
        for (unsigned k = 0; k + 1 < K; ++k) plainCumulative[k] /= total;
        plainCumulative[K - 1] = 1.0;
        Normalise(cumulative.data(), K);
        EXPECT_SAME_BITS(cumulative, plainCumulative);
      }
    }
  }
}

// --- The search -----------------------------------------------------------------

// u values where a rounding of the quotient would show: each normalised
// value, its neighbours, the products' own fractions, 0 and the largest u.
std::vector<double> Probes(const std::vector<double>& normalised, Lcg& random) {
  // Beside them the draws at and below the least one compared without
  // dividing, where the bounds around u * total stop being relative.
  std::vector<double> probes = {
      0.0,       std::nextafter(1.0, 0.0),       0.5,      0x1p-32,
      0x1p-1000, std::nextafter(0x1p-1000, 0.0), 0x1p-999, 1e-310};
  for (double c : normalised) {
    if (!(c >= 0 && c < 1)) continue;
    probes.push_back(c);
    probes.push_back(std::nextafter(c, 0.0));
    probes.push_back(std::nextafter(c, 1.0));
  }
  for (int t = 0; t < 20; ++t) probes.push_back(random.Uniform());
  return probes;
}

TEST(SweepKernels, SearchWithoutNormalisingFindsThePlainTopic) {
  const double inf = std::numeric_limits<double>::infinity();
  Lcg random(11);
  std::vector<std::vector<double>> products = {
      {0.3},
      {1, 2, 3},
      {0, 0, 1e-300, 0, 5e-324},
      {1e-310, 2e-310, 3e-310, 1e-320},
      {0.1, 0.2, 0.3, 0.4, 0.1, 0.2, 0.3, 0.4, 0.1, 0.2, 0.3},
      {3, -1, 2, 0.5},  // a negative product: values need not rise
      {0, 0, 0},        // zero total: NaN entries
      {1, inf, 2},      // infinite total
      {1, std::nan(""), 2},
      {-0.0, 1, -0.0, 2},
      {1e300, 1e300, 1e308},
      // The largest total: u * total's upper bound overflows for u near 1.
      {0x1.fffffffffffffp1022, 0x1.fffffffffffffp1022},
      {0x1.fffffffffffffp1021, 0x1.fffffffffffffp1021, 0x1.fffffffffffffp1022},
      // Normalised values subnormal, tiny and at the least compared directly.
      {5e-324, 1e-300, 0x1p-1000, 0x1p-999, 1, 2},
  };
  for (int t = 0; t < 40; ++t) {  // random distributions with equal values and zeros
    std::vector<double> p(1 + random.Below(60));
    for (double& v : p) v = random.Below(4) == 0 ? 0.0 : (1 + random.Below(5)) * 0.1;
    products.push_back(p);
  }
  for (const std::vector<double>& p : products) {
    SCOPED_TRACE(Show(p));
    const unsigned K = static_cast<unsigned>(p.size());
    std::vector<double> cumulative(K);
    bool nonNegative = true;
    cumulative[0] = p[0];
    for (unsigned k = 1; k < K; ++k) cumulative[k] = p[k] + cumulative[k - 1];
    for (double v : p) nonNegative = nonNegative && v >= 0;
    std::vector<double> normalised = cumulative;
    Normalise(normalised.data(), K);
    for (double u : Probes(normalised, random)) {
      std::vector<double> work = cumulative;
      const unsigned fast =
          SearchUnnormalised(work.data(), {cumulative[K - 1], nonNegative}, K, u);
      ASSERT_EQ(fast, SearchNormalised(normalised.data(), K, u)) << "u = " << u;
    }
  }
}

// --- Whole sweeps ---------------------------------------------------------------

using zel_test::Image;
using zel_test::ImageInputs;

struct SweepCase {
  const char* name;
  unsigned n, K;
  bool sparse, gaussian, words, pinned;
  Values values;
  bool highestTopics = false;  // the sites start in the three highest topics
};

ImageInputs SweepInputs(const SweepCase& c) {
  ImageInputs in;
  in.n = c.n;
  in.A = zel_test::BandedAffinity(c.n, c.K);
  if (c.values != Values::kRandom) {
    const std::vector<double> odd = Column(c.n * c.n, c.values, c.K);
    for (size_t t = 0; t < in.A.size(); ++t)
      if (t % 3 != 0) in.A[t] = odd[t];
  }
  in.sparse = c.sparse;
  in.alpha.assign(c.K, 0.8);
  in.seed = 77 + c.K;
  if (c.highestTopics)
    for (unsigned i = 0; i < c.n; ++i) in.C.push_back(c.K - i % 3);
  if (c.pinned) {
    in.si.assign(c.n, 0.0);
    for (unsigned i = 0; i < c.n; i += 6) in.si[i] = 1 + i % c.K;
  }
  if (c.gaussian) {
    in.dimension = 2;
    for (unsigned j = 0; j < 2; ++j)
      for (unsigned i = 0; i < c.n; ++i)
        in.X.push_back((i % c.K) * 0.5 + 0.01 * ((i * (j + 5)) % 11));
    in.lambda.assign(c.K, 0.3);
  }
  if (c.words) {
    for (unsigned i = 0; i < c.n; ++i) in.words.push_back(1 + (i * 5) % 7);
    in.V = 7;
    in.eta = 0.4;
  }
  return in;
}

// Fast and plain samplers set up alike compute the same conditional for
// every site, values and all, and sweep to the same labels, draws, counts,
// tables and log-likelihood bits.
TEST(SweepKernels, SweepsEqualThePlainSweepBitForBit) {
  const SweepCase cases[] = {
      {"dense lists K=5", 60, 5, false, false, false, false, Values::kRandom},
      {"dense lists K=12 signed zeros", 60, 12, false, false, false, true,
       Values::kSignedZeros},
      {"dense lists K=3 cancelling", 50, 3, false, false, false, false,
       Values::kCancelling},
      {"dense lists K=7 subnormal", 50, 7, false, false, false, false,
       Values::kSubnormal},
      {"dense scatter K=50", 80, 50, false, false, false, false, Values::kRandom},
      {"dense scatter K=30 cancelling", 70, 30, false, false, false, true,
       Values::kCancelling},
      {"dense gaussian words", 40, 4, false, true, true, false, Values::kRandom},
      {"sparse K=6", 90, 6, true, false, false, false, Values::kRandom},
      {"sparse K=40 signed zeros", 90, 40, true, false, false, true,
       Values::kSignedZeros},
      {"sparse K=300, labels too many for a byte", 90, 300, true, false, false, false,
       Values::kCancelling},
      {"sparse K=256, the most labels a byte holds", 120, 256, true, false, false, true,
       Values::kCancelling, true},
      {"sparse K=1", 30, 1, true, false, false, true, Values::kSignedZeros},
      {"sparse gaussian words", 40, 3, true, true, true, true, Values::kRandom},
      {"dense special values", 40, 6, false, false, false, false, Values::kSpecial},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageInputs in = SweepInputs(c);
    Image fast, plain;
    zel_test::SetUpImage(fast, in);
    zel_test::SetUpImage(plain, in);
    zel_test::SharedTable fastTable(7, c.K), plainTable(7, c.K);
    if (c.words) {
      fastTable.Attach(fast.sampler);
      plainTable.Attach(plain.sampler);
    }
    ZelSamplerType& f = fast.sampler;
    ZelSamplerType& p = plain.sampler;
    for (int sweep = 0; sweep < 4; ++sweep) {
      ASSERT_TRUE(zel_test::SameConditionalsAtEverySite(f, p)) << "sweep " << sweep;
      // Every site's cumulative values as each sweep forms them, labels
      // changing as it goes.
      std::vector<double> fastTrace, plainTrace;
      RunTraced(f, fastTrace);
      zel_plain::RunTraced(p, plainTrace);
      ASSERT_TRUE(SameBits(fastTrace, plainTrace)) << "sweep " << sweep;
      ASSERT_EQ(f.labels, p.labels) << "sweep " << sweep;
      ASSERT_EQ(f.topicCounts, p.topicCounts);
      ASSERT_EQ(f.uniformSource->engine, p.uniformSource->engine);
      ASSERT_EQ(fastTable.counts.data, plainTable.counts.data);
      const double fastLikelihood = f.ComputeLogLikelihood();
      const double plainLikelihood = p.ComputeLogLikelihood();
      ASSERT_TRUE(SameBits({fastLikelihood}, {plainLikelihood}));
    }
  }
}

}  // namespace
