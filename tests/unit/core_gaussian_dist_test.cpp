// One topic's Gaussian under its Normal-inverse-Wishart prior: the fit, the
// density, the failure texts and the value semantics.
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "distributions/my_distributions.h"
#include "distributions/ublas_utils.h"
#include "core_matrix_fixtures.h"

namespace {

using namespace zel_messages_gaussian;
typedef GaussianDist::Vector Vector;
typedef GaussianDist::Matrix Matrix;

// acos(-1) is π, so no platform-specific π macro is needed.
const double kTwoPi = 2.0 * std::acos(-1.0);

Vector Vec(std::initializer_list<double> values) {
  Vector v(values.size());
  std::size_t i = 0;
  for (double x : values) v(i++) = x;
  return v;
}

// Every element is written because a vector built from a size alone is not relied on to start at
// zero.
Vector Zeros(std::size_t n) {
  Vector v(n);
  for (std::size_t i = 0; i < n; ++i) v(i) = 0.0;
  return v;
}

using zel_test::FromRows;
using zel_test::ScaledIdentity;

// Exact comparison with no tolerance. Shapes are compared first so that the loops never index past
// the smaller matrix. Writing the test as "not equal" makes a NaN count as a difference, even
// against another NaN, while +0.0 and -0.0 match.
bool SameElements(const Matrix& a, const Matrix& b) {
  if (a.size1() != b.size1() || a.size2() != b.size2()) return false;
  for (std::size_t r = 0; r < a.size1(); ++r)
    for (std::size_t c = 0; c < a.size2(); ++c)
      if (!(a(r, c) == b(r, c))) return false;
  return true;
}

// Gives the scale for a relative tolerance. fmax drops a NaN operand, so a NaN element does not
// show in the result, and an empty matrix gives 0.
double MaxAbs(const Matrix& m) {
  double worst = 0.0;
  for (std::size_t r = 0; r < m.size1(); ++r)
    for (std::size_t c = 0; c < m.size2(); ++c)
      worst = std::fmax(worst, std::fabs(m(r, c)));
  return worst;
}

// The prior the sampler set-up always passes.
void SetDefaultPrior(GaussianDist& g, std::size_t d) {
  // With these values an empty cluster in D dimensions gets the covariance 0.01·I / (9 + 0 + D +
  // 1), so its determinant shrinks quickly as D grows: D = 5 divides by 15 and D = 6 by 16.
  g.SetInvWishart(Zeros(d), 0.001, 9, ScaledIdentity(d, 0.01));
}

// The text a call threw ("" when it returned): a message as it is, a
// standard exception as "std::exception: " + what().
std::string Thrown(const std::function<void()>& call) {
  // The two handlers cover string messages and standard exceptions; a throw of another type passes
  // through and fails the calling test. The prefix on standard exceptions keeps them distinct from
  // a plain message with the same wording.
  try {
    call();
  } catch (const char* message) {
    return message;
  } catch (const std::exception& e) {
    return std::string("std::exception: ") + e.what();
  }
  return "";
}

// flog is std::cerr: catching what reaches its buffer catches the log.
class CapturedErrorStream {
 public:
  // rdbuf(new) installs the new buffer and returns the old one, so a single call both redirects
  // the stream and remembers what to restore.
  CapturedErrorStream() : saved_(std::cerr.rdbuf(text_.rdbuf())) {}
  // Runs before text_ is destroyed, so std::cerr never points at a dead buffer. It also runs when
  // an assertion returns early from the test.
  ~CapturedErrorStream() { std::cerr.rdbuf(saved_); }
  std::string str() const { return text_.str(); }

 private:
  // Must stay declared before saved_: members are initialised in declaration order, and the
  // initialiser of saved_ already uses this stream's buffer.
  std::ostringstream text_;
  std::streambuf* saved_;
};

// Both numbers are passed as text because the comparison is with the logged characters, including
// the default six significant digits of a stream.
std::string RejectionLog(const std::string& count, const std::string& det) {
  return "Number of elements in the cluster: " + count +
         "\nValue of the improper determinant: " + det + "\n";
}

// Straightforward fit and density, in plain double: a centred two-pass
// scatter, the posterior scale matrix, and a Cholesky factor of the
// covariance for the quadratic form and the determinant.
struct ReferenceGaussian {
  Vector mean;
  Matrix covariance;
  Matrix cholesky;  // lower, covariance = L·Lᵀ
  // Natural logarithm of the covariance determinant, summed as 2·log of each diagonal element of
  // the factor, so a tiny determinant cannot underflow.
  double logDet = 0.0;

