// One topic's Gaussian, fitted to the observation vectors of the sites that
// carry the topic under a Normal-inverse-Wishart prior.
#ifndef ZEL_DISTRIBUTIONS_MY_DISTRIBUTIONS_H
#define ZEL_DISTRIBUTIONS_MY_DISTRIBUTIONS_H

#include <vector>

#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/vector.hpp>

namespace zel_messages_gaussian {
constexpr const char* kNonPositivePrecision =
    "Non-positive precision for Normal-Wishart prior";
constexpr const char* kInvalidDegreesOfFreedom =
    "Invalid number of degree of freedom for Wishart prior";
constexpr const char* kInvalidScale = "Invalid scale parameter for Wishart prior";
constexpr const char* kNoHyperparameter = "No hyperparameter ready for the update";
constexpr const char* kDeterminantTooSmall =
    "Determinant of the covariance matrix too small";
}  // namespace zel_messages_gaussian

class GaussianDist {
 public:
  typedef boost::numeric::ublas::vector<double> Vector;
  typedef boost::numeric::ublas::matrix<double> Matrix;

  GaussianDist();
  GaussianDist(const GaussianDist& other);
  GaussianDist& operator=(const GaussianDist& other);
  ~GaussianDist();

  // Stores the prior first, then validates it; a rejected prior stays
  // stored and leaves hyperparamReady as it was. Throws the message text.
  void SetInvWishart(const Vector& mu0, double kappa0, unsigned nu, const Matrix& scale);
  // Rebuilds the statistics from the sites whose flag is set, then refits.
  void Init(const std::vector<Vector>& observations, const std::vector<bool>& mask);
  void UpdateParam();
  void ComputeAuxRepr();
  // The density N(x; mean, covariance). Allocates nothing.
  double Evaluate(const Vector& x) const;

  // Declared in this order; plain members, read by the sampler and tests.
  Vector mu0;
  double kappa0;
  unsigned nu;
  Matrix scaleMatrix;
  bool hyperparamReady;
  unsigned dimension;
  Vector dataSum;
  Matrix scatterSum;
  unsigned clusterSize;
  Vector mean;
  Matrix covariance;
  Matrix invCovariance;
  double normConst;
  double invSqrtDet;

 private:
  void Swap(GaussianDist& other) noexcept;
  void ResetStatistics();
  void AddObservation(const Vector& x);
  // The two branches of UpdateParam: a populated cluster, and an empty one
  // that falls back on the prior.
  void FitPosteriorMode();
  void FitPrior();
};

#endif
