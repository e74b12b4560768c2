// Determinant and inverse on top of uBLAS's LU factorisation.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "distributions/ublas_utils.h"
#include "core_matrix_fixtures.h"

namespace {

using boost::numeric::ublas_utils::determinant;
using boost::numeric::ublas_utils::invert;
using boost::numeric::ublas_utils::lu_determinant;
using boost::numeric::ublas_utils::matrix_not_square;
typedef boost::numeric::ublas::matrix<double> Matrix;

using zel_test::FromRows;
using zel_test::ScaledIdentity;

Matrix ScaledHilbert(std::size_t n, double scale) {
  Matrix m(n, n);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < n; ++c) m(r, c) = scale / double(r + c + 1);
  return m;
}

bool SameElements(const Matrix& a, const Matrix& b) {
  if (a.size1() != b.size1() || a.size2() != b.size2()) return false;
  for (std::size_t r = 0; r < a.size1(); ++r)
    for (std::size_t c = 0; c < a.size2(); ++c)
      if (!(a(r, c) == b(r, c)) && !(std::isnan(a(r, c)) && std::isnan(b(r, c))))
        return false;
  return true;
}

// max |a·b − I|
double DistanceFromIdentity(const Matrix& a, const Matrix& b) {
  double worst = 0.0;
  for (std::size_t r = 0; r < a.size1(); ++r)
    for (std::size_t c = 0; c < b.size2(); ++c) {
      double sum = 0.0;
      for (std::size_t k = 0; k < a.size2(); ++k) sum += a(r, k) * b(k, c);
      worst = std::fmax(worst, std::fabs(sum - (r == c ? 1.0 : 0.0)));
    }
  return worst;
}

// Needs a row exchange at both elimination steps: the sign must come out of
// the exchange record, not just the pivots.
const Matrix kPivoting = FromRows(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
constexpr double kPivotingDet = -3.0;

struct DeterminantCase {
  const char* name;
  Matrix m;
  double expected;
};

TEST(UblasUtilsDeterminant, MatchesTheProductOfPivotsWithTheSnapToZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<DeterminantCase> cases = {
      {"0x0: empty product", Matrix(0, 0), 1.0},
      {"exchange matrix: one swap, unit pivots", FromRows(2, 2, {0, 1, 1, 0}), -1.0},
      {"two exchanges", kPivoting, kPivotingDet},
      {"1x1 below the floor", FromRows(1, 1, {1e-20}), 0.0},
      {"negative below the floor", FromRows(1, 1, {-1e-20}), 0.0},
      {"zero column: zero pivot", FromRows(3, 3, {1, 0, 2, 3, 0, 4, 5, 0, 6}), 0.0},
      {"0.01 I(5)", ScaledIdentity(5, 0.01), 1e-10},
      {"0.001 I(7): 1e-21 snapped", ScaledIdentity(7, 0.001), 0.0},
      {"not a number", FromRows(2, 2, {nan, 1, 1, 1}), 0.0},
  };
  for (const DeterminantCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix before = c.m;
    const double d = determinant(c.m);
    if (c.expected == 0.0) {
      EXPECT_EQ(d, 0.0);
    } else {
      EXPECT_NEAR(d, c.expected, 1e-13 * std::fabs(c.expected));
    }
    EXPECT_TRUE(SameElements(c.m, before)) << "input modified";
  }
}

// 0.01^9 in extended precision lies a hair above the double 1e-18 and must
// survive; it is exactly where the largest accepted prior dimension sits.
TEST(UblasUtilsDeterminant, KeepsAProductJustAboveTheFloor) {
  const double d = determinant(ScaledIdentity(9, 0.01));
  EXPECT_GT(d, 0.0);
  EXPECT_NEAR(d, 1e-18, 1e-30);
  EXPECT_EQ(determinant(ScaledIdentity(10, 0.01)), 0.0);
}

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

Matrix Diagonal(const std::vector<double>& entries) {
  Matrix m(entries.size(), entries.size(), 0.0);
  for (std::size_t i = 0; i < entries.size(); ++i) m(i, i) = entries[i];
  return m;
}

// The diagonal path must give exactly what the LU gives, for every kind of
// entry: the fixed prior's scale at every size, then random diagonals drawn
// from values that probe the pivoting (zeros of both signs, subnormals whose
// reciprocal overflows, NaN, infinities, products that under- or overflow
// the floor and the double range).
TEST(UblasUtilsDeterminant, DiagonalMatricesGiveTheLuValueBitForBit) {
  for (std::size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE("0.01 I(" + std::to_string(n) + ")");
    const Matrix prior = ScaledIdentity(n, 0.01);
    EXPECT_EQ(Bits(determinant(prior)), Bits(lu_determinant(prior)));
  }
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> pool = {0.01,
                                    0.5,
                                    1.0,
                                    2.0,
                                    3.0,
                                    -0.7,
                                    -4.0,
                                    1e-3,
                                    1e-9,
                                    1e9,
                                    1e150,
                                    -1e200,
                                    1e300,
                                    7e-301,
                                    0.0,
                                    -0.0,
                                    5e-324,
                                    1e-310,
                                    2.2250738585072014e-308,
                                    5.6e-309,
                                    std::numeric_limits<double>::quiet_NaN(),
                                    inf,
                                    -inf};
  std::mt19937 random(12345);
  for (int trial = 0; trial < 20000; ++trial) {
    const std::size_t n = 1 + random() % 9;
    std::vector<double> entries(n);
    for (double& entry : entries) entry = pool[random() % pool.size()];
    const Matrix m = Diagonal(entries);
    const double viaLu = lu_determinant(m);
    ASSERT_EQ(Bits(determinant(m)), Bits(viaLu))
        << "trial " << trial << ", n " << n << ", LU " << viaLu;
  }
}

// A non-zero entry off the diagonal, even one that is NaN, takes the LU.
TEST(UblasUtilsDeterminant, OffDiagonalEntriesTakeTheLu) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Matrix& m :
       {kPivoting, FromRows(2, 2, {2, nan, 0, 3}), FromRows(2, 2, {2, 0, 1e-300, 3})}) {
    EXPECT_EQ(Bits(determinant(m)), Bits(lu_determinant(m)));
  }
}