  // Needs at least one true entry in the mask, since the sample mean divides by the member count,
  // and a mask no longer than obs. The resulting covariance must be positive definite, or the
  // square roots in the factorisation give NaN or zero pivots.
  ReferenceGaussian(const std::vector<Vector>& obs, const std::vector<bool>& mask,
                    const Vector& mu0, double kappa0, unsigned nu, const Matrix& scale) {
    const std::size_t d = mu0.size();
    std::vector<const Vector*> members;
    for (std::size_t i = 0; i < mask.size(); ++i)
      if (mask[i]) members.push_back(&obs[i]);
    const double n = double(members.size());
    Vector xbar = Zeros(d);
    for (const Vector* x : members) xbar += *x;
    xbar /= n;
    // Summing products of deviations from the finished mean avoids subtracting two large, nearly
    // equal numbers, so plain double is accurate enough for a reference.
    Matrix centredScatter(d, d, 0.0);
    for (const Vector* x : members)
      for (std::size_t r = 0; r < d; ++r)
        for (std::size_t c = 0; c < d; ++c)
          centredScatter(r, c) += ((*x)(r)-xbar(r)) * ((*x)(c)-xbar(c));
    mean = (kappa0 * mu0 + n * xbar) / (kappa0 + n);
    // Weight of the gap between sample mean and prior mean. With kappa0 = 0.5 and 60 members it is
    // 30 / 60.5, about 0.496; it approaches kappa0 as the cluster grows.
    const double w = kappa0 * n / (kappa0 + n);
    covariance.resize(d, d);
    // The divisor is nu + n + d + 1, for example 12 + 60 + 9 + 1 = 82. As n is a double here, the
    // sum is done in floating point and cannot wrap as an unsigned count would.
    for (std::size_t r = 0; r < d; ++r)
      for (std::size_t c = 0; c < d; ++c)
        covariance(r, c) = (centredScatter(r, c) + scale(r, c) +
                            w * (xbar(r) - mu0(r)) * (xbar(c) - mu0(c))) /
                           (nu + n + d + 1);
    cholesky = Matrix(d, d, 0.0);
    // Column-by-column Cholesky factorisation. Column j uses only the columns to its left, which
    // are already final, so the columns must be filled in ascending order. Only the lower triangle
    // of the covariance is read.
    for (std::size_t j = 0; j < d; ++j) {
      double diag = covariance(j, j);
      for (std::size_t k = 0; k < j; ++k) diag -= cholesky(j, k) * cholesky(j, k);
      cholesky(j, j) = std::sqrt(diag);
      logDet += 2.0 * std::log(cholesky(j, j));
      for (std::size_t i = j + 1; i < d; ++i) {
        double v = covariance(i, j);
        for (std::size_t k = 0; k < j; ++k) v -= cholesky(i, k) * cholesky(j, k);
        cholesky(i, j) = v / cholesky(j, j);
      }
    }
  }

  // Solves L·y = x - mean by forward substitution. The squared length of y then equals the
  // quadratic form with the inverse covariance, so no inverse is ever formed and the result is
  // independent of the one under test.
  double Density(const Vector& x) const {
    const std::size_t d = mean.size();
    std::vector<double> y(d);
    double q = 0.0;
    for (std::size_t i = 0; i < d; ++i) {
      double v = x(i) - mean(i);
      for (std::size_t k = 0; k < i; ++k) v -= cholesky(i, k) * y[k];
      y[i] = v / cholesky(i, i);
      q += y[i] * y[i];
    }
    // The determinant and the power of 2π are added as logarithms and exponentiated once, which
    // avoids under- or overflow in separate factors.
    return std::exp(-0.5 * (q + logDet + double(d) * std::log(kTwoPi)));
  }
};

// Draws advance the caller's engine, so successive calls with the same engine give different
// sites, and the order of calls is part of what a fixed seed reproduces.
std::vector<Vector> RandomSites(std::size_t count, std::size_t d, std::mt19937& gen) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<Vector> sites(count, Vector(d));
  // Each coordinate adds 0.6 of the one before it, which gives the covariance real off-diagonal
  // elements. The inner loop must ascend because v(j - 1) has to be written first; the first
  // coordinate has no predecessor.
  for (Vector& v : sites)
    for (std::size_t j = 0; j < d; ++j)
      v(j) = 2.0 * noise(gen) + 0.5 * j + (j > 0 ? 0.6 * v(j - 1) : 0.0);
  return sites;
}

