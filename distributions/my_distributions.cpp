// Kept consistent with ublas_utils.cpp: no uBLAS debug re-checks in the
// numerics (they never change a value, they only add spurious failures).
#ifndef BOOST_UBLAS_NDEBUG
#define BOOST_UBLAS_NDEBUG
#endif

#include "my_distributions.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "base/zel_log.h"
#include "ublas_utils.h"

using namespace zel_messages_gaussian;

namespace {

typedef long double Extended;

constexpr double kTwoPi = 6.283185307179586;
// The covariance is refused at or below this determinant: its density would
// dwarf every other topic's.
constexpr double kSmallestDeterminant = 1e-16;

}  // namespace

GaussianDist::GaussianDist()
    : kappa0(0.0),
      nu(0),
      hyperparamReady(false),
      dimension(0),
      clusterSize(0),
      normConst(0.0),
      invSqrtDet(0.0) {}

GaussianDist::GaussianDist(const GaussianDist& other)
    : mu0(other.mu0),
      kappa0(other.kappa0),
      nu(other.nu),
      scaleMatrix(other.scaleMatrix),
      hyperparamReady(other.hyperparamReady),
      dimension(other.dimension),
      dataSum(other.dataSum),
      scatterSum(other.scatterSum),
      clusterSize(other.clusterSize),
      mean(other.mean),
      covariance(other.covariance),
      invCovariance(other.invCovariance),
      normConst(other.normConst),
      invSqrtDet(other.invSqrtDet) {}

// Copy first, then swap: a failed allocation leaves *this as it was, and
// self-assignment is only a wasted copy.
GaussianDist& GaussianDist::operator=(const GaussianDist& other) {
  if (this != &other) {
    GaussianDist copy(other);
    Swap(copy);
  }
  return *this;
}

GaussianDist::~GaussianDist() {}

void GaussianDist::Swap(GaussianDist& other) noexcept {
  mu0.swap(other.mu0);
  std::swap(kappa0, other.kappa0);
  std::swap(nu, other.nu);
  scaleMatrix.swap(other.scaleMatrix);
  std::swap(hyperparamReady, other.hyperparamReady);
  std::swap(dimension, other.dimension);
  dataSum.swap(other.dataSum);
  scatterSum.swap(other.scatterSum);
  std::swap(clusterSize, other.clusterSize);
  mean.swap(other.mean);
  covariance.swap(other.covariance);
  invCovariance.swap(other.invCovariance);
  std::swap(normConst, other.normConst);
  std::swap(invSqrtDet, other.invSqrtDet);
}

void GaussianDist::SetInvWishart(const Vector& newMu0, double newKappa0, unsigned newNu,
                                 const Matrix& scale) {
  // Stored before the checks: a rejected prior is still what the object
  // holds, but it is not marked ready.
  mu0 = newMu0;
  kappa0 = newKappa0;
  nu = newNu;
  scaleMatrix = scale;
  if (kappa0 <= 0) throw kNonPositivePrecision;
  if (nu == 0) throw kInvalidDegreesOfFreedom;
  if (boost::numeric::ublas_utils::determinant(scaleMatrix) <= 0) throw kInvalidScale;
  hyperparamReady = true;
}

void GaussianDist::Init(const std::vector<Vector>& observations,
                        const std::vector<bool>& mask) {
  dimension = static_cast<unsigned>(observations[0].size());
  normConst = std::pow(kTwoPi, dimension * (-0.5));
  ResetStatistics();
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (mask[i]) AddObservation(observations[i]);
  UpdateParam();
}

void GaussianDist::ResetStatistics() {
  clusterSize = 0;
  dataSum.resize(dimension, false);
  dataSum.clear();
  scatterSum.resize(dimension, dimension, false);
  scatterSum.clear();
}

void GaussianDist::AddObservation(const Vector& x) {
  ++clusterSize;
  for (std::size_t j = 0; j < dimension; ++j) dataSum(j) += x(j);
  for (std::size_t r = 0; r < dimension; ++r)
    for (std::size_t c = 0; c < dimension; ++c) scatterSum(r, c) += x(c) * x(r);
}