TEST(UblasUtilsInvert, GivesTheInverseAndTheUnthresholdedDeterminant) {
  Matrix inverse(1, 1);
  inverse(0, 0) = 42.0;  // a stale value of the wrong size is replaced
  double det = 0.0;
  const Matrix before = kPivoting;
  invert(kPivoting, inverse, det);
  EXPECT_NEAR(det, kPivotingDet, 1e-13);
  ASSERT_EQ(inverse.size1(), 3u);
  ASSERT_EQ(inverse.size2(), 3u);
  EXPECT_LT(DistanceFromIdentity(kPivoting, inverse), 1e-13);
  EXPECT_TRUE(SameElements(kPivoting, before));

  // No floor here: the caller applies its own.
  invert(FromRows(1, 1, {1e-20}), inverse, det);
  EXPECT_EQ(det, 1e-20);
  ASSERT_EQ(inverse.size1(), 1u);
  EXPECT_EQ(inverse(0, 0), 1.0 / 1e-20);

  invert(Matrix(0, 0), inverse, det);
  EXPECT_EQ(det, 1.0);
  EXPECT_EQ(inverse.size1(), 0u);
  EXPECT_EQ(inverse.size2(), 0u);
}

TEST(UblasUtilsInvert, LeavesTheOutputUntouchedForASingularMatrix) {
  const Matrix zeroColumn = FromRows(3, 3, {1, 0, 2, 3, 0, 4, 5, 0, 6});
  const Matrix filled = FromRows(2, 2, {7, 8, 9, 10});
  Matrix inverse = filled;
  double det = 5.0;
  invert(zeroColumn, inverse, det);
  EXPECT_EQ(det, 0.0);
  EXPECT_TRUE(SameElements(inverse, filled));
}

// With uBLAS's debug checks live, the substitution's residual check throws
// internal_logic on this matrix (condition number ~1e12) although its
// determinant is far above any threshold of ours.
TEST(UblasUtilsInvert, InvertsAnIllConditionedMatrixWithoutLibraryCheckFailures) {
  const Matrix m = ScaledHilbert(9, 2000.0);
  Matrix inverse;
  double det = 0.0;
  ASSERT_NO_THROW(invert(m, inverse, det));
  EXPECT_NEAR(det, determinant(m), 1e-10 * det);
  EXPECT_GT(det, 1e-16);
  EXPECT_LT(DistanceFromIdentity(m, inverse), 1e-3);
}

TEST(UblasUtilsNotSquare, BothRoutinesThrowWithTheFixedText) {
  const std::string text =
      "ublas_utils::exception: determinant/inversion of rectangular matrix";
  for (const Matrix& m : {Matrix(2, 3), Matrix(3, 2), Matrix(0, 1)}) {
    SCOPED_TRACE(std::to_string(m.size1()) + "x" + std::to_string(m.size2()));
    try {
      determinant(m);
      ADD_FAILURE() << "determinant accepted a rectangular matrix";
    } catch (const matrix_not_square& e) {
      EXPECT_EQ(e.what(), text);
    }
    Matrix inverse = FromRows(1, 1, {3});
    double det = 4.0;
    try {
      invert(m, inverse, det);
      ADD_FAILURE() << "invert accepted a rectangular matrix";
    } catch (const std::exception& e) {  // reaches the gateway's handler
      EXPECT_NE(dynamic_cast<const matrix_not_square*>(&e), nullptr);
      EXPECT_EQ(e.what(), text);
    }
    EXPECT_EQ(det, 4.0);
    EXPECT_EQ(inverse(0, 0), 3.0);
  }
}

}  // namespace