// With no members the mean falls back to mu0 and the covariance to the prior scale over 9 + 0 + 5
// + 1 = 15. Five dimensions still pass the determinant floor; six do not, as the rejection test
// shows.
TEST(GaussianDistEmptyCluster, FallsBackOnThePriorScaledByTheDegreesOfFreedom) {
  GaussianDist g;
  SetDefaultPrior(g, 5);
  // Sites are present but none carries the topic.
  const std::vector<Vector> obs(3, Vec({1, 2, 3, 4, 5}));
  g.Init(obs, std::vector<bool>(3, false));

  EXPECT_EQ(g.dimension, 5u);
  EXPECT_EQ(g.clusterSize, 0u);
  ASSERT_EQ(g.mean.size(), 5u);
  ASSERT_EQ(g.covariance.size1(), 5u);
  for (std::size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(g.mean(r), 0.0);
    for (std::size_t c = 0; c < 5; ++c) {
      if (r == c) {
        EXPECT_DOUBLE_EQ(g.covariance(r, c), 0.01 / 15);
      } else {
        EXPECT_EQ(g.covariance(r, c), 0.0);
      }
    }
  }
  // About 1.32e-16, so this case is accepted by a narrow margin. A slightly larger divisor would
  // make Init throw instead.
  const double det = std::pow(0.01 / 15, 5);  // just above 1e-16
  const double expected = std::pow(kTwoPi, -2.5) / std::sqrt(det);
  EXPECT_NEAR(g.Evaluate(Zeros(5)), expected, 1e-13 * expected);
  // A zero-length vector is expected to give the bare normalising factors, as if the exponential
  // were 1.
  EXPECT_DOUBLE_EQ(g.Evaluate(Vector(0)), g.normConst * g.invSqrtDet);
}

// The log is compared only up to the length of logPrefix, so a case can leave out a determinant
// whose printed digits are not fixed in advance.
struct RejectedClusterCase {
  const char* name;
  std::size_t dimension;
  std::vector<Vector> obs;
  std::vector<bool> mask;
  std::string logPrefix;
};

// In nine dimensions the divisor is 9 + 3 + 9 + 1 = 22. The nine factors of 0.01/22 give about
// 8e-31, and the rank-one term from the shared vector raises that only about 4.6 times, still far
// below the floor.
TEST(GaussianDistRejectedCovariance, LogsTheClusterThenThrows) {
  const Vector x = Vec({1, -2, 0.5, 3, 1, 0, -1, 2, 4});
  const std::vector<RejectedClusterCase> cases = {
      // (0.01/16)^6 is far below the 1e-16 floor.
      {"empty cluster, D = 6",
       6,
       std::vector<Vector>(2, Zeros(6)),
       {false, false},
       RejectionLog("0", "5.96046e-20")},
      // Identical vectors leave only S and a rank-one term: too flat in 9-D.
      {"three identical vectors, D = 9",
       9,
       std::vector<Vector>(4, x),
       {true, false, true, true},
       "Number of elements in the cluster: 3\nValue of the improper determinant: "},
  };
  for (const RejectedClusterCase& c : cases) {
    SCOPED_TRACE(c.name);
    GaussianDist g;
    SetDefaultPrior(g, c.dimension);
    CapturedErrorStream log;
    EXPECT_EQ(Thrown([&] { g.Init(c.obs, c.mask); }), kDeterminantTooSmall);
    EXPECT_EQ(log.str().substr(0, c.logPrefix.size()), c.logPrefix);
    // The prefix of the second case stops before the number, so the line ending is checked
    // separately.
    EXPECT_EQ(log.str().back(), '\n');
  }
}

// rejectedDet holds the determinant as the log prints it, and also selects which branch of the
// test runs.
struct CovarianceCase {
  const char* name;
  Matrix covariance;
  std::string rejectedDet;  // "" when accepted
};