void GaussianDist::UpdateParam() {
  if (!hyperparamReady) throw kNoHyperparameter;
  if (clusterSize > 0)
    FitPosteriorMode();
  else
    FitPrior();
  ComputeAuxRepr();
}

// Each expression is evaluated in extended precision and every stored value
// (x̄, Q, κₙ, δ, w, den and the results) is rounded to double: the 1e-16
// determinant threshold and the seeded label sequences depend on exactly this
// rounding.
void GaussianDist::FitPosteriorMode() {
  const std::size_t d = dimension;
  const unsigned n = clusterSize;
  const Extended nx = n;

  Vector xbar(d);
  for (std::size_t i = 0; i < d; ++i)
    xbar(i) = static_cast<double>(Extended(dataSum(i)) / nx);

  Matrix q(d, d);
  for (std::size_t r = 0; r < d; ++r)
    for (std::size_t c = 0; c < d; ++c)
      q(r, c) = static_cast<double>(Extended(scatterSum(r, c)) / nx -
                                    Extended(xbar(c)) * xbar(r));

  const double kappaN = static_cast<double>(nx + kappa0);
  mean.resize(mu0.size(), false);
  for (std::size_t i = 0; i < mu0.size(); ++i)
    mean(i) = static_cast<double>((Extended(kappa0) * mu0(i) + nx * xbar(i)) / kappaN);

  Vector delta(d);
  for (std::size_t i = 0; i < d; ++i)
    delta(i) = static_cast<double>(Extended(xbar(i)) - mu0(i));

  const double w = static_cast<double>(Extended(kappa0) * nx / (Extended(kappa0) + nx));
  // The sum wraps in 32 bits like every count here; only the 1 is added in
  // floating point.
  const unsigned dofSum = nu + n + dimension;
  const double den = static_cast<double>(Extended(dofSum) + 1);

  const std::size_t rows = scaleMatrix.size1();
  const std::size_t cols = scaleMatrix.size2();
  covariance.resize(rows, cols, false);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c)
      covariance(r, c) = static_cast<double>(
          (nx * q(r, c) + scaleMatrix(r, c) + Extended(delta(r)) * w * delta(c)) / den);
}

void GaussianDist::FitPrior() {
  mean = mu0;
  const unsigned dofSum = nu + dimension;
  const double den = static_cast<double>(Extended(dofSum) + 1);
  const std::size_t rows = scaleMatrix.size1();
  const std::size_t cols = scaleMatrix.size2();
  covariance.resize(rows, cols, false);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c)
      covariance(r, c) = static_cast<double>(Extended(scaleMatrix(r, c)) / den);
}

void GaussianDist::ComputeAuxRepr() {
  double det = 0.0;
  boost::numeric::ublas_utils::invert(covariance, invCovariance, det);
  if (det > kSmallestDeterminant) {
    invSqrtDet = std::sqrt(1.0 / det);
    return;
  }
  flog << "Number of elements in the cluster: " << clusterSize << std::endl;
  flog << "Value of the improper determinant: " << det << std::endl;
  throw kDeterminantTooSmall;
}

// The hot path: K calls per resampled site, so plain loops over the row-major
// storage and no temporaries.
double GaussianDist::Evaluate(const Vector& x) const {
  const std::size_t cols = invCovariance.size2();
  const double* precision = invCovariance.data().begin();
  const double* centre = mean.data().begin();
  const double* point = x.data().begin();
  Extended q = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double* row = precision + i * cols;
    Extended inner = 0;
    for (std::size_t j = 0; j < cols; ++j)
      inner += row[j] * (Extended(point[j]) - centre[j]);
    q += (Extended(point[i]) - centre[i]) * inner;
  }
  return static_cast<double>(std::exp(-0.5 * q) * normConst * invSqrtDet);
}
