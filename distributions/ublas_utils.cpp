// uBLAS's debug checks re-multiply the LU factors and the solutions and throw
// internal_logic when the residual exceeds sqrt(epsilon): an ill-conditioned
// but perfectly usable covariance would then end the call. They only read
// copies, so switching them off changes no value, only drops the spurious
// failures (and the O(n^3) re-multiplications). Must precede every uBLAS
// include of this file.
#ifndef BOOST_UBLAS_NDEBUG
#define BOOST_UBLAS_NDEBUG
#endif

#include "ublas_utils.h"

#include <cmath>
#include <cstddef>

#include <boost/numeric/ublas/lu.hpp>

namespace boost {
namespace numeric {
namespace ublas_utils {

namespace {

typedef ublas::matrix<double> Matrix;
typedef ublas::permutation_matrix<std::size_t> RowExchanges;

// Below this the product of the pivots is taken for a singular matrix.
constexpr double kDeterminantFloor = 1e-18;

void RequireSquare(const Matrix& m) {
  if (m.size1() != m.size2()) throw matrix_not_square();
}

// Factorises `lu` in place; true when a zero pivot was met.
bool FactorizeIsSingular(Matrix& lu, RowExchanges& exchanges) {
  return ublas::lu_factorize(lu, exchanges) != 0;
}

// Each recorded exchange is one transposition, so flipping the sign at every
// step where one took place gives the sign of the row permutation. Real is
// the type the product is accumulated (and rounded) in at every step.
template <typename Real>
Real SignedPivotProduct(const Matrix& lu, const RowExchanges& exchanges) {
  Real product = 1;
  for (std::size_t i = 0; i < lu.size1(); ++i) {
    if (exchanges(i) != i) product = -product;
    product *= lu(i, i);
  }
  return product;
}

// |d| below the floor, or NaN, counts as 0.
double Snapped(long double d) {
  if (!(std::fabs(d) >= kDeterminantFloor)) return 0.0;
  return static_cast<double>(d);
}

bool IsDiagonal(const Matrix& m) {
  for (std::size_t r = 0; r < m.size1(); ++r)
    for (std::size_t c = 0; c < m.size2(); ++c)
      if (r != c && m(r, c) != 0.0) return false;
  return true;
}

// What the LU route gives a diagonal matrix, step by step: every entry
// below a pivot is 0, so the pivot search never exchanges a row and each
// pivot is the diagonal entry itself; a zero pivot makes the matrix
// singular. A pivot before the last whose reciprocal is not finite (NaN, or
// so small that 1/x overflows) scales the zeros below it to 0 * Inf = NaN,
// which the elimination spreads to every later pivot: the product is NaN,
// snapped to 0. Otherwise the product is that of the diagonal entries in
// order, in the same extended precision.
double DiagonalDeterminant(const Matrix& m) {
  const std::size_t n = m.size1();
  long double product = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const double pivot = m(i, i);
    if (pivot == 0.0) return 0.0;
    if (i + 1 < n && !std::isfinite(1.0 / pivot)) return 0.0;
    product *= pivot;
  }
  return Snapped(product);
}

// Discards whatever `out` held: only reached once m is known to be regular.
void AssignIdentity(std::size_t n, Matrix& out) {
  out.resize(n, n, false);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < n; ++c) out(r, c) = 0.0;
  for (std::size_t i = 0; i < n; ++i) out(i, i) = 1.0;
}

}  // namespace

const char* matrix_not_square::what() const noexcept {
  return "ublas_utils::exception: determinant/inversion of rectangular matrix";
}

double determinant(const Matrix& m) {
  RequireSquare(m);
  if (IsDiagonal(m)) return DiagonalDeterminant(m);
  return lu_determinant(m);
}

double lu_determinant(const Matrix& m) {
  RequireSquare(m);
  RowExchanges exchanges(m.size1());
  Matrix lu(m);
  if (FactorizeIsSingular(lu, exchanges)) return 0.0;
  return Snapped(SignedPivotProduct<long double>(lu, exchanges));
}

void invert(const Matrix& m, Matrix& inverse, double& det) {
  RequireSquare(m);
  RowExchanges exchanges(m.size1());
  // Working copy first: `inverse` may be the very matrix being inverted.
  Matrix lu(m);
  if (FactorizeIsSingular(lu, exchanges)) {
    det = 0.0;
    return;
  }
  det = SignedPivotProduct<double>(lu, exchanges);
  AssignIdentity(m.size1(), inverse);
  // Applies the recorded exchanges to the rows of the identity in increasing
  // order, then solves with the unit-lower and the upper factor in place.
  ublas::lu_substitute(lu, exchanges, inverse);
}

}  // namespace ublas_utils
}  // namespace numeric
}  // namespace boost