// Calls ComputeAuxRepr directly on a hand-set covariance, with no prior and no fit, so
// determinants can be placed right at the limit. The accepted case has 2e-8·1.5e-8 - (1e-8)² =
// 2e-16. NaN must be rejected too: it fails every ordered comparison, so a check for "at or below
// the floor" would let it through.
TEST(GaussianDistAuxRepr, AcceptsOnlyDeterminantsStrictlyAboveTheFloor) {
  const std::vector<CovarianceCase> cases = {
      {"SPD, det 2e-16", FromRows(2, 2, {2e-8, 1e-8, 1e-8, 1.5e-8}), ""},
      {"det exactly 1e-16", FromRows(1, 1, {1e-16}), "1e-16"},
      {"singular", FromRows(2, 2, {1, 1, 1, 1}), "0"},
      {"not a number", FromRows(1, 1, {std::numeric_limits<double>::quiet_NaN()}), "nan"},
  };
  for (const CovarianceCase& c : cases) {
    SCOPED_TRACE(c.name);
    GaussianDist g;
    // Set by hand because Init is not run and the rejection log prints the cluster size.
    g.clusterSize = 0;
    g.covariance = c.covariance;
    // A marker with a shape and value that none of the cases would produce as an inverse, so an
    // untouched invCovariance can be recognised.
    const Matrix stale = FromRows(1, 1, {-7});
    g.invCovariance = stale;
    CapturedErrorStream log;
    const std::string thrown = Thrown([&] { g.ComputeAuxRepr(); });
    if (c.rejectedDet.empty()) {
      EXPECT_EQ(thrown, "");
      EXPECT_EQ(log.str(), "");
      EXPECT_NEAR(g.invSqrtDet, 1.0 / std::sqrt(2e-16), 1e-12 / std::sqrt(2e-16));
      // Σ⁻¹ of [[2, 1], [1, 1.5]]·1e-8 is [[1.5, -1], [-1, 2]]·0.5e8.
      const Matrix expected = FromRows(2, 2, {0.75e8, -0.5e8, -0.5e8, 1e8});
      for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t k = 0; k < 2; ++k)
          EXPECT_NEAR(g.invCovariance(r, k), expected(r, k), 1e-6);
    } else {
      EXPECT_EQ(thrown, kDeterminantTooSmall);
      EXPECT_EQ(log.str(), RejectionLog("0", c.rejectedDet));
    }
    // For an exactly singular matrix the old inverse must survive the throw. The other rejected
    // cases make no claim about what invCovariance holds afterwards.
    if (c.rejectedDet == "0") {
      EXPECT_TRUE(SameElements(g.invCovariance, stale));
    }
  }
}

// n must equal the number of true entries in the mask, as the expected values are computed from
// it.
struct OneVectorCase {
  const char* name;
  std::vector<bool> mask;  // copies of x where true; a distractor elsewhere
  unsigned n;
};

TEST(GaussianDistFit, IdenticalVectorsMatchTheClosedForm) {
  const Vector mu0 = Vec({0.5, -1, 2});
  const double kappa0 = 0.25;
  const unsigned nu = 4;
  const Matrix scale = FromRows(3, 3, {2, 0.5, 0.1, 0.5, 1, 0.2, 0.1, 0.2, 1.5});
  const Vector x = Vec({1.5, 0.25, -3});
  const Vector distractor = Vec({100, -50, 7});
  const std::vector<OneVectorCase> cases = {
      {"one vector", {false, true, false}, 1},
      {"four identical vectors", {true, true, false, true, true}, 4},
  };
  for (const OneVectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vector> obs;
    // The distractor lies far from x, so including even one unmasked site would move the mean well
    // outside the tolerance.
    for (bool member : c.mask) obs.push_back(member ? x : distractor);
    GaussianDist g;
    g.SetInvWishart(mu0, kappa0, nu, scale);
    g.Init(obs, c.mask);
    ASSERT_EQ(g.clusterSize, c.n);

    const double n = c.n;
    const double w = kappa0 * n / (kappa0 + n);
    const double den = nu + n + 3 + 1;
    // Comes to (1, 1.25, -5): no element is zero, so every element of the rank-one term
    // contributes.
    const Vector delta = x - mu0;
    const Vector mean = (kappa0 * mu0 + n * x) / (kappa0 + n);
    for (std::size_t r = 0; r < 3; ++r) {
      EXPECT_NEAR(g.mean(r), mean(r), 1e-14);
      for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(g.covariance(r, k), (scale(r, k) + w * delta(r) * delta(k)) / den,
                    1e-15);
    }
  }
}

