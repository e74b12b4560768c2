// Determinant and inverse of dense row-major matrices, on uBLAS's LU
// factorisation with partial pivoting.
#ifndef ZEL_DISTRIBUTIONS_UBLAS_UTILS_H
#define ZEL_DISTRIBUTIONS_UBLAS_UTILS_H

#include <exception>

#include <boost/numeric/ublas/matrix.hpp>

namespace boost {
namespace numeric {
namespace ublas_utils {

class matrix_not_square : public std::exception {
 public:
  const char* what() const noexcept override;
};

// Extended-precision product of the pivots; |det| < 1e-18 counts as 0, and
// so does a singular matrix. The 0x0 matrix has determinant 1. A diagonal
// matrix takes a path of O(n) products that gives the LU's value bit for
// bit (the fixed prior's scale is diagonal, and may be large).
double determinant(const ublas::matrix<double>& m);

// The same value by the LU factorisation, whatever the matrix: what
// determinant gives for every matrix that is not diagonal.
double lu_determinant(const ublas::matrix<double>& m);

// Writes m's inverse into `inverse` and its determinant (double product, no
// threshold) into `det`. A singular m gives det = 0 and leaves `inverse`
// exactly as it was.
void invert(const ublas::matrix<double>& m, ublas::matrix<double>& inverse, double& det);

}  // namespace ublas_utils
}  // namespace numeric
}  // namespace boost

#endif
