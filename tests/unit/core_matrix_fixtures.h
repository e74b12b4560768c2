// Small dense matrices for the numerics tests.
#ifndef ZEL_TESTS_CORE_MATRIX_FIXTURES_H
#define ZEL_TESTS_CORE_MATRIX_FIXTURES_H

#include <cstddef>
#include <vector>

#include <boost/numeric/ublas/matrix.hpp>

namespace zel_test {

// rowMajor must hold at least rows·cols values, as its size is not checked. In a 2 x 3 matrix,
// element (1, 2) reads index 1·3 + 2 = 5.
inline boost::numeric::ublas::matrix<double> FromRows(
    std::size_t rows, std::size_t cols, const std::vector<double>& rowMajor) {
  boost::numeric::ublas::matrix<double> m(rows, cols);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) m(r, c) = rowMajor[r * cols + c];
  return m;
}

// The zeros are written out because ublas leaves elements unset when only the sizes are given.
inline boost::numeric::ublas::matrix<double> ScaledIdentity(std::size_t n, double scale) {
  boost::numeric::ublas::matrix<double> m(n, n);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < n; ++c) m(r, c) = r == c ? scale : 0.0;
  return m;
}

}  // namespace zel_test

#endif