// The full fit and density are checked against ReferenceGaussian, which takes a different
// numerical route, with 60 of 90 sites in the cluster.
TEST(GaussianDistDensity, AgreesWithACholeskyComputationOnARandomCluster) {
  const std::size_t d = 9;
  std::mt19937 gen(20240611);
  std::vector<Vector> obs = RandomSites(90, d, gen);
  std::vector<bool> mask(obs.size());
  for (std::size_t i = 0; i < obs.size(); ++i) {
    mask[i] = i % 3 != 0;
    // An outlier on every other site shows at once if the mask is ignored.
    if (!mask[i]) obs[i] *= 1e6;
  }
  Vector mu0(d);
  Matrix scale(d, d);
  for (std::size_t r = 0; r < d; ++r) {
    mu0(r) = 0.1 * r;
    // Gives 0.4 on the diagonal and 0.1 elsewhere. This is positive definite, and its off-diagonal
    // elements would expose a fit that used only the diagonal.
    for (std::size_t c = 0; c < d; ++c) scale(r, c) = (r == c ? 0.3 : 0.0) + 0.1;
  }
  GaussianDist g;
  g.SetInvWishart(mu0, 0.5, 12, scale);
  g.Init(obs, mask);
  const ReferenceGaussian ref(obs, mask, mu0, 0.5, 12, scale);

  // Tolerances follow the largest element because rounding errors do too; a small off-diagonal
  // element could not meet a bound relative to itself.
  const double covScale = MaxAbs(ref.covariance);
  for (std::size_t r = 0; r < d; ++r) {
    EXPECT_NEAR(g.mean(r), ref.mean(r), 1e-12);
    for (std::size_t c = 0; c < d; ++c)
      EXPECT_NEAR(g.covariance(r, c), ref.covariance(r, c), 1e-12 * covScale);
  }
  // Indices 1, 2 and 40 are not multiples of 3, so these are cluster members and not outliers
  // scaled by 1e6, whose density would underflow to zero.
  std::vector<Vector> points = {ref.mean, obs[1], obs[2], obs[40]};
  for (const Vector& p : RandomSites(6, d, gen)) points.push_back(p);
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    const double expected = ref.Density(points[i]);
    // A zero density would also make the relative tolerance below zero, so such a point would no
    // longer test accuracy.
    ASSERT_GT(expected, 0.0);
    EXPECT_NEAR(g.Evaluate(points[i]), expected, 1e-12 * expected);
  }
}

// The rounding is part of the result: the labels of a seeded run depend on
// it. Here x̄² needs 61 bits, so the sample covariance Q = Σx²/n − x̄² comes
// out differently when it is evaluated in plain double.
TEST(GaussianDistFit, EvaluatesTheStatisticsInExtendedPrecision) {
  const double a = 1073741825.0;  // 2^30 + 1
  // The two values lie 2^20 either side of a, so their mean is exactly a, the same as the prior
  // mean, and the true sample variance is 2^40.
  const std::vector<Vector> obs = {Vec({a + 1048576}), Vec({a - 1048576})};
  GaussianDist g;
  g.SetInvWishart(Vec({a}), 0.001, 9, FromRows(1, 1, {0.01}));  // δ = 0
  g.Init(obs, {true, true});

  // The sum is read back from the fitted object, so both variants below start from the same stored
  // double and differ only in how they subtract.
  const double scatter = g.scatterSum(0, 0);
  const double den = 9 + 2 + 1 + 1;
  // With a 64-bit long double significand a·a keeps its final 1, while the stored sum has already
  // lost its low bits, so this gives 2^40 - 1. In double a·a loses the 1 as well and the
  // difference is 2^40.
  const double qExtended = static_cast<double>(static_cast<long double>(scatter) / 2 -
                                               static_cast<long double>(a) * a);
  const double qDouble = scatter / 2 - a * a;
  // Fails on a platform where long double is no wider than double, since the two evaluations would
  // then agree and the test would prove nothing.
  ASSERT_NE(qExtended, qDouble) << "the fixture no longer separates the two";
  // Q is narrowed to double before it enters this sum, and the quotient is narrowed once more at
  // the end. The 0.0L stands in the place of the prior-mean term, which vanishes as δ = 0.
  const double expected = static_cast<double>((2.0L * qExtended + 0.01L + 0.0L) /
                                              static_cast<long double>(den));
  EXPECT_EQ(g.covariance(0, 0), expected);
  EXPECT_NE(g.covariance(0, 0), (2.0 * qDouble + 0.01) / den);
}

// Same loops as Evaluate but through the matrix accessors: the optimised
// storage walk must give the same bits, and a double accumulator must not.
TEST(GaussianDistDensity, AccumulatesTheQuadraticFormInExtendedPrecision) {
  const std::size_t d = 9;
  std::mt19937 gen(7);
  const std::vector<Vector> obs = RandomSites(40, d, gen);
  GaussianDist g;
  SetDefaultPrior(g, d);
  g.Init(obs, std::vector<bool>(obs.size(), true));

  int doubleDiffers = 0;
  for (const Vector& x : RandomSites(200, d, gen)) {
    long double q = 0;
    double qDouble = 0;
    for (std::size_t i = 0; i < d; ++i) {
      long double inner = 0;
      double innerDouble = 0;
      for (std::size_t j = 0; j < d; ++j) {
        // The coordinate is widened before the subtraction, so the difference itself is not
        // rounded to double. The loop order matters as well, because another summation order could
        // change the last bits.
        inner += g.invCovariance(i, j) * (static_cast<long double>(x(j)) - g.mean(j));
        innerDouble += g.invCovariance(i, j) * (x(j) - g.mean(j));
      }
      q += (static_cast<long double>(x(i)) - g.mean(i)) * inner;
      qDouble += (x(i) - g.mean(i)) * innerDouble;
    }
    // The exponential and both products stay in long double and are narrowed once. Rounding in
    // between could change the last bit and break the exact comparison below.
    const double expected =
        static_cast<double>(std::exp(-0.5 * q) * g.normConst * g.invSqrtDet);
    ASSERT_EQ(g.Evaluate(x), expected);
    if (std::exp(-0.5 * qDouble) * g.normConst * g.invSqrtDet != expected)
      ++doubleDiffers;
  }
  // One differing point among the 200 is enough; many points round to the same double either way.
  EXPECT_GT(doubleDiffers, 0) << "the fixture no longer separates the two";
}

// ν + n + D is a 32-bit count: with ν = 2^32 − 1 and D = 1 it wraps to 0, so
// the empty cluster's covariance is S / 1.
TEST(GaussianDistFit, DegreesOfFreedomSumWrapsInThirtyTwoBits) {
  GaussianDist g;
  g.SetInvWishart(Zeros(1), 0.001, 4294967295u, FromRows(1, 1, {0.5}));
  // The only site is masked out, so n = 0. Without the wrap the covariance would be about 1.2e-10,
  // still above the determinant floor, so the mistake would appear as a wrong value and not as a
  // throw.
  g.Init({Zeros(1)}, {false});
  EXPECT_EQ(g.covariance(0, 0), 0.5);
}

// Covers copy construction, assignment over a model of another dimension, and self-assignment.
// Densities are compared exactly because a copy must carry over the same bits, not a refitted
// approximation.
TEST(GaussianDistValueSemantics, CopiesEvaluateBitIdenticallyAndStayIndependent) {
  const std::size_t d = 4;
  std::mt19937 gen(99);
  const std::vector<Vector> obs = RandomSites(30, d, gen);
  std::vector<bool> half(obs.size());
  for (std::size_t i = 0; i < half.size(); ++i) half[i] = i % 2 == 0;

  GaussianDist original;
  SetDefaultPrior(original, d);
  original.Init(obs, half);

  GaussianDist constructed(original);
  GaussianDist assigned;  // holds a different, 2-D model before the copy
  SetDefaultPrior(assigned, 2);
  assigned.Init(RandomSites(5, 2, gen), std::vector<bool>(5, true));
  assigned = original;

  const std::vector<Vector> points = RandomSites(5, d, gen);
  // Recorded before the refit further down, since afterwards the original can no longer supply
  // these values.
  std::vector<double> before;
  for (const Vector& p : points) before.push_back(original.Evaluate(p));
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(constructed.Evaluate(points[i]), before[i]);
    EXPECT_EQ(assigned.Evaluate(points[i]), before[i]);
  }
  EXPECT_EQ(assigned.clusterSize, original.clusterSize);
  EXPECT_EQ(assigned.dimension, d);
  EXPECT_TRUE(assigned.hyperparamReady);
  EXPECT_TRUE(SameElements(assigned.scatterSum, original.scatterSum));

  // Refitting the original must not reach into the copies.
  original.Init(obs, std::vector<bool>(obs.size(), true));
  // Confirms that fitting all 30 sites in place of 15 really changed the original; otherwise the
  // two independence checks below would pass even with shared storage.
  ASSERT_NE(original.Evaluate(points[0]), before[0]);
  EXPECT_EQ(constructed.Evaluate(points[0]), before[0]);
  EXPECT_EQ(assigned.Evaluate(points[0]), before[0]);

  // The reference makes source and target the same object, so an assignment that cleared or
  // resized its target before reading the source would lose the model.
  GaussianDist& alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned.Evaluate(points[0]), before[0]);
  EXPECT_EQ(assigned.mean.size(), d);
  EXPECT_EQ(assigned.clusterSize, constructed.clusterSize);
}

// A new object reports dimension 0 and not ready. Init must fail with the same message as
// UpdateParam, even when it is given usable sites.
TEST(GaussianDistPrior, UpdateWithoutAnAcceptedPriorThrows) {
  GaussianDist g;
  EXPECT_FALSE(g.hyperparamReady);
  EXPECT_EQ(g.dimension, 0u);
  EXPECT_EQ(Thrown([&] { g.UpdateParam(); }), kNoHyperparameter);
  EXPECT_EQ(Thrown([&] { g.Init({Zeros(2)}, {true}); }), kNoHyperparameter);
}

struct PriorCase {
  const char* name;
  double kappa0;
  unsigned nu;
  Matrix scale;
  std::string thrown;
};

// A rejected prior still overwrites the stored values, while hyperparamReady keeps its earlier
// state. After a throw, the flag therefore speaks of the earlier prior and the fields hold the new
// one. The 7 x 7 case has a determinant near 1e-21, non-zero in double yet rejected as if
// singular.
TEST(GaussianDistPrior, RejectedPriorIsStoredButKeepsThePreviousReadiness) {
  const Matrix good = ScaledIdentity(2, 0.01);
  const std::string notSquare =
      "std::exception: ublas_utils::exception: determinant/inversion of "
      "rectangular matrix";
  const std::vector<PriorCase> cases = {
      {"kappa0 zero", 0.0, 9, good, kNonPositivePrecision},
      {"kappa0 negative", -1.0, 9, good, kNonPositivePrecision},
      {"nu zero", 0.001, 0, good, kInvalidDegreesOfFreedom},
      {"both bad: precision first", 0.0, 0, good, kNonPositivePrecision},
      {"singular scale", 0.001, 9, FromRows(2, 2, {1, 2, 2, 4}), kInvalidScale},
      {"negative determinant", 0.001, 9, FromRows(2, 2, {1, 0, 0, -1}), kInvalidScale},
      {"determinant snapped to 0", 0.001, 9, ScaledIdentity(7, 0.001), kInvalidScale},
      {"rectangular scale", 0.001, 9, Matrix(2, 3, 1.0), notSquare},
  };
  const Vector mu0 = Vec({0.25, -0.5});
  for (const PriorCase& c : cases) {
    // Running each case from both states shows that a rejection neither sets the flag nor clears
    // it.
    for (bool wasReady : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (wasReady ? ", was ready" : ", fresh"));
      GaussianDist g;
      if (wasReady) SetDefaultPrior(g, 2);
      EXPECT_EQ(Thrown([&] { g.SetInvWishart(mu0, c.kappa0, c.nu, c.scale); }), c.thrown);
      EXPECT_EQ(g.hyperparamReady, wasReady);
      EXPECT_EQ(g.kappa0, c.kappa0);
      EXPECT_EQ(g.nu, c.nu);
      EXPECT_TRUE(SameElements(g.scaleMatrix, c.scale));
      ASSERT_EQ(g.mu0.size(), 2u);
      EXPECT_EQ(g.mu0(1), -0.5);
    }
  }
}

}  // namespace
